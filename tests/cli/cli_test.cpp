/*
 * Drives the command-line front end in this process through CliRun and CliProgramRun, each holding
 * an exit status and the text written to out and err, and checks the exact output, status and
 * messages of shot, curves, design files, sweep, optimize, help, version and bash completion. Most
 * checks compare two runs to prove that two inputs are the same to the program: option forms and
 * order, thread counts, shards, or a saved design shot again. DesignFile, quickSearch, valueAfter,
 * terminalWidth and completions are helpers shared by several tests. One test changes the process
 * environment and depends on a warning given only once per process. Tests that need bash, or a
 * known hardware thread count below 256, skip themselves when the machine cannot provide it.
 */
#include "cli/cli.h"
#include "support/cli_run.h"
#include "support/scratch.h"

#include "core/launcher_params.h"
#include "core/lanes/multi_shot.h"
#include "studies/batch.h"
#include "studies/optimizer.h"
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

TEST(QuarvelCliShot, PrintsTheEighteenFiguresAsTheWindowShowsThem)
{
    const CliRun defaults({"shot"});
    EXPECT_EQ(defaults.status, kExitOk);
    EXPECT_EQ(defaults.err.str(), "");
    // The expected text is byte-exact: eighteen tab-separated name and value lines, numbers with
    // at most fifteen significant digits and an upper-case E exponent. Any change to the solver,
    // the default parameters or the number formatting shows up here first.
    EXPECT_EQ(defaults.out.str(),
              "peakPower\t8.24275616475122\n"
              "peakForce\t555.789559362893\n"
              "peakCurrent\t43042.2102655402\n"
              "exitVelocity\t148.059994099359\n"
              "exitKineticEnergy\t10.9608809263511\n"
              "conversionEfficiency\t1.14057638522465\n"
              "resistanceLoss\t599.44068221467\n"
              "resistanceLossRatio\t62.3770927784922\n"
              "inductorEnergy\t9.48416184769613E-10\n"
              "inductorEnergyRatio\t9.86910733709791E-11\n"
              "accelerationTime\t2100.6699999955\n"
              "esrLoss\t344.534648997773\n"
              "esrLossRatio\t35.8518705913307\n"
              "capacitorVoltage\t-0.713935713975016\n"
              "capacitorEnergy\t0.00509704203689016\n"
              "capacitorEnergyRatio\t0.000530389389894918\n"
              "reverseVoltage\t-0.713935713975016\n"
              "minimumCurrent\t0\n");

    // The same texts given explicitly, in both option forms, give the same shot.
    const CliRun explicitTexts({"shot", "--charge-voltage", "310", "--capacitance=20000", "--time-step", " 10 "});
    // " 10 " keeps its blanks, so option texts are converted with surrounding blanks allowed. Both
    // the "--name value" and the "--name=value" forms must give the same output as the defaults.
    EXPECT_EQ(explicitTexts.out.str(), defaults.out.str());
}

TEST(QuarvelCliShot, OptionTextsAreConvertedAsTheFieldsAre)
{
    // A negative value reaches the option through the = form, where it cannot be taken for an
    // option name.
    const CliRun faster({"shot", "--initial-velocity=-5", "--projectile-mass", "2"});
    EXPECT_EQ(faster.status, kExitOk);
    EXPECT_NE(faster.out.str().find("exitVelocity\t"), std::string::npos);
    const CliRun shortRail({"shot", "--initial-velocity", "3000"});
    // A figure the run leaves unset is printed as an empty value after the tab, not as 0.
    EXPECT_NE(shortRail.out.str().find("reverseVoltage\t\n"), std::string::npos); // unset: empty text
}

TEST(QuarvelCliShot, RunTimeErrorKeepsTheFiguresMadeAndNamesTheOption)
{
    const CliRun badText({"shot", "--projectile-mass", "abc"});
    // A text that cannot be converted is a run-time error, not a usage error; nothing reaches out,
    // and the message names both the field's label and the option.
    EXPECT_EQ(badText.status, kExitRunTimeError);
    EXPECT_EQ(badText.out.str(), "");
    EXPECT_EQ(badText.err.str(),
              "error: type-mismatch: 类型不匹配：“子弹重量（g）”中的“abc”不是数字（选项 --projectile-mass）\n");

    const CliRun emptyText({"shot", "--diode-drop="});
    // An empty text gets a message of its own, distinct from the one for a text that is not a
    // number.
    EXPECT_EQ(emptyText.err.str(),
              "error: type-mismatch: 类型不匹配：“二极管压降（v）”为空，不是数字（选项 --diode-drop）\n");

    const CliRun zeroStep({"shot", "--time-step=0"});
    EXPECT_EQ(zeroStep.status, kExitRunTimeError);
    // A zero step is refused before any stepping, with the option named at the end of the message.
    EXPECT_EQ(zeroStep.err.str(), "error: invalid-argument: 无效的过程调用或参数：“时间步长（ns）”：时间步长必须大于 0，"
                                  "否则放电计算永远不会结束（选项 --time-step）\n");

    // Nothing drawn from the capacitor: five figures, then the efficiency fails.
    const CliRun reversed({"shot", "--charge-voltage=-1"});
    EXPECT_EQ(reversed.status, kExitRunTimeError);
    // Figures are written one by one in table order and output stops at the first that fails. Here
    // peakCurrent is empty, while its neighbours read 0, and the sixth figure raises the overflow
    // error.
    EXPECT_EQ(reversed.out.str(), "peakPower\t0\npeakForce\t0\npeakCurrent\t\nexitVelocity\t0\nexitKineticEnergy\t0\n");
    EXPECT_EQ(reversed.err.str(), "error: overflow: 溢出：0 除以 0\n");
}

