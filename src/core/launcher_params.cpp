/*
 * Turns the typed texts of launcherParamTable's parameters into SI values and derives the display
 * forms of labels and the first ranges of studies. Each conversion parses the text, divides it by
 * a display-per-SI factor as a checked Real, and on failure tags the error with the parameter's
 * place and label before passing it on. launcherParamsFromTexts walks the table in order and stops
 * at the first failing text.
 */
#include "core/launcher_params.h"

#include "platform/checked.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>

namespace quarvel {

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

NameAndUnit splitUnit(std::string_view name)
{
    // Each closing bracket is tried with each opening one, so "最大电感(uH)" finds "(" at byte `at`,
    // and its unit runs from at + 1 for size − 1 − at − 1 bytes: "uH".
    static constexpr std::string_view kOpen[] = {"（", "("};
    static constexpr std::string_view kClose[] = {"）", ")"};
    for (const std::string_view close : kClose) {
        if (!name.ends_with(close))
            continue;
        for (const std::string_view open : kOpen) {
            const auto at = name.rfind(open);
            if (at != std::string_view::npos) {
                const std::string_view unit = name.substr(at + open.size(), name.size() - close.size() - at - open.size());
                return {trimBlanks(name.substr(0, at)), trimBlanks(unit)};
            }
        }
    }
    return {name, std::nullopt};
}

std::string unitSymbol(std::string_view unit)
{
    if (unit == "v")
        return "V";
    // Any unit starting with 'u' takes µ, so "us" becomes "µs".
    if (unit.starts_with('u'))
        return "µ" + std::string(unit.substr(1));
    return std::string(unit);
}

std::string quantityTitle(std::string_view label)
{
    const NameAndUnit split = splitUnit(label);
    if (!split.unit)
        return std::string(label);
    return std::string(split.base) + " (" + unitSymbol(*split.unit) + ")";
}

const LauncherParamInfo& launcherParamInfo(double LauncherParams::*field)
{
    // The field must be one the table lists, since the search result is dereferenced unchecked.
    return *std::find_if(launcherParamTable.begin(), launcherParamTable.end(),
                         [field](const LauncherParamInfo& info) { return info.field == field; });
}

double convertParamText(const std::string& text, const LauncherParamInfo& info, double displayPerSi)
{
    try {
        // For example, "0.6" with factor 1e6 gives 6e-7 H/m.
        return (Real(parseNumber(text)) / displayPerSi).value();
    } catch (RuntimeError& error) {
        // The error is caught by reference, so the bare throw rethrows the same object with the
        // parameter attached.
        error.setParam(launcherParamIndex(info), std::string(info.label));
        throw;
    }
}

double convertParam(const std::string& text, double LauncherParams::*field)
{
    const LauncherParamInfo& info = launcherParamInfo(field);
    return convertParamText(text, info, info.displayPerSi);
}

LauncherParams launcherParamsFromTexts(const ParamTextOf& textOf)
{
    LauncherParams params;
    for (const LauncherParamInfo& info : launcherParamTable)
        params.*info.field = convertParamText(textOf(info), info, info.displayPerSi);
    return params;
}

LauncherParams defaultLauncherParams()
{
    return launcherParamsFromTexts([](const LauncherParamInfo& info) { return std::string(info.defaultText); });
}

ParamTextOf textsOf(const ParamTexts& texts)
{
    // Captures texts by reference: the returned function must not outlive them.
    return [&texts](const LauncherParamInfo& info) { return texts[launcherParamIndex(info)]; };
}

ParamTexts defaultParamTexts()
{
    ParamTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = launcherParamTable[i].defaultText;
    return texts;
}

ValueRange rangeAround(double value)
{
    // Zero would otherwise give the empty range 0 to 0.
    if (value == 0.0)
        return {0.0, 1.0};
    const double half = value * 0.5;
    const double oneAndHalf = value * 1.5;
    // A value of −2 gives −1 and −3, so the range is −3 to −1.
    return {std::min(half, oneAndHalf), std::max(half, oneAndHalf)};
}

ValueRange rangeAround(const ParamTexts& texts, std::size_t index)
{
    const std::optional<double> typed = tryParseNumber(texts[index]);
    // The numbers stay in the display unit, since nothing divides them by displayPerSi.
    return rangeAround(typed ? *typed : parseNumber(launcherParamTable[index].defaultText));
}

} // namespace quarvel
