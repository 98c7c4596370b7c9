// The command line's option parser on any arguments: the input split at NUL
// bytes ("shot\0--rail-length\0500").

#include "cli/command_line.h"
#include "core/launcher_params.h"
#include "studies/optimizer.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quarvel::launcherParamTable;
using namespace quarvel::cli;

// Traps on a false property so the fuzzer records a crash at the failing check. Unlike assert, it
// does not depend on NDEBUG.
void check(bool property)
{
    if (!property)
        __builtin_trap();
}

// Splits at every NUL, so a trailing NUL yields a final empty argument: "shot\0--x\0" becomes
// {"shot", "--x", ""}, and a lone "\0" becomes {"", ""}.
std::vector<std::string> splitArguments(std::string_view input)
{
    std::vector<std::string> args;
    // Empty input gives no arguments at all, not one empty argument, so the parser also sees an
    // empty command line.
    if (input.empty())
        return args;
    for (;;) {
        const auto nul = input.find('\0');
        // With nul at npos, substr takes the rest of the input, which is the last argument; the
        // loop then returns just below.
        args.emplace_back(input.substr(0, nul));
        if (nul == std::string_view::npos)
            return args;
        // Skips the argument and its NUL. Example: on "a\0b", nul is 1, so "b" is left for the
        // next pass.
        input.remove_prefix(nul + 1);
    }
}

// A command line that says the same in the long form "--name=text".
std::vector<std::string> restate(const CommandLine& line)
{
    std::vector<std::string> args;
    // A line with no command can only be a bare --help or --version (the invariants at 372–374),
    // so it is restated as that single word and nothing else.
    switch (line.command) {
    case Command::None: args.push_back(line.version ? "--version" : "--help"); return args;
    case Command::Shot: args.push_back("shot"); break;
    case Command::Curves: args.push_back("curves"); break;
    case Command::Sweep: args.push_back("sweep"); break;
    case Command::Plot: args.push_back("plot"); break;
    case Command::Optimize: args.push_back("optimize"); break;
    case Command::Fit: args.push_back("fit"); break;
    }
    if (line.help)
        args.push_back("--help");
    // The option name depends on the kind. Text settings use the launcher table's option, ratings
    // use the rating table's name, and anything else is the design file. The invariants have
    // already checked each index against its table.
    for (const ParamSetting& setting : line.settings) {
        const std::string name = setting.kind == ParamSetting::Kind::Text   ? std::string(launcherParamTable[setting.param].option)
                                 : setting.kind == ParamSetting::Kind::Rating ? std::string(quarvel::ratingTable[setting.param].name)
                                                                              : "design";
        args.push_back("--" + name + "=" + setting.value);
    }
    if (line.ledger)
        args.push_back("--ledger");
    if (line.stepError)
        args.push_back("--step-error");
    if (line.checks)
        args.push_back("--checks");
    if (line.strict)
        args.push_back("--strict");
    if (line.respectRatings)
        args.push_back("--respect-ratings");
    // Only the continuous model is spelled out; any other model is left to the parser's default,
    // and same() compares the whole model.
    if (line.model.continuous())
        args.push_back("--model=continuous");
    // The tolerance is written in its shortest form. The round-trip check requires it to read back
    // as exactly the same double, or the model comparison in same() fails.
    if (line.toleranceGiven)
        args.push_back("--tolerance=" + quarvel::formatShortest(line.model.tolerance));
    if (!line.png.empty())
        args.push_back("--png=" + line.png);
    if (!line.plot.empty())
        args.push_back("--plot=" + line.plot);
    if (!line.svg.empty())
        args.push_back("--svg=" + line.svg);
    // Zero counts as unset for width, height, budget, threads and the columns, and 1 counts as
    // unset for the seed. Such values are omitted, so the parser must restore exactly these
    // defaults.
    if (line.width != 0)
        args.push_back("--width=" + std::to_string(line.width));
    if (line.height != 0)
        args.push_back("--height=" + std::to_string(line.height));
    // Both variations and ranges use --vary. The invariants keep variations to sweep and ranges to
    // optimize, and a variation carries a third part, the count: "--vary=opt=0:1:5" against
    // "--vary=opt=0:1".
    for (const Variation& variation : line.variations) {
        args.push_back("--vary=" + std::string(launcherParamTable[variation.param].option) + "=" +
                       quarvel::formatShortest(variation.from) + ":" + quarvel::formatShortest(variation.to) + ":" +
                       std::to_string(variation.count));
    }
    for (const quarvel::VariedParam& range : line.ranges) {
        args.push_back("--vary=" + std::string(launcherParamTable[range.param].option) + "=" +
                       quarvel::formatShortest(range.from) + ":" + quarvel::formatShortest(range.to));
    }
    // The objective is written only with a goal, matching same(), which ignores the objective when
    // there is no goal.
    if (line.goal) {
        args.push_back(std::string(*line.goal == quarvel::Goal::Maximize ? "--maximize=" : "--minimize=") +
                       quarvel::quantityName(line.objective));
    }
    for (const quarvel::Limit& limit : line.limits)
        args.push_back("--limit=" + quarvel::limitText(limit));
    if (line.budget != 0)
        args.push_back("--budget=" + std::to_string(line.budget));
    if (line.seed != 1)
        args.push_back("--seed=" + std::to_string(line.seed));
    if (line.threads != 0)
        args.push_back("--threads=" + std::to_string(line.threads));
    if (line.shardParts != 0)
        args.push_back("--shard=" + std::to_string(line.shardPart) + "/" + std::to_string(line.shardParts));
    if (!line.trace.empty())
        args.push_back("--trace=" + line.trace);
    if (line.timeColumn != 0)
        args.push_back("--time-column=" + std::to_string(line.timeColumn));
    if (line.currentColumn != 0)
        args.push_back("--current-column=" + std::to_string(line.currentColumn));
    if (!line.timeUnit.empty())
        args.push_back("--time-unit=" + line.timeUnit);
    if (line.currentScale)
        args.push_back("--current-scale=" + quarvel::formatShortest(*line.currentScale));
    if (line.velocity)
        args.push_back("--velocity=" + quarvel::formatShortest(*line.velocity));
    if (!line.fitted.empty()) {
        std::string names;
        // The fitted parameters are joined in order with commas and no leading comma: {a, b}
        // becomes "--fit=a,b". Order matters because same() compares the vectors element by
        // element.
        for (const std::size_t param : line.fitted)
            names += (names.empty() ? "" : ",") + std::string(launcherParamTable[param].option);
        args.push_back("--fit=" + names);
    }
    return args;
}

