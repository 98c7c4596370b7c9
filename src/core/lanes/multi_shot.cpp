#include "core/lanes/multi_shot.h"

#include "core/fault_cause.h"
#include "core/lanes/lane_kernel.h"
#include "core/model.h"
#include "core/run_bounds.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace quarvel {

namespace {

using lanes::kMaxLanes;
using lanes::LaneBlock;

// As the single shot names its run and the end conditions it never met
// (discharge.cpp): the lanes raise its run-limit error word for word.
constexpr const char* kRun = "放电计算";
constexpr const char* kCapacitorNeverEnds = "电容电压始终未降到负的二极管压降以下";
constexpr const char* kDiodeNeverEnds = "电感能量始终未耗尽";

// One shot's values as a lane holds them (see LaneBlock).
struct LaneValues {
    double halfLp, m, R0, Rc, dR, Lmin, dL, C, len, Vd, negVd, dt, halfS;
    double I, Q, Vc, v, x, t, U, VR, WR, WC, WD, WG, Is, Qs, xs, vs, Us, h, EL, Es, a, hiP, hiI, loI, loVc, CA, DA,
        hiDI, hiD, fault;
};

struct LaneField {
    double LaneValues::*value;
    double (LaneBlock::*lanes)[kMaxLanes];
};

#define QUARVEL_LANE_FIELD(name) LaneField{&LaneValues::name, &LaneBlock::name}
constexpr LaneField kLaneFields[] = {
    QUARVEL_LANE_FIELD(halfLp), QUARVEL_LANE_FIELD(m),     QUARVEL_LANE_FIELD(R0),    QUARVEL_LANE_FIELD(Rc),
    QUARVEL_LANE_FIELD(dR),     QUARVEL_LANE_FIELD(Lmin),  QUARVEL_LANE_FIELD(dL),    QUARVEL_LANE_FIELD(C),
    QUARVEL_LANE_FIELD(len),    QUARVEL_LANE_FIELD(Vd),    QUARVEL_LANE_FIELD(negVd), QUARVEL_LANE_FIELD(dt),
    QUARVEL_LANE_FIELD(halfS),  QUARVEL_LANE_FIELD(I),     QUARVEL_LANE_FIELD(Q),     QUARVEL_LANE_FIELD(Vc),
    QUARVEL_LANE_FIELD(v),      QUARVEL_LANE_FIELD(x),     QUARVEL_LANE_FIELD(t),     QUARVEL_LANE_FIELD(U),
    QUARVEL_LANE_FIELD(VR),     QUARVEL_LANE_FIELD(WR),    QUARVEL_LANE_FIELD(WC),    QUARVEL_LANE_FIELD(WD),
    QUARVEL_LANE_FIELD(WG),     QUARVEL_LANE_FIELD(Is),    QUARVEL_LANE_FIELD(Qs),    QUARVEL_LANE_FIELD(xs),
    QUARVEL_LANE_FIELD(vs),     QUARVEL_LANE_FIELD(Us),    QUARVEL_LANE_FIELD(h),     QUARVEL_LANE_FIELD(EL),
    QUARVEL_LANE_FIELD(Es),     QUARVEL_LANE_FIELD(a),     QUARVEL_LANE_FIELD(hiP),   QUARVEL_LANE_FIELD(hiI),
    QUARVEL_LANE_FIELD(loI),    QUARVEL_LANE_FIELD(loVc),  QUARVEL_LANE_FIELD(CA),    QUARVEL_LANE_FIELD(DA),
    QUARVEL_LANE_FIELD(hiDI),   QUARVEL_LANE_FIELD(hiD),   QUARVEL_LANE_FIELD(fault),
};
#undef QUARVEL_LANE_FIELD
static_assert(std::size(kLaneFields) * sizeof(double) == sizeof(LaneValues), "every value has its lane field");

// A shot on its way: its values while it waits for a lane, and what the
// single shot's runPhase keeps about it.
struct Shot {
    std::size_t index = 0; // in the caller's list
    LaneValues values{};
    std::uint64_t passes = 0; // of both phases
    std::uint64_t capacitorPasses = 0;
    std::uint64_t diodePasses = 0;
    std::uint64_t stretchEnd = 0; // the pass count of its next checkpoint
    std::array<double, 15> lastCheckpoint{};
    bool lastAfterFirstPass = false; // whether lastCheckpoint was after its phase's first pass

