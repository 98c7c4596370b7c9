#include "cli/command_line.h"

#include "platform/checked.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <iterator>

namespace quarvel::cli {

namespace {

[[noreturn]] void refuse(std::string problem)
{
    throw UsageError{std::move(problem)};
}

const LauncherParamInfo* findParam(std::string_view option)
{
    const auto it = std::find_if(launcherParamTable.begin(), launcherParamTable.end(),
                                 [option](const LauncherParamInfo& info) { return info.option == option; });
    return it == launcherParamTable.end() ? nullptr : &*it;
}

// "NAME=FROM:TO:COUNT"
Variation readVariation(const std::string& text)
{
    const auto equals = text.find('=');
    const auto firstColon = text.find(':', equals == std::string::npos ? 0 : equals);
    const auto secondColon = firstColon == std::string::npos ? firstColon : text.find(':', firstColon + 1);
    if (equals == std::string::npos || firstColon == std::string::npos || secondColon == std::string::npos ||
        text.find(':', secondColon + 1) != std::string::npos) {
        refuse("--vary 应当写作 参数=起点:终点:点数，而不是“" + text + "”");
    }
    const std::string name = text.substr(0, equals);
    const LauncherParamInfo* info = findParam(name);
    if (!info)
        refuse("--vary 的参数“" + name + "”不存在");

    Variation variation;
    variation.param = launcherParamIndex(*info);
    try {
        variation.from = parseNumber(text.substr(equals + 1, firstColon - equals - 1));
        variation.to = parseNumber(text.substr(firstColon + 1, secondColon - firstColon - 1));
    } catch (const RuntimeError&) {
        refuse("--vary " + name + " 的起点和终点应当是数字");
    }
    const std::string count = text.substr(secondColon + 1);
    if (count.empty() || count.size() > 7 || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse("--vary " + name + " 的点数应当是正整数");
    variation.count = std::stoul(count);
    if (variation.count == 0 || variation.count > kMaxSweepPoints)
        refuse("--vary " + name + " 的点数应当在 1 到 " + std::to_string(kMaxSweepPoints) + " 之间");
    return variation;
}

unsigned readThreads(const std::string& text)
{
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse("--threads 应当是 1 到 256 之间的整数");
    const unsigned threads = unsigned(std::stoul(text));
    if (threads == 0 || threads > 256)
        refuse("--threads 应当是 1 到 256 之间的整数");
    return threads;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    if (args.empty())
        refuse("缺少命令");
    if (args[0] == "--help" || args[0] == "-h") {
        line.help = true;
        return line;
    }
    if (args[0] == "shot")
        line.command = Command::Shot;
    else if (args[0] == "curves")
        line.command = Command::Curves;
    else if (args[0] == "sweep")
        line.command = Command::Sweep;
    else
        refuse("未知的命令 " + args[0]);

    bool plotGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0)
            refuse("多余的参数 " + arg);
        const auto equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);

        if (name == "ledger" && line.command == Command::Shot) {
            if (equals != std::string::npos)
                refuse("--ledger 不带文本");
            line.ledger = true;
            continue;
        }
        const LauncherParamInfo* param = findParam(name);
        const bool takesValue = param || name == "design" ||
                                (line.command == Command::Curves && (name == "png" || name == "plot")) ||
                                (line.command == Command::Sweep && (name == "vary" || name == "threads"));
        if (!takesValue)
            refuse("未知的选项 --" + name);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else {
            if (i + 1 == args.size())
                refuse("选项 --" + name + " 缺少文本");
            value = args[++i];
        }

        if (param) {
            line.settings.push_back({ParamSetting::Kind::Text, launcherParamIndex(*param), value});
        } else if (name == "design") {
            line.settings.push_back({ParamSetting::Kind::Design, 0, value});
        } else if (name == "png") {
            if (value.empty())
                refuse("--png 缺少文件名");
            line.png = value;
        } else if (name == "plot") {
            if (std::find(std::begin(kPlotNames), std::end(kPlotNames), value) == std::end(kPlotNames))
                refuse("未知的图像 --plot " + value);
            line.plot = value;
            plotGiven = true;
        } else if (name == "vary") {
            const Variation variation = readVariation(value);
            for (const Variation& earlier : line.variations) {
                if (earlier.param == variation.param)
                    refuse("参数“" + std::string(launcherParamTable[variation.param].option) + "”变化了两次");
            }
            line.variations.push_back(variation);
        } else if (name == "threads") {
            line.threads = readThreads(value);
        }
    }

    if (line.help)
        return line;
    if (plotGiven && line.png.empty())
        refuse("--plot 须与 --png 一起使用");
    if (line.command == Command::Sweep) {
        if (line.variations.empty())
            refuse("sweep 至少要有一个 --vary");
        std::size_t points = 1;
        for (const Variation& variation : line.variations) {
            if (points > kMaxSweepPoints / variation.count)
                refuse("扫描的点数超过 " + std::to_string(kMaxSweepPoints));
            points *= variation.count;
        }
    }
    return line;
}

} // namespace quarvel::cli
