/*
 * Runs quarvel-cli. run parses the arguments and answers --version and --help from the usage
 * texts. Otherwise it builds the parameter texts and ratings from the defaults, design files and
 * options, in the order given, and hands them to the shot, curves, sweep, optimize or fit command;
 * plot gathers its own designs. Results go to out, and notes, warnings and progress go to err. A
 * RuntimeError from any command is caught once in run and written as a single error line. Writes
 * are checked as they go with throwIfOutputFailed and once more by the final flush in finish, so a
 * lost reader turns into a File error rather than silent loss.
 */
#include "cli/cli.h"

#include "cli/command_line.h"
#include "cli/output.h"
#include "cli/picture.h"
#include "core/checks/design_checks.h"
#include "core/plot/curve_export.h"
#include "core/continuous/step_error.h"
#include "core/design_file.h"
#include "core/energy_ledger.h"
#include "studies/batch.h"
#include "studies/fit_report.h"
#include "core/launcher_params.h"
#include "core/lanes/multi_shot.h"
#include "studies/optimizer.h"
#include "core/plot/plot_run.h"
#include "core/shot_curves.h"
#include "core/shot_result.h"
#include "studies/sweep.h"
#include "core/time_step.h"
#include "studies/trace_file.h"
#include "studies/trace_fit.h"
#include "platform/file_io.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <unistd.h>

