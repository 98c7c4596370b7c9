#include "cli/cli.h"

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_result.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string_view>

namespace quarvel::cli {

namespace {

constexpr std::string_view kProgram = "quarvel-cli";

void printUsage(std::ostream& out)
{
    out << "用法：quarvel-cli shot [--参数 文本 ...]\n"
           "      quarvel-cli shot --help\n";
}

void printShotHelp(std::ostream& out)
{
    out << "用法：quarvel-cli shot [--参数 文本 ...]\n"
           "\n"
           "计算一次发射，按结果窗口的顺序输出十八个结果，每行为：结果名、制表符、结果文本\n"
           "（与结果窗口显示的文本相同；未出现的结果为空）。\n"
           "\n"
           "参数写作 --参数 文本 或 --参数=文本（文本为空或以 - 开头时用后一种）。\n"
           "文本的单位与主窗口相同，按主窗口的方式转换；未给出的参数取主窗口的缺省文本。\n"
           "\n";
    for (const LauncherParamInfo& info : launcherParamTable) {
        out << "  --" << std::left << std::setw(22) << info.option << info.label << "，缺省 " << info.defaultText
            << "\n";
    }
    out << "\n"
           "退出状态：0 成功；2 运行时错误（已算出的结果照常输出，错误写在标准错误的一行里：\n"
           "error: 类型: 说明）；64 用法错误。\n";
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

int runShot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::array<std::string, launcherParamTable.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = launcherParamTable[i].defaultText;

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            printShotHelp(out);
            return kExitOk;
        }
        if (arg.rfind("--", 0) != 0)
            return usageError(err, "多余的参数 " + arg);
        const auto equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const LauncherParamInfo* info = findOption(name);
        if (!info)
            return usageError(err, "未知的选项 --" + name);
        const auto index = static_cast<std::size_t>(info - launcherParamTable.data());
        if (equals != std::string::npos) {
            texts[index] = arg.substr(equals + 1);
        } else {
            if (i + 1 == args.size())
                return usageError(err, "选项 --" + name + " 缺少文本");
            texts[index] = args[++i];
        }
    }

    try {
        const LauncherParams params = launcherParamsFromTexts([&texts](const LauncherParamInfo& info) {
            const auto index = static_cast<std::size_t>(&info - launcherParamTable.data());
            return ParamText{texts[index], "--" + std::string(info.option)};
        });
        const DischargeOutcome outcome = simulateDischarge(params);
        const auto textOf = [&texts](double LauncherParams::*field) {
            return texts[static_cast<std::size_t>(&launcherParamInfo(field) - launcherParamTable.data())];
        };
        computeShotResult(params, outcome,
                          BankTexts{textOf(&LauncherParams::chargeVoltage), textOf(&LauncherParams::capacitance)},
                          [&out](const ShotFigureInfo& figure, const std::string& text) {
                              out << figure.name << '\t' << text << '\n';
                          });
    } catch (const RuntimeError& error) {
        out.flush();
        err << "error: " << errorKindName(error.kind()) << ": " << error.message();
        if (const auto option = optionOf(error))
            err << "（选项 " << *option << "）";
        err << "\n";
        return kExitRunTimeError;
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
    return usageError(err, "未知的命令 " + args[0]);
}

} // namespace quarvel::cli