    std::uint64_t& phasePasses(RunPhase phase) { return phase == RunPhase::Capacitor ? capacitorPasses : diodePasses; }
};

bool isFinite(double x)
{
    return checked_detail::isFinite(x);
}

bool allFinite(const LauncherParams& p)
{
    return std::all_of(launcherParamTable.begin(), launcherParamTable.end(),
                       [&p](const LauncherParamInfo& info) { return isFinite(p.*info.field); });
}

// The phase tests of discharge.cpp.
bool phaseHolds(const LaneValues& s, RunPhase phase)
{
    if (phase == RunPhase::Capacitor)
        return s.Vc >= s.negVd && s.x <= s.len;
    return s.x <= s.len && s.EL > 0.0 && s.Es > 0.0;
}

// What a pass reads and writes, in the order of discharge.cpp's state().
std::array<double, 15> passState(const LaneValues& s)
{
    return {s.I, s.Q, s.Vc, s.v, s.x, s.U, s.VR, s.Is, s.Qs, s.xs, s.vs, s.Us, s.h, s.EL, s.Es};
}

// Whether a value the single shot checks was not finite: one the passes
// watched, or the time or a loss, which only grow.
bool faulted(const LaneValues& s)
{
    return !(s.fault == 0.0) || !isFinite(s.WR) || !isFinite(s.WC) || !isFinite(s.t);
}

LaneValues startingValues(const LauncherParams& p)
{
    LaneValues s{};
    s.halfLp = 0.5 * p.inductanceGradient;
    s.m = p.projectileMass;
    s.R0 = p.initialResistance;
    s.Rc = p.capacitorEsr;
    s.dR = p.maxResistance - p.initialResistance;
    s.Lmin = p.minInductance;
    s.dL = p.maxInductance - p.minInductance;
    s.C = p.capacitance;
    s.len = p.railLength;
    s.Vd = p.diodeDrop;
    s.negVd = -p.diodeDrop;
    s.dt = p.timeStep;
    s.halfS = 0.5 * ((p.maxInductance - p.minInductance) / p.railLength);
    s.Q = p.capacitance * p.chargeVoltage;
    s.Vc = p.chargeVoltage;
    s.v = p.initialVelocity;
    return s;
}

DischargeOutcome outcomeOf(const Shot& shot)
{
    const LaneValues& s = shot.values;
    DischargeOutcome out;
    out.finalCurrent = s.I;
    out.finalCapacitorVoltage = s.Vc;
    out.finalVelocity = s.v;
    out.finalPosition = s.x;
    out.finalTime = s.t;
    // A highest value is set only by a value above 0, a lowest only by one below.
    out.highestPower.raiseTo(s.hiP);
    out.highestCurrent.raiseTo(s.hiI);
    out.lowestCurrent = s.loI;
    out.lowestCapacitorVoltage.lowerTo(s.loVc);
    out.resistiveLossEnergy = s.WR;
    out.esrLossEnergy = s.WC;
    out.diodeLossEnergy = s.WD;
    out.inductanceGrowthEnergy = s.WG;
    out.capacitorAction = s.CA;
    out.diodeAction = s.DA;
    out.highestDiodeCurrent = shot.diodePasses > 0 ? s.hiD : 0.0;
    out.highestCurrentRate = s.hiDI / s.dt;
    out.capacitorPasses = shot.capacitorPasses;
    out.diodePasses = shot.diodePasses;
    return out;
}

// The lanes of one phase: their values, and the shots they hold.
struct PhaseLanes {
    explicit PhaseLanes(RunPhase phase) : phase(phase) {}

    RunPhase phase;
    LaneBlock block{};
    std::vector<Shot> shots;   // lane i holds shots[i]
    std::deque<Shot> waiting; // shots ready for the phase's first pass
};

// The shots of one call, each through the capacitor phase's lanes, then the
// diode phase's: a lane is refilled as soon as its shot leaves, and the two
// sets of lanes take turns. The lanes stop where the single shot would look
// at its run (its checkpoints: the bound, the observer, the state compared
// with the last checkpoint's) and where a lane's phase ends; the driver then
// does for that lane what runPhase does. What the lanes cannot decide exactly
// as the single shot does (a fault, a state that stopped changing) is left to
// the single shot: the shot runs again by itself, from its start.
class MultiShotRun {
public:
    MultiShotRun(std::span<const LauncherParams> params, const DischargeDone& done, std::uint64_t passLimit,
                 RunObserver* observer, lanes::PassLoops loops)
        : params_(params), done_(done), passLimit_(passLimit), observer_(observer),
          budget_(kRun, passLimit, observer), loops_(loops), capacity_(std::size_t(loops.width * loops.maxGroups))
    {
    }