namespace quarvel::cli {

namespace {

// The name that starts each usage error and the --version line.
constexpr std::string_view kProgram = "quarvel-cli";

// The columns a text takes in a terminal: two for a wide (CJK) character,
// one for any other.
std::size_t displayWidth(std::string_view text)
{
    // Walks the text one UTF-8 sequence at a time, decoding each code point only far enough to
    // tell whether it is wide.
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound on i + k stops a sequence cut off at the end of the text from reading past it;
        // such a sequence still counts as one character.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // "用" (U+7528) falls in 0x2E80–0xA4CF and "：" (U+FF1A) in 0xFF00–0xFF60, so "用法：" is 6
        // columns, the kIndent below.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

void printUsage(std::ostream& out)
{
    struct Line {
        std::string_view usage;
        std::string_view description;
    };
    static constexpr Line kLines[] = {
        {"quarvel-cli shot [--design 文件] [--参数 文本 ...] [--ledger]", "一次发射的十八个结果"},
        {"quarvel-cli shot --checks [--strict] [--额定值 文本 ...] [...]", "一次发射的设计校核"},
        {"quarvel-cli curves [--design 文件] [--参数 文本 ...]", "绘图计算的每一步，CSV 格式"},
        {"quarvel-cli curves --png 文件 [--plot 图像] [...]", "曲线窗口的图像"},
        {"quarvel-cli sweep --vary 参数=起点:终点:点数 [...]", "参数扫描，CSV 格式"},
        {"quarvel-cli plot [--design 文件 ...] --svg 文件|--png 文件 [...]", "曲线分析图"},
        {"quarvel-cli optimize --vary 参数=起点:终点 [...] --maximize|--minimize 量 [...]", "有限制的设计优化"},
        {"quarvel-cli fit --trace 文件 --fit 参数[,参数...] [...]", "拟合实测电流波形"},
        {"quarvel-cli 命令 --model continuous [--tolerance T] [...]", "用连续模型（自适应）计算"},
        {"quarvel-cli 命令 --help", "该命令的说明"},
        {"quarvel-cli --version", "版本"},
    };
    // The descriptions start in one column, two after the longest usage that
    // leaves room for them; a longer usage has its description on the next line.
    constexpr std::size_t kIndent = 6; // the width of "用法："
    // Usages wider than this do not widen the description column; their descriptions move to a
    // line of their own.
    constexpr std::size_t kLongest = 62;
    std::size_t column = 0;
    // The column is kIndent plus the widest usage of at most kLongest columns, plus two spaces; a
    // usage of 60 columns would put it at 68.
    for (const Line& line : kLines) {
        if (displayWidth(line.usage) <= kLongest)
            column = std::max(column, kIndent + displayWidth(line.usage) + 2);
    }
    bool first = true;
    for (const Line& line : kLines) {
        // The first line carries "用法："; the others are indented by the same six columns, so all
        // the usages line up.
        out << (first ? "用法：" : std::string(kIndent, ' ')) << line.usage;
        first = false;
        const std::size_t used = kIndent + displayWidth(line.usage);
        // Only a usage wider than kLongest can overrun the column. Its description goes to the
        // next line, padded out to the column: with the column at 68, a 70-column usage uses 76,
        // and 78 > 68.
        if (used + 2 > column)
            out << "\n" << std::string(column, ' ');
        else
            out << std::string(column - used, ' ');
        out << line.description << "\n";
    }
}

// The exit statuses a script can rely on, for every command.
void printExitStatuses(std::ostream& out)
{
    out << "退出状态：\n"
           "  0   成功（警告和说明写在标准错误上，以 warning: 和 note: 开头）\n"
           "  2   运行时错误：已算出的结果照常输出，错误写在标准错误的一行里（error: 类型: 说明）；\n"
           "      文件无法读取或写入、标准输出无法写入、optimize 没有满足全部限制的设计，也是 2\n"
           "  3   fit 不采用任何拟合值：值停在寻找范围的边界上、残差远超噪声、速度不符或没有参数由\n"
           "      数据确定（原因写在标准错误的 refused: 各行，标准输出为空）\n"           "      shot --checks --strict：有设计校核不通过（结果和校核照常输出）\n"
           "  64  用法错误（用法写在标准错误上）\n"
           "读取标准输出的程序已经退出时，命令像收到 SIGPIPE 一样安静地结束。\n";
}

// The two models, in every command that solves shots.
void printModelOptions(std::ostream& out)
{
    // The default tolerance is printed from kDefaultTolerance itself, so the help cannot drift
    // from the value the model uses.
    out << "--model scheme|continuous 选择计算发射的模型：\n"
           "  scheme      固定步长（缺省）：与主窗口的求解按钮和各个窗口相同，按时间步长逐步计算；\n"
           "              步长越粗，误差越大。\n"
           "  continuous  连续模型（自适应）：不用时间步长，把同样的电路和运动方程按容差连续求解，\n"
           "              即固定步长在步长趋于 0 时的极限；快而准，适合扫描、优化和拟合。\n"
           "              同时给出 --time-step 时在标准错误上有一行 note:，说明不用它\n"
           "              （shot --step-error 用它计算固定步长的一方，没有这一行）。\n"
           "--tolerance T 连续模型的相对容差，0 和 1 之间（不含两端），缺省 "
        << formatShortest(kDefaultTolerance)
        << "；须与 --model continuous\n"
           "              一起使用（shot --step-error 也用它）。\n"
           "\n";
}

void printParamOptions(std::ostream& out)
{
    printModelOptions(out);
    // Every parameter-taking help text ends here: the models, then the parameter table, then the
    // exit statuses.
    out << "参数写作 --参数 文本 或 --参数=文本（文本为空或以 - 开头时用后一种）。\n"
           "文本的单位与主窗口相同，按主窗口的方式转换；未给出的参数取主窗口的缺省文本。\n"
           "--design 文件 取设计文件中的参数文本；其后的选项可以再改动它们。\n"
           "\n";
    // One line per entry of launcherParamTable, the option left-aligned in 22 columns; setw lasts
    // for one output only, but std::left stays set on out after this.
    for (const LauncherParamInfo& info : launcherParamTable) {
        out << "  --" << std::left << std::setw(22) << info.option << info.label << "，缺省 " << info.defaultText
            << "\n";
    }
    out << "\n";
    printExitStatuses(out);
}

// The builder's ratings, in the commands that check a design against them.
void printRatingOptions(std::ostream& out)
{
    out << "额定值（可选，只有给出的才校核）写作 --额定值 文本，或写在设计文件中（名称 = 文本）；\n"
           "选项与设计文件的先后关系同参数；文本为空（--额定值=）表示不校核该项，可取消设计文件中的额定值。\n"
           "文本不是数字、面积或额定值不大于 0、材料不在列表中时\n"
           "为运行时错误（退出状态 2），指出所在的选项。材料为 "
        << conductorKeys()
        << "（铜、纯铝、6061-T6 铝合金）。\n";
    // Rating names use the same 22-column layout as the parameters.
    for (const RatingInfo& info : ratingTable)
        out << "  --" << std::left << std::setw(22) << info.name << info.label << "\n";
    out << "电枢和导轨的温升按绝热加热计算（从 20 °C 起），须给出载流面积和材料；其额定值为使之熔化\n"
           "的温升。\n"
           "\n";
}

void printShotHelp(std::ostream& out)
{
    out << "用法：quarvel-cli shot [--参数 文本 ...] [--ledger] [--step-error] [--model scheme|continuous]\n"
           "                         [--tolerance T] [--checks [--strict]] [--额定值 文本 ...]\n"
           "\n"
           "计算一次发射，按结果窗口的顺序输出十八个结果，每行为：结果名、制表符、结果文本\n"
           "（与结果窗口显示的文本相同；未出现的结果为空）。\n"
           "--ledger 在结果之后输出能量平衡，每行为：名称、制表符、焦耳数：drawnEnergy（电容释放的能量）、\n"
           "kineticEnergyGained、resistanceLoss、esrLoss、diodeLoss、inductorEnergy、inductanceGrowth\n"
           "（电感沿导轨增长所储存、未计入电容的能量）、unaccounted（未计入的部分）。\n"
           "--step-error 量出时间步长带来的误差：在结果（和能量平衡）之后，对十八个结果按同样的顺序\n"
           "各输出一行：step-error.结果名、制表符、固定步长的值、制表符、连续模型（按 --tolerance）的值、\n"
           "制表符、相对偏差 (固定步长 − 连续模型)/|连续模型|（三位有效数字；结果未出现或连续模型\n"
           "的值为 0 时为 —）。值未出现时为空。\n"
           "时间步长对电路太粗、结果不可信（与连续模型相比出口速度等结果的偏差超过 1%）时照常计算，\n"
           "并先在标准错误上输出一行 warning: 说明，给出可信的时间步长。连续模型不用时间步长，\n"
           "没有这一行。\n"
           "--checks 在结果（及能量平衡、步长误差）之后输出设计校核：先是校核的各个量，每行为\n"
           "check.量名、制表符、值：actionIntegral（整个发射的作用积分 ∫I²dt，A²·s）、\n"
           "capacitorActionIntegral 和 diodeActionIntegral（电容放电阶段和续流阶段的作用积分）、\n"
           "peakDiodeCurrent（续流峰值电流，A）、peakCurrentRate（电容放电阶段最大电流变化率，A/µs）、\n"
           "reversal（电容反向电压，充电电压的 %），给出了面积和材料时还有 armatureHeating 和\n"
           "railHeating（电枢和导轨的温升，K）；然后每个给出的额定值一行：check、制表符、额定值名、\n"
           "制表符、值、制表符、额定值、制表符、余量 (额定值 − 值)/额定值（%，三位有效数字）、制表符、\n"
           "ok（余量超过 10%）、warn（余量不超过 10%）或 fail（超出额定值）。校核只是提示，不改变\n"
           "退出状态；--strict（须与 --checks 一起使用）使有校核为 fail 时退出状态为 3。\n"
           "发射出错时没有校核，标准错误上有一行 note: 说明。\n"
           "\n";
    // The ratings come before the parameters because printParamOptions ends with the exit
    // statuses.
    printRatingOptions(out);
    printParamOptions(out);
}

void printCurvesHelp(std::ostream& out)
{
    out << "用法：quarvel-cli curves [--参数 文本 ...]\n"
           "\n"
           "按曲线窗口的方式（步长为时间步长的 5 倍）计算放电，输出 CSV：表头\n"
           "phase,t (s),I (A),V_C (V),v (m/s),x (m)，\n"
           "之后每步一行：阶段（capacitor 电容放电 或 diode 二极管续流）、该步运动后的时间 t（s）、\n"
           "该步所用的电流 I（A）、电容电压 V_C（V）、速度 v（m/s）、位移 x（m）。\n"
           "数字用能读回同一个双精度数的最短写法。\n"
           "--model continuous 改为输出连续模型（自适应）记录的各点：同样的列，每行为该点的状态，\n"
           "点在每个求解步之内取几个，另有最大电流处和每个阶段的结束处。\n"
           "\n"
           "--png 文件 改为画出曲线窗口在一次求解和一次绘图之后显示的图像，存为 PNG；\n"
           "--plot 选择窗口：combined（全部曲线，缺省）、separate-current、separate-voltage、\n"
           "separate-velocity、separate-displacement。曲线窗口只按固定步长计算：--png 不能与\n"
           "--model continuous 一起使用。\n"
           "\n";
    printParamOptions(out);
}

void printSweepHelp(std::ostream& out)
{
    out << "用法：quarvel-cli sweep --vary 参数=起点:终点:点数 [--vary ...] [--threads N] [--shard K/N]\n"
           "                         [--checks] [--参数 文本 ...] [--额定值 文本 ...]\n"
           "\n"
           "对网格上的每一点计算一次发射。每个 --vary 在起点和终点之间（含两端）均匀取点，\n"
           "单位与主窗口相同；几个 --vary 组成乘积网格，最后一个变化最快。各点在所有处理器核上\n"
           "并行计算（--threads N 指定线程数，多于本机硬件线程数时按硬件线程数计算），按网格顺序输出 CSV：变化的参数的文本、十八个结果的文本、\n"
           "error 列（空，或错误类型）。某一点出错时填写它的 error 列，扫描继续。\n"
           "标准错误是终端时显示进度。\n"
           "--shard K/N 只计算网格按顺序均分成 N 段后的第 K 段（连续的若干点），供多台机器分担：\n"
           "各段都输出表头；第 1 到第 N 段的输出依次连接、表头只留一次，与整个扫描的输出逐字节相同。\n"
           "--model continuous 时每一点用连续模型（自适应）计算，结果同样与线程数无关。\n"
           "--checks 在 error 列之后为设计校核的各个量各加一列（名称同 shot --checks 的 check. 之后；\n"
           "armatureHeating 和 railHeating 只在给出了面积和材料时才有），出错的点这些列为空。\n"
           "\n";
    printRatingOptions(out);
    printParamOptions(out);
}

void printPlotHelp(std::ostream& out)
{
    out << "用法：quarvel-cli plot [--design 文件 ...] [--参数 文本 ...] --svg 文件|--png 文件\n"
           "                        [--width 像素] [--height 像素]\n"
           "\n"
           "计算一次发射，把曲线分析窗口的图（电流、电容电压、速度、位移、受力随时间的曲线，\n"
           "带坐标轴和单位）存为 SVG（文字仍是文字）或 PNG，无需显示器。\n"
           "给出几个 --design 时比较这几个设计：每个设计一组曲线，画在同一标度上，第一个为对照，\n"
           "图例用文件名（其中的控制字符写作 \\x1b 之类的转义）；参数选项作用于每个设计。最多比较 " << kMaxComparedDesigns << " 个设计。\n"
           "--width 和 --height 为图的像素大小（" << kMinPicturePixels << " 到 " << kMaxPicturePixels
        << "，缺省 " << kDefaultPictureWidth << "×" << kDefaultPictureHeight << "）。\n"
           "--model continuous 画连续模型（自适应）的曲线。\n"
           "\n";
    printParamOptions(out);
}

void printOptimizeHelp(std::ostream& out)
{
    out << "用法：quarvel-cli optimize --vary 参数=起点:终点 [--vary ...] (--maximize 量 | --minimize 量)\n"
           "                            [--limit 量<=值 | --limit 量>=值 ...] [--budget N] [--seed S]\n"
           "                            [--threads N] [--quiet] [--respect-ratings] [--design 文件]\n"
           "                            [--参数 文本 ...] [--额定值 文本 ...]\n"
           "\n"
           "在各 --vary 给出的范围（单位与主窗口相同）内寻找使一个量最大（--maximize）或最小\n"
           "（--minimize）、并满足全部 --limit 的设计。先在整个范围内按拉丁超立方取一批点，\n"
           "再从其中最好的几个可行点出发做带约束的局部寻优（COBYLA）。出错的发射算作不可行。\n"
           "--budget N 为最多计算的发射次数（" << kMinOptimizerBudget << " 到 " << kMaxOptimizerBudget << "，缺省 "
        << OptimizerSettings::kDefaultBudget
        << "）；--seed S 为随机种子（缺省 1）。\n"
           "同样的参数和种子给出同样的结果，与线程数（--threads N，缺省为所有处理器核；多于本机硬件\n"
           "线程数时按硬件线程数计算）无关。\n"
           "每次发射最多计算基准设计（所给的参数文本；时间步长变化时取范围内最小的步长）的 "
        << OptimizerSettings::kDefaultPassFactor
        << " 倍步数，\n"
           "超出的发射算作出错（范围的角落可能给出极慢的发射）。--model continuous 时每次发射用连续模型\n"
           "（自适应）计算，没有这一步数限制；标准错误在 evaluations: 之后多一行 model: continuous 容差。\n"
           "寻优时在标准错误上显示进度（终端上为一行不断更新的文字，否则每隔几秒一行 progress:）；\n"
           "--quiet 不显示进度，也不显示寻优失败以外的 search: 行。\n"
           "\n"
           "标准输出为最佳设计的设计文件（全部十三个参数，变化的参数写作能读回同一个双精度数的\n"
           "最短文本），可存为文件再用 --design 读入；标准错误依次为目标量的值、每个限制的值和\n"
           "余量（objective: 名称 = 值；limit: 限制 = 值, margin 余量）、evaluations: 计算次数和寻优如何\n"
           "结束（search: 寻优已收敛、search: 寻优用完了 N 次发射的限额，未收敛，或 search: 寻优失败：\n"
           "原因（NLopt 的结果名，如 NLOPT_ROUNDOFF_LIMITED））。\n"
           "没有任何点满足全部限制时不输出设计，指出从未满足的限制，退出状态为 2。\n"
           "时间步长不能变化（它是计算的设置，不是设计的一部分）。最佳设计中有实际不可能为负的参数\n"
           "（电感梯度、子弹重量、电阻、电感、电容、轨道长度、二极管压降）取了负值时，\n"
           "另有一行 warning。\n"
           "\n"
           "量为十八个结果（名称同 shot 的输出）、stored-energy（发射前的初始储能 ½·C·V0²，J；\n"
           "capacitorEnergy 则是放电结束时电容中剩余的能量）和能量平衡的\n"
           "各行（J，名称同 shot --ledger；与结果同名的写作 ledger.名称）以及设计校核的各个量（名称同\n"
           "shot --checks 的 check. 之后；armatureHeating 和 railHeating 须给出面积和材料，否则为用法\n"
           "错误，指出缺少的选项）：\n";
    // Four names to a line: the first of each four is indented by two spaces, the others are
    // separated by one, and a line ends after every fourth name and after the last. Ten names give
    // lines of 4, 4 and 2.
    const std::vector<std::string> names = quantityNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        out << (i % 4 == 0 ? "  " : " ") << names[i] << (i % 4 == 3 || i + 1 == names.size() ? "\n" : "");
    out << "\n"
           "--respect-ratings 把给出的每个额定值作为限制：armatureHeating 和 railHeating 不超过使之\n"
           "熔化的温升，peakCurrent 不超过 --switch-peak 和 --bank-peak，capacitorActionIntegral 不超过\n"
           "--switch-i2t，peakCurrentRate 不超过 --switch-di-dt，peakDiodeCurrent 不超过 --diode-peak，\n"
           "diodeActionIntegral 不超过 --diode-i2t，reversal 不超过 --max-reversal；它们与 --limit 一样\n"
           "写在标准错误的 limit: 各行里。\n"
           "\n";
    printRatingOptions(out);
    printParamOptions(out);
}

void printFitHelp(std::ostream& out)
{
    out << "用法：quarvel-cli fit --trace 文件 --fit 参数[,参数...] [--time-column N] [--current-column N]\n"
           "                       [--time-unit s|ms|us] [--current-scale K] [--velocity 速度]\n"
           "                       [--baseline constant|linear|none] [--rogowski-droop-ms 毫秒]\n"
           "                       [--fit-range 倍数] [--threads N] [--quiet] [--design 文件] [--参数 文本 ...]\n"
           "\n"
           "把模型拟合到一次实测发射的电流波形：求出 --fit 所列参数（名称同参数选项，最多 "
        << kMaxFittedParams
        << " 个）、\n"
           "触发的时间偏移（模型时间 = 波形时间 − 偏移）和读数的基线，使模型电流与实测电流之差\n"
           "的平方和最小；其余参数取给出的文本，拟合的参数以给出的文本为初值，在初值的 1/倍数\n"
           "到 倍数 倍之间寻找（--fit-range 倍数，缺省 "
        << formatNumber(FitSettings::kDefaultFitRange)
        << "）。\n"
           "\n"
           "波形文件为示波器保存的 CSV 或按空白分列的文本：列之间为逗号、分号、制表符或空白，# 之后为注释，\n"
           "表头、单位行和其他列中的设置行照常跳过；所选两列都是数字的行为数据行。读取时从文件本身看出：\n"
           "  编码（UTF-8，可带 BOM；UTF-16）和行尾（LF、CRLF 或 CR）；\n"
           "  小数逗号（以分号、制表符或空白分列、每个数都以逗号作小数点时，如 -2,0E-04;-1,02E+02）；\n"
           "  Rigol 格式（表头 X,CH1,Start,Increment，时间列为序号：时间 = Start + 序号 × Increment，单位 s）；\n"
           "  表头写明的时间单位（Time (s)、Zeit [s]、单位行 (ms)、# time(us)、second 等）；\n"
           "  超出量程（削顶）的采样：inf、∞、9.9E+37；波形的最大或最小值连续出现 " << kClippedRun
        << " 次以上时，该值处的每个采样。\n"
           "削顶的采样留在波形中，但不参与拟合，其个数在标准错误上给出。读到的格式、时间单位及其来源\n"
           "在拟合之前写在标准错误上以 trace: 开头的一两行里。\n"
           "--time-column N 和 --current-column N 为时间列和电流列（从 1 数起，缺省 1 和 2）；\n"
           "--time-unit 为时间列的单位（s、ms 或 us）：不给出时按文件所写，文件未写明时为 s；给出时以它为准，\n"
           "与文件所写不同时在标准错误上说明。--current-scale K 为电流列乘以的系数（如分流器的安/伏数，\n"
           "缺省 1；表头写明的电流单位只作提示，不换算）。\n"
           "--velocity 速度 为测速器测得的出口速度（m/s，不超过 "
        << formatNumber(kMaxMeasuredVelocity)
        << "），以 1% 的不确定度加入拟合。\n"
           "电感梯度几乎不改变电流，却决定出口速度：不给 --velocity 时单凭波形无法确定它，从不采用。\n"
           "\n"
           "实测台架的情况：--baseline 为读数的基线（零点偏移）：constant 一个常数（缺省），linear\n"
           "常数加随时间的线性漂移，none 不拟合基线；触发之前的数据点帮助确定它。示波器削顶的\n"
           "数据点不计入拟合。--rogowski-droop-ms 毫秒 为罗氏线圈积分器的时间常数：模型电流先经过\n"
           "同样的一阶高通（y' = x' − y/τ）再与读数比较。模型的子弹带着电流离开导轨之后，模型不知道\n"
           "电流如何继续（实测中电流经炮口电弧继续流动）：其后的数据点不计入拟合。与模型相差远超噪声\n"
           "的数据点（如开关闭合时的尖峰）在寻优中只按线性计，并不计入标准差和残差。\n"
           "每次发射最多计算初值发射的 "
        << FitSettings::kDefaultPassFactor
        << " 倍步数，超出的算作失败。--model continuous 时每次发射（包括初值发射）用连续模型\n"
           "（自适应）计算，没有这一步数限制；标准错误在 shots: 之后多一行 model: continuous 容差。\n"
           "\n"
           "标准输出为拟合后的设计文件（全部十三个参数，采用的拟合值写作能读回同一个双精度数的\n"
           "最短文本）。标准错误依次为：每个拟合参数的值和一倍标准差（fit:；由最优点的残差和雅可比\n"
           "矩阵求得，协方差 = (J̃ᵀJ̃)⁻¹，电流的各行除以 s·√κ，s² = 残差平方和/(n − p)，κ 为噪声前后\n"
           "相关时一个独立数据点相当的数据点数，由残差的自相关求得），两个参数的误差相关系数的\n"
           "绝对值不小于 0.8 时的 correlation:，时间偏移（offset:），基线（baseline:），所用的和\n"
           "未计入的数据点（samples:），残差的均方根与噪声（residual:），模型和实测的出口速度\n"
           "（velocity:），计算的发射次数（shots:），然后是 warning: 和 refused: 各行，最后是寻优如何\n"
           "结束（search:，同 optimize；未收敛时拟合值之后另有一行 warning：这些值和标准差是在找到的\n"
           "最佳点上求得的）。\n"
           "标准差超过参数值 "
        << formatNumber(kUndeterminedShare * 100.0)
        << "% 的参数未由数据确定：它的行写作 fit: 名称 未确定，未采用：值 ± 标准差，\n"
           "另有一行 warning，设计文件中保留它的初值。残差的均方根超过噪声的 "
        << formatNumber(kHonestNoises)
        << " 倍时另有一行 warning：\n"
           "模型不能完全解释这条波形，标准差不可信。\n"
           "\n"
           "以下情况不采用任何拟合值，标准错误写出 refused: 原因，标准输出为空，退出状态为 3：\n"
           "某个拟合值或时间偏移停在寻找范围的边界上（请给出更接近的初值或放宽 --fit-range）；\n"
           "残差的均方根超过噪声的 "
        << formatNumber(kRefusedNoises)
        << " 倍或超过实测峰值（常见于电流系数或单位有误）；模型的出口速度与\n"
           "--velocity 相差超过 "
        << formatNumber(kVelocityMissSigmas)
        << " 个标准差；没有一个参数由数据确定。\n"
           "拟合时在标准错误上显示进度（终端上为一行不断更新的文字，否则每隔几秒一行 progress:）；\n"
           "--quiet 不显示进度，也不显示寻优失败以外的 search: 行。\n"
           "波形文件无法读取或不合格时给出原因和所在的行，退出状态为 2：没有数据行、未削顶的数据点少于 "
        << kMinTraceSamples
        << " 个、\n"
           "时间不增加或不是有限的数、电流为 NaN 或超出双精度数的范围、电流全为 0、电流方向反了\n"
           "（绝对值最大的电流为负而正向很小：探头接反，可用 --current-scale -K 取反）、文件超过 "
        << (kMaxTraceBytes >> 20)
        << " MiB\n"
           "（请在示波器上少存一些点，或每 N 行只留一行，如 awk 'NR <= 30 || NR % 4 == 0' 原文件 > 新文件）。\n"
           "\n";
    printParamOptions(out);
}

// The threads a command runs on: --threads N, or every hardware thread of
// the machine. More threads than it has only take turns on the same cores,
// each switch costing time: they are cut to the hardware's, with a note.
unsigned commandThreads(const CommandLine& line, std::ostream& err)
{
    // Zero means --threads was not given.
    if (!line.threads)
        return defaultThreads();
    // threadsWithin caps the count at the machine's hardware threads; the note is written only
    // when it actually lowered the count.
    const unsigned threads = threadsWithin(line.threads);
    if (threads != line.threads)
        err << "note: 本机只有 " << threads << " 个硬件线程，--threads " << line.threads << " 按 " << threads
            << " 个线程计算\n";
    return threads;
}

// Tells, once in the process, that QUARVEL_DISCHARGE_LANES names no lane set
// this machine has (the commands that step shots in lanes go on without it).
void warnOfLaneEnvironment(std::ostream& err)
{
    // A process-wide flag. It is set only after a problem has been written, so while the
    // environment is fine every call asks again.
    static bool told = false;
    if (told)
        return;
    if (const auto problem = laneSetEnvironmentProblem()) {
        err << "warning: " << *problem << "\n";
        told = true;
    }
}

int usageError(std::ostream& err, const std::string& problem)
{
    // Goes to err followed by the full usage, and gives the usage exit status rather than
    // throwing.
    err << kProgram << ": " << problem << "\n";
    printUsage(err);
    return kExitUsage;
}

// The option a run-time error concerns, if any: the parameter it names, or
// where on the command line it was given ("--vary charge-voltage").
std::optional<std::string> optionOf(const RuntimeError& error)
{
    // A parameter index the error carries is turned back into its option through
    // launcherParamTable.
    if (error.param())
        return "--" + std::string(launcherParamTable[*error.param()].option);
    // rfind with position 0 is a starts-with test: only locations written as options are returned.
    if (error.location().rfind("--", 0) == 0)
        return error.location();
    return std::nullopt;
}

// Sets the texts a design file names; the others keep theirs. With ratings
// given, the same for the ratings it states.
void readDesignFile(const std::string& path, ParamTexts& texts, DesignRatingTexts* ratings = nullptr)
{
    // The error messages name the file as the design file with its path quoted.
    const std::string content = readRegularFile(path, kMaxDesignBytes + 1, "设计文件");
    const Design design = readFullDesign(content, "设计文件“" + quotePath(path) + "”");
    for (std::size_t i = 0; i < design.params.size(); ++i) {
        // Only parameters the file states overwrite texts, so options given before --design keep
        // the others.
        if (design.params[i])
            texts[i] = *design.params[i];
    }
    // The rating texts are replaced as a whole: the caller merges only the entries the file
    // states.
    if (ratings)
        *ratings = design.ratings;
}

// The ratings of their texts, those given as options each read alone first,
// so that an error names its option. Throws RuntimeError.
DesignRatings readRatings(const RatingTexts& texts, const std::array<bool, ratingTable.size()>& fromOption)
{
    // Each rating given as an option is converted alone first, so a bad one is blamed on its own
    // option. Ratings from a design file are skipped here and fail only in the joint conversion
    // below, without an option name.
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        if (!fromOption[i])
            continue;
        RatingTexts one;
        one[i] = texts[i];
        try {
            (void)ratingsFromTexts(one);
        } catch (RuntimeError& error) {
            // The error is caught by non-const reference, so the location set here travels with
            // the rethrown object; its field is kept.
            error.setField(error.field(), "--" + std::string(ratingTable[i].name));
            throw;
        }
    }
    // Ratings are converted again all together; this is the result the caller uses.
    return ratingsFromTexts(texts);
}

// The builder's ratings a command line states, and their texts as given.
struct GivenRatings {
    DesignRatings ratings;
    RatingTexts texts;
};

// The texts the settings give, in order, and with ratings given the
// builder's ratings they state (an option over a design file's line and a
// line over an option before it, as for the parameters; a blank line states
// none). Throws RuntimeError for a bad design or rating.
ParamTexts givenTexts(const CommandLine& line, GivenRatings* ratings = nullptr)
{
    // Settings apply in command-line order, so the later of an option and a design file wins for
    // any text they both set.
    ParamTexts texts = defaultParamTexts();
    RatingTexts ratingTexts;
    std::array<bool, ratingTable.size()> fromOption{};
    for (const ParamSetting& setting : line.settings) {
        switch (setting.kind) {
        case ParamSetting::Kind::Text: texts[setting.param] = setting.value; break;
        case ParamSetting::Kind::Design: {
            DesignRatingTexts design;
            readDesignFile(setting.value, texts, &design);
            for (std::size_t i = 0; i < design.size(); ++i) {
                if (design[i]) {
                    ratingTexts[i] = *design[i];
                    // A design file's rating overrides an earlier option, so an error in it must
                    // no longer be blamed on that option.
                    fromOption[i] = false;
                }
            }
            break;
        }
        case ParamSetting::Kind::Rating:
            // For rating settings, param indexes ratingTable, not launcherParamTable.
            ratingTexts[setting.param] = setting.value;
            fromOption[setting.param] = true;
            break;
        }
    }
    // Ratings are converted only when asked for, so plot never fails over a bad rating.
    if (ratings)
        *ratings = {readRatings(ratingTexts, fromOption), ratingTexts};
    return texts;
}

// A path's last part, which names a design in a legend.
std::string fileName(const std::string& path)
{
    // Only '/' separates parts: a path without one is returned whole.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The shots `plot` draws: one of the texts given, named by its design file or
// else "本次" as the analysis window names a shot, or with several designs
// one each, in order, every one with the parameter options on top of its design.
std::vector<PlotSet> plotSets(const CommandLine& line)
{
    std::vector<std::string> designs;
    for (const ParamSetting& setting : line.settings) {
        if (setting.kind == ParamSetting::Kind::Design)
            designs.push_back(setting.value);
    }
    // With no design or only one, the settings apply in their order, as for the other commands,
    // and the legend falls back to "本次".
    if (designs.size() <= 1)
        return {{designs.empty() ? std::string("本次") : fileName(designs.front()), givenTexts(line)}};

    // With several designs, each starts from the defaults and its own file. Every parameter option
    // is then applied on top, wherever it stood on the command line, so each option acts on every
    // design alike; rating settings play no part here.
    std::vector<PlotSet> sets;
    for (const std::string& design : designs) {
        PlotSet set{fileName(design), defaultParamTexts()};
        readDesignFile(design, set.texts);
        for (const ParamSetting& setting : line.settings) {
            if (setting.kind == ParamSetting::Kind::Text)
                set.texts[setting.param] = setting.value;
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

int runPlotCommand(const CommandLine& line, std::ostream& err)
{
    // A given --svg takes precedence over --png. A width or height of zero means the default size.
    // The status from rendering is returned as is, without finish.
    const bool svg = !line.svg.empty();
    return renderAnalysisInChild(plotSets(line), svg ? PictureFormat::Svg : PictureFormat::Png,
                                 line.width ? line.width : kDefaultPictureWidth,
                                 line.height ? line.height : kDefaultPictureHeight, svg ? line.svg : line.png, err,
                                 line.model);
}

// Whether the time step was given on the command line (--time-step, or a
// sweep's --vary of it).
bool timeStepGiven(const CommandLine& line)
{
    // The time step's row in launcherParamTable, which both setting and variation indices refer
    // to.
    const std::size_t step = launcherParamIndex(&LauncherParams::timeStep);
    return std::any_of(line.settings.begin(), line.settings.end(),
                       [step](const ParamSetting& setting) {
                           return setting.kind == ParamSetting::Kind::Text && setting.param == step;
                       }) ||
           std::any_of(line.variations.begin(), line.variations.end(),
                       [step](const Variation& variation) { return variation.param == step; });
}

// Tells that the continuous model leaves a time step given aside (shot
// --step-error steps the shot with it too).
void noteUnusedTimeStep(const CommandLine& line, std::ostream& err)
{
    // Under --step-error the given step is used for the fixed-step side, so no note is written
    // there.
    if (line.model.continuous() && !line.stepError && timeStepGiven(line))
        err << "note: 连续模型（自适应）不使用时间步长，所给的时间步长不影响结果\n";
}

// shot --step-error: for each of the eighteen figures, a line
// "step-error.NAME<TAB>scheme<TAB>continuous<TAB>deviation", the values as
// the ledger writes numbers (empty where the figure is not), the deviation
// (scheme − continuous)/|continuous| to three significant digits, "—"
// where it is not defined.
void printStepError(const StepErrorReport& report, std::ostream& out)
{
    // report.figures follows the order of shotFigureTable, which gives each line its name.
    for (std::size_t i = 0; i < report.figures.size(); ++i) {
        const FigureComparison& figure = report.figures[i];
        out << "step-error." << shotFigureTable[i].name << '\t' << formatNumber(figure.scheme) << '\t'
            << formatNumber(figure.continuous) << '\t'
            << (figure.deviation ? formatSignificant(*figure.deviation, 3) : std::string("—")) << '\n';
    }
}

// shot --checks: each of the design checks' quantities as
// "check.NAME<TAB>value" (the heatings only where their conductor is
// stated), then each stated rating against the shot as
// "check<TAB>NAME<TAB>value<TAB>limit<TAB>margin %<TAB>ok|warn|fail", the
// values as the ledger writes numbers, the margin to three significant
// digits. Returns whether every check passed (a warning passes).
bool printChecks(const ShotRun& shot, const DesignRatings& ratings, std::ostream& out)
{
    // The quantities come first, each written only where checkQuantity has a value, so the
    // heatings drop out when their area or material is missing.
    const CheckQuantities checks = checkQuantities(shot.params, shot.outcome, ratings);
    for (std::size_t i = 0; i < checkQuantityTable.size(); ++i) {
        if (const auto value = checkQuantity(checks, i))
            out << "check." << checkQuantityTable[i].name << '\t' << formatNumber(*value) << '\n';
    }
    bool passed = true;
    // Every rating line is written even after a failure; a warn verdict still counts as passed.
    for (const CheckLine& check : checkLines(checks, shot.outcome, ratings)) {
        out << "check\t" << check.name << '\t' << formatNumber(check.value) << '\t' << formatNumber(check.limit)
            << '\t' << formatSignificant(check.margin, 3) << '\t' << verdictName(check.verdict) << '\n';
        passed = passed && check.verdict != CheckVerdict::Fail;
    }
    return passed;
}

int runShotCommand(const CommandLine& line, const ParamTexts& texts, const DesignRatings& ratings, std::ostream& out,
                   std::ostream& err)
{
    // The figures wait for the coarse-step warning, which is measured from
    // the shot's own figures; a shot that fails writes those it made.
    std::vector<std::pair<std::string_view, std::string>> figures;
    // The collected figures are written once and then cleared, so a later call writes nothing
    // twice.
    const auto writeFigures = [&figures, &out] {
        for (const auto& [name, text] : figures)
            out << name << '\t' << text << '\n';
        figures.clear();
    };
    std::optional<ShotRun> shot;
    try {
        // Figures are collected rather than printed so that the coarse-step warning on err can
        // come before them.
        shot = runShot(
            texts,
            [&figures](const ShotFigureInfo& figure, const std::string& text) {
                figures.emplace_back(figure.name, text);
            },
            nullptr, nullptr, line.model);
    } catch (const RuntimeError&) {
        // The warning still comes first, where the texts are numbers.
        if (!line.model.continuous()) {
            // The warning needs the texts as numbers. If they cannot be converted, it is dropped
            // quietly and only the shot's own error goes on to run.
            std::optional<std::string> warning;
            try {
                const ParamTextOf textOf = textsOf(texts);
                warning = stepWarning(launcherParamsFromTexts(textOf), bankTexts(textOf));
            } catch (const RuntimeError&) {
            }
            if (warning)
                err << "warning: " << *warning << "\n";
        }
        writeFigures();
        if (line.checks)
            err << "note: 发射未能算完，没有设计校核\n";
        // Rethrows the shot's error, after the figures that were made, to run's single error line.
        throw;
    }
    const BankTexts bank = bankTexts(texts);
    std::optional<StepErrorReport> stepError;
    // A step too coarse for the circuit still runs as given, with a warning
    // first; the continuous model takes no step.
    if (!line.model.continuous()) {
        // The figures are computed again with a callback that discards their text, only to measure
        // the step warning.
        const ShotResult result =
            computeShotResult(shot->params, shot->outcome, bank, [](const ShotFigureInfo&, const std::string&) {});
        // With --step-error, the warning comes from the measured deviation against the continuous
        // model; otherwise it comes from stepWarning's own estimate.
        if (line.stepError)
            stepError = measureStepError(shot->params, bank, line.model.tolerance, nullptr, result);
        const auto warning = stepError ? measuredStepWarning(*stepError, shot->params)
                                       : stepWarning(shot->params, bank, result);
        if (warning)
            err << "warning: " << *warning << "\n";
    }
    writeFigures();
    if (line.ledger) {
        const EnergyLedger ledger = energyLedger(shot->params, shot->outcome);
        for (const LedgerLine& entry : ledgerLines)
            out << entry.name << '\t' << formatNumber(ledger.*entry.value) << '\n';
        if (const auto note = gradientNote(ledger))
            err << "note: " << *note << "\n";
    }
    if (line.stepError) {
        // Under the continuous model no measure was made above, so the fixed-step shot is stepped
        // now, from the texts.
        if (!stepError)
            stepError = measureStepError(launcherParamsFromTexts(textsOf(texts)), bank, line.model.tolerance);
        printStepError(*stepError, out);
    }
    // printChecks runs only with --checks; its result changes the exit status only with --strict.
    if (line.checks && !printChecks(*shot, ratings, out) && line.strict)
        return kExitCheckFailed;
    return kExitOk;
}

// Tells the search's findings on err: the objective, each limit with its
// value and margin, the shots run.
void printFindings(const OptimizerSettings& settings, const OptimizerResult& result, std::ostream& err)
{
    // Objective and limits are written only for a feasible best; the evaluation count always is.
    if (result.best) {
        err << "objective: " << quantityName(settings.objective) << " = " << formatShortest(result.best->objective)
            << "\n";
        for (std::size_t i = 0; i < settings.limits.size(); ++i) {
            const double value = result.best->limitValues[i];
            err << "limit: " << limitText(settings.limits[i]) << " = " << formatShortest(value)
                << ", margin " << formatShortest(limitMargin(settings.limits[i], value)) << "\n";
        }
    }
    err << "evaluations: " << result.evaluations << "\n";
}

// What a conductor's heating needs that the ratings do not state ("量
// armatureHeating 需要电枢材料（--armature-material）..."); nothing for another
// quantity or where both are stated.
std::optional<std::string> missingForHeating(const Quantity& quantity, const DesignRatings& ratings)
{
    if (quantity.source != Quantity::Source::Check)
        return std::nullopt;
    const std::string_view name = checkQuantityTable[quantity.index].name;
    const bool armature = name == "armatureHeating";
    if (!armature && name != "railHeating")
        return std::nullopt;
    // In ratingTable the armature's area sits at 0 and the rail's at 2, each with its material
    // right after, which is what area + k relies on.
    const std::size_t area = armature ? 0 : 2; // in ratingTable, the material after it
    const bool stated[] = {armature ? ratings.armatureArea.has_value() : ratings.railArea.has_value(),
                           armature ? ratings.armatureMaterial.has_value() : ratings.railMaterial.has_value()};
    std::string missing;
    for (std::size_t k = 0; k < 2; ++k) {
        if (stated[k])
            continue;
        const RatingInfo& info = ratingTable[area + k];
        // Cut at the first full-width parenthesis; a label without one is kept whole, since find
        // then gives npos.
        const std::string_view label = info.label.substr(0, info.label.find("（")); // without its unit
        // The missing ones are joined with "和", each label followed by its option in full-width
        // parentheses.
        missing += (missing.empty() ? "" : "和") + std::string(label) + "（--" + std::string(info.name) + "）";
    }
    if (missing.empty())
        return std::nullopt;
    return "量 " + std::string(name) + " 需要" + missing + "：用选项给出，或写在设计文件中";
}

// Why no design met the limits.
RuntimeError noFeasibleDesign(const OptimizerSettings& settings, const OptimizerResult& result)
{
    std::string detail = "在 " + std::to_string(result.evaluations) + " 次计算中没有满足全部限制的设计";
    // When every shot failed and an error was kept, the first error says more than the limits do,
    // so it is reported instead of them.
    if (result.failedShots == result.evaluations && result.firstError)
        return RuntimeError(ErrorKind::InvalidArgument, detail + "：每次发射都出错，第一个错误为 " +
                                                            result.firstError->message());
    // unmetLimits indexes settings.limits, which by now includes the limits added from the
    // ratings.
    if (!result.unmetLimits.empty()) {
        detail += "；从未满足的限制：";
        for (std::size_t i = 0; i < result.unmetLimits.size(); ++i)
            detail += (i ? "，" : "") + limitText(settings.limits[result.unmetLimits[i]]);
    } else {
        // Every limit was met somewhere, only never all at once.
        detail += "；每个限制都有点满足，但没有点同时满足全部限制";
    }
    return RuntimeError(ErrorKind::InvalidArgument, detail);
}

// The progress of a long run on err: on a terminal one line, rewritten at
// most a few times a second; elsewhere a line "progress: ..." every few
// seconds, the first after a few seconds (a short run prints none). Nothing
// when quiet.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool terminal, bool quiet) : err_(err), terminal_(terminal), quiet_(quiet) {}

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Tells text, if it is time to.
    void tell(const std::string& text)
    {
        if (quiet_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // last_ starts at construction, so the first text waits a full interval (200 ms on a
        // terminal, 5 s otherwise); a run shorter than that shows nothing.
        if (now - last_ < (terminal_ ? kTerminalInterval : kLineInterval))
            return;
        last_ = now;
        if (terminal_)
            err_ << "\r" << text << "\x1b[K" << std::flush;
        else
            err_ << "progress: " << text << "\n" << std::flush;
        shown_ = true;
    }

    // Ends the terminal's line, if it shows one.
    void finish()
    {
        // Elsewhere each line already ended in a newline, so there is nothing to clear.
        if (terminal_ && shown_)
            err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    static constexpr std::chrono::milliseconds kTerminalInterval{200};
    static constexpr std::chrono::seconds kLineInterval{5};

    std::ostream& err_;
    bool terminal_;
    bool quiet_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// How the search ended, on err after its findings: "search: 寻优已收敛" and
// the like. A search that failed is told even when quiet; one that
// converged or spent its budget (the optimiser's usual end, and the fit's
// report warns of it) only otherwise.
void printSearchStatus(const SearchStatus& status, std::size_t budget, bool quiet, std::ostream& err)
{
    // Quiet hides only a converged or exhausted search; a failed one is always written.
    if (quiet && status.end != SearchStatus::End::Failed)
        return;
    err << "search: " << searchStatusText(status, budget) << "\n";
}

int runOptimizeCommand(const CommandLine& line, const ParamTexts& texts, const GivenRatings& given,
                       std::ostream& out, std::ostream& err, bool progressToTerminal)
{
    const DesignRatings& ratings = given.ratings;
    OptimizerSettings settings;
    settings.base = texts;
    settings.varied = line.ranges;
    settings.objective = line.objective;
    // The goal must already be set here: it is dereferenced without a check.
    settings.goal = *line.goal;
    settings.limits = line.limits;
    settings.ratings = ratings;
    // A heating asked for needs its conductor; known only once the design
    // file is read, but as much the command line's fault as an unknown name.
    for (const Quantity& quantity : [&line] {
             std::vector<Quantity> asked{line.objective};
             for (const Limit& limit : line.limits)
                 asked.push_back(limit.quantity);
             return asked;
         }()) {
        // Returns the usage status instead of throwing, so no run-time error line is written.
        if (const auto missing = missingForHeating(quantity, ratings))
            return usageError(err, *missing);
    }
    if (line.respectRatings) {
        const std::vector<Limit> rated = ratingLimits(ratings);
        if (rated.empty())
            err << "note: 没有给出任何额定值，--respect-ratings 不增加限制\n";
        settings.limits.insert(settings.limits.end(), rated.begin(), rated.end());
    }
    // A budget of zero means none was given; the settings' default stays.
    if (line.budget)
        settings.budget = line.budget;
    settings.seed = line.seed;
    settings.threads = commandThreads(line, err);
    settings.model = line.model;
    // Copied after any override, so the progress shows the budget the search actually uses.
    const std::size_t budget = settings.budget;
    ProgressLine progress(err, progressToTerminal, line.quiet);
    const OptimizerResult result =
        optimizeDesign(settings, [&progress, budget](std::size_t done, std::optional<double> best) {
            progress.tell("优化 " + std::to_string(done) + "/" + std::to_string(budget) +
                          (best ? "，最佳 " + formatNumber(*best) : std::string()));
        });
    // The progress line is cleared before the findings, so they do not land on top of it.
    progress.finish();
    printFindings(settings, result, err);
    if (const auto model = modelLine(settings.model))
        err << *model << "\n";
    printSearchStatus(result.search, budget, line.quiet, err);
    // Findings, model and search status come before this throw, so even a failed search shows its
    // counts.
    if (!result.best)
        throw noFeasibleDesign(settings, result);
    if (const auto warning = negativeParamsWarning(*result.best, settings.varied))
        err << "warning: " << *warning << "\n";
    // The ratings stay with the design, for its checks.
    out << writeDesign(result.best->texts, given.texts);
    throwIfOutputFailed(out);
    return kExitOk;
}

int runFitCommand(const CommandLine& line, const ParamTexts& texts, const RatingTexts& ratings, std::ostream& out,
                  std::ostream& err, bool progressToTerminal)
{
    TraceColumns columns;
    // Zero means the option was not given: time in column 1, current in column 2.
    columns.timeColumn = line.timeColumn ? line.timeColumn : 1;
    columns.currentColumn = line.currentColumn ? line.currentColumn : 2;
    // 0.0 leaves the time unit to what the file says; a given unit is converted to seconds per
    // unit.
    columns.secondsPerTimeUnit = line.timeUnit.empty() ? 0.0 : secondsPerTimeUnit(line.timeUnit);
    columns.amperesPerUnit = line.currentScale ? *line.currentScale : 1.0;
    const Trace trace = readTraceFile(line.trace, columns);
    // What the reader found, before the fit's own lines (and while it runs).
    for (const std::string& summary : traceSummary(trace))
        err << "trace: " << summary << "\n";
    // Flushed so the trace lines appear before the fit's long run and its progress.
    err.flush();

    FitSettings settings;
    settings.start = texts;
    settings.fitted = line.fitted;
    settings.velocity = line.velocity;
    settings.baseline = line.baseline;
    // The option is in milliseconds; the settings take seconds.
    if (line.droopMs)
        settings.rogowskiDroop = *line.droopMs * 1e-3;
    if (line.fitRange)
        settings.range = *line.fitRange;
    settings.threads = commandThreads(line, err);
    settings.model = line.model;
    ProgressLine progress(err, progressToTerminal, line.quiet);
    const FitResult result = fitTrace(trace, settings, nullptr, [&progress](std::size_t shots, double bestRms) {
        progress.tell("拟合 " + std::to_string(shots) + " 次发射，最佳残差 " + formatSignificant(bestRms, 4) + " A");
    });
    progress.finish();
    for (const FitReportLine& report : fitReport(result, settings, commandLineWording()))
        err << report.text << "\n";
    printSearchStatus(result.search, settings.budget, line.quiet, err);
    // A refused fit leaves out empty and returns the refusal status; the reasons are already among
    // the report lines.
    if (!result.adopted)
        return kExitNotAdopted;
    // The ratings of the design file fitted stay with it.
    out << writeDesign(result.texts, ratings);
    throwIfOutputFailed(out);
    return kExitOk;
}

// curves --model continuous: the curves the continuous model records, in
// the columns of the plot run's steps, one row per recorded point.
void runContinuousCurves(const ParamTexts& texts, const ModelChoice& model, std::ostream& out)
{
    ShotCurves curves;
    // Only the curves are wanted: figures are discarded, and the pointer makes runShot fill
    // curves.
    runShot(texts, [](const ShotFigureInfo&, const std::string&) {}, nullptr, &curves, model);
    out << kPlotStepsCsvHeader << "\n";
    for (const CurveSample& sample : curves.samples) {
        // A point exactly at the diode phase's start still counts as capacitor; with no diode
        // phase every row is capacitor.
        const bool diode = curves.diodePhaseStart && sample.t > *curves.diodePhaseStart;
        out << (diode ? "diode" : "capacitor") << ',' << formatShortest(sample.t) << ',' << formatShortest(sample.I)
            << ',' << formatShortest(sample.Vc) << ',' << formatShortest(sample.v) << ',' << formatShortest(sample.x)
            << '\n';
        // Checked after each row, so a reader that has gone stops the output at once.
        throwIfOutputFailed(out);
    }
}

void runCurves(const ParamTexts& texts, std::ostream& out)
{
    // The charge voltage is converted on its own because runPlotSteps takes it as a number apart
    // from the inputs.
    const PlotInputs inputs = plotInputsFromTexts(textsOf(texts));
    const double chargeVoltage = convertParam(inputs.chargeVoltage, &LauncherParams::chargeVoltage);
    out << kPlotStepsCsvHeader << "\n";
    runPlotSteps(inputs, chargeVoltage, [&out](const PlotStep& step) {
        out << phaseName(step.phase) << ',' << formatShortest(step.t) << ','
            << formatShortest(step.I) << ',' << formatShortest(step.Vc) << ',' << formatShortest(step.v) << ','
            << formatShortest(step.x) << '\n';
        throwIfOutputFailed(out);
        // Returning true lets the stepping go on; a failed write ends it by throwing instead.
        return true;
    });
}

void runSweepCommand(const CommandLine& line, const ParamTexts& texts, const DesignRatings& ratings,
                     std::ostream& out, std::ostream& err, bool progressToTerminal)
{
    // A null pointer means the CSV has no check columns, both in the header and in each row.
    const DesignRatings* checks = line.checks ? &ratings : nullptr;
    std::vector<SweepAxis> axes;
    for (const Variation& variation : line.variations) {
        try {
            axes.push_back(sweepAxis(variation.param, variation.from, variation.to, variation.count));
        } catch (RuntimeError& error) {
            // The field is cleared and the error is blamed on the --vary of this parameter, since
            // the range, not a field, was bad.
            error.setField({}, "--vary " + std::string(launcherParamTable[variation.param].option));
            throw;
        }
    }

    out << sweepCsvHeader(axes, checks);
    out.flush(); // a reader that is already gone ends the sweep before its first shot
    throwIfOutputFailed(out);

    const unsigned threads = commandThreads(line, err);
    const std::size_t total = sweepPointCount(axes);
    // With --shard only the K-th of N contiguous slices runs; otherwise the whole grid, 0 to
    // total.
    const SweepRange range = line.shardParts ? sweepShard(total, line.shardPart, line.shardParts) : SweepRange{0, total};
    runSweep(
        texts, axes, range, threads,
        [&out, checks](std::size_t, const SweepPoint& point) {
            out << sweepCsvRow(point, checks);
            // A row at a time, so that a reader sees the points as they come
            // and one that went away ends the sweep at once.
            out.flush();
            throwIfOutputFailed(out);
        },
        [&err, progressToTerminal](std::size_t done, std::size_t total) {
            // Progress goes only to a terminal; the final count ends its line.
            if (progressToTerminal)
                err << "\r扫描 " << done << '/' << total << (done == total ? "\n" : "") << std::flush;
            return true;
        },
        nullptr, line.model, checks);
}

} // namespace

namespace {

RuntimeError outputError(const std::ostream& out)
{
    // The reason comes from the stream's buffer, so the message can tell why the write failed.
    return RuntimeError(ErrorKind::File, "无法写入标准输出：" + outputFailure(out.rdbuf()));
}

void printError(const RuntimeError& error, std::ostream& err)
{
    err << "error: " << errorKindName(error.kind()) << ": " << error.message();
    if (const auto option = optionOf(error))
        err << "（选项 " << *option << "）";
    err << "\n";
}

// Flushes what the command wrote; a write that failed on the way, or in this
// last flush, makes the run a failure.
int finish(std::ostream& out, std::ostream& err, int status)
{
    // A write that failed earlier leaves out's state bad, so this flush fails too; either way the
    // run ends with the run-time error status.
    if (!out.flush()) {
        printError(outputError(out), err);
        return kExitRunTimeError;
    }
    return status;
}

} // namespace

void throwIfOutputFailed(const std::ostream& out)
{
    if (!out)
        throw outputError(out);
}

int reportRunTimeError(const RuntimeError& error, std::ostream& out, std::ostream& err)
{
    // Output that cannot be flushed is told first, except for a File error, which is reported only
    // as itself.
    if (!out.flush() && error.kind() != ErrorKind::File)
        printError(outputError(out), err);
    printError(error, err);
    return kExitRunTimeError;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CommandLine line;
    try {
        // A usage error writes the usage and returns before anything is read or run.
        line = parseCommandLine(args);
    } catch (const UsageError& usage) {
        return usageError(err, usage.problem);
    }
    if (line.version) {
        out << kProgram << " " << QUARVEL_VERSION << "\n";
        return finish(out, err, kExitOk);
    }
    // With --help the command's own help is written; nothing is run.
    if (line.help) {
        switch (line.command) {
        case Command::None:
            printUsage(out);
            out << "\n";
            printExitStatuses(out);
            break;
        case Command::Shot: printShotHelp(out); break;
        case Command::Curves: printCurvesHelp(out); break;
        case Command::Sweep: printSweepHelp(out); break;
        case Command::Plot: printPlotHelp(out); break;
        case Command::Optimize: printOptimizeHelp(out); break;
        case Command::Fit: printFitHelp(out); break;
        }
        return finish(out, err, kExitOk);
    }

    // The note goes out before any work, so it appears even when the run fails.
    noteUnusedTimeStep(line, err);
    try {
        // plot goes before givenTexts because plotSets reads the design files itself and needs no
        // ratings.
        if (line.command == Command::Plot)
            return runPlotCommand(line, err);
        GivenRatings given;
        const ParamTexts texts = givenTexts(line, &given);
        const DesignRatings& ratings = given.ratings;
        // Only the commands that run many shots give the lane warning.
        if (line.command == Command::Sweep || line.command == Command::Optimize || line.command == Command::Fit)
            warnOfLaneEnvironment(err);
        switch (line.command) {
        case Command::Shot: return finish(out, err, runShotCommand(line, texts, ratings, out, err));
        case Command::Curves:
            if (!line.png.empty()) {
                const std::string plot = line.plot.empty() ? "combined" : line.plot;
                // The picture's status is returned as is, without finish, as for plot.
                return renderPictureInChild(texts, plot, line.png, err);
            }
            if (line.model.continuous())
                runContinuousCurves(texts, line.model, out);
            else
                runCurves(texts, out);
            break;
        case Command::Sweep:
            // Progress is shown only when err is the process's own standard error and file
            // descriptor 2 is a terminal; a stream passed in by a caller gets none.
            runSweepCommand(line, texts, ratings, out, err, &err == &std::cerr && isatty(2));
            break;
        case Command::Optimize:
            return finish(out, err,
                          runOptimizeCommand(line, texts, given, out, err, &err == &std::cerr && isatty(2)));
        case Command::Fit:
            return finish(out, err,
                          runFitCommand(line, texts, given.texts, out, err, &err == &std::cerr && isatty(2)));
        case Command::Plot:
        case Command::None: break;
        }
    } catch (const RuntimeError& error) {
        return reportRunTimeError(error, out, err);
    }
    // The sweep and curves commands reach this point, so their last flush is checked too.
    return finish(out, err, kExitOk);
}

} // namespace quarvel::cli
