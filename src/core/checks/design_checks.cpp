#include "core/checks/design_checks.h"

#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarvel {

// ---------------------------------------------------------------------------
// Conductors
//
// Handbook values at 20 °C:
// - Copper (annealed, as rails and armatures are made of): density, specific
//   heat, resistivity and melting point from the CRC Handbook of Chemistry and
//   Physics (8960 kg/m³, 0.385 J/(g·K), 1.678·10⁻⁸ Ω·m, 1084.62 °C); the
//   temperature coefficient 0.00393 /K of the International Annealed Copper
//   Standard (as in the IEC's copper resistivity standard).
// - Pure aluminium: the CRC Handbook of Chemistry and Physics (2700 kg/m³,
//   0.897 J/(g·K), 2.65·10⁻⁸ Ω·m, 0.00429 /K, 660.32 °C).
// - Aluminium 6061-T6: ASM Handbook, Vol. 2, Properties and Selection:
//   Nonferrous Alloys (2700 kg/m³, 896 J/(kg·K), 43 % IACS, so 3.99·10⁻⁸ Ω·m,
//   solidus 582 °C, where melting begins). The handbook gives no temperature
//   coefficient; by Matthiessen's rule the alloy's resistivity rises with
//   temperature as pure aluminium's does (dρ/dT ≈ 1.15·10⁻¹⁰ Ω·m/K), which is
//   0.0029 /K of its own resistivity.
// meltingAction is the action per area² that brings the conductor from 20 °C
// to its melting point by adiabaticTemperatureRise's relation:
// (ρ_m·c_p)/(ρ_e0·α)·ln(1 + α·(T_m − 20 °C)). For copper it agrees with
// Onderdonk's fusing relation (8.44·10¹⁶ A²·s/m⁴) within 2 %.
const std::array<ConductorMaterial, 3> conductorTable{{
    {Conductor::Copper, "cu", "铜", 8960.0, 385.0, 1.678e-8, 0.00393, 1084.62, 8.60796e16},
    {Conductor::Aluminium, "al", "纯铝", 2700.0, 897.0, 2.65e-8, 0.00429, 660.32, 2.81410e16},
    {Conductor::Al6061, "al6061", "6061-T6 铝合金", 2700.0, 896.0, 3.99e-8, 0.0029, 582.0, 2.02156e16},
}};

const ConductorMaterial* findConductor(std::string_view key)
{
    for (const ConductorMaterial& m : conductorTable)
        if (m.key == key)
            return &m;
    return nullptr;
}

const ConductorMaterial& conductor(Conductor id) { return conductorTable[static_cast<std::size_t>(id)]; }

std::string conductorKeys()
{
    std::string keys;
    for (const ConductorMaterial& m : conductorTable) {
        if (!keys.empty())
            keys += "、";
        keys += m.key;
    }
    return keys;
}

