// quarvel-render: draws a curve window's picture for `quarvel-cli curves
// --png`, which runs it with the picture, the file and the thirteen parameter
// texts in the order of launcherParamTable, one argument each:
//
//   quarvel-render PLOT FILE TEXT...
//
// and the analysis view for `quarvel-cli plot`, with a label and thirteen
// texts for each shot drawn:
//
//   quarvel-render analysis [continuous TOLERANCE] svg|png WIDTH HEIGHT FILE (LABEL TEXT...)...
//
// (the curves solved in the continuous model to TOLERANCE when it is named,
// else stepped as the solve button steps them).
//
// The exit status and the messages on standard error are those of quarvel-cli.

#include "cli/cli.h"
#include "cli/command_line.h"
#include "cli/render.h"

#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace quarvel;
using namespace quarvel::cli;

// "analysis [continuous TOLERANCE] FORMAT WIDTH HEIGHT FILE (LABEL
// TEXT...)...", or -1 when the arguments are not of that form.
int renderAnalysis(std::vector<std::string> args)
{
    ModelChoice model;
    if (args.size() > 2 && args[1] == "continuous") {
        model.kind = ModelKind::Continuous;
        try {
            model.tolerance = parseNumber(args[2]);
        } catch (const RuntimeError&) {
            return -1;
        }
        if (!(model.tolerance > 0.0 && model.tolerance < 1.0))
            return -1;
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    constexpr std::size_t kPerSet = 1 + launcherParamTable.size();
    if (args.size() < 5 + kPerSet || (args.size() - 5) % kPerSet != 0)
        return -1;
    const auto format = std::find(std::begin(kPictureFormatNames), std::end(kPictureFormatNames), args[1]);
    const auto pixels = [](const std::string& text) {
        return text.size() <= 5 && !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })
                   ? unsigned(std::stoul(text))
                   : 0u;
    };
    const unsigned width = pixels(args[2]);
    const unsigned height = pixels(args[3]);
    if (format == std::end(kPictureFormatNames) || width < kMinPicturePixels || width > kMaxPicturePixels ||
        height < kMinPicturePixels || height > kMaxPicturePixels)
        return -1;
    std::vector<PlotSet> sets;
    for (std::size_t at = 5; at < args.size(); at += kPerSet) {
        PlotSet set{args[at], {}};
        std::copy(args.begin() + long(at) + 1, args.begin() + long(at + kPerSet), set.texts.begin());
        sets.push_back(std::move(set));
    }
    return renderAnalysisPicture(sets, static_cast<PictureFormat>(format - std::begin(kPictureFormatNames)), width,
                                 height, args[4], std::cerr, model);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::string(argv[1]) == "analysis") {
        const int status = renderAnalysis(std::vector<std::string>(argv + 1, argv + argc));
        if (status >= 0)
            return status;
    }

    constexpr int kArguments = 3 + int(launcherParamTable.size());
    const auto plot = argc == kArguments ? std::find(std::begin(kPlotNames), std::end(kPlotNames), std::string(argv[1]))
                                         : std::end(kPlotNames);
    if (plot == std::end(kPlotNames)) {
        std::cerr << "quarvel-render: 用法：quarvel-render 图像 文件 参数文本×" << launcherParamTable.size()
                  << "（由 quarvel-cli curves --png 调用）\n"
                     "               quarvel-render analysis [continuous 容差] svg|png 宽 高 文件 (图例 参数文本×"
                  << launcherParamTable.size() << ")...（由 quarvel-cli plot 调用）\n";
        return kExitUsage;
    }
    ParamTexts texts;
    std::copy(argv + 3, argv + argc, texts.begin());
    return renderPlotPicture(texts, static_cast<PlotPicture>(plot - std::begin(kPlotNames)), argv[2], std::cerr);
}
