// quarvel-render: draws a curve window's picture for `quarvel-cli curves
// --png`, which runs it with the picture, the file and the thirteen parameter
// texts in the order of launcherParamTable, one argument each:
//
//   quarvel-render PLOT FILE TEXT...
//
// The exit status and the messages on standard error are those of quarvel-cli.

#include "cli/cli.h"
#include "cli/command_line.h"
#include "cli/render.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char* argv[])
{
    using namespace quarvel;
    using namespace quarvel::cli;

    constexpr int kArguments = 3 + int(launcherParamTable.size());
    const auto plot = argc == kArguments ? std::find(std::begin(kPlotNames), std::end(kPlotNames), std::string(argv[1]))
                                         : std::end(kPlotNames);
    if (plot == std::end(kPlotNames)) {
        std::cerr << "quarvel-render: 用法：quarvel-render 图像 文件 参数文本×" << launcherParamTable.size()
                  << "（由 quarvel-cli curves --png 调用）\n";
        return kExitUsage;
    }
    ParamTexts texts;
    std::copy(argv + 3, argv + argc, texts.begin());
    return renderPlotPicture(texts, static_cast<PlotPicture>(plot - std::begin(kPlotNames)), argv[2], std::cerr);
}