// Compares field by field. The four-iterator std::equal also requires equal lengths, so an extra
// or missing setting counts as a difference. Doubles are compared with ==.
bool same(const CommandLine& a, const CommandLine& b)
{
    // Settings match on kind, index and raw text. The text therefore has to survive restating
    // unchanged, and restate() appends it verbatim after "=".
    const auto sameSetting = [](const ParamSetting& x, const ParamSetting& y) {
        return x.kind == y.kind && x.param == y.param && x.value == y.value;
    };
    const auto sameVariation = [](const Variation& x, const Variation& y) {
        return x.param == y.param && x.from == y.from && x.to == y.to && x.count == y.count;
    };
    const auto sameRange = [](const quarvel::VariedParam& x, const quarvel::VariedParam& y) {
        return x.param == y.param && x.from == y.from && x.to == y.to;
    };
    const auto sameLimit = [](const quarvel::Limit& x, const quarvel::Limit& y) {
        return x.quantity == y.quantity && x.sense == y.sense && x.value == y.value;
    };
    return a.command == b.command && a.help == b.help && a.version == b.version && a.ledger == b.ledger &&
           a.stepError == b.stepError && a.checks == b.checks && a.strict == b.strict &&
           a.respectRatings == b.respectRatings && a.model == b.model && a.toleranceGiven == b.toleranceGiven && a.png == b.png &&
           a.plot == b.plot && a.svg == b.svg && a.width == b.width && a.height == b.height && a.threads == b.threads &&
           a.shardPart == b.shardPart && a.shardParts == b.shardParts &&
           std::equal(a.settings.begin(), a.settings.end(), b.settings.begin(), b.settings.end(), sameSetting) &&
           std::equal(a.variations.begin(), a.variations.end(), b.variations.begin(), b.variations.end(),
                      sameVariation) &&
           std::equal(a.ranges.begin(), a.ranges.end(), b.ranges.begin(), b.ranges.end(), sameRange) &&
           a.goal == b.goal && (!a.goal || a.objective == b.objective) &&
           std::equal(a.limits.begin(), a.limits.end(), b.limits.begin(), b.limits.end(), sameLimit) &&
           a.budget == b.budget && a.seed == b.seed && a.trace == b.trace && a.timeColumn == b.timeColumn &&
           a.currentColumn == b.currentColumn && a.timeUnit == b.timeUnit && a.currentScale == b.currentScale &&
           a.velocity == b.velocity && a.fitted == b.fitted;
}

