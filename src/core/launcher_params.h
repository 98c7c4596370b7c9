#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The launcher's thirteen parameters, in SI units.
struct LauncherParams {
    double inductanceGradient = 0.0; // L', H/m
    double projectileMass = 0.0;     // m, kg
    double initialResistance = 0.0;  // R_0, circuit resistance with the projectile at the start, Ω
    double capacitorEsr = 0.0;       // R_C, the capacitor's internal resistance, Ω
    double maxResistance = 0.0;      // R_max, circuit resistance with the projectile at the rail end, Ω
    double minInductance = 0.0;      // L_min, circuit inductance with the projectile at the start, H
    double maxInductance = 0.0;      // L_max, circuit inductance with the projectile at the rail end, H
    double chargeVoltage = 0.0;      // V_0, V
    double capacitance = 0.0;        // C, F
    double railLength = 0.0;         // ℓ, m
    double initialVelocity = 0.0;    // v_0, m/s
    double diodeDrop = 0.0;          // V_d, V
    double timeStep = 0.0;           // Δt, s

    friend bool operator==(const LauncherParams&, const LauncherParams&) = default;
};

// One parameter as the user types it: its label, its default text in the
// display unit, and how the display unit relates to SI.
struct LauncherParamInfo {
    double LauncherParams::*field;
    std::string_view name;        // the field's name, "inductanceGradient"
    std::string_view option;      // its name on the command line, "inductance-gradient"
    std::string_view label;       // as the main window labels it
    std::string_view defaultText; // in the display unit
    double displayPerSi;          // display units per SI unit: the typed number is divided by it
};

// The parameters in the order in which they are read.
inline constexpr std::array<LauncherParamInfo, 13> launcherParamTable{{
    {&LauncherParams::inductanceGradient, "inductanceGradient", "inductance-gradient", "电感梯度（uH/m）", "0.6", 1e6},
    {&LauncherParams::projectileMass, "projectileMass", "projectile-mass", "子弹重量（g）", "1", 1e3},
    {&LauncherParams::initialResistance, "initialResistance", "initial-resistance", "初始电阻（mΩ）", "1.2", 1e3},
    {&LauncherParams::capacitorEsr, "capacitorEsr", "capacitor-esr", "电容内阻（mΩ）", "1.5", 1e3},
    {&LauncherParams::maxResistance, "maxResistance", "max-resistance", "最大电阻（mΩ）", "1.5", 1e3},
    {&LauncherParams::minInductance, "minInductance", "min-inductance", "最小电感（uH）", "0.5", 1e6},
    {&LauncherParams::maxInductance, "maxInductance", "max-inductance", "最大电感(uH)", "0.8", 1e6},
    {&LauncherParams::chargeVoltage, "chargeVoltage", "charge-voltage", "电容器电压（v）", "310", 1.0},
    {&LauncherParams::capacitance, "capacitance", "capacitance", "电容（uF）", "20000", 1e6},
    {&LauncherParams::railLength, "railLength", "rail-length", "轨道长度（mm）", "300", 1e3},
    {&LauncherParams::initialVelocity, "initialVelocity", "initial-velocity", "初速度（m/s）", "0", 1.0},
    {&LauncherParams::diodeDrop, "diodeDrop", "diode-drop", "二极管压降（v）", "0.7", 1.0},
    {&LauncherParams::timeStep, "timeStep", "time-step", "时间步长（ns）", "10", 1e9},
}};

// The entry of one field of LauncherParams.
const LauncherParamInfo& launcherParamInfo(double LauncherParams::*field);

// A parameter's place in launcherParamTable.
inline std::size_t launcherParamIndex(const LauncherParamInfo& info)
{
    return static_cast<std::size_t>(&info - launcherParamTable.data());
}

// A field's place in launcherParamTable.
inline std::size_t launcherParamIndex(double LauncherParams::*field)
{
    return launcherParamIndex(launcherParamInfo(field));
}

// Where a run reads each parameter's text: a field, an option, a design.
using ParamTextOf = std::function<std::string(const LauncherParamInfo&)>;

// Converts one parameter's text to SI units by dividing by displayPerSi (the
// table's, or a run's own); a text that is not a number raises the conversion
// error naming the parameter.
double convertParamText(const std::string& text, const LauncherParamInfo& info, double displayPerSi);

// Converts one parameter's text to SI units as the table says.
double convertParam(const std::string& text, double LauncherParams::*field);

// Converts the thirteen texts in the read order, each the moment it is read,
// to SI units. A text that is not a number raises the conversion error naming
// the parameter; nothing is read after it.
LauncherParams launcherParamsFromTexts(const ParamTextOf& textOf);

// A blank between words: a space or a tab.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The text without the blanks around it.
std::string_view trimBlanks(std::string_view s);

// A name split into what it names and the unit in brackets after it, if any:
// "电容器电压（v）" is "电容器电压" and "v"; full-width and ASCII brackets
// alike, both parts trimmed of blanks. A name without a unit stands as it is.
struct NameAndUnit {
    std::string_view base;
    std::optional<std::string_view> unit;
};
NameAndUnit splitUnit(std::string_view name);

// A unit as the program's own additions write it (the windows beside the
// specified ones, legends, pictures, notes): the micro prefix as µ and volts
// as V, so "uF" is "µF", "uH/m" "µH/m", "us" "µs" and "v" "V"; any other unit
// as it is ("mΩ", "m/s").
std::string unitSymbol(std::string_view unit);

// A label as the additions write it: the quantity, a space and the unit
// (unitSymbol) in plain brackets, "电容（uF）" and "最大电感(uH)" as
// "电容 (µF)" and "最大电感 (µH)"; a label without a unit as it is.
std::string quantityTitle(std::string_view label);

// The parameters of the default texts.
LauncherParams defaultLauncherParams();

// The thirteen texts of a launcher, in the order of launcherParamTable.
using ParamTexts = std::array<std::string, launcherParamTable.size()>;

// The default texts.
ParamTexts defaultParamTexts();

// Reads each parameter's text from texts.
ParamTextOf textsOf(const ParamTexts& texts);

// The range a study offers at first for a parameter: from the smaller to the
// larger of ½ and 1½ times its value, so ascending for a negative value too;
// 0 to 1 around a value of 0.
struct ValueRange {
    double low;
    double high;
};
ValueRange rangeAround(double value);

// The range around the parameter at `index` of launcherParamTable as its text
// reads, in its display unit; around its default where the text is not a number.
ValueRange rangeAround(const ParamTexts& texts, std::size_t index);

} // namespace quarvel