    void run()
    {
        std::size_t next = 0;
        for (;;) {
            while (next < params_.size() && capacitor_.shots.size() + capacitor_.waiting.size() < capacity_)
                start(next++);
            fill(capacitor_);
            fill(diode_);
            if (capacitor_.shots.empty() && diode_.shots.empty()) {
                if (next < params_.size())
                    continue;
                return;
            }
            for (PhaseLanes* lanes : {&capacitor_, &diode_}) {
                if (!lanes->shots.empty())
                    step(*lanes);
            }
        }
    }

private:
    // A shot whose start the single shot refuses or checks (a time step not
    // above 0, a charge C·V_0 beyond a double, a parameter that is not a
    // number) runs by itself.
    void start(std::size_t index)
    {
        const LauncherParams& p = params_[index];
        if (!(p.timeStep > 0.0 && allFinite(p) && isFinite(p.capacitance * p.chargeVoltage))) {
            runAlone(index);
            return;
        }
        Shot shot;
        shot.index = index;
        shot.values = startingValues(p);
        capacitor_.waiting.push_back(shot);
    }

    void runAlone(std::size_t index)
    {
        try {
            done_(index, simulateDischarge(params_[index], passLimit_, observer_));
        } catch (const RuntimeError& error) {
            done_(index, error);
        }
    }

    // Waiting shots into free lanes: each starts its phase as runPhase does.
    void fill(PhaseLanes& lanes)
    {
        while (lanes.shots.size() < capacity_ && !lanes.waiting.empty()) {
            Shot shot = lanes.waiting.front();
            lanes.waiting.pop_front();
            if (!phaseHolds(shot.values, lanes.phase)) {
                endPhase(lanes.phase, shot);
            } else if (checkpoint(shot, lanes.phase)) {
                startPhase(shot);
                putIntoLane(lanes.block, int(lanes.shots.size()), shot);
                lanes.shots.push_back(shot);
            }
        }
    }

    // Steps the lanes, then does what each lane's shot needs where it stopped.
    void step(PhaseLanes& lanes)
    {
        stepLanes(lanes);
        // From the last lane down, so that the lane moved into a freed one
        // has been seen to already.
        for (int i = int(lanes.shots.size()) - 1; i >= 0; --i) {
            Shot& shot = lanes.shots[std::size_t(i)];
            if (shot.passes != shot.stretchEnd && laneHolds(lanes.block, i, lanes.phase))
                continue;
            takeFromLane(lanes.block, i, shot);
            if (phaseHolds(shot.values, lanes.phase) && checkpoint(shot, lanes.phase))
                continue;
            if (!phaseHolds(shot.values, lanes.phase))
                endPhase(lanes.phase, shot);
            const int last = int(lanes.shots.size()) - 1;
            if (i != last) {
                copyLane(lanes.block, last, i);
                lanes.shots[std::size_t(i)] = lanes.shots.back();
            }
            lanes.shots.pop_back();
        }
    }

    void endPhase(RunPhase phase, Shot& shot)
    {
        if (phase == RunPhase::Capacitor) {
            if (startDiodePhase(shot))
                diode_.waiting.push_back(shot);
        } else if (!runAloneIfFaulted(shot)) {
            done_(shot.index, outcomeOf(shot));
        }
    }

