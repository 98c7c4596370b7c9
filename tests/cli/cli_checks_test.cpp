// The design checks on the command line: the builder's ratings as options,
// shot --checks and --strict, sweep --checks, and the optimiser's check
// quantities and --respect-ratings.

#include "cli/cli.h"
#include "support/cli_run.h"
#include "support/scratch.h"

#include "core/checks/design_checks.h"
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

// "NAME<TAB>value" lines of a shot's output, by name.
std::map<std::string, std::string> valuesOf(const std::string& out)
{
    std::map<std::string, std::string> values;
    for (const std::string& line : linesOf(out)) {
        const auto fields = fieldsOf(line);
        if (fields.size() == 2)
            values[fields[0]] = fields[1];
    }
    return values;
}

// The "check<TAB>NAME<TAB>..." lines of a shot's output, by the rating's name.
std::map<std::string, std::vector<std::string>> checkLinesOf(const std::string& out)
{
    std::map<std::string, std::vector<std::string>> lines;
    for (const std::string& line : linesOf(out)) {
        const auto fields = fieldsOf(line);
        if (fields.size() == 6 && fields[0] == "check")
            lines[fields[1]] = fields;
    }
    return lines;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A bad rating is a run-time error naming its option, whichever command
// takes it, before any shot; commands that check nothing refuse the options.
TEST(QuarvelCliRatings, BadRatingsAreErrorsNamingTheirOption)
{
    struct Row {
        const char* option;
        const char* text;
        const char* kind; // as error: names it
        const char* alsoSaid; // a part of the message, "" for none
    };
    const Row rows[] = {
        {"--switch-peak", "abc", "type-mismatch", "abc"},
        {"--switch-i2t", "1e5x", "type-mismatch", ""},
        {"--armature-area", "0", "invalid-argument", ""},
        {"--rail-area", "-3", "invalid-argument", ""},
        {"--diode-i2t", "-1e5", "invalid-argument", ""},
        {"--max-reversal", "0", "invalid-argument", ""},
        {"--armature-material", "steel", "invalid-argument", "cu、al、al6061"},
        {"--rail-material", "CU", "invalid-argument", "cu、al、al6061"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"shot", "--checks"},
        {"sweep", "--checks", "--vary", "charge-voltage=300:310:2"},
        {"optimize", "--vary", "charge-voltage=300:310", "--maximize", "exitVelocity", "--budget", "10"},
    };
    for (const Row& row : rows) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(row.option) + " " + row.text + " in " + command[0]);
            const CliRun run(with(command, {std::string(row.option) + "=" + row.text}));
            EXPECT_EQ(run.status, kExitRunTimeError);
            EXPECT_EQ(run.out.str(), "");
            const std::string err = run.err.str();
            EXPECT_EQ(err.rfind(std::string("error: ") + row.kind + ": ", 0), 0u) << err;
            EXPECT_NE(err.find(std::string("（选项 ") + row.option + "）\n"), std::string::npos) << err;
            EXPECT_NE(err.find(row.alsoSaid), std::string::npos) << err;
        }
    }
    // A good value of one option does not hide the bad one of another.
    const CliRun second({"shot", "--switch-peak", "40000", "--bank-peak", "x"});
    EXPECT_EQ(second.status, kExitRunTimeError);
    EXPECT_NE(second.err.str().find("（选项 --bank-peak）"), std::string::npos) << second.err.str();

    for (const char* command : {"curves", "fit", "plot"}) {
        const CliRun run({command, "--switch-peak", "40000"});
        EXPECT_EQ(run.status, kExitUsage) << command;
        EXPECT_NE(run.err.str().find("未知的选项 --switch-peak"), std::string::npos) << run.err.str();
    }
    // --checks, --strict and --respect-ratings belong to their commands, and take no text.
    EXPECT_EQ(CliRun({"curves", "--checks"}).status, kExitUsage);
    EXPECT_EQ(CliRun({"shot", "--respect-ratings"}).status, kExitUsage);
    EXPECT_EQ(CliRun({"sweep", "--strict", "--checks", "--vary", "charge-voltage=300:310:2"}).status, kExitUsage);
    EXPECT_EQ(CliRun({"shot", "--checks=yes"}).status, kExitUsage);
    const CliRun strictAlone({"shot", "--strict"});
    EXPECT_EQ(strictAlone.status, kExitUsage);
    EXPECT_NE(strictAlone.err.str().find("--strict 须与 --checks 一起使用"), std::string::npos);
}