// Properties every accepted line must have, whatever the input. argumentCount is the number of
// split arguments the line came from.
void checkInvariants(const CommandLine& line, std::size_t argumentCount)
{
    check(line.command != Command::None || line.help || line.version);
    // --version stands alone.
    check(!line.version || (line.command == Command::None && !line.help && line.settings.empty()));
    // At least one argument is not a setting, namely the command word or --help/--version, so
    // there are fewer settings than arguments.
    check(line.settings.size() < argumentCount);
    for (const ParamSetting& setting : line.settings) {
        if (setting.kind == ParamSetting::Kind::Text)
            check(setting.param < launcherParamTable.size());
        else if (setting.kind == ParamSetting::Kind::Rating)
            check(setting.param < quarvel::ratingTable.size() &&
                  (line.command == Command::Shot || line.command == Command::Sweep ||
                   line.command == Command::Optimize));
        else
            check(setting.param == 0 && setting.kind == ParamSetting::Kind::Design);
    }
    check(!line.ledger || line.command == Command::Shot);
    check(!line.checks || line.command == Command::Shot || line.command == Command::Sweep);
    // --strict belongs to shot, and only together with --checks unless the line just asks for
    // help.
    check(!line.strict || (line.command == Command::Shot && (line.checks || line.help)));
    check(!line.respectRatings || line.command == Command::Optimize);
    check(!line.stepError || line.command == Command::Shot);
    // A tolerance is in (0, 1), and given only where the continuous model solves a shot.
    check(line.model.tolerance > 0.0 && line.model.tolerance < 1.0);
    // An explicit tolerance is accepted with the continuous model, with --step-error, or when only
    // help is printed.
    check(!line.toleranceGiven || line.help || line.model.continuous() || line.stepError);
    check(line.png.empty() || line.command == Command::Curves || line.command == Command::Plot);
    check(line.plot.empty() || line.command == Command::Curves);
    // An SVG path or a picture size belongs to plot alone. A size of 0 means the size was not
    // given.
    check((line.svg.empty() && line.width == 0 && line.height == 0) || line.command == Command::Plot);
    for (const unsigned pixels : {line.width, line.height})
        check(pixels == 0 || (pixels >= kMinPicturePixels && pixels <= kMaxPicturePixels));
    if (!line.plot.empty())
        check(std::find(std::begin(kPlotNames), std::end(kPlotNames), line.plot) != std::end(kPlotNames));
    check(line.variations.empty() || line.command == Command::Sweep);
    check(line.threads == 0 || line.command == Command::Sweep || line.command == Command::Optimize ||
          line.command == Command::Fit);
    // fit's options: only with fit, the columns within bounds and distinct, the
    // factors finite and not 0, each parameter fitted once.
    check((line.trace.empty() && line.timeColumn == 0 && line.currentColumn == 0 && line.timeUnit.empty() &&
           !line.currentScale && !line.velocity && line.fitted.empty()) ||
          line.command == Command::Fit);
    check(line.timeColumn <= quarvel::kMaxTraceColumn && line.currentColumn <= quarvel::kMaxTraceColumn);
    check(line.timeUnit.empty() || line.timeUnit == "s" || line.timeUnit == "ms" || line.timeUnit == "us");
    check(!line.currentScale || (std::isfinite(*line.currentScale) && *line.currentScale != 0.0));
    check(!line.velocity || (std::isfinite(*line.velocity) && *line.velocity > 0.0));
    check(line.fitted.size() <= kMaxFittedParams);
    for (std::size_t i = 0; i < line.fitted.size(); ++i) {
        check(line.fitted[i] < launcherParamTable.size());
        for (std::size_t j = 0; j < i; ++j)
            check(line.fitted[j] != line.fitted[i]);
    }
    // optimize's boxes: each parameter once, from below to, the width finite.
    check((line.ranges.empty() && !line.goal && line.limits.empty() && line.budget == 0 && line.seed == 1) ||
          line.command == Command::Optimize);
    for (std::size_t i = 0; i < line.ranges.size(); ++i) {
        const quarvel::VariedParam& range = line.ranges[i];
        check(range.param < launcherParamTable.size());
        // The width must be finite as well as positive. For example, from = -1e308 and to = 1e308
        // are each finite, but to − from overflows to infinity and is rejected.
        check(range.from < range.to && std::isfinite(range.to - range.from));
        for (std::size_t j = 0; j < i; ++j)
            check(line.ranges[j].param != range.param);
    }
    for (const quarvel::Limit& limit : line.limits)
        check(std::isfinite(limit.value) && quarvel::findQuantity(quarvel::quantityName(limit.quantity)) == limit.quantity);
    check(line.budget == 0 || (line.budget >= quarvel::kMinOptimizerBudget && line.budget <= kMaxOptimizerBudget));
    check(line.threads <= 256);
    // The shard fields are either both zero (no shard) or both set. 435 then bounds the part by
    // the number of parts, and the number of parts by the sweep's point limit.
    check((line.shardPart == 0) == (line.shardParts == 0));
    check(line.shardParts == 0 || line.command == Command::Sweep);
    check(line.shardPart <= line.shardParts && line.shardParts <= kMaxSweepPoints);

    // The running product of the variation counts. For example, counts 10 and 20 give 200 points,
    // which must stay within kMaxSweepPoints after each multiplication.
    std::size_t points = 1;
    for (std::size_t i = 0; i < line.variations.size(); ++i) {
        const Variation& variation = line.variations[i];
        check(variation.param < launcherParamTable.size());
        check(std::isfinite(variation.from) && std::isfinite(variation.to));
        check(variation.count >= 1 && variation.count <= kMaxSweepPoints);
        for (std::size_t j = 0; j < i; ++j)
            check(line.variations[j].param != variation.param);
        // A sweep that passed is small enough for every product to stay below the bound.
        if (!line.help) {
            points *= variation.count;
            check(points <= kMaxSweepPoints);
        }
    }

    // What runs as written, rather than only printing help, is whole.
    if (!line.help) {
        check(line.plot.empty() || !line.png.empty());
        check(line.command != Command::Sweep || !line.variations.empty());
        check(line.command != Command::Optimize || (!line.ranges.empty() && line.goal));
        check(line.command != Command::Plot || line.png.empty() != line.svg.empty());
        // An unset column falls back to 1 for time and 2 for current. For example, timeColumn = 2
        // with currentColumn = 0 compares 2 with 2 and is rejected.
        check(line.command != Command::Fit ||
              (!line.trace.empty() && !line.fitted.empty() &&
               (line.timeColumn ? line.timeColumn : 1) != (line.currentColumn ? line.currentColumn : 2)));
    }
}

} // namespace

// Parses the split input. A rejected line must carry a non-empty problem; an accepted line must
// meet the invariants and restate to an equal line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args = splitArguments(std::string_view(reinterpret_cast<const char*>(data), size));

    CommandLine line;
    // Only the first parse is guarded. Any exception other than UsageError leaves the fuzzer and
    // ends the run.
    try {
        line = parseCommandLine(args);
    } catch (const UsageError& error) {
        check(!error.problem.empty());
        return 0;
    }
    checkInvariants(line, args.size());

    // Said again in the long form, the command line reads the same.
    const std::vector<std::string> restated = restate(line);
    // The second parse sits outside the try, so a restatement the parser rejects throws out of the
    // fuzzer and is reported just as a failed check would be.
    check(same(parseCommandLine(restated), line));
    return 0;
}