TEST(QuarvelCliShot, WarnsOfAStepTooCoarseForTheCircuitButRunsIt)
{
    // 100 µs against a circuit that rings with √(L_min·C) = 100 µs: the exit
    // velocity comes out ten times too high, as the continuous model measures it.
    const CliRun coarse({"shot", "--time-step", "100000"});
    EXPECT_EQ(coarse.status, kExitOk);
    const std::string warning = coarse.err.str();
    // The message starts with the fixed wording and a deviation beginning with 9, which matches
    // the tenfold error described above; the check ignores the digits after that.
    EXPECT_EQ(warning.rfind("warning: 时间步长 100000 ns 对这个电路太粗：与连续模型相比，出口速度偏差 9", 0), 0u)
        << warning;
    const std::string named = "可信的时间步长约为 ";
    const auto at = warning.find(named);
    ASSERT_NE(at, std::string::npos) << warning;
    EXPECT_TRUE(warning.ends_with(" ns 或更小。\n")) << warning;
    // The whole warning must fit on one line.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    EXPECT_NE(coarse.out.str().find("exitVelocity\t1544.97"), std::string::npos) << coarse.out.str();

    // The step it names draws none; a shot that then fails still gets it, before the error.
    const std::string step = warning.substr(at + named.size(), warning.find(' ', at + named.size()) - at - named.size());
    // The suggested step is the text between the phrase and the next blank. Shot at that step, it
    // must draw no warning at all, so the suggestion agrees with the check that decides when to
    // warn.
    EXPECT_EQ(CliRun({"shot", "--time-step=" + step}).err.str(), "") << step;
    const CliRun failing({"shot", "--time-step", "100000", "--charge-voltage=-1"});
    EXPECT_EQ(failing.status, kExitRunTimeError);
    EXPECT_EQ(failing.err.str().rfind("warning: 时间步长 100000 ns", 0), 0u) << failing.err.str();
    // "。\nerror" proves the warning line is finished before the error starts: the warning comes
    // first even when the shot fails.
    EXPECT_NE(failing.err.str().find("。\nerror: overflow: "), std::string::npos) << failing.err.str();
}

TEST(QuarvelCliCurves, PrintsEveryStepOfThePlotRun)
{
    const CliRun curves({"curves"});
    EXPECT_EQ(curves.status, kExitOk);
    const std::string csv = curves.out.str();
    // The first step carries no current; the second 31 A (5e-8 s · 310 V / 0.5 µH);
    // numbers in the shortest form that reads back as the same double.
    EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n', csv.find('\n') + 1) + 1) + 1),
              "phase,t (s),I (A),V_C (V),v (m/s),x (m)\n"
              "capacitor,5e-08,0,310,0,0\n"
              "capacitor,1e-07,31.000000000000004,309.99992249999997,1.4415000000000002e-08,7.2075e-16\n");
    // Rows are counted by the phase prefix that follows each newline. The header sits at offset 0,
    // after no newline, so it is never counted; ++at moves past the newline just found.
    std::size_t capacitor = 0;
    std::size_t diode = 0;
    for (std::size_t at = 0; (at = csv.find('\n', at)) != std::string::npos; ++at) {
        capacitor += csv.compare(at + 1, 10, "capacitor,") == 0;
        diode += csv.compare(at + 1, 6, "diode,") == 0;
    }
    // The tolerances of ±10 and ±20 rows allow small shifts in the step where each phase ends, not
    // a change in the number of rows written.
    EXPECT_NEAR(double(capacitor), 3840, 10);
    EXPECT_NEAR(double(diode), 38160, 20);
    // The last row: the inductor energy spent near 2.1 ms, x about 0.272 m, v about 148.1 m/s.
    const std::string last = csv.substr(csv.rfind('\n', csv.size() - 2) + 1);
    EXPECT_EQ(last.rfind("diode,0.00210", 0), 0u) << last;
}

