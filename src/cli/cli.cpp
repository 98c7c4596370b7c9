#include "cli/cli.h"

#include "core/discharge.h"
#include "cli/render.h"
#include "core/design_file.h"
#include "core/launcher_params.h"
#include "core/plot_run.h"
#include "core/shot_result.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>

namespace quarvel::cli {

namespace {

constexpr std::string_view kProgram = "quarvel-cli";

void printUsage(std::ostream& out)
{
    out << "用法：quarvel-cli shot [--design 文件] [--参数 文本 ...]     一次发射的十八个结果\n"
           "      quarvel-cli curves [--design 文件] [--参数 文本 ...]   绘图计算的每一步，CSV 格式\n"
           "      quarvel-cli curves --png 文件 [--plot 图像] [...]     曲线窗口的图像\n"
           "      quarvel-cli 命令 --help\n";
}

void printParamOptions(std::ostream& out)
{
    out << "参数写作 --参数 文本 或 --参数=文本（文本为空或以 - 开头时用后一种）。\n"
           "文本的单位与主窗口相同，按主窗口的方式转换；未给出的参数取主窗口的缺省文本。\n"
           "--design 文件 取设计文件中的参数文本；其后的选项可以再改动它们。\n"
           "\n";
    for (const LauncherParamInfo& info : launcherParamTable) {
        out << "  --" << std::left << std::setw(22) << info.option << info.label << "，缺省 " << info.defaultText
            << "\n";
    }
    out << "\n"
           "退出状态：0 成功；2 运行时错误（已算出的结果照常输出，错误写在标准错误的一行里：\n"
           "error: 类型: 说明）；64 用法错误。\n";
}

void printShotHelp(std::ostream& out)
{
    out << "用法：quarvel-cli shot [--参数 文本 ...]\n"
           "\n"
           "计算一次发射，按结果窗口的顺序输出十八个结果，每行为：结果名、制表符、结果文本\n"
           "（与结果窗口显示的文本相同；未出现的结果为空）。\n"
           "\n";
    printParamOptions(out);
}

void printCurvesHelp(std::ostream& out)
{
    out << "用法：quarvel-cli curves [--参数 文本 ...]\n"
           "\n"
           "按曲线窗口的方式（步长为时间步长的 5 倍）计算放电，输出 CSV：表头 phase,t,I,V_C,v,x，\n"
           "之后每步一行：阶段（capacitor 电容放电 或 diode 二极管续流）、该步运动后的时间 t（s）、\n"
           "该步所用的电流 I（A）、电容电压 V_C（V）、速度 v（m/s）、位移 x（m）。\n"
           "数字用能读回同一个双精度数的最短写法。\n"
           "\n"
           "--png 文件 改为画出曲线窗口在一次求解和一次绘图之后显示的图像，存为 PNG；\n"
           "--plot 选择窗口：combined（全部曲线，缺省）、separate-current、separate-voltage、\n"
           "separate-velocity、separate-displacement。\n"
           "\n";
    printParamOptions(out);
}

int usageError(std::ostream& err, const std::string& problem)
{
    err << kProgram << ": " << problem << "\n";
    printUsage(err);
    return kExitUsage;
}

const LauncherParamInfo* findOption(std::string_view option)
{
    const auto it = std::find_if(launcherParamTable.begin(), launcherParamTable.end(),
                                 [option](const LauncherParamInfo& info) { return info.option == option; });
    return it == launcherParamTable.end() ? nullptr : &*it;
}

// The option a run-time error concerns, if any: where its text was given, or
// the parameter it names.
std::optional<std::string> optionOf(const RuntimeError& error)
{
    if (error.location().rfind("--", 0) == 0)
        return error.location();
    for (const LauncherParamInfo& info : launcherParamTable) {
        if (!error.field().empty() && info.label == error.field())
            return "--" + std::string(info.option);
    }
    return std::nullopt;
}

// The thirteen parameter texts, the defaults overridden by the options.
using ParamTexts = std::array<std::string, launcherParamTable.size()>;

std::size_t indexOf(const LauncherParamInfo& info)
{
    return static_cast<std::size_t>(&info - launcherParamTable.data());
}

// Sets the texts a design file names; the others keep theirs.
void readDesignFile(const std::string& path, ParamTexts& texts)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw RuntimeError(ErrorKind::File, "无法读取设计文件“" + path + "”");
    std::string content(kMaxDesignBytes + 1, '\0');
    file.read(content.data(), std::streamsize(content.size()));
    content.resize(std::size_t(file.gcount()));
    const DesignTexts design = readDesign(content, "设计文件“" + path + "”");
    for (std::size_t i = 0; i < design.size(); ++i) {
        if (design[i])
            texts[i] = *design[i];
    }
}

// Options besides the parameters, by name; their values land here.
using ExtraOptions = std::map<std::string, std::string>;

// Reads the options after the command, in order: the parameters into texts
// (a design file sets those it names, options after it override them), the
// command's own options into extra. Returns an exit status when the command
// is done with (help, or a usage error); throws RuntimeError for a bad design.
std::optional<int> readOptions(const std::vector<std::string>& args, ParamTexts& texts, ExtraOptions& extra,
                               std::ostream& out, std::ostream& err, void (*help)(std::ostream&))
{
    for (const LauncherParamInfo& info : launcherParamTable)
        texts[indexOf(info)] = info.defaultText;

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            help(out);
            return kExitOk;
        }
        if (arg.rfind("--", 0) != 0)
            return usageError(err, "多余的参数 " + arg);
        const auto equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const LauncherParamInfo* info = findOption(name);
        const bool known = info || name == "design" || extra.count(name) > 0;
        if (!known)
            return usageError(err, "未知的选项 --" + name);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 == args.size())
                return usageError(err, "选项 --" + name + " 缺少文本");
            value = args[++i];
        }
        if (info)
            texts[indexOf(*info)] = value;
        else if (name == "design")
            readDesignFile(value, texts);
        else
            extra[name] = value;
    }
    return std::nullopt;
}