// Adiabatic heating: all the heat the current makes stays where it is made.
// Assumed: the current spreads evenly over the area A (no skin or
// concentration at the contact), no heat is conducted or radiated away within
// the shot, the density and the heat capacity stay as at 20 °C, and the
// resistivity grows linearly, ρ_e(T) = ρ_e0·(1 + α·ΔT). The heat balance of a
// unit volume, ρ_m·c_p·dT = ρ_e(T)·J²·dt with J = I/A, integrates to
//     G/A² = ∫J²dt = (ρ_m·c_p)/(ρ_e0·α)·ln(1 + α·ΔT),
// so ΔT = (exp(α·ρ_e0·G/(A²·ρ_m·c_p)) − 1)/α. Past the melting point the
// latent heat would hold the temperature: a rise beyond it only says how far
// past melting the shot goes.
double adiabaticTemperatureRise(const ConductorMaterial& material, double action, double area)
{
    if (!(action > 0.0))
        return 0.0;
    if (!(area > 0.0))
        return std::numeric_limits<double>::infinity();
    const double exponent = ((material.tempCoefficient * material.resistivity) * action) /
                            ((area * area) * (material.density * material.heatCapacity));
    // expm1: exp(x) − 1 without losing the digits of a small rise.
    const double rise = std::expm1(exponent) / material.tempCoefficient;
    return std::isfinite(rise) ? rise : std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------------------
// What a shot does to its parts

ShotStress shotStress(const LauncherParams& params, const DischargeOutcome& outcome)
{
    ShotStress s;
    s.capacitorActionIntegral = outcome.capacitorAction;
    s.diodeActionIntegral = outcome.diodeAction;
    s.actionIntegral = outcome.capacitorAction + outcome.diodeAction;
    s.peakDiodeCurrent = outcome.highestDiodeCurrent;
    s.peakCurrentRate = outcome.highestCurrentRate * 1e-6; // A/s to A/µs
    const double V0 = params.chargeVoltage;
    const double below = -outcome.lowestCapacitorVoltage.value();
    s.reversal = V0 > 0.0 && below > 0.0 ? below / V0 * 100.0 : 0.0;
    return s;
}

// ---------------------------------------------------------------------------
// Ratings

bool DesignRatings::empty() const { return *this == DesignRatings{}; }

const std::array<RatingInfo, 11> ratingTable{{
    {"armature-area", "电枢载流面积（mm²）", RatingKind::Area},
    {"armature-material", "电枢材料", RatingKind::Material},
    {"rail-area", "导轨截面积（mm²）", RatingKind::Area},
    {"rail-material", "导轨材料", RatingKind::Material},
    {"max-reversal", "电容允许反向电压（%）", RatingKind::Number},
    {"bank-peak", "电容器组峰值电流（A）", RatingKind::Number},
    {"switch-peak", "开关峰值电流（A）", RatingKind::Number},
    {"switch-i2t", "开关 I²t（A²·s）", RatingKind::Number},
    {"switch-di-dt", "开关 di/dt（A/µs）", RatingKind::Number},
    {"diode-peak", "二极管峰值电流（A）", RatingKind::Number},
    {"diode-i2t", "二极管 I²t（A²·s）", RatingKind::Number},
}};

namespace {

// The numbers of DesignRatings in the order of ratingTable (the materials
// have none).
std::optional<double> DesignRatings::* const kNumbers[11] = {
    &DesignRatings::armatureArea, nullptr, &DesignRatings::railArea, nullptr,
    &DesignRatings::maxReversal,  &DesignRatings::bankPeak, &DesignRatings::switchPeak,
    &DesignRatings::switchI2t,    &DesignRatings::switchDiDt, &DesignRatings::diodePeak,
    &DesignRatings::diodeI2t,
};

std::optional<Conductor> DesignRatings::* const kMaterials[11] = {
    nullptr, &DesignRatings::armatureMaterial, nullptr, &DesignRatings::railMaterial,
};

[[noreturn]] void refuseRating(const RatingInfo& info, const std::string& what)
{
    RuntimeError error(ErrorKind::InvalidArgument, what);
    error.setField(std::string(info.label));
    throw error;
}

} // namespace

DesignRatings ratingsFromTexts(const RatingTexts& texts)
{
    DesignRatings ratings;
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        const RatingInfo& info = ratingTable[i];
        const std::string_view text = trimBlanks(texts[i]);
        if (text.empty())
            continue; // not stated
        if (info.kind == RatingKind::Material) {
            const ConductorMaterial* material = findConductor(text);
            if (!material)
                refuseRating(info, "“" + quoteExcerpt(text) + "”不是可选的材料，可选：" + conductorKeys());
            ratings.*kMaterials[i] = material->id;
            continue;
        }
        double value = 0.0;
        try {
            value = parseNumber(text);
        } catch (RuntimeError& error) {
            error.setField(std::string(info.label));
            throw;
        }
        if (!(value > 0.0))
            refuseRating(info, "必须大于 0，而不是 " + formatNumber(value));
        ratings.*kNumbers[i] = value;
    }
    return ratings;
}

RatingTexts ratingTexts(const DesignRatings& ratings)
{
    RatingTexts texts;
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        if (ratingTable[i].kind == RatingKind::Material) {
            if (const std::optional<Conductor>& material = ratings.*kMaterials[i])
                texts[i] = std::string(conductor(*material).key);
        } else if (const std::optional<double>& value = ratings.*kNumbers[i]) {
            texts[i] = formatShortest(*value);
        }
    }
    return texts;
}

// ---------------------------------------------------------------------------
// The checks