TEST(QuarvelCliCurves, ErrorsAsForAShot)
{
    // A bad initial velocity fails in the first step, after the header.
    const CliRun badVelocity({"curves", "--initial-velocity=fast"});
    EXPECT_EQ(badVelocity.status, kExitRunTimeError);
    // Curves writes its header before the first step, so a failure in that step leaves exactly the
    // header on out.
    EXPECT_EQ(badVelocity.out.str(), "phase,t (s),I (A),V_C (V),v (m/s),x (m)\n");
    EXPECT_EQ(badVelocity.err.str(),
              "error: type-mismatch: 类型不匹配：“初速度（m/s）”中的“fast”不是数字（选项 --initial-velocity）\n");
    const CliRun zeroStep({"curves", "--time-step", "0"});
    EXPECT_EQ(zeroStep.status, kExitRunTimeError);
    // A zero step is refused before the header is written, unlike a bad velocity, so out stays
    // empty.
    EXPECT_EQ(zeroStep.out.str(), "");
    EXPECT_EQ(CliRun({"curves", "--bogus", "1"}).status, kExitUsage);
    const CliRun help({"curves", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.str().find("phase,t (s),I (A),V_C (V),v (m/s),x (m)"), std::string::npos);
}

// A step of 10^-300 ns could only run into the bound of 10^8 passes (minutes
// of stepping, gigabytes of curves): both commands give its error at once,
// naming the option, the curves after two steps.
TEST(QuarvelCliCurves, StepTooSmallToEverEndFailsAtOnce)
{
    // Both commands stop long before the pass bound: shot after 32768 steps, curves after 2.
    const CliRun shot({"shot", "--time-step=1e-300"});
    EXPECT_EQ(shot.status, kExitRunTimeError);
    EXPECT_EQ(shot.err.str().rfind("error: run-limit: ", 0), 0u) << shot.err.str();
    EXPECT_NE(shot.err.str().find("放电计算到第 32768 步时已可断定"), std::string::npos) << shot.err.str();
    EXPECT_NE(shot.err.str().find("（选项 --time-step）\n"), std::string::npos) << shot.err.str();
    const CliRun curves({"curves", "--time-step=1e-300"});
    EXPECT_EQ(curves.status, kExitRunTimeError);
    const std::string rows = curves.out.str();
    // Three newlines are the header plus the two rows written before the run is stopped.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
    EXPECT_NE(curves.err.str().find("绘图计算到第 2 步时已可断定"), std::string::npos) << curves.err.str();
}

// A design file in a temporary folder, removed with the test.
struct DesignFile {
    // The process id and a counter shared by every instance make each path unique, both across
    // test processes running at once and across several files in one test.
    explicit DesignFile(const std::string& content)
        : path(std::filesystem::temp_directory_path() /
               ("quarvel-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".quarvel"))
    {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before any run reads it.
        std::ofstream(path) << content;
    }
    // The file lives exactly as long as the object; a test that needs the file must keep the
    // DesignFile in scope.
    ~DesignFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
    inline static int counter = 0;
};

TEST(QuarvelCliDesign, StartsFromTheFileAndLaterOptionsOverrideIt)
{
    // The line starting with # adds nothing: the file must give the same shot as --charge-voltage
    // 400 alone.
    const DesignFile design("# 400 V\ncharge-voltage = 400\n");
    const std::string fromFile = CliRun({"shot", "--design", design.path.string()}).out.str();
    EXPECT_EQ(fromFile, CliRun({"shot", "--charge-voltage", "400"}).out.str());
    const std::string overridden =
        CliRun({"shot", "--design=" + design.path.string(), "--charge-voltage", "310"}).out.str();
    // Options and the design apply in command-line order, the last setting winning; an option
    // after --design overrides the file.
    EXPECT_EQ(overridden, CliRun({"shot"}).out.str());
    // An option before the design is overridden by the design.
    EXPECT_EQ(CliRun({"shot", "--charge-voltage", "310", "--design", design.path.string()}).out.str(), fromFile);
    // The curves start from it too.
    EXPECT_EQ(CliRun({"curves", "--design", design.path.string()}).out.str(),
              CliRun({"curves", "--charge-voltage=400"}).out.str());
}

TEST(QuarvelCliDesign, BadFilesAreRunTimeErrors)
{
    const DesignFile bad("charge-voltage = 400\nmass = 1\n");
    const CliRun unknown({"shot", "--design", bad.path.string()});
    EXPECT_EQ(unknown.status, kExitRunTimeError);
    EXPECT_EQ(unknown.out.str(), "");
    // A bad design file is a run-time error, not a usage error. The message gives the line number
    // of the unknown name, here the second line.
    EXPECT_NE(unknown.err.str().find("第 2 行：未知的参数名“mass”"), std::string::npos) << unknown.err.str();
    const CliRun missing({"shot", "--design", "/no/such/design.quarvel"});
    EXPECT_EQ(missing.status, kExitRunTimeError);
    // A file that cannot be read reports under the "file" category.
    EXPECT_EQ(missing.err.str().rfind("error: file: ", 0), 0u) << missing.err.str();
}

TEST(QuarvelCliCurves, RendersTheWindowsPictureWithoutADisplay)
{
    // The path is made unique by process id; it is removed after the first check so the failing
    // run below can prove that it writes nothing.
    const auto png = std::filesystem::temp_directory_path() / ("quarvel-cli-test-" + std::to_string(::getpid()) + ".png");
    const CliProgramRun current({"curves", "--png", png.string(), "--plot", "separate-current"});
    EXPECT_EQ(current.status, kExitOk) << current.err.str();
    EXPECT_EQ(current.err.str(), "");
    std::ifstream file(png, std::ios::binary);
    // The eight-byte PNG signature is all that is checked, not the picture's content.
    std::string header(8, '\0');
    file.read(header.data(), 8);
    EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
    std::filesystem::remove(png);

    // "combined" is refused even without --png, and an unknown --plot value is refused with it;
    // both are usage errors.
    EXPECT_EQ(CliProgramRun({"curves", "--plot", "combined"}).status, kExitUsage);
    EXPECT_EQ(CliProgramRun({"curves", "--png", png.string(), "--plot", "sideways"}).status, kExitUsage);
    const CliProgramRun failed({"curves", "--png", png.string(), "--initial-velocity", "abc"});
    EXPECT_EQ(failed.status, kExitRunTimeError);
    EXPECT_NE(failed.err.str().find("（选项 --initial-velocity）"), std::string::npos);
    // A run that fails leaves no picture behind, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(QuarvelCliShot, LedgerFollowsTheFigures)
{
    const CliRun ledger({"shot", "--ledger"});
    EXPECT_EQ(ledger.status, kExitOk);
    const std::string out = ledger.out.str();
    // 17 is the length of "minimumCurrent\t0\n": 14 letters, the tab, the 0 and the newline. The
    // rest of out is the ledger, printed after the last figure.
    const std::string tail = out.substr(out.find("minimumCurrent\t0\n") + 17);
    EXPECT_EQ(tail,
              "drawnEnergy\t960.994902957963\n"
              "kineticEnergyGained\t10.9608809263511\n"
              "resistanceLoss\t599.44068221467\n"
              "esrLoss\t344.534648997773\n"
              "diodeLoss\t9.86043725822707\n"
              "inductorEnergy\t9.48416184769613E-10\n"
              "inductanceGrowth\t3.95654028505959\n"
              "unaccounted\t0.154793845053405\n");
    // The defaults' inductance grows by 1 µH/m along the rails, against a gradient of 0.6 µH/m.
    EXPECT_EQ(ledger.err.str().rfind("note: 电感梯度 L' = 0.6 µH/m", 0), 0u) << ledger.err.str();
    // With a larger maximum inductance the note disappears, so the note depends on the inductance
    // parameters and not only on --ledger.
    EXPECT_EQ(CliRun({"shot", "--max-inductance=0.68", "--ledger"}).err.str(), "");
}

TEST(QuarvelCliSweep, GridInOrderWithAnErrorColumn)
{
    // The header starts with the varied parameters and ends with an error column after the
    // figures.
    const CliRun sweep({"sweep", "--vary", "capacitance=10000:20000:2", "--vary=charge-voltage=300:310:2"});
    EXPECT_EQ(sweep.status, kExitOk) << sweep.err.str();
    std::istringstream rows(sweep.out.str());
    std::string header, row;
    std::getline(rows, header);
    EXPECT_EQ(header.substr(0, 40), "capacitance,charge-voltage,peakPower,pea");
    EXPECT_EQ(header.substr(header.size() - 20), "minimumCurrent,error");
    std::vector<std::string> starts;
    while (std::getline(rows, row))
        starts.push_back(row.substr(0, row.find(',', row.find(',') + 1)));
    EXPECT_EQ(starts, (std::vector<std::string>{"10000,300", "10000,310", "20000,300", "20000,310"}));
    // The last point is the default shot; its error column is empty.
    EXPECT_NE(sweep.out.str().find("20000,310,8.24275616475122,"), std::string::npos);
    // ",0,\n" is minimumCurrent's 0 followed by an empty error column.
    EXPECT_EQ(sweep.out.str().substr(sweep.out.str().size() - 4), ",0,\n");

    // The same on one thread.
    EXPECT_EQ(CliRun({"sweep", "--threads", "1", "--vary", "capacitance=10000:20000:2", "--vary=charge-voltage=300:310:2"})
                  .out.str(),
              sweep.out.str());

    // A point that fails fills its error column; the sweep goes on.
    const CliRun mass({"sweep", "--vary", "projectile-mass=0:1:2"});
    // A failing point leaves its figure columns empty and names the error category in the last
    // column; the sweep moves on and still exits 0.
    EXPECT_EQ(mass.status, kExitOk);
    EXPECT_NE(mass.out.str().find("\n0,,,,,,,,,,,,,,,,,,,overflow\n1,8.24275616475122,"), std::string::npos)
        << mass.out.str();
}

TEST(QuarvelCliSweep, ShardsConcatenatedWithOneHeaderAreTheWholeSweep)
{
    // A grid of 4 × 2 = 8 points, so with 11 parts at least three parts hold no row, yet each must
    // still print the header.
    const std::vector<std::string> sweep{"sweep", "--vary", "capacitance=10000:30000:4", "--vary",
                                         "charge-voltage=0:300:2", "--time-step", "50", "--threads", "2"};
    const CliRun whole(sweep);
    ASSERT_EQ(whole.status, kExitOk) << whole.err.str();
    const std::string header = whole.out.str().substr(0, whole.out.str().find('\n') + 1);
    for (const int parts : {1, 3, 8, 11}) {
        std::string merged = header;
        for (int part = 1; part <= parts; ++part) {
            std::vector<std::string> args = sweep;
            args.push_back("--shard");
            args.push_back(std::to_string(part) + "/" + std::to_string(parts));
            const CliRun shard(args);
            ASSERT_EQ(shard.status, kExitOk) << shard.err.str();
            // Each shard starts with the whole sweep's header; only what follows the header is
            // joined, in part order, to rebuild the whole sweep.
            ASSERT_EQ(shard.out.str().substr(0, header.size()), header) << "every part is a CSV of its own";
            merged += shard.out.str().substr(header.size());
        }
        EXPECT_EQ(merged, whole.out.str()) << parts << " parts";
    }
}

TEST(QuarvelCliSweep, UsageErrors)
{
    // Each case must be refused as a usage error with nothing on out. They cover malformed --vary
    // and --shard texts, a parameter varied twice, a grid of 1000 × 1001 points, zero threads, and
    // options the command does not take.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"sweep"},
             {"sweep", "--vary", "capacitance"},
             {"sweep", "--vary", "capacitance=1:2"},
             {"sweep", "--vary", "capacitance=1:2:0"},
             {"sweep", "--vary", "capacitance=a:2:3"},
             {"sweep", "--vary", "mass=1:2:3"},
             {"sweep", "--vary", "capacitance=1:2:3", "--vary", "capacitance=4:5:6"},
             {"sweep", "--vary", "capacitance=1:2:1000", "--vary", "rail-length=1:2:1001"},
             {"sweep", "--vary", "capacitance=1:2:3", "--threads", "0"},
             {"shot", "--vary", "capacitance=1:2:3"},
             {"shot", "--ledger=yes"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "0/3"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "4/3"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "3"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "1/0"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "1/2/3"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "-1/3"},
             {"sweep", "--vary", "capacitance=1:2:3", "--shard", "1/99999999"},
             {"shot", "--shard", "1/2"},
         }) {
        const CliRun run(args);
        EXPECT_EQ(run.status, kExitUsage) << args.back();
        EXPECT_EQ(run.out.str(), "");
    }
}

TEST(QuarvelCli, UsageErrors)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"fire"}, {"shot", "--mass", "1"}, {"shot", "--time-step"}, {"shot", "extra"}}) {
        const CliRun result(args);
        EXPECT_EQ(result.status, kExitUsage) << args.size();
        EXPECT_EQ(result.out.str(), "");
        // Every usage error prints the usage text on err, whatever the fault in the arguments.
        EXPECT_NE(result.err.str().find("用法：quarvel-cli shot"), std::string::npos);
    }
    EXPECT_NE(CliRun({"shot", "--mass", "1"}).err.str().find("未知的选项 --mass"), std::string::npos);
}

