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

double convertParamText(const ParamText& typed, const LauncherParamInfo& info, double displayPerSi)
{
    try {
        return (Real(parseNumber(typed.text)) / displayPerSi).value();
    } catch (RuntimeError& error) {
        error.setField(std::string(info.label), typed.location);
        throw;
    }
}

LauncherParams launcherParamsFromTexts(const std::function<ParamText(const LauncherParamInfo&)>& textOf)
{
    LauncherParams params;
    for (const LauncherParamInfo& info : launcherParamTable)
        params.*info.field = convertParamText(textOf(info), info, info.displayPerSi);
    return params;
}

LauncherParams defaultLauncherParams()
{
    return launcherParamsFromTexts(
        [](const LauncherParamInfo& info) { return ParamText{std::string(info.defaultText), {}}; });
}

std::function<ParamText(const LauncherParamInfo&)> textsAtOptions(const ParamTexts& texts)
{
    return [&texts](const LauncherParamInfo& info) {
        return ParamText{texts[launcherParamIndex(info)], "--" + std::string(info.option)};
    };
}

ParamTexts defaultParamTexts()
{
    ParamTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = launcherParamTable[i].defaultText;
    return texts;
}

} // namespace quarvel