TEST(QuarvelCliShotChecks, QuantitiesFollowTheFiguresThenEachStatedRating)
{
    const CliRun plain({"shot", "--ledger"});
    const CliRun checked({"shot", "--ledger", "--checks"});
    ASSERT_EQ(checked.status, kExitOk) << checked.err.str();
    EXPECT_EQ(checked.err.str(), plain.err.str());
    // The figures and the ledger as without --checks, then the six quantities
    // of the stress (no conductor stated: no heating), nothing else.
    const std::string out = checked.out.str();
    ASSERT_EQ(out.rfind(plain.out.str(), 0), 0u) << out;
    std::vector<std::string> names;
    for (const std::string& line : linesOf(out.substr(plain.out.str().size())))
        names.push_back(fieldsOf(line)[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"check.actionIntegral", "check.capacitorActionIntegral",
                                               "check.diodeActionIntegral", "check.peakDiodeCurrent",
                                               "check.peakCurrentRate", "check.reversal"}));
    const auto values = valuesOf(out);
    // The default shot's current, 43 kA for about 2 ms, makes an action
    // integral of the order of 10⁶ A²·s, all of it in the two phases.
    const double action = parseNumber(values.at("check.actionIntegral"));
    EXPECT_GT(action, 1e5);
    EXPECT_LT(action, 1e8);
    EXPECT_NEAR(parseNumber(values.at("check.capacitorActionIntegral")) +
                    parseNumber(values.at("check.diodeActionIntegral")),
                action, action * 1e-9);
    EXPECT_GT(parseNumber(values.at("check.peakCurrentRate")), 0.0);

    // A stated conductor adds its heating; after the step errors, if asked.
    const CliRun heated({"shot", "--checks", "--step-error", "--armature-area", "20", "--armature-material", "cu"});
    ASSERT_EQ(heated.status, kExitOk) << heated.err.str();
    const std::string heatedOut = heated.out.str();
    const auto heating = heatedOut.find("check.armatureHeating\t");
    ASSERT_NE(heating, std::string::npos) << heatedOut;
    EXPECT_GT(heating, heatedOut.rfind("step-error."));
    EXPECT_EQ(heatedOut.find("check.railHeating"), std::string::npos);
    EXPECT_GT(parseNumber(valuesOf(heatedOut).at("check.armatureHeating")), 0.0);
}

TEST(QuarvelCliShotChecks, EachRatingHasItsVerdict)
{
    const std::string peak = valuesOf(CliRun({"shot"}).out.str()).at("peakCurrent");
    const double current = parseNumber(peak);
    struct Row {
        double share; // of the shot's peak current
        const char* verdict;
    };
    const Row rows[] = {{2.0, "ok"}, {1.05, "warn"}, {0.9, "fail"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.share);
        const std::string limit = formatNumber(current * row.share);
        const CliRun run({"shot", "--checks", "--bank-peak", limit, "--switch-peak", limit});
        ASSERT_EQ(run.status, kExitOk) << run.err.str(); // a check is advice
        const auto lines = checkLinesOf(run.out.str());
        ASSERT_EQ(lines.size(), 2u) << run.out.str();
        // In the order of the ratings: the bank before the switch.
        EXPECT_LT(run.out.str().find("check\tbank-peak\t"), run.out.str().find("check\tswitch-peak\t"));
        for (const char* name : {"bank-peak", "switch-peak"}) {
            const std::vector<std::string>& line = lines.at(name);
            EXPECT_EQ(line[2], peak);
            EXPECT_EQ(parseNumber(line[3]), parseNumber(limit));
            EXPECT_NEAR(parseNumber(line[4]), (row.share - 1.0) / row.share * 100.0, 0.05); // three digits
            EXPECT_EQ(line[5], row.verdict);
        }
    }

    // An aluminium armature of 2 mm² melts in the default shot; one of
    // copper 50 mm² is far from it. Their limit is the rise to melting.
    const CliRun thin({"shot", "--checks", "--armature-area=2", "--armature-material=al"});
    const auto melted = checkLinesOf(thin.out.str());
    ASSERT_EQ(melted.count("armature-heating"), 1u) << thin.out.str();
    EXPECT_EQ(melted.at("armature-heating")[5], "fail");
    EXPECT_EQ(parseNumber(melted.at("armature-heating")[3]),
              conductor(Conductor::Aluminium).meltingPoint - 20.0);
    const CliRun thick({"shot", "--checks", "--armature-area=50", "--armature-material=cu"});
    const auto cool = checkLinesOf(thick.out.str());
    ASSERT_EQ(cool.count("armature-heating"), 1u) << thick.out.str();
    EXPECT_EQ(cool.at("armature-heating")[5], "ok");
    EXPECT_EQ(parseNumber(cool.at("armature-heating")[2]),
              parseNumber(valuesOf(thick.out.str()).at("check.armatureHeating")));
}