auto textsAsTyped(const ParamTexts& texts)
{
    return [&texts](const LauncherParamInfo& info) {
        return ParamText{texts[indexOf(info)], "--" + std::string(info.option)};
    };
}

} // namespace

int reportRunTimeError(const RuntimeError& error, std::ostream& out, std::ostream& err)
{
    out.flush();
    err << "error: " << errorKindName(error.kind()) << ": " << error.message();
    if (const auto option = optionOf(error))
        err << "（选项 " << *option << "）";
    err << "\n";
    return kExitRunTimeError;
}

namespace {

int runShot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ParamTexts texts;
    ExtraOptions none;
    try {
        if (const auto done = readOptions(args, texts, none, out, err, &printShotHelp))
            return *done;
        const LauncherParams params = launcherParamsFromTexts(textsAsTyped(texts));
        const DischargeOutcome outcome = simulateDischarge(params);
        const auto textOf = [&texts](double LauncherParams::*field) { return texts[indexOf(launcherParamInfo(field))]; };
        computeShotResult(params, outcome,
                          BankTexts{textOf(&LauncherParams::chargeVoltage), textOf(&LauncherParams::capacitance)},
                          [&out](const ShotFigureInfo& figure, const std::string& text) {
                              out << figure.name << '\t' << text << '\n';
                          });
    } catch (const RuntimeError& error) {
        return reportRunTimeError(error, out, err);
    }
    return kExitOk;
}

// The pictures "--plot" names.
const std::map<std::string, PlotPicture, std::less<>> kPictures{
    {"combined", PlotPicture::Combined},
    {"separate-current", PlotPicture::SeparateCurrent},
    {"separate-voltage", PlotPicture::SeparateVoltage},
    {"separate-velocity", PlotPicture::SeparateVelocity},
    {"separate-displacement", PlotPicture::SeparateDisplacement},
};

int runCurves(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ParamTexts texts;
    ExtraOptions extra{{"png", ""}, {"plot", ""}};
    try {
        if (const auto done = readOptions(args, texts, extra, out, err, &printCurvesHelp))
            return *done;
        if (!extra["plot"].empty() || !extra["png"].empty()) {
            if (extra["png"].empty())
                return usageError(err, "--plot 须与 --png 一起使用");
            const std::string plot = extra["plot"].empty() ? "combined" : extra["plot"];
            const auto picture = kPictures.find(plot);
            if (picture == kPictures.end())
                return usageError(err, "未知的图像 --plot " + plot);
            return renderPlotPicture(texts, picture->second, extra["png"], err);
        }
        const PlotInputs inputs = plotInputsFromTexts(textsAsTyped(texts));
        const double chargeVoltage = convertParam(inputs.chargeVoltage, &LauncherParams::chargeVoltage);
        out << "phase,t,I,V_C,v,x\n";
        runPlotSteps(inputs, chargeVoltage, [&out](const PlotStep& step) {
            out << (step.phase == PlotPhase::Capacitor ? "capacitor" : "diode") << ',' << formatShortest(step.t) << ','
                << formatShortest(step.I) << ',' << formatShortest(step.Vc) << ',' << formatShortest(step.v) << ','
                << formatShortest(step.x) << '\n';
        });
    } catch (const RuntimeError& error) {
        return reportRunTimeError(error, out, err);
    }
    return kExitOk;
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return usageError(err, "缺少命令");
    if (args[0] == "--help" || args[0] == "-h") {
        printUsage(out);
        return kExitOk;
    }
    if (args[0] == "shot")
        return runShot(args, out, err);
    if (args[0] == "curves")
        return runCurves(args, out, err);
    return usageError(err, "未知的命令 " + args[0]);
}

} // namespace quarvel::cli
