/*
 * Turns the words after the program name into a CommandLine without running anything.
 * parseCommandLine reads the command word first, then walks the options once. It handles bare
 * switches itself and sends each text option through takesText and readTextOption to a reader that
 * checks the text and stores it. Every problem goes through refuse, which throws UsageError, so
 * parsing stops at the first bad option. Rules that concern several options at once run last in
 * checkTogether. Parameters and ratings are recorded by their place in launcherParamTable or
 * ratingTable, not by name.
 */
#include "cli/command_line.h"

#include "platform/checked.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quarvel::cli {

namespace {

// Every refusal in this file goes through here, so callers rely on it never returning; the text
// becomes UsageError::problem.
[[noreturn]] void refuse(std::string problem)
{
    throw UsageError{std::move(problem)};
}

// Linear search by exact option name; nullptr for an unknown name, which each caller turns into
// its own refusal. The pointer points into launcherParamTable, so launcherParamIndex can recover
// its place.
const LauncherParamInfo* findParam(std::string_view option)
{
    const auto it = std::find_if(launcherParamTable.begin(), launcherParamTable.end(),
                                 [option](const LauncherParamInfo& info) { return info.option == option; });
    return it == launcherParamTable.end() ? nullptr : &*it;
}

// "NAME=FROM:TO:COUNT"
Variation readVariation(const std::string& text)
{
    // The colons are searched only from the '=' on, so a colon inside the name does not split the
    // value. Exactly two colons must follow: "a=1:2" and "a=1:2:3:4" are both refused.
    const auto equals = text.find('=');
    const auto firstColon = text.find(':', equals == std::string::npos ? 0 : equals);
    const auto secondColon = firstColon == std::string::npos ? firstColon : text.find(':', firstColon + 1);
    if (equals == std::string::npos || firstColon == std::string::npos || secondColon == std::string::npos ||
        text.find(':', secondColon + 1) != std::string::npos) {
        refuse("--vary 应当写作 参数=起点:终点:点数，而不是“" + quoteExcerpt(text) + "”");
    }
    const std::string name = text.substr(0, equals);
    const LauncherParamInfo* info = findParam(name);
    if (!info)
        refuse("--vary 的参数“" + quoteExcerpt(name) + "”不存在");

    Variation variation;
    variation.param = launcherParamIndex(*info);
    // A RuntimeError from parsing either end is replaced by one usage message. Unlike readRange,
    // no order between from and to is required here.
    try {
        variation.from = parseNumber(text.substr(equals + 1, firstColon - equals - 1));
        variation.to = parseNumber(text.substr(firstColon + 1, secondColon - firstColon - 1));
    } catch (const RuntimeError&) {
        refuse("--vary " + name + " 的起点和终点应当是数字");
    }
    const std::string count = text.substr(secondColon + 1);
    // Digits only, at most seven, so stoul cannot throw or overflow. Seven digits still reach
    // 9999999, above kMaxSweepPoints, and "0000000" reads as 0; the check below refuses both.
    if (count.empty() || count.size() > 7 || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse("--vary " + name + " 的点数应当是正整数");
    variation.count = std::stoul(count);
    if (variation.count == 0 || variation.count > kMaxSweepPoints)
        refuse("--vary " + name + " 的点数应当在 1 到 " + std::to_string(kMaxSweepPoints) + " 之间");
    return variation;
}

// "NAME=FROM:TO", optimize's box of one parameter.
VariedParam readRange(const std::string& text)
{
    const auto equals = text.find('=');
    const auto colon = text.find(':', equals == std::string::npos ? 0 : equals);
    if (equals == std::string::npos || colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        refuse("optimize 的 --vary 应当写作 参数=起点:终点，而不是“" + quoteExcerpt(text) + "”");
    const std::string name = text.substr(0, equals);
    const LauncherParamInfo* info = findParam(name);
    if (!info)
        refuse("--vary 的参数“" + quoteExcerpt(name) + "”不存在");
    // The time step is recognised by the table entry's member pointer, not by its option name.
    if (info->field == &LauncherParams::timeStep)
        refuse("optimize 不能变化时间步长：它是计算的设置，不是设计的一部分（步长越粗，结果越不可信）");
    VariedParam range;
    range.param = launcherParamIndex(*info);
    try {
        range.from = parseNumber(text.substr(equals + 1, colon - equals - 1));
        range.to = parseNumber(text.substr(colon + 1));
    } catch (const RuntimeError&) {
        refuse("--vary " + name + " 的起点和终点应当是数字");
    }
    // The negated comparison also refuses a NaN end. The finite-difference test refuses ends such
    // as -1e308 and 1e308, whose difference overflows to infinity.
    if (!(range.from < range.to) || !std::isfinite(range.to - range.from))
        refuse("--vary " + name + " 的起点应当小于终点，且两者之差不超出双精度数的范围");
    return range;
}

// Shared by --limit, --maximize and --minimize, so the message names the option actually given.
Quantity readQuantity(const std::string& option, const std::string& name)
{
    const std::optional<Quantity> quantity = findQuantity(name);
    if (!quantity)
        refuse(option + " 的量“" + quoteExcerpt(name) + "”不存在（见 quarvel-cli optimize --help）");
    return *quantity;
}

// "QUANTITY<=VALUE" or "QUANTITY>=VALUE"
Limit readLimit(const std::string& text)
{
    // The first '<' or '>' splits quantity from value and must be followed by '='; the value
    // starts two characters after it. "x<5" and "x=>5" are both refused: in the second the '>' is
    // followed by '5'.
    const auto at = text.find_first_of("<>");
    if (at == std::string::npos || at + 1 >= text.size() || text[at + 1] != '=')
        refuse("--limit 应当写作 量<=值 或 量>=值，而不是“" + quoteExcerpt(text) + "”");
    Limit limit;
    limit.quantity = readQuantity("--limit", text.substr(0, at));
    limit.sense = text[at] == '<' ? Limit::Sense::AtMost : Limit::Sense::AtLeast;
    try {
        limit.value = parseNumber(text.substr(at + 2));
    } catch (const RuntimeError&) {
        refuse("--limit " + text.substr(0, at + 2) + " 之后应当是数字");
    }
    return limit;
}

void readGoal(CommandLine& line, Goal goal, const std::string& value)
{
    // line.goal is set only here, so a second goal option of either kind is refused.
    if (line.goal)
        refuse("--maximize 和 --minimize 只能给出一个，且只给一次");
    line.goal = goal;
    line.objective = readQuantity(goal == Goal::Maximize ? "--maximize" : "--minimize", value);
}

// Plain digits, at most `digits` of them; none for anything else.
std::optional<std::uint64_t> readDigits(const std::string& text, std::size_t digits)
{
    // An empty text, a sign, a space or more than `digits` characters gives nullopt; only plain
    // digits reach stoull.
    if (text.empty() || text.size() > digits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(text);
}

std::size_t readBudget(const std::string& text)
{
    // Seven digits allow up to 9999999, so the comparison with the two budget constants does the
    // real limiting.
    const auto budget = readDigits(text, 7);
    if (!budget || *budget < kMinOptimizerBudget || *budget > kMaxOptimizerBudget)
        refuse("--budget 应当是 " + std::to_string(kMinOptimizerBudget) + " 到 " +
               std::to_string(kMaxOptimizerBudget) + " 之间的整数");
    return std::size_t(*budget);
}

std::uint64_t readSeed(const std::string& text)
{
    // Nineteen digits is the most that always fits: 9999999999999999999 is below 2^64, about
    // 1.8e19, so stoull cannot overflow.
    const auto seed = readDigits(text, 19);
    if (!seed)
        refuse("--seed 应当是不超过 19 位的非负整数");
    return *seed;
}

unsigned readThreads(const std::string& text)
{
    // Three digits cap the text at 999 before stoul; 0 and 257 to 999 are refused afterwards.
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse("--threads 应当是 1 到 256 之间的整数");
    const unsigned threads = unsigned(std::stoul(text));
    if (threads == 0 || threads > 256)
        refuse("--threads 应当是 1 到 256 之间的整数");
    return threads;
}

// A count of 1 to kMaxSweepPoints written in plain digits, or 0.
std::size_t readPartCount(const std::string& text)
{
    // 0 doubles as the failure value, so readShard needs one test; a written "0" is refused there
    // the same way.
    if (text.empty() || text.size() > 7 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const std::size_t count = std::stoul(text);
    return count <= kMaxSweepPoints ? count : 0;
}

// "K/N": part K of N.
void readShard(CommandLine& line, const std::string& text)
{
    // Without a slash both halves become 0 and the refusal follows. "3/2" passes both readings but
    // fails part > parts. In "1/2/3" the second half is "2/3", whose slash makes it 0.
    const auto slash = text.find('/');
    const std::size_t part = slash == std::string::npos ? 0 : readPartCount(text.substr(0, slash));
    const std::size_t parts = slash == std::string::npos ? 0 : readPartCount(text.substr(slash + 1));
    if (part == 0 || parts == 0 || part > parts)
        refuse("--shard 应当写作 K/N（第 K 部分，共 N 部分，1 ≤ K ≤ N ≤ " + std::to_string(kMaxSweepPoints) +
               "），而不是“" + quoteExcerpt(text) + "”");
    line.shardPart = part;
    line.shardParts = parts;
}

// The rating an option names ("switch-peak"), by its place in ratingTable.
std::optional<std::size_t> findRating(std::string_view option)
{
    // The index returned is what a Rating setting stores as its param.
    for (std::size_t i = 0; i < ratingTable.size(); ++i) {
        if (ratingTable[i].name == option)
            return i;
    }
    return std::nullopt;
}

// Whether the command checks a design against the builder's ratings.
bool takesRatings(Command command)
{
    return command == Command::Shot || command == Command::Sweep || command == Command::Optimize;
}

// Only the first argument is tried here, so an option given before the command is refused as an
// unknown command.
Command readCommand(const std::string& word)
{
    if (word == "shot")
        return Command::Shot;
    if (word == "curves")
        return Command::Curves;
    if (word == "sweep")
        return Command::Sweep;
    if (word == "plot")
        return Command::Plot;
    if (word == "optimize")
        return Command::Optimize;
    if (word == "fit")
        return Command::Fit;
    refuse("未知的命令 " + quoteExcerpt(word));
}

// Whether the command takes an option --name with a text.
bool takesText(Command command, const std::string& name)
{
    // Parameter names, design, model and tolerance are accepted by every command, the rest only by
    // the commands listed. A name false here reaches the unknown-option refusal in
    // parseCommandLine even if readTextOption could read it, such as --png under sweep.
    return findParam(name) || name == "design" || name == "model" || name == "tolerance" ||
           (takesRatings(command) && findRating(name)) ||
           (command == Command::Curves && (name == "png" || name == "plot")) ||
           (command == Command::Sweep && (name == "vary" || name == "threads" || name == "shard")) ||
           (command == Command::Optimize && (name == "vary" || name == "threads" || name == "maximize" ||
                                             name == "minimize" || name == "limit" || name == "budget" ||
                                             name == "seed")) ||
           (command == Command::Fit && (name == "trace" || name == "time-column" || name == "current-column" ||
                                        name == "time-unit" || name == "current-scale" || name == "velocity" ||
                                        name == "fit" || name == "threads" || name == "baseline" ||
                                        name == "rogowski-droop-ms" || name == "fit-range")) ||
           (command == Command::Plot && (name == "png" || name == "svg" || name == "width" || name == "height"));
}

// The text of the option at args[i]: after its '=', or the next argument
// (which i then moves to).
std::string textOf(const std::vector<std::string>& args, std::size_t& i, const std::string& name)
{
    // "--name=" yields an empty text rather than the next argument. Without '=', the last argument
    // has no text and is refused. Advancing i makes the loop in parseCommandLine skip the argument
    // used as text.
    const std::string& arg = args[i];
    const auto equals = arg.find('=');
    if (equals != std::string::npos)
        return arg.substr(equals + 1);
    if (i + 1 == args.size())
        refuse("选项 --" + name + " 缺少文本");
    return args[++i];
}

void readPng(CommandLine& line, const std::string& value)
{
    if (value.empty())
        refuse("--png 缺少文件名");
    line.png = value;
}

void readSvg(CommandLine& line, const std::string& value)
{
    if (value.empty())
        refuse("--svg 缺少文件名");
    line.svg = value;
}

unsigned readPixels(const std::string& name, const std::string& text)
{
    // Five digits cap the text at 99999 before stoul; the range check then confines it to 100 to
    // 10000.
    const std::string range = std::to_string(kMinPicturePixels) + " 到 " + std::to_string(kMaxPicturePixels);
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse("--" + name + " 应当是 " + range + " 之间的整数（像素）");
    const unsigned pixels = unsigned(std::stoul(text));
    if (pixels < kMinPicturePixels || pixels > kMaxPicturePixels)
        refuse("--" + name + " 应当是 " + range + " 之间的整数（像素）");
    return pixels;
}

void readPlot(CommandLine& line, const std::string& value)
{
    // Only the names in kPlotNames are accepted; a repeated --plot replaces the earlier value.
    if (std::find(std::begin(kPlotNames), std::end(kPlotNames), value) == std::end(kPlotNames))
        refuse("未知的图像 --plot " + quoteExcerpt(value));
    line.plot = value;
}

void readVary(CommandLine& line, const std::string& value)
{
    // The same option means a range (FROM:TO) for optimize and a sweep with a point count for
    // every other command. Either way each parameter may be varied once, checked by scanning the
    // earlier entries.
    if (line.command == Command::Optimize) {
        const VariedParam range = readRange(value);
        for (const VariedParam& earlier : line.ranges) {
            if (earlier.param == range.param)
                refuse("参数“" + std::string(launcherParamTable[range.param].option) + "”变化了两次");
        }
        line.ranges.push_back(range);
        return;
    }
    const Variation variation = readVariation(value);
    for (const Variation& earlier : line.variations) {
        if (earlier.param == variation.param)
            refuse("参数“" + std::string(launcherParamTable[variation.param].option) + "”变化了两次");
    }
    line.variations.push_back(variation);
}

std::size_t readColumn(const std::string& name, const std::string& text)
{
    // Not a number counts as the column 0, which is none.
    const std::size_t column = std::size_t(readDigits(text, 4).value_or(0));
    // The column may have at most four digits. traceColumnProblem judges the number, and its
    // message is refused as it stands.
    if (const auto problem = traceColumnProblem(column, "--" + name))
        refuse(*problem);
    return column;
}

// A finite number other than 0 (above 0 when positive is asked for).
double readFactor(const std::string& name, const std::string& text, bool positive)
{
    // value starts at 0 so it is defined on every path. Because refuse never returns, the catch
    // never falls through. Infinity, NaN and 0 are refused in every case, negatives only when
    // positive is set; --current-scale passes false and so accepts a negative factor.
    double value = 0.0;
    try {
        value = parseNumber(text);
    } catch (const RuntimeError&) {
        refuse("--" + name + " 应当是数字，而不是“" + quoteExcerpt(text) + "”");
    }
    if (!std::isfinite(value) || value == 0.0 || (positive && value < 0.0))
        refuse("--" + name + (positive ? " 应当大于 0" : " 不能为 0"));
    return value;
}

// "NAME[,NAME...]": the parameters fit fits.
void readFitted(CommandLine& line, const std::string& text)
{
    // Splits at each comma, and every piece, even an empty one from "a,,b" or a trailing comma, is
    // looked up as a name. Names are appended to line.fitted, so repeated --fit options add to one
    // list and a duplicate across them is refused.
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const LauncherParamInfo* info = findParam(name);
        if (!info)
            refuse("--fit 的参数“" + quoteExcerpt(name) + "”不存在");
        if (info->field == &LauncherParams::timeStep)
            refuse("--fit 不能拟合时间步长");
        const std::size_t param = launcherParamIndex(*info);
        if (std::find(line.fitted.begin(), line.fitted.end(), param) != line.fitted.end())
            refuse("参数“" + name + "”拟合了两次");
        line.fitted.push_back(param);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Checked over everything --fit has added so far: two options of four names each fail at the
    // second, since 8 exceeds 7.
    if (line.fitted.size() > kMaxFittedParams)
        refuse("--fit 最多拟合 " + std::to_string(kMaxFittedParams) + " 个参数");
}

// A measured exit velocity: above 0, at most kMaxMeasuredVelocity.
double readVelocity(const std::string& text)
{
    // readFactor has already excluded zero, negatives and non-finite values; only the upper bound
    // is left.
    const double velocity = readFactor("velocity", text, true);
    if (velocity > kMaxMeasuredVelocity)
        refuse("--velocity 超出了任何发射器所能达到的速度（至多 " + formatNumber(kMaxMeasuredVelocity) + " m/s）");
    return velocity;
}

void readBaseline(CommandLine& line, const std::string& text)
{
    if (text == "constant")
        line.baseline = FitBaseline::Constant;
    else if (text == "linear")
        line.baseline = FitBaseline::Linear;
    else if (text == "none")
        line.baseline = FitBaseline::None;
    else
        refuse("--baseline 应当是 constant、linear 或 none，而不是“" + text + "”");
}

double readDroop(const std::string& text)
{
    // Same pattern as readVelocity: readFactor guards the lower end, so only kMaxDroopMs is
    // checked here.
    const double tau = readFactor("rogowski-droop-ms", text, true);
    if (tau > kMaxDroopMs)
        refuse("--rogowski-droop-ms 应当大于 0、不超过 " + formatNumber(kMaxDroopMs));
    return tau;
}

double readFitRange(const std::string& text)
{
    const double range = readFactor("fit-range", text, true);
    // readFactor only excluded values of 0 and below, so 0.5 reaches this point; !(range > 1.0)
    // refuses it and 1 exactly.
    if (!(range > 1.0) || range > kMaxFitRange)
        refuse("--fit-range 应当大于 1、不超过 " + formatNumber(kMaxFitRange));
    return range;
}

void readTimeUnit(CommandLine& line, const std::string& text)
{
    // Matched exactly: "S" or "sec" is refused, and an accepted text is stored as written.
    if (text != "s" && text != "ms" && text != "us")
        refuse("--time-unit 应当是 s、ms 或 us，而不是“" + quoteExcerpt(text) + "”");
    line.timeUnit = text;
}

void readModel(CommandLine& line, const std::string& text)
{
    // Only kind is set, leaving model.tolerance to --tolerance, so the two options may come in
    // either order.
    if (text == "scheme")
        line.model.kind = ModelKind::Scheme;
    else if (text == "continuous")
        line.model.kind = ModelKind::Continuous;
    else
        refuse("--model 应当是 scheme（固定步长）或 continuous（连续模型（自适应）），而不是“" + quoteExcerpt(text) +
               "”");
}

// A relative tolerance: a number between 0 and 1, both left out.
void readTolerance(CommandLine& line, const std::string& text)
{
    // The negated comparison refuses NaN as well as the two ends. toleranceGiven records that the
    // option appeared, which checkTogether tests against the chosen model.
    double tolerance = 0.0;
    try {
        tolerance = parseNumber(text);
    } catch (const RuntimeError&) {
        refuse("--tolerance 应当是数字，而不是“" + quoteExcerpt(text) + "”");
    }
    if (!(tolerance > 0.0 && tolerance < 1.0))
        refuse("--tolerance 应当在 0 和 1 之间（不含两端），而不是 " + quoteExcerpt(text));
    line.model.tolerance = tolerance;
    line.toleranceGiven = true;
}

void readTrace(CommandLine& line, const std::string& text)
{
    if (text.empty())
        refuse("--trace 缺少文件名");
    line.trace = text;
}

// Sets what the option --name with this text says.
void readTextOption(CommandLine& line, const std::string& name, const std::string& value)
{
    // Tried in this order, so a parameter name wins over every later branch. Parameters, designs
    // and ratings are only recorded in settings in the order given, with their text kept unread; a
    // Design entry's param of 0 is unused. A name matching no branch does nothing, but takesText
    // keeps such names from reaching here.
    if (const LauncherParamInfo* param = findParam(name))
        line.settings.push_back({ParamSetting::Kind::Text, launcherParamIndex(*param), value});
    else if (name == "design")
        line.settings.push_back({ParamSetting::Kind::Design, 0, value});
    else if (const auto rating = findRating(name))
        line.settings.push_back({ParamSetting::Kind::Rating, *rating, value});
    else if (name == "model")
        readModel(line, value);
    else if (name == "tolerance")
        readTolerance(line, value);
    else if (name == "png")
        readPng(line, value);
    else if (name == "svg")
        readSvg(line, value);
    else if (name == "width")
        line.width = readPixels(name, value);
    else if (name == "height")
        line.height = readPixels(name, value);
    else if (name == "plot")
        readPlot(line, value);
    else if (name == "vary")
        readVary(line, value);
    else if (name == "threads")
        line.threads = readThreads(value);
    else if (name == "shard")
        readShard(line, value);
    else if (name == "maximize")
        readGoal(line, Goal::Maximize, value);
    else if (name == "minimize")
        readGoal(line, Goal::Minimize, value);
    else if (name == "limit")
        line.limits.push_back(readLimit(value));
    else if (name == "budget")
        line.budget = readBudget(value);
    else if (name == "seed")
        line.seed = readSeed(value);
    else if (name == "trace")
        readTrace(line, value);
    else if (name == "time-column")
        line.timeColumn = readColumn(name, value);
    else if (name == "current-column")
        line.currentColumn = readColumn(name, value);
    else if (name == "time-unit")
        readTimeUnit(line, value);
    else if (name == "current-scale")
        line.currentScale = readFactor(name, value, false);
    else if (name == "velocity")
        line.velocity = readVelocity(value);
    else if (name == "baseline")
        readBaseline(line, value);
    else if (name == "rogowski-droop-ms")
        line.droopMs = readDroop(value);
    else if (name == "fit-range")
        line.fitRange = readFitRange(value);
    else if (name == "fit")
        readFitted(line, value);
}

// What holds only of the options together, once all are read.
void checkTogether(const CommandLine& line)
{
    // Runs once after every option is read, so none of these rules depends on the order of
    // options.
    if (!line.plot.empty() && line.png.empty())
        refuse("--plot 须与 --png 一起使用");
    if (line.strict && !line.checks)
        refuse("--strict 须与 --checks 一起使用");
    // shot --step-error solves the shot in the continuous model too, to the tolerance given.
    if (line.toleranceGiven && !line.model.continuous() && !line.stepError)
        refuse("--tolerance 须与 --model continuous 一起使用（或用于 shot --step-error）");
    // Checked here rather than while reading, since --png and --model may come in either order.
    if (line.command == Command::Curves && !line.png.empty() && line.model.continuous())
        refuse("curves --png 画的是曲线窗口的图像，只按固定步长计算：不能与 --model continuous 一起使用");
    if (line.command == Command::Plot) {
        // The equality holds both when neither file and when both are given; the message is chosen
        // by which case it is.
        if (line.png.empty() == line.svg.empty())
            refuse(line.png.empty() ? "plot 需要 --svg 文件 或 --png 文件" : "plot 的 --svg 与 --png 只能选一个");
        // Each --design adds one Design setting, so this counts the design options given.
        const auto designs = std::count_if(line.settings.begin(), line.settings.end(), [](const ParamSetting& setting) {
            return setting.kind == ParamSetting::Kind::Design;
        });
        if (std::size_t(designs) > kMaxComparedDesigns)
            refuse("plot 最多比较 " + std::to_string(kMaxComparedDesigns) + " 个设计");
    }
    if (line.command == Command::Optimize) {
        if (line.ranges.empty())
            refuse("optimize 至少要有一个 --vary");
        if (!line.goal)
            refuse("optimize 需要 --maximize 量 或 --minimize 量");
    }
    if (line.command == Command::Fit) {
        if (line.trace.empty())
            refuse("fit 需要 --trace 波形文件");
        if (line.fitted.empty())
            refuse("fit 需要 --fit 参数[,参数...]");
        TraceColumns columns;
        // 0 means the option was not given, so the TraceColumns defaults fill in and the pair is
        // checked as it will be used.
        columns.timeColumn = line.timeColumn ? line.timeColumn : columns.timeColumn;
        columns.currentColumn = line.currentColumn ? line.currentColumn : columns.currentColumn;
        if (const auto problem = traceColumnsProblem(columns, {"--time-column", "--current-column"}))
            refuse(*problem);
    }
    if (line.command == Command::Sweep) {
        if (line.variations.empty())
            refuse("sweep 至少要有一个 --vary");
        // The product of all point counts is guarded by a division before each multiplication, so
        // it never overflows. With counts 1000 and 1001, points becomes 1000, then 1000 > 1000000
        // / 1001 = 999 refuses.
        std::size_t points = 1;
        for (const Variation& variation : line.variations) {
            if (points > kMaxSweepPoints / variation.count)
                refuse("扫描的点数超过 " + std::to_string(kMaxSweepPoints));
            points *= variation.count;
        }
    }
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    if (args.empty())
        refuse("缺少命令");
    // --help as the first word returns at once, without reading a command or looking at the rest.
    if (args[0] == "--help" || args[0] == "-h") {
        line.help = true;
        return line;
    }
    // --version must stand alone; anything after it is refused.
    if (args[0] == "--version") {
        if (args.size() > 1)
            refuse("--version 之后的多余参数 " + quoteExcerpt(args[1]));
        line.version = true;
        return line;
    }
    line.command = readCommand(args[0]);

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --help after the command is recorded and reading goes on, so a bad option still throws,
        // but checkTogether is skipped below.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        // There are no positional arguments; every remaining word must start with "--", and "-h"
        // is the only short form.
        if (arg.rfind("--", 0) != 0)
            refuse("多余的参数 " + quoteExcerpt(arg));
        const auto equals = arg.find('=');
        // The name is the text between "--" and the first '=', or the whole rest without one.
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);

        // Bare switches are tried before text options. Each belongs to particular commands and
        // refuses any '=' form, even an empty "--ledger=".
        if (name == "ledger" && line.command == Command::Shot) {
            if (equals != std::string::npos)
                refuse("--ledger 不带文本");
            line.ledger = true;
        } else if (name == "step-error" && line.command == Command::Shot) {
            if (equals != std::string::npos)
                refuse("--step-error 不带文本");
            line.stepError = true;
        } else if (name == "checks" && (line.command == Command::Shot || line.command == Command::Sweep)) {
            if (equals != std::string::npos)
                refuse("--checks 不带文本");
            line.checks = true;
        } else if (name == "strict" && line.command == Command::Shot) {
            if (equals != std::string::npos)
                refuse("--strict 不带文本");
            line.strict = true;
        } else if (name == "respect-ratings" && line.command == Command::Optimize) {
            if (equals != std::string::npos)
                refuse("--respect-ratings 不带文本");
            line.respectRatings = true;
        } else if (name == "quiet" && (line.command == Command::Fit || line.command == Command::Optimize)) {
            if (equals != std::string::npos)
                refuse("--quiet 不带文本");
            line.quiet = true;
        } else if (takesText(line.command, name)) {
            readTextOption(line, name, textOf(args, i, name));
        } else {
            refuse("未知的选项 --" + quoteExcerpt(name));
        }
    }

    if (!line.help)
        checkTogether(line);
    return line;
}

} // namespace quarvel::cli
