// The shot's stepping, with every operation checked, against the same
// stepping in plain doubles without any check: what the checks cost.

#include "core/discharge.h"
#include "core/lanes/multi_shot.h"
#include "core/shot_curves.h"
#include "core/shot_result.h"
#include "studies/sweep.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using quarvel::LauncherParams;

// The discharge exactly as the checked simulation steps it, in plain doubles:
// the baseline the checked run is measured against. Kept here only.
struct Baseline {
    double finalCurrent, finalVelocity, finalPosition, highestCurrent;
};

Baseline uncheckedDischarge(const LauncherParams& p)
{
    const double Lp = p.inductanceGradient, m = p.projectileMass, R0 = p.initialResistance, Rc = p.capacitorEsr,
                 Rmax = p.maxResistance, Lmin = p.minInductance, Lmax = p.maxInductance, C = p.capacitance,
                 len = p.railLength, Vd = p.diodeDrop, dt = p.timeStep;
    auto L = [&](double x) { return Lmin + ((Lmax - Lmin) * x) / len; };
    auto R = [&](double x) { return R0 + ((Rmax - R0) * x) / len; };
    auto accel = [&](double I) { return 0.5 * Lp * (I * I) / m; };

    double I = 0, Q = C * p.chargeVoltage, Vc = p.chargeVoltage, v = p.initialVelocity, x = 0, t = 0, U = 0, VR = 0,
           WR = 0, WC = 0;
    double WD = 0, WG = 0; // the energy ledger's sums, which the simulation keeps too
    double Is = 0, Qs = 0, xs = 0, vs = 0, Us = 0, h = 0;
    double highestPower = 0, highestCurrent = 0, lowestCurrent = 0, lowestVc = 0;

    while (Vc >= -Vd && x <= len) {
        double k[4];
        for (double& kj : k) {
            const double hU = h * Us;
            kj = hU / L(xs);
            Is = Is + kj;
            Qs = Qs - Is * h;
            const double VcS = Qs / C;
            const double VE = Rc * Is;
            const double VRs = R(xs) * Is;
            Us = VcS - VE - VRs - 0.5 * Lp * vs * Is;
            vs = vs + accel(I) * h;
            xs = xs + v * h;
        }
        I = I + (k[0] + 2.0 * k[1] + 2.0 * k[2] + k[3]) / 6.0;
        Q = Q - I * dt;
        Vc = Q / C;
        const double VE = Rc * I;
        VR = R(x) * I;
        U = Vc - VE - VR - 0.5 * Lp * v * I;
        const double growth = 0.5 * ((Lmax - Lmin) / len) * v * (I * I);
        v = v + accel(I) * dt;
        x = x + v * dt;
        t = t + dt;
        const double P = Vc * I;
        WR = WR + VR * I * dt;
        WC = WC + VE * I * dt;
        WG += growth * dt;
        if (P > highestPower) highestPower = P;
        if (I > highestCurrent) highestCurrent = I;
        if (I < lowestCurrent) lowestCurrent = I;
        if (Vc < lowestVc) lowestVc = Vc;
        Us = U, h = dt, Is = I, Qs = Q, xs = x, vs = v;
    }

    double EL = 0.5 * L(x) * (I * I);
    double Es = EL;
    while (x <= len && EL > 0 && Es > 0) {
        double xs2 = x, vs2 = v;
        Es = EL;
        double k[4];
        bool spent = false;
        for (double& kj : k) {
            const double IsD = std::sqrt(2.0 * Es / L(xs2));
            kj = (R(xs2) * IsD + Vd + 0.5 * Lp * vs2 * IsD) * IsD * dt;
            Es = Es - kj;
            vs2 = vs2 + accel(I) * dt;
            xs2 = xs2 + vs2 * dt;
            if (!(Es > 0)) {
                spent = true;
                break;
            }
        }
        if (!spent) {
            EL = EL - (k[0] + 2.0 * k[1] + 2.0 * k[2] + k[3]) / 6.0;
            I = std::sqrt(2.0 * EL / L(x));
            WR = WR + VR * I * dt;
            WD += Vd * I * dt;
            VR = R(x) * I;
        }
        v = v + accel(I) * dt;
        x = x + v * dt;
        t = t + dt;
    }
    benchmark::DoNotOptimize(WR + WC + WD + WG + t + highestPower + lowestCurrent + lowestVc);
    return {I, v, x, highestCurrent};
}

// Passes of the default shot, for a rate per pass.
std::int64_t defaultShotPasses()
{
    const auto outcome = quarvel::simulateDischarge(quarvel::defaultLauncherParams());
    return static_cast<std::int64_t>(outcome.capacitorPasses + outcome.diodePasses);
}

void BM_SimulateDischarge(benchmark::State& state)
{
    const LauncherParams params = quarvel::defaultLauncherParams();
    for (auto _ : state)
        benchmark::DoNotOptimize(quarvel::simulateDischarge(params));
    state.SetItemsProcessed(state.iterations() * defaultShotPasses());
}
BENCHMARK(BM_SimulateDischarge)->Unit(benchmark::kMillisecond);

// The same shot recording its curves as it steps: what the analysis view's
// shot costs beyond the plain one. Each shot records into the same curves,
// as a view that shoots again does.
void BM_SimulateDischargeRecording(benchmark::State& state)
{
    const LauncherParams params = quarvel::defaultLauncherParams();
    quarvel::ShotCurves curves;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quarvel::simulateDischarge(params, quarvel::kDischargePassLimit, nullptr, &curves));
        benchmark::DoNotOptimize(curves.samples.data());
    }
    state.SetItemsProcessed(state.iterations() * defaultShotPasses());
}
BENCHMARK(BM_SimulateDischargeRecording)->Unit(benchmark::kMillisecond);