// An argument of a megabyte is quoted by its first 80 characters, whichever
// option or text it is.
TEST(QuarvelCli, ErrorsQuoteALongArgumentShortly)
{
    // A one-mebibyte argument. The quote keeps its first 80 characters and an ellipsis; for "x"
    // followed by sevens, those 80 characters are the x and 79 sevens.
    const std::string huge(1u << 20, '7');
    const std::string quoted = "“" + std::string(80, '7') + "…”";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"shot", "--projectile-mass", huge}, "溢出：“子弹重量（g）”中的" + quoted + "超出了双精度数的范围"},
        {{"shot", "--projectile-mass", "x" + huge}, "类型不匹配：“子弹重量（g）”中的“x" + std::string(79, '7') + "…”不是数字"},
        {{"shot", huge}, "多余的参数 " + std::string(80, '7') + "…"},
        {{"shot", "--" + huge}, "未知的选项 --" + std::string(80, '7') + "…"},
        {{"fit", "--trace", "t", "--fit", huge}, "--fit 的参数" + quoted + "不存在"},
        {{"fit", "--trace", "t", "--fit", "capacitor-esr", "--time-unit", huge}, "--time-unit 应当是 s、ms 或 us，而不是" + quoted},
        {{"fit", "--trace", "t", "--fit", "capacitor-esr", "--current-scale", "x" + huge}, "--current-scale 应当是数字，而不是“x"},
        {{"sweep", "--vary", huge}, "--vary 应当写作 参数=起点:终点:点数，而不是" + quoted},
    };
    for (const auto& c : cases) {
        const CliRun run(c.args);
        // Under 2000 bytes of err proves that no message copies the whole argument, whichever
        // place it was given in.
        EXPECT_LT(run.err.str().size(), 2000u) << c.message;
        EXPECT_NE(run.err.str().find(c.message), std::string::npos) << run.err.str().substr(0, 400);
    }
}