TEST(QuarvelCliShotChecks, StrictMakesAFailedCheckExitThree)
{
    const std::string peak = valuesOf(CliRun({"shot"}).out.str()).at("peakCurrent");
    const std::string low = formatNumber(parseNumber(peak) * 0.5);
    const CliRun advice({"shot", "--checks", "--switch-peak", low});
    const CliRun strict({"shot", "--checks", "--strict", "--switch-peak", low});
    EXPECT_EQ(advice.status, kExitOk);
    EXPECT_EQ(strict.status, kExitCheckFailed);
    EXPECT_EQ(kExitCheckFailed, 3);
    EXPECT_EQ(strict.out.str(), advice.out.str());
    EXPECT_EQ(strict.err.str(), advice.err.str());
    // A warning passes; so does a shot with no rating stated.
    const std::string close = formatNumber(parseNumber(peak) * 1.05);
    EXPECT_EQ(CliRun({"shot", "--checks", "--strict", "--switch-peak", close}).status, kExitOk);
    EXPECT_EQ(CliRun({"shot", "--checks", "--strict"}).status, kExitOk);
    // The continuous model checks its shot too.
    EXPECT_EQ(CliRun({"shot", "--model", "continuous", "--checks", "--strict", "--switch-peak", low}).status,
              kExitCheckFailed);
}

TEST(QuarvelCliShotChecks, AShotThatFailsHasNoChecksAndSaysSo)
{
    for (const std::vector<std::string>& failing :
         {std::vector<std::string>{"shot", "--projectile-mass", "0"}, {"shot", "--time-step=0"}}) {
        const CliRun plain(failing);
        const CliRun checked(with(failing, {"--checks", "--strict", "--switch-peak", "1"}));
        ASSERT_EQ(plain.status, kExitRunTimeError);
        EXPECT_EQ(checked.status, plain.status);
        EXPECT_EQ(checked.out.str(), plain.out.str());
        EXPECT_EQ(checked.err.str(), "note: 发射未能算完，没有设计校核\n" + plain.err.str());
    }
}

// A design file's ratings are checked as the options' are; an option after
// the file overrides its line, a line after an option overrides it, and a
// blank line states nothing.
TEST(QuarvelCliShotChecks, RatingsOfADesignFileAndOptionsInTheirOrder)
{
    const support::ScratchDir scratch;
    support::writeContent(scratch / "bench.quarvel", "charge-voltage = 310\nswitch-peak = 1000\nbank-peak = 1e9\n");
    support::writeContent(scratch / "blank.quarvel", "switch-peak =\n");
    const auto verdicts = [](const std::vector<std::string>& args) {
        std::map<std::string, std::string> verdicts;
        for (const auto& [name, line] : checkLinesOf(CliRun(args).out.str()))
            verdicts[name] = line[5];
        return verdicts;
    };
    using Verdicts = std::map<std::string, std::string>;
    const std::string bench = scratch / "bench.quarvel";
    EXPECT_EQ(verdicts({"shot", "--checks", "--design", bench}),
              (Verdicts{{"bank-peak", "ok"}, {"switch-peak", "fail"}}));
    EXPECT_EQ(verdicts({"shot", "--checks", "--design", bench, "--switch-peak", "1e9"}),
              (Verdicts{{"bank-peak", "ok"}, {"switch-peak", "ok"}}));
    EXPECT_EQ(verdicts({"shot", "--checks", "--switch-peak", "1e9", "--design", bench}),
              (Verdicts{{"bank-peak", "ok"}, {"switch-peak", "fail"}}));
    EXPECT_EQ(verdicts({"shot", "--checks", "--design", bench, "--design", scratch / "blank.quarvel"}),
              (Verdicts{{"bank-peak", "ok"}}));
    // An empty option text states nothing either: it takes back the file's rating.
    EXPECT_EQ(verdicts({"shot", "--checks", "--design", bench, "--switch-peak="}), (Verdicts{{"bank-peak", "ok"}}));
    EXPECT_EQ(CliRun({"shot", "--checks", "--strict", "--design", bench}).status, kExitCheckFailed);

    // A bad line names the file, not an option.
    support::writeContent(scratch / "bad.quarvel", "rail-material = steel\n");
    const CliRun bad({"shot", "--checks", "--design", scratch / "bad.quarvel"});
    EXPECT_EQ(bad.status, kExitRunTimeError);
    EXPECT_NE(bad.err.str().find("bad.quarvel"), std::string::npos) << bad.err.str();
    EXPECT_EQ(bad.err.str().find("（选项 --rail-material）"), std::string::npos) << bad.err.str();
}