void BM_UncheckedBaseline(benchmark::State& state)
{
    const LauncherParams params = quarvel::defaultLauncherParams();
    // The baseline must step exactly as the simulation does, or it measures
    // something else.
    const auto checked = quarvel::simulateDischarge(params);
    const Baseline plain = uncheckedDischarge(params);
    if (plain.finalCurrent != checked.finalCurrent || plain.finalVelocity != checked.finalVelocity ||
        plain.finalPosition != checked.finalPosition || plain.highestCurrent != checked.highestCurrent.value()) {
        state.SkipWithError("the baseline does not step as the simulation does");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(uncheckedDischarge(params));
    state.SetItemsProcessed(state.iterations() * defaultShotPasses());
}
BENCHMARK(BM_UncheckedBaseline)->Unit(benchmark::kMillisecond);

// A whole shot as the command-line tool runs it: thirteen texts in, eighteen
// texts out.
void BM_WholeShotFromTexts(benchmark::State& state)
{
    std::array<std::string, 18> figures;
    for (auto _ : state) {
        const LauncherParams params = quarvel::launcherParamsFromTexts([](const quarvel::LauncherParamInfo& info) {
            return std::string(info.defaultText);
        });
        const auto outcome = quarvel::simulateDischarge(params);
        std::size_t next = 0;
        quarvel::computeShotResult(params, outcome, quarvel::BankTexts{"310", "20000"},
                                   [&](const quarvel::ShotFigureInfo&, const std::string& text) { figures[next++] = text; });
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(BM_WholeShotFromTexts)->Unit(benchmark::kMillisecond);

// A sweep of 64 default shots over the capacitance, on 1 and on 2 threads.
void BM_Sweep64(benchmark::State& state)
{
    const std::size_t capacitance =
        std::size_t(&quarvel::launcherParamInfo(&LauncherParams::capacitance) - quarvel::launcherParamTable.data());
    const std::vector<quarvel::SweepAxis> axes{quarvel::sweepAxis(capacitance, 10000, 30000, 64)};
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::size_t points = 0;
        quarvel::runSweep(quarvel::defaultParamTexts(), axes, threads,
                          [&points](std::size_t, const quarvel::SweepPoint&) { ++points; });
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_Sweep64)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 shots that each cost what the default shot costs: the masses 1 to
// 1.001 g, as `quarvel-cli sweep --vary projectile-mass=1:1.001:64` runs them.
std::vector<quarvel::SweepAxis> massAxis64()
{
    return {quarvel::sweepAxis(quarvel::launcherParamIndex(quarvel::launcherParamInfo(&LauncherParams::projectileMass)),
                               1, 1.001, 64)};
}

std::vector<LauncherParams> massDesigns64()
{
    std::vector<LauncherParams> designs;
    const quarvel::SweepAxis axis = massAxis64()[0];
    for (std::size_t i = 0; i < axis.size(); ++i)
        designs.push_back(quarvel::launcherParamsFromTexts([&](const quarvel::LauncherParamInfo& info) {
            return info.field == &LauncherParams::projectileMass ? axis.textAt(i) : std::string(info.defaultText);
        }));
    return designs;
}

// What the sweeps are measured against: the unchecked baseline, one shot
// after another, over the same 64 designs.
void BM_UncheckedBaseline64(benchmark::State& state)
{
    const std::vector<LauncherParams> designs = massDesigns64();
    for (auto _ : state) {
        for (const LauncherParams& p : designs)
            benchmark::DoNotOptimize(uncheckedDischarge(p));
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_UncheckedBaseline64)->Unit(benchmark::kMillisecond);

// The 64 shots side by side in the lanes, on each lane set the processor has.
void BM_Lanes64(benchmark::State& state)
{
    const auto set = static_cast<quarvel::LaneSet>(state.range(0));
    if (!quarvel::laneSetAvailable(set)) {
        state.SkipWithError("the processor lacks this lane set");
        return;
    }
    state.SetLabel(std::string(quarvel::laneSetName(set)));
    const std::vector<LauncherParams> designs = massDesigns64();
    for (auto _ : state)
        benchmark::DoNotOptimize(quarvel::simulateDischarges(designs, quarvel::kDischargePassLimit, nullptr, set));
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Lanes64)
    ->Arg(int(quarvel::LaneSet::Scalar))
    ->Arg(int(quarvel::LaneSet::Sse2))
    ->Arg(int(quarvel::LaneSet::Avx2))
    ->Unit(benchmark::kMillisecond);

// The command line's sweep of those 64 points, on range(0) threads, with the
// lanes the processor has (or those QUARVEL_DISCHARGE_LANES names).
void BM_SweepMass64(benchmark::State& state)
{
    const std::vector<quarvel::SweepAxis> axes = massAxis64();
    const auto threads = static_cast<unsigned>(state.range(0));
    state.SetLabel(std::string(quarvel::laneSetName(quarvel::automaticLaneSet())));
    for (auto _ : state) {
        std::size_t points = 0;
        quarvel::runSweep(quarvel::defaultParamTexts(), axes, threads,
                          [&points](std::size_t, const quarvel::SweepPoint&) { ++points; });
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_SweepMass64)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