TEST(QuarvelCli, HelpDescribesEveryOptionWithItsUnit)
{
    const CliRun help({"shot", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    // Each option is listed together with its label and unit, and the time step with its default.
    for (const char* line : {"--inductance-gradient", "电感梯度（uH/m）", "--time-step", "时间步长（ns），缺省 10",
                             "--capacitor-esr", "电容内阻（mΩ）"})
        EXPECT_NE(help.out.str().find(line), std::string::npos) << line;
    EXPECT_EQ(CliRun({"--help"}).status, kExitOk);
}

// The exit statuses a script may rely on, the same for every command, are
// listed by --help and by the manual page: 0, 2 for a run-time error, 3 for a
// fit whose values are not all adopted, 64 for a usage error.
TEST(QuarvelCli, HelpAndManualListEveryExitStatus)
{
    const CliRun help({"--help"});
    ASSERT_EQ(help.status, kExitOk);
    std::ifstream file(QUARVEL_MANUAL);
    const std::string manual((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto from = manual.find(".SH EXIT STATUS");
    ASSERT_NE(from, std::string::npos);
    // The section runs from ".SH EXIT STATUS" to the next ".SH" macro, so statuses listed
    // elsewhere in the manual do not count.
    const std::string section = manual.substr(from, manual.find(".SH", from + 1) - from);
    for (const int status : {kExitOk, kExitRunTimeError, 3, kExitUsage}) {
        SCOPED_TRACE(status);
        // Help lists each status at the start of a line indented by two blanks; the manual lists
        // it after a .B macro on a line of its own. Status 3 is written as a literal here.
        EXPECT_NE(help.out.str().find("\n  " + std::to_string(status) + " "), std::string::npos) << help.out.str();
        EXPECT_NE(section.find(".B " + std::to_string(status) + "\n"), std::string::npos) << section;
    }
}

// The columns a line takes in a terminal: the Chinese characters of the help
// (three bytes each in UTF-8) take two.
std::size_t terminalWidth(std::string_view text)
{
    // Bytes below 0x80 count one column and lead bytes of 0xE0 and above count two; every other
    // byte counts nothing. For example "参数 x" gives 2 + 2 + 1 + 1 = 6.
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80)
            ++width;
        else if (byte >= 0xE0)
            width += 2;
    }
    return width;
}

TEST(QuarvelCli, UsageDescriptionsStartInOneColumn)
{
    std::istringstream lines(CliRun({"--help"}).out.str());
    std::vector<std::size_t> columns;
    // The first empty line ends the usage block, which the exit statuses follow.
    for (std::string line; std::getline(lines, line) && !line.empty();) { // the usage lines, up to the exit statuses
        // The description follows the last run of two or more blanks.
        const std::size_t blanks = line.rfind("  ");
        ASSERT_NE(blanks, std::string::npos) << line;
        // The description starts at the first non-blank character after the last double blank.
        const std::size_t start = line.find_first_not_of(' ', blanks);
        ASSERT_NE(start, std::string::npos) << line;
        // A line whose text after the blanks is another usage is a usage that did not fit beside
        // its description; it sets no column.
        if (line.compare(start, 11, "quarvel-cli") == 0)
            continue; // a usage too long to share its line
        columns.push_back(terminalWidth(std::string_view(line).substr(0, start)));
    }
    // At least nine aligned lines are required, so an empty or truncated help cannot pass by
    // holding no columns at all.
    ASSERT_GE(columns.size(), 9u);
    for (const std::size_t column : columns)
        EXPECT_EQ(column, columns.front());
}

TEST(QuarvelCli, VersionIsTheProjectVersionAlone)
{
    const CliRun version({"--version"});
    EXPECT_EQ(version.status, kExitOk);
    // QUARVEL_VERSION is a string macro joined to the literal, so out must be exactly the program
    // name, the version and a newline.
    EXPECT_EQ(version.out.str(), "quarvel-cli " QUARVEL_VERSION "\n");
    EXPECT_EQ(version.err.str(), "");

    const CliRun extra({"--version", "shot"});
    // Any word after --version makes it a usage error.
    EXPECT_EQ(extra.status, kExitUsage);
    EXPECT_EQ(extra.out.str(), "");
}

// A quick search: a 100 ns step, 30 shots.
std::vector<std::string> quickSearch(std::vector<std::string> more)
{
    // A base optimize run over two parameters with one limit and a budget of 30. Extra options are
    // appended after the base, so a later "--budget 10" overrides the 30, as the evaluation counts
    // in the tests show.
    std::vector<std::string> args{"optimize",          "--time-step=100",  "--vary",   "charge-voltage=100:500",
                                  "--vary",            "capacitance=5000:40000",      "--maximize", "exitVelocity",
                                  "--limit",           "stored-energy<=1000",         "--budget", "30",     "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The value after "name = " on a line of err.
std::string valueAfter(const std::string& err, const std::string& name)
{
    // Only the first "name = " in err is used; the value ends at a comma or newline. For "x = 5,
    // margin 2" it returns "5", and it returns an empty text when the name is absent.
    const auto at = err.find(name + " = ");
    if (at == std::string::npos)
        return {};
    const auto from = at + name.size() + 3;
    return err.substr(from, err.find_first_of(",\n", from) - from);
}

TEST(QuarvelCliOptimize, PrintsTheBestDesignThatReproducesItsObjective)
{
    const CliRun search(quickSearch({"--threads", "2"}));
    ASSERT_EQ(search.status, kExitOk) << search.err.str();
    const std::string err = search.err.str();
    // err must start with the objective line, with nothing printed before it.
    EXPECT_EQ(err.find("objective: exitVelocity = "), 0u) << err;
    EXPECT_NE(err.find("\nlimit: stored-energy<=1000 = "), std::string::npos) << err;
    EXPECT_NE(err.find(", margin "), std::string::npos);
    EXPECT_NE(err.find("\nevaluations: 30\n"), std::string::npos) << err;
    // A search that spent its budget, its usual end, is not told when quiet.
    EXPECT_TRUE(err.ends_with("\nevaluations: 30\n")) << err;
    // Otherwise it is, last (the progress lines, not on a terminal, come before).
    std::vector<std::string> told = quickSearch({"--threads", "2"});
    // "--quiet" is always in quickSearch's arguments, so the iterator erased here is valid.
    told.erase(std::find(told.begin(), told.end(), "--quiet"));
    const CliRun loud(told);
    EXPECT_TRUE(loud.err.str().ends_with("\nevaluations: 30\nsearch: 寻优用完了 30 次发射的限额，未收敛\n")) << loud.err.str();
    EXPECT_EQ(loud.out.str(), search.out.str());

    // Saved, the design is all thirteen parameters; shot again, it gives the objective.
    const DesignFile best(search.out.str());
    // Counts the table's options that appear as "option = " in the printed design; it must be
    // every one of them.
    std::size_t lines = 0;
    for (const LauncherParamInfo& info : launcherParamTable) {
        const std::string line = std::string(info.option) + " = ";
        lines += search.out.str().find(line) != std::string::npos;
    }
    EXPECT_EQ(lines, launcherParamTable.size());
    const CliRun shot({"shot", "--design", best.path.string()});
    ASSERT_EQ(shot.status, kExitOk);
    const std::string objective = valueAfter(err, "exitVelocity");
    // The objective from err is read and formatted again in the shot's number form, so the match
    // needs the same double, not only the same text.
    EXPECT_NE(shot.out.str().find("exitVelocity\t" + formatNumber(parseNumber(objective)) + "\n"), std::string::npos)
        << objective << "\n" << shot.out.str();
    EXPECT_LE(parseNumber(valueAfter(err, "stored-energy<=1000")), 1000.0);

    // The same whatever the threads.
    const CliRun alone(quickSearch({"--threads", "1"}));
    // One thread and two must give identical out and err, so the search does not depend on the
    // scheduling of its threads.
    EXPECT_EQ(alone.out.str(), search.out.str());
    EXPECT_EQ(alone.err.str(), search.err.str());
}

// More threads than the machine's hardware threads only take turns on its
// cores: every command that takes --threads cuts them to the hardware's, says
// so, and gives the same answer.
TEST(QuarvelCli, ThreadsBeyondTheHardwareAreCutToIt)
{
    // 0 means the count is unknown; with 256 or more hardware threads nothing would be cut, and
    // the note would not appear.
    const unsigned hardware = hardwareThreads();
    if (hardware == 0 || hardware >= 256)
        GTEST_SKIP() << "the machine has 256 hardware threads or does not tell";
    // The expected note, built from the reported hardware count.
    const std::string note = "note: 本机只有 " + std::to_string(hardware) + " 个硬件线程，--threads 256 按 " +
                             std::to_string(hardware) + " 个线程计算\n";
    const std::vector<std::string> sweep{"sweep", "--vary", "capacitance=10000:20000:3", "--time-step", "100"};
    const std::vector<std::vector<std::string>> commands{sweep, quickSearch({"--budget", "10"})};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> many = command, one = command;
        many.insert(many.end(), {"--threads", "256"});
        one.insert(one.end(), {"--threads", "1"});
        const CliRun manyThreads(many), oneThread(one);
        EXPECT_EQ(manyThreads.status, kExitOk);
        EXPECT_EQ(manyThreads.out.str(), oneThread.out.str());
        // The note comes first on err, followed by everything the one-thread run prints; out does
        // not change.
        EXPECT_EQ(manyThreads.err.str(), note + oneThread.err.str());
    }
}

// A lane set the environment names that is none (or one the processor
// lacks) is passed over, as before, but no longer in silence: once a process.
TEST(QuarvelCli, UnknownLaneSetInTheEnvironmentIsToldOnce)
{
    // The variable is set for both runs and removed before any check, so a failing assertion below
    // cannot leave it set for later tests.
    ASSERT_EQ(::setenv("QUARVEL_DISCHARGE_LANES", "wide", 1), 0);
    const std::vector<std::string> sweep{"sweep", "--vary", "capacitance=10000:20000:2", "--time-step", "100"};
    const CliRun first(sweep), second(sweep);
    ASSERT_EQ(::unsetenv("QUARVEL_DISCHARGE_LANES"), 0);
    EXPECT_EQ(first.status, kExitOk);
    EXPECT_EQ(first.err.str(), "warning: 环境变量 QUARVEL_DISCHARGE_LANES 的值“wide”不是 automatic、scalar、sse2 或 "
                               "avx2，已忽略，改用 " + std::string(laneSetName(automaticLaneSet())) + "\n");
    // The second run in the same process stays silent: the warning is given once per process, not
    // once per run.
    EXPECT_EQ(second.err.str(), "");
    EXPECT_EQ(second.out.str(), first.out.str());
}

TEST(QuarvelCliOptimize, NoFeasibleDesignNamesTheLimitsNeverMet)
{
    const CliRun search(quickSearch({"--limit", "exitVelocity>=1e6", "--budget", "10"}));
    // No feasible design is a run-time error, and nothing is printed on out.
    EXPECT_EQ(search.status, kExitRunTimeError);
    EXPECT_EQ(search.out.str(), "");
    const std::string err = search.err.str();
    EXPECT_NE(err.find("evaluations: 10\n"), std::string::npos) << err;
    EXPECT_NE(err.find("error: invalid-argument: "), std::string::npos) << err;
    // The limit is shown in the program's number form, 1e6 as 1e+06, and only limits never met are
    // named.
    EXPECT_NE(err.find("从未满足的限制：exitVelocity>=1e+06"), std::string::npos) << err;
    EXPECT_EQ(err.find("stored-energy<=1000，"), std::string::npos) << err; // met, so not named
}

// A box that reaches below 0 for a parameter no launcher has negative: the
// answer may lie there (no resistance at all is fastest), and is then told to
// be no launcher's, though found.
TEST(QuarvelCliOptimize, WarnsOfAnAnswerWithANegativeResistance)
{
    // A box reaching below 0 for the initial resistance; the best design found there draws the
    // warning.
    const CliRun search({"optimize", "--time-step=100", "--vary", "initial-resistance=-1:2", "--maximize",
                         "exitVelocity", "--budget", "10", "--threads", "1"});
    ASSERT_EQ(search.status, kExitOk) << search.err.str();
    const std::string err = search.err.str();
    const auto at = err.find("warning: 最佳设计中“初始电阻（mΩ）”为 -");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find("这个参数实际不可能为负，请把它的范围限制在 0 以上再优化\n", at), std::string::npos) << err;

    // Within what a launcher has, nothing to tell.
    const CliRun physical({"optimize", "--time-step=100", "--vary", "initial-resistance=0.5:2", "--maximize",
                           "exitVelocity", "--budget", "10", "--threads", "1"});
    ASSERT_EQ(physical.status, kExitOk) << physical.err.str();
    // With the box above 0, err must hold no warning at all.
    EXPECT_EQ(physical.err.str().find("warning"), std::string::npos) << physical.err.str();
}

TEST(QuarvelCliOptimize, CompletionOffersEveryQuantity)
{
    std::ifstream file(QUARVEL_COMPLETION);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The list is the text between `local quantities="` and the next double quote in the
    // completion script.
    const std::string start = "local quantities=\"";
    const auto from = script.find(start);
    ASSERT_NE(from, std::string::npos);
    const auto end = script.find('"', from + start.size());
    std::istringstream words(script.substr(from + start.size(), end - from - start.size()));
    std::vector<std::string> offered;
    for (std::string word; words >> word;)
        offered.push_back(word);
    // Words split on whitespace must equal quantityNames() in the same order.
    EXPECT_EQ(offered, quantityNames());
}

// What the bash completion offers for the words typed, the last the one
// being completed; nothing when there is no bash to ask.
std::vector<std::string> completions(const std::vector<std::string>& words)
{
    const support::ScratchDir scratch;
    // The script sources the completion file, sets COMP_WORDS and, as COMP_CWORD, the index of the
    // last word, calls _quarvel_cli, then prints COMPREPLY one entry per line.
    std::string script = "source '" QUARVEL_COMPLETION "'\nCOMP_WORDS=(";
    for (const std::string& word : words)
        script += "'" + word + "' ";
    script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_quarvel_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::ofstream(scratch / "complete.sh") << script;
    // bash's err goes to /dev/null, so a script error yields no lines instead of text mixed into
    // the offers.
    FILE* bash = ::popen(("bash " + (scratch / "complete.sh") + " 2>/dev/null").c_str(), "r");
    std::vector<std::string> offered;
    // Without a process to read there is nothing offered; the caller checks for bash first.
    if (!bash)
        return offered;
    char line[512];
    // Reads line by line, dropping the newline and any empty line.
    while (std::fgets(line, sizeof line, bash)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (!text.empty())
            offered.push_back(text);
    }
    ::pclose(bash);
    return offered;
}

TEST(QuarvelCliFit, CompletionOffersOnlyTheNamesNotGivenYet)
{
    // Checked first: without bash, completions returns nothing and every check below would fail.
    if (::access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no bash";
    const std::vector<std::string> afterOne = completions({"quarvel-cli", "fit", "--fit", "initial-resistance,"});
    EXPECT_EQ(afterOne.size(), 11u); // the twelve fitted parameters but the one given
    for (const std::string& offered : afterOne) {
        // rfind at 0 is a prefix test. Searching again from offset 1 proves the name already given
        // is not offered a second time, and no offer holds time-step.
        EXPECT_EQ(offered.rfind("initial-resistance,", 0), 0u) << offered;
        EXPECT_EQ(offered.find("initial-resistance", 1), std::string::npos) << offered;
        EXPECT_EQ(offered.find("time-step"), std::string::npos) << offered;
    }
    // One match left: the list completes to the whole name, keeping the names before it.
    EXPECT_EQ(completions({"quarvel-cli", "fit", "--fit", "initial-resistance,capacitor-esr,ca"}),
              (std::vector<std::string>{"initial-resistance,capacitor-esr,capacitance"}));
    // The option and its names in one word.
    EXPECT_EQ(completions({"quarvel-cli", "fit", "--fit=capacitor-esr,initial-r"}),
              (std::vector<std::string>{"capacitor-esr,initial-resistance"}));
}

TEST(QuarvelCliOptimize, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    };
    // Each case must be a usage error with nothing on out and the quoted text somewhere on err.
    const std::vector<Case> cases{
        {{"optimize", "--maximize", "exitVelocity"}, "至少要有一个 --vary"},
        {{"optimize", "--vary", "capacitance=1:2"}, "需要 --maximize 量 或 --minimize 量"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--minimize", "peakCurrent"},
         "只能给出一个"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--maximize", "exitVelocity"},
         "只能给出一个"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "speed"}, "量“speed”不存在"},
        {{"optimize", "--vary", "capacitance=1:2:3", "--maximize", "exitVelocity"}, "参数=起点:终点"},
        {{"optimize", "--vary", "capacitance=2:1", "--maximize", "exitVelocity"}, "起点应当小于终点"},
        {{"optimize", "--vary", "capacitance=1:1", "--maximize", "exitVelocity"}, "起点应当小于终点"},
        {{"optimize", "--vary", "capacitance=-1e308:1e308", "--maximize", "exitVelocity"}, "起点应当小于终点"},
        {{"optimize", "--vary", "capacitance=a:2", "--maximize", "exitVelocity"}, "应当是数字"},
        {{"optimize", "--vary", "mass=1:2", "--maximize", "exitVelocity"}, "参数“mass”不存在"},
        {{"optimize", "--vary", "capacitance=1:2", "--vary", "capacitance=3:4", "--maximize", "exitVelocity"},
         "变化了两次"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--limit", "peakCurrent<30000"},
         "量<=值 或 量>=值"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--limit", "peakCurrent<=x"},
         "应当是数字"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--limit", "current>=1"},
         "量“current”不存在"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--budget", "9"}, "--budget"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--budget", "100001"}, "--budget"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--seed", "-1"}, "--seed"},
        {{"optimize", "--vary", "capacitance=1:2", "--maximize", "exitVelocity", "--threads", "0"}, "--threads"},
        {{"shot", "--maximize", "exitVelocity"}, "未知的选项 --maximize"},
        // The coarsest step would be the answer, never a design.
        {{"optimize", "--vary", "time-step=10:100000", "--maximize", "exitVelocity"}, "optimize 不能变化时间步长"},
    };
    for (const Case& c : cases) {
        const CliRun run(c.args);
        EXPECT_EQ(run.status, kExitUsage) << c.problem;
        EXPECT_EQ(run.out.str(), "");
        EXPECT_NE(run.err.str().find(c.problem), std::string::npos) << run.err.str();
    }
    const CliRun help({"optimize", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    // Optimize's help must also name the limits, a quantity such as stored-energy, and the ledger
    // quantities.
    for (const char* text : {"--maximize", "--limit", "stored-energy", "ledger.resistanceLoss", "drawnEnergy"})
        EXPECT_NE(help.out.str().find(text), std::string::npos) << text;
}

} // namespace
} // namespace quarvel::cli
