#include "core/checks/design_checks.h"

// Placeholder while the checks are written: the tables and functions exist,
// the numbers are not filled in yet.

namespace quarvel {

const std::array<ConductorMaterial, 3> conductorTable{{
    {Conductor::Copper, "cu", "铜", 0, 0, 0, 0, 0, 0},
    {Conductor::Aluminium, "al", "纯铝", 0, 0, 0, 0, 0, 0},
    {Conductor::Al6061, "al6061", "6061-T6 铝合金", 0, 0, 0, 0, 0, 0},
}};

const ConductorMaterial* findConductor(std::string_view key)
{
    for (const ConductorMaterial& m : conductorTable)
        if (m.key == key)
            return &m;
    return nullptr;
}

const ConductorMaterial& conductor(Conductor id) { return conductorTable[static_cast<std::size_t>(id)]; }

std::string conductorKeys() { return "cu、al、al6061"; }

double adiabaticTemperatureRise(const ConductorMaterial&, double, double) { return 0.0; }

ShotStress shotStress(const LauncherParams&, const DischargeOutcome&) { return {}; }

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

DesignRatings ratingsFromTexts(const RatingTexts&) { return {}; }
RatingTexts ratingTexts(const DesignRatings&) { return {}; }

CheckQuantities checkQuantities(const LauncherParams& params, const DischargeOutcome& outcome, const DesignRatings&)
{
    return {shotStress(params, outcome), std::nullopt, std::nullopt};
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

std::vector<CheckLine> checkLines(const CheckQuantities&, const DischargeOutcome&, const DesignRatings&) { return {}; }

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
