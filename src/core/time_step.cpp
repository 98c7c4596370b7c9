/*
 * Estimates the largest trustworthy time step from two circuit time scales, √(L_min·C) and
 * L_min/R, each divided by its steps-per constant, keeping the smaller. It warns when the chosen
 * step is coarser, suggesting a one-digit step in nanoseconds.
 */
#include "core/time_step.h"

#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarvel {

namespace {

// A time scale only counts when it is a positive number of seconds.
std::optional<double> positive(double seconds)
{
    // isnormal rejects zero, subnormals, infinities and NaN, so an underflowed or overflowed scale
    // counts as none.
    if (std::isnormal(seconds) && seconds > 0.0)
        return seconds;
    return std::nullopt;
}

// A duration to three significant digits in a unit that keeps it between 1
// and 1000 where it can ("100 µs", "3.33 µs", "22.7 ms"), whatever the locale.
std::string formatDuration(double seconds)
{
    struct Unit {
        double perSecond;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1e9, "ns"}, {1e6, "µs"}, {1e3, "ms"}, {1.0, "s"}};
    const Unit* unit = &kUnits[0];
    for (const Unit& candidate : kUnits) {
        // The last unit that brings the value to 1 or more wins; for example 2.27e-2 s gives 22.7
        // ms, and anything under 1 ns stays in ns.
        if (seconds * candidate.perSecond >= 1.0)
            unit = &candidate;
    }
    const double value = seconds * unit->perSecond;
    // Three significant digits: 3.333 gives "3.33", 22.73 gives "22.7", 100.4 gives "100";
    // trailing zeros are then stripped.
    const int decimals = value < 10.0 ? 2 : value < 100.0 ? 1 : 0;
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals).ptr;
    std::string text(digits, end);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text + " " + unit->name;
}

} // namespace

std::string oneDigitStepWithin(double largest)
{
    const double ns = largest * 1e9;
    if (!(ns >= 1e-300 && ns <= 1e300))
        return formatNumber(ns); // no step of a sane size; nothing to round
    double unit = 1.0;
    while (unit * 10.0 <= ns)
        unit *= 10.0;
    while (unit > ns)
        unit /= 10.0;
    // From one digit above the estimate down to the first that fits.
    int digit = static_cast<int>(std::floor(ns / unit)) + 1;
    // For ns = 347 the unit is 100 and the digit starts at 4; 400 exceeds 347, so "300" is
    // returned. The digit wraps between 1 and 9 by moving the unit a decade.
    for (;;) {
        if (digit > 9) {
            digit = 1;
            unit *= 10.0;
        } else if (digit < 1) {
            digit = 9;
            unit /= 10.0;
        }
        const double candidate = digit * unit;
        if (std::isfinite(candidate)) {
            std::string text = formatNumber(candidate);
            // The text as read back is checked, so rounding in formatNumber cannot suggest a step
            // above largest.
            if (parseNumber(text) / 1e9 <= largest)
                return text;
        }
        --digit;
    }
}

CircuitTimeScales circuitTimeScales(const LauncherParams& params)
{
    const double Lmin = params.minInductance;
    // Taking the larger resistance shortens L_min/R and so gives the stricter bound.
    const double R = params.capacitorEsr + std::max(params.initialResistance, params.maxResistance);
    CircuitTimeScales scales;
    const double LC = Lmin * params.capacitance;
    if (LC > 0.0)
        scales.oscillation = positive(std::sqrt(LC));
    if (Lmin > 0.0 && R > 0.0)
        scales.decay = positive(Lmin / R);
    return scales;
}

std::optional<double> largestTrustworthyStep(const LauncherParams& params)
{
    const CircuitTimeScales scales = circuitTimeScales(params);
    std::optional<double> largest;
    // With neither scale set, the result stays unset and no warning is given.
    const auto bound = [&largest](double step) { largest = largest ? std::min(*largest, step) : step; };
    if (scales.oscillation)
        bound(*scales.oscillation / kStepsPerOscillation);
    if (scales.decay)
        bound(*scales.decay / kStepsPerDecay);
    return largest;
}

std::optional<std::string> coarseStepWarning(const LauncherParams& params)
{
    const std::optional<double> largest = largestTrustworthyStep(params);
    if (!largest || !(params.timeStep > *largest))
        return std::nullopt;

    // Name the scale that sets the bound.
    const CircuitTimeScales scales = circuitTimeScales(params);
    // The same division is repeated, so equality holds exactly when the oscillation bound was
    // kept; otherwise the decay scale is named.
    const bool byOscillation = scales.oscillation && *scales.oscillation / kStepsPerOscillation == *largest;
    const std::string scale = byOscillation
                                  ? "电路振荡的时间尺度 √(L_min·C) 约为 " + formatDuration(*scales.oscillation)
                                  : "电流衰减的时间常数 L_min/R 约为 " + formatDuration(*scales.decay);
    return "时间步长 " + formatNumber(params.timeStep * 1e9) + " ns 对这个电路太粗（" + scale +
           "），出口速度等结果的误差可能超过 1%；可信的时间步长不超过 " + oneDigitStepWithin(*largest) + " ns。";
}

} // namespace quarvel