    // Runs the lanes to the nearest checkpoint, or until a phase ends.
    void stepLanes(PhaseLanes& lanes)
    {
        LaneBlock& block = lanes.block;
        const int count = int(lanes.shots.size());
        const int groups = (count + loops_.width - 1) / loops_.width;
        std::uint64_t maxPasses = ~std::uint64_t(0);
        for (int i = 0; i < count; ++i) {
            const Shot& shot = lanes.shots[std::size_t(i)];
            block.active[i] = -1;
            maxPasses = std::min(maxPasses, shot.stretchEnd - shot.passes);
        }
        // Lanes that only fill the last vector step a copy of a shot: numbers
        // like a shot's, never a slow kind of number.
        for (int i = count; i < groups * loops_.width; ++i) {
            copyLane(block, 0, i);
            block.active[i] = 0;
        }
        const std::uint64_t done = lanes.phase == RunPhase::Capacitor ? loops_.capacitor(block, groups, maxPasses)
                                                                      : loops_.diode(block, groups, maxPasses);
        for (Shot& shot : lanes.shots) {
            shot.passes += done;
            shot.phasePasses(lanes.phase) += done;
        }
    }

    // At a checkpoint of the shot's phase, what the single shot's runPhase
    // does: fails, or refuses the next pass (the bound), or asks the observer
    // (RunCancelled passes on), or finds that its capacitor phase cannot end
    // within the bound, or compares the state with the last checkpoint's.
    // Whether the shot goes on in a lane.
    bool checkpoint(Shot& shot, RunPhase phase)
    {
        const LaneValues& s = shot.values;
        if (runAloneIfFaulted(shot))
            return false;
        try {
            shot.stretchEnd = budget_.beforePass(shot.passes, {s.t, s.x, s.len},
                                                 phase == RunPhase::Capacitor ? kCapacitorNeverEnds : kDiodeNeverEnds);
        } catch (const RuntimeError& error) {
            done_(shot.index, error); // the run-limit error, as the single shot passes it on
            return false;
        }
        const std::array<double, 15> now = passState(s);
        if (shot.phasePasses(phase) > 0 && sameState(now, shot.lastCheckpoint)) {
            // The single shot would watch the next pass: it decides.
            runAlone(shot.index);
            return false;
        }
        if (phase == RunPhase::Capacitor && shot.lastAfterFirstPass &&
            capacitorPhaseOutlastsBound(params_[shot.index], {s.I, s.Q, s.v, s.x, s.U, s.t, s.WR, s.WC},
                                        passLimit_ - shot.passes, 4)) {
            done_(shot.index, outlastsBoundError(kRun, shot.passes, passLimit_, kCapacitorNeverEnds));
            return false;
        }
        shot.lastCheckpoint = now;
        shot.lastAfterFirstPass = shot.phasePasses(phase) > 0;
        return true;
    }

    bool runAloneIfFaulted(const Shot& shot)
    {
        if (!faulted(shot.values))
            return false;
        runAlone(shot.index);
        return true;
    }

    // Before a phase's first pass in the lanes: F/m with the current as it
    // stands, which every stage of the first pass computes.
    static void startPhase(Shot& shot)
    {
        LaneValues& s = shot.values;
        s.a = (s.halfLp * (s.I * s.I)) / s.m;
        s.fault = s.fault + s.a * 0.0;
    }

    // The inductor energy E_L = ½·L(x)·I² the diode phase starts from, as the
    // single shot computes it. Whether the shot goes on.
    bool startDiodePhase(Shot& shot)
    {
        if (runAloneIfFaulted(shot))
            return false;
        LaneValues& s = shot.values;
        try {
            const model::Launcher l(params_[shot.index]);
            s.EL = model::inductorEnergy(l, s.I, s.x).value();
        } catch (const RuntimeError&) {
            runAlone(shot.index);
            return false;
        }
        s.Es = s.EL;
        s.hiD = s.I;
        return true;
    }

    static bool laneHolds(const LaneBlock& block, int lane, RunPhase phase)
    {
        LaneValues s{};
        s.Vc = block.Vc[lane], s.negVd = block.negVd[lane], s.x = block.x[lane], s.len = block.len[lane];
        s.EL = block.EL[lane], s.Es = block.Es[lane];
        return phaseHolds(s, phase);
    }

    static void putIntoLane(LaneBlock& block, int lane, const Shot& shot)
    {
        for (const LaneField& f : kLaneFields)
            (block.*f.lanes)[lane] = shot.values.*f.value;
    }

    static void takeFromLane(const LaneBlock& block, int lane, Shot& shot)
    {
        for (const LaneField& f : kLaneFields)
            shot.values.*f.value = (block.*f.lanes)[lane];
    }