TEST(QuarvelCliSweepChecks, ColumnsAfterTheErrorColumnAsTheShotGivesThem)
{
    const std::vector<std::string> sweep{"sweep", "--vary", "projectile-mass=0:1:2", "--threads", "1"};
    const std::string plain = CliRun(sweep).out.str();
    const CliRun checked(with(sweep, {"--checks", "--armature-area", "20", "--armature-material", "al"}));
    ASSERT_EQ(checked.status, kExitOk) << checked.err.str();
    const auto plainRows = linesOf(plain);
    const auto rows = linesOf(checked.out.str());
    ASSERT_EQ(rows.size(), 3u);
    const std::string added = ",actionIntegral,capacitorActionIntegral,diodeActionIntegral,peakDiodeCurrent,"
                              "peakCurrentRate,reversal,armatureHeating";
    EXPECT_EQ(rows[0], plainRows[0] + added);
    // The failed point (no mass) has its columns empty; the default shot has
    // the values shot --checks prints.
    EXPECT_EQ(rows[1], plainRows[1] + ",,,,,,,");
    ASSERT_EQ(rows[2].rfind(plainRows[2], 0), 0u);
    const auto columns = fieldsOf(rows[2].substr(plainRows[2].size() + 1), ',');
    const auto shot = valuesOf(
        CliRun({"shot", "--checks", "--armature-area", "20", "--armature-material", "al"}).out.str());
    const std::vector<std::string> names = fieldsOf(added.substr(1), ',');
    ASSERT_EQ(columns.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(columns[i], shot.at("check." + names[i])) << names[i];

    // Without a conductor stated, no heating column; the rails' with theirs.
    const std::string bare = linesOf(CliRun(with(sweep, {"--checks"})).out.str())[0];
    EXPECT_EQ(bare, plainRows[0] + added.substr(0, added.size() - std::string(",armatureHeating").size()));
    const std::string rails =
        linesOf(CliRun(with(sweep, {"--checks", "--rail-area=60", "--rail-material=cu"})).out.str())[0];
    EXPECT_TRUE(rails.ends_with(",reversal,railHeating")) << rails;
    // Ratings alone add nothing.
    EXPECT_EQ(CliRun(with(sweep, {"--switch-peak", "1"})).out.str(), plain);
}

// A quick continuous search over the charge voltage.
std::vector<std::string> voltageSearch(std::vector<std::string> more)
{
    std::vector<std::string> args{"optimize",   "--model",      "continuous", "--vary", "charge-voltage=100:600",
                                  "--maximize", "exitVelocity", "--budget",   "24",     "--quiet"};
    return with(args, more);
}

TEST(QuarvelCliOptimizeChecks, HeatingNeedsItsConductorStated)
{
    const CliRun none(voltageSearch({"--limit", "armatureHeating<=300"}));
    EXPECT_EQ(none.status, kExitUsage);
    EXPECT_NE(none.err.str().find("armatureHeating 需要电枢载流面积（--armature-area）和电枢材料（--armature-material）"), std::string::npos) << none.err.str();
    const CliRun rails({"optimize", "--model", "continuous", "--vary", "charge-voltage=100:600", "--minimize",
                        "railHeating", "--rail-area", "60", "--budget", "10"});
    EXPECT_EQ(rails.status, kExitUsage);
    EXPECT_NE(rails.err.str().find("railHeating 需要导轨材料（--rail-material）："), std::string::npos) << rails.err.str();
    EXPECT_EQ(rails.err.str().find("（--rail-area）"), std::string::npos) << rails.err.str(); // stated: not named
}

TEST(QuarvelCliOptimizeChecks, LimitsOnCheckQuantitiesAndTheRatingsRespected)
{
    // The fastest shot the box allows melts an aluminium armature of 5 mm²;
    // the default shot, at 310 V, does not.
    const std::vector<std::string> armature{"--armature-area", "5", "--armature-material", "al"};
    const CliRun free(voltageSearch(armature));
    ASSERT_EQ(free.status, kExitOk) << free.err.str();
    const support::ScratchDir scratch;
    support::writeContent(scratch / "free.quarvel", free.out.str());
    const CliRun freeShot(with({"shot", "--model", "continuous", "--checks", "--design", scratch / "free.quarvel"},
                               armature));
    const auto freeLines = checkLinesOf(freeShot.out.str());
    ASSERT_EQ(freeLines.count("armature-heating"), 1u) << freeShot.out.str();
    EXPECT_EQ(freeLines.at("armature-heating")[5], "fail");
    const double melt = conductor(Conductor::Aluminium).meltingPoint - 20.0;
    EXPECT_EQ(freeLines.at("armature-heating")[3], formatNumber(melt));
    // The design printed keeps the ratings it was searched with.
    EXPECT_NE(free.out.str().find("\narmature-area = 5\n"), std::string::npos) << free.out.str();
    EXPECT_NE(free.out.str().find("\narmature-material = al\n"), std::string::npos) << free.out.str();
    EXPECT_EQ(CliRun({"shot", "--model", "continuous", "--checks", "--design", scratch / "free.quarvel"}).out.str(),
              freeShot.out.str());

    // Respecting the ratings gives up speed to keep the armature whole.
    const CliRun kept(voltageSearch(with(armature, {"--respect-ratings"})));
    ASSERT_EQ(kept.status, kExitOk) << kept.err.str();
    const std::string err = kept.err.str();
    const std::string limit = "limit: armatureHeating<=" + formatShortest(melt) + " = ";
    ASSERT_NE(err.find(limit), std::string::npos) << err;
    EXPECT_LE(parseNumber(err.substr(err.find(limit) + limit.size(), err.find(',', err.find(limit)) -
                                                                        err.find(limit) - limit.size())),
              melt);
    const auto objective = [](const std::string& text) {
        const std::string start = "objective: exitVelocity = ";
        return parseNumber(text.substr(start.size(), text.find('\n') - start.size()));
    };
    EXPECT_LT(objective(err), objective(free.err.str()));
    support::writeContent(scratch / "kept.quarvel", kept.out.str());
    const CliRun keptShot({"shot", "--model", "continuous", "--checks", "--strict", "--design",
                           scratch / "kept.quarvel"});
    EXPECT_EQ(keptShot.status, kExitOk) << keptShot.out.str();
    ASSERT_EQ(checkLinesOf(keptShot.out.str()).count("armature-heating"), 1u) << keptShot.out.str();

    // A limit given by hand on the same quantity does the same.
    const std::string byHand = "armatureHeating<=" + formatShortest(melt);
    const CliRun limited(voltageSearch(with(armature, {"--limit", byHand})));
    ASSERT_EQ(limited.status, kExitOk) << limited.err.str();
    EXPECT_EQ(limited.out.str(), kept.out.str());

    // With nothing stated, --respect-ratings adds nothing and says so.
    const CliRun nothing(voltageSearch({"--respect-ratings"}));
    ASSERT_EQ(nothing.status, kExitOk);
    EXPECT_EQ(nothing.out.str(), CliRun(voltageSearch({})).out.str());
    EXPECT_NE(nothing.err.str().find("note: 没有给出任何额定值"), std::string::npos) << nothing.err.str();
}

TEST(QuarvelCliOptimizeChecks, EveryRatingLimitsItsQuantity)
{
    // Each rating, far from the default shot's values, is a limit on its own quantity.
    const CliRun run(voltageSearch({"--respect-ratings", "--bank-peak=1e9", "--switch-peak=1e9", "--switch-i2t=1e12",
                                    "--switch-di-dt=1e9", "--diode-peak=1e9", "--diode-i2t=1e12",
                                    "--max-reversal=99", "--rail-area=100", "--rail-material=cu"}));
    ASSERT_EQ(run.status, kExitOk) << run.err.str();
    std::vector<std::string> limits;
    for (const std::string& line : linesOf(run.err.str())) {
        if (line.rfind("limit: ", 0) == 0)
            limits.push_back(line.substr(7, line.find(" = ") - 7));
    }
    EXPECT_EQ(limits, (std::vector<std::string>{"railHeating<=" + formatShortest(conductor(Conductor::Copper).meltingPoint - 20.0),
                                                "reversal<=99", "peakCurrent<=1e+09", "peakCurrent<=1e+09",
                                                "capacitorActionIntegral<=1e+12", "peakCurrentRate<=1e+09",
                                                "peakDiodeCurrent<=1e+09", "diodeActionIntegral<=1e+12"}));
}

} // namespace
} // namespace quarvel::cli
