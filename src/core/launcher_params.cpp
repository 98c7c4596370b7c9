#include "core/launcher_params.h"

#include "platform/checked.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>

namespace quarvel {

const LauncherParamInfo& launcherParamInfo(double LauncherParams::*field)
{
    return *std::find_if(launcherParamTable.begin(), launcherParamTable.end(),
                         [field](const LauncherParamInfo& info) { return info.field == field; });
}

double convertParamText(const std::string& text, const LauncherParamInfo& info, double displayPerSi)
{
    try {
        return (Real(parseNumber(text)) / displayPerSi).value();
    } catch (RuntimeError& error) {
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
    return [&texts](const LauncherParamInfo& info) { return texts[launcherParamIndex(info)]; };
}

ParamTexts defaultParamTexts()
{
    ParamTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = launcherParamTable[i].defaultText;
    return texts;
}

} // namespace quarvel