    static void copyLane(LaneBlock& block, int from, int to)
    {
        for (const LaneField& f : kLaneFields)
            (block.*f.lanes)[to] = (block.*f.lanes)[from];
    }

    std::span<const LauncherParams> params_;
    const DischargeDone& done_;
    std::uint64_t passLimit_;
    RunObserver* observer_;
    PassBudget budget_;
    lanes::PassLoops loops_;
    std::size_t capacity_;
    PhaseLanes capacitor_{RunPhase::Capacitor};
    PhaseLanes diode_{RunPhase::Diode};
};

bool processorHas(LaneSet set)
{
#if defined(__x86_64__)
    switch (set) {
    case LaneSet::Avx2: return __builtin_cpu_supports("avx2");
    default: return true;
    }
#else
    return set == LaneSet::Automatic || set == LaneSet::Scalar;
#endif
}

lanes::PassLoops loopsOf(LaneSet set)
{
    switch (set) {
    case LaneSet::Avx2: return lanes::avx2Loops();
    case LaneSet::Sse2: return lanes::sse2Loops();
    default: return lanes::scalarLoops();
    }
}

constexpr std::pair<LaneSet, std::string_view> kLaneSetNames[] = {
    {LaneSet::Automatic, "automatic"}, {LaneSet::Scalar, "scalar"}, {LaneSet::Sse2, "sse2"}, {LaneSet::Avx2, "avx2"}};

} // namespace

bool laneSetAvailable(LaneSet set)
{
    return processorHas(set);
}

std::size_t laneWidth(LaneSet set)
{
    if (set == LaneSet::Automatic || !laneSetAvailable(set))
        set = automaticLaneSet();
    return std::size_t(loopsOf(set).width);
}

LaneSet automaticLaneSet()
{
    if (const char* name = std::getenv("QUARVEL_DISCHARGE_LANES")) {
        const std::optional<LaneSet> named = laneSetNamed(name);
        if (named && *named != LaneSet::Automatic && laneSetAvailable(*named))
            return *named;
    }
    for (LaneSet set : {LaneSet::Avx2, LaneSet::Sse2}) {
        if (laneSetAvailable(set))
            return set;
    }
    return LaneSet::Scalar;
}

std::optional<std::string> laneSetEnvironmentProblem()
{
    const char* name = std::getenv("QUARVEL_DISCHARGE_LANES");
    if (!name)
        return std::nullopt;
    const std::optional<LaneSet> named = laneSetNamed(name);
    const std::string chosen(laneSetName(automaticLaneSet()));
    if (!named) {
        return "环境变量 QUARVEL_DISCHARGE_LANES 的值“" + escapeControls(name) +
               "”不是 automatic、scalar、sse2 或 avx2，已忽略，改用 " + chosen;
    }
    if (!laneSetAvailable(*named))
        return "本机处理器不支持环境变量 QUARVEL_DISCHARGE_LANES 所选的 " + std::string(name) + "，改用 " + chosen;
    return std::nullopt;
}

std::string_view laneSetName(LaneSet set)
{
    for (const auto& [named, name] : kLaneSetNames) {
        if (named == set)
            return name;
    }
    return {};
}

std::optional<LaneSet> laneSetNamed(std::string_view name)
{
    for (const auto& [set, named] : kLaneSetNames) {
        if (named == name)
            return set;
    }
    return std::nullopt;
}

void simulateDischarges(std::span<const LauncherParams> shots, const DischargeDone& done, std::uint64_t passLimit,
                        RunObserver* observer, LaneSet set)
{
    if (set == LaneSet::Automatic || !laneSetAvailable(set))
        set = automaticLaneSet();
    // The run is large (its lanes' values): on the heap.
    const auto run = std::make_unique<MultiShotRun>(shots, done, passLimit, observer, loopsOf(set));
    run->run();
}

std::vector<DischargeResult> simulateDischarges(std::span<const LauncherParams> shots, std::uint64_t passLimit,
                                                RunObserver* observer, LaneSet set)
{
    std::vector<DischargeResult> results(shots.size());
    simulateDischarges(
        shots, [&results](std::size_t index, DischargeResult result) { results[index] = std::move(result); },
        passLimit, observer, set);
    return results;
}

} // namespace quarvel