namespace {

// The heating of a conductor whose area (mm²) and material are both stated.
std::optional<double> heating(const std::optional<double>& area, const std::optional<Conductor>& material, double action)
{
    if (!area || !material)
        return std::nullopt;
    return adiabaticTemperatureRise(conductor(*material), action, *area * 1e-6);
}

// The rise that brings a conductor from 20 °C to its melting point, K.
double riseToMelting(Conductor material) { return conductor(material).meltingPoint - 20.0; }

CheckLine lineOf(std::string_view name, std::string_view label, double value, double limit)
{
    CheckLine line;
    line.name = name;
    line.label = label;
    line.value = value;
    line.limit = limit;
    line.margin = (limit - value) / limit * 100.0;
    line.verdict = value > limit            ? CheckVerdict::Fail
                   : line.margin < kWarnMargin ? CheckVerdict::Warn
                                               : CheckVerdict::Ok;
    return line;
}

} // namespace

CheckQuantities checkQuantities(const LauncherParams& params, const DischargeOutcome& outcome,
                                const DesignRatings& ratings)
{
    CheckQuantities checks;
    checks.stress = shotStress(params, outcome);
    const double G = checks.stress.actionIntegral;
    checks.armatureHeating = heating(ratings.armatureArea, ratings.armatureMaterial, G);
    checks.railHeating = heating(ratings.railArea, ratings.railMaterial, G);
    return checks;
}

const std::array<CheckQuantityInfo, 8> checkQuantityTable{{
    {"actionIntegral", "作用积分（A²·s）", "A²·s"},
    {"capacitorActionIntegral", "电容放电阶段作用积分（A²·s）", "A²·s"},
    {"diodeActionIntegral", "续流阶段作用积分（A²·s）", "A²·s"},
    {"peakDiodeCurrent", "续流峰值电流（A）", "A"},
    {"peakCurrentRate", "最大电流变化率（A/µs）", "A/µs"},
    {"reversal", "电容反向电压（%）", "%"},
    {"armatureHeating", "电枢温升（K）", "K"},
    {"railHeating", "导轨温升（K）", "K"},
}};

std::optional<double> checkQuantity(const CheckQuantities& checks, std::size_t i)
{
    const ShotStress& s = checks.stress;
    switch (i) {
    case 0: return s.actionIntegral;
    case 1: return s.capacitorActionIntegral;
    case 2: return s.diodeActionIntegral;
    case 3: return s.peakDiodeCurrent;
    case 4: return s.peakCurrentRate;
    case 5: return s.reversal;
    case 6: return checks.armatureHeating;
    case 7: return checks.railHeating;
    }
    return std::nullopt;
}

std::vector<CheckLine> checkLines(const CheckQuantities& checks, const DischargeOutcome& outcome,
                                  const DesignRatings& ratings)
{
    const ShotStress& s = checks.stress;
    const double peak = outcome.highestCurrent.value(); // the capacitor phase's: the bank's and the switch's
    std::vector<CheckLine> lines;
    if (checks.armatureHeating && ratings.armatureMaterial) {
        lines.push_back(lineOf("armature-heating", checkQuantityTable[6].label, *checks.armatureHeating,
                               riseToMelting(*ratings.armatureMaterial)));
    }
    if (checks.railHeating && ratings.railMaterial) {
        lines.push_back(lineOf("rail-heating", checkQuantityTable[7].label, *checks.railHeating,
                               riseToMelting(*ratings.railMaterial)));
    }
    const struct {
        const std::optional<double>& limit;
        double value;
        std::size_t rating; // in ratingTable
    } stated[] = {
        {ratings.maxReversal, s.reversal, 4},
        {ratings.bankPeak, peak, 5},
        {ratings.switchPeak, peak, 6},
        {ratings.switchI2t, s.capacitorActionIntegral, 7},
        {ratings.switchDiDt, s.peakCurrentRate, 8},
        {ratings.diodePeak, s.peakDiodeCurrent, 9},
        {ratings.diodeI2t, s.diodeActionIntegral, 10},
    };
    for (const auto& rating : stated) {
        if (rating.limit)
            lines.push_back(lineOf(ratingTable[rating.rating].name, ratingTable[rating.rating].label, rating.value,
                                   *rating.limit));
    }
    return lines;
}

std::string_view verdictName(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Ok: return "ok";
    case CheckVerdict::Warn: return "warn";
    case CheckVerdict::Fail: return "fail";
    }
    return "";
}

} // namespace quarvel
