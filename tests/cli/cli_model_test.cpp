// The two models on the command line: --model scheme|continuous and
// --tolerance for every command that solves shots, shot --step-error, and
// the note for a time step the continuous model leaves aside.

#include "cli/cli.h"
#include "core/continuous/continuous.h"
#include "core/design_file.h"
#include "core/shot_result.h"
#include "platform/number_text.h"
#include "support/cli_run.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

using quarvel::support::contentOf;
using quarvel::support::ScratchDir;

const std::string kTimeStepNote = "note: 连续模型（自适应）不使用时间步长，所给的时间步长不影响结果\n";

// shot's figures by name.
std::map<std::string, std::string> figuresOf(const std::string& out)
{
    std::map<std::string, std::string> figures;
    for (const std::string& line : linesOf(out)) {
        const std::vector<std::string> columns = fieldsOf(line);
        if (columns.size() == 2)
            figures[columns[0]] = columns[1];
    }
    return figures;
}

double relative(double a, double b)
{
    return std::fabs(a - b) / std::fabs(b);
}

TEST(QuarvelCliModel, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    };
    const std::vector<Case> cases{
        {{"shot", "--model", "exact"}, "--model 应当是 scheme（固定步长）或 continuous"},
        {{"shot", "--model="}, "--model 应当是 scheme"},
        {{"shot", "--model"}, "选项 --model 缺少文本"},
        {{"shot", "--tolerance", "1e-6"}, "--tolerance 须与 --model continuous 一起使用"},
        {{"shot", "--model", "scheme", "--tolerance", "1e-6"}, "--tolerance 须与 --model continuous 一起使用"},
        {{"sweep", "--vary", "capacitance=1:2:3", "--tolerance", "1e-6"}, "--tolerance 须与 --model continuous"},
        {{"shot", "--model", "continuous", "--tolerance", "0"}, "--tolerance 应当在 0 和 1 之间（不含两端）"},
        {{"shot", "--model", "continuous", "--tolerance", "1"}, "--tolerance 应当在 0 和 1 之间"},
        {{"shot", "--model", "continuous", "--tolerance", "-1e-9"}, "--tolerance 应当在 0 和 1 之间"},
        {{"shot", "--model", "continuous", "--tolerance", "inf"}, "--tolerance"},
        {{"shot", "--model", "continuous", "--tolerance", "nan"}, "--tolerance"},
        {{"shot", "--model", "continuous", "--tolerance", "tight"}, "--tolerance 应当是数字，而不是“tight”"},
        {{"fit", "--trace", "t", "--fit", "capacitor-esr", "--model", "continuous", "--tolerance=2"},
         "--tolerance 应当在 0 和 1 之间"},
        {{"shot", "--step-error=yes"}, "--step-error 不带文本"},
        {{"sweep", "--vary", "capacitance=1:2:3", "--step-error"}, "未知的选项 --step-error"},
        {{"curves", "--png", "x.png", "--model", "continuous"}, "不能与 --model continuous 一起使用"},
    };
    for (const Case& c : cases) {
        const CliRun run(c.args);
        EXPECT_EQ(run.status, kExitUsage) << c.problem;
        EXPECT_EQ(run.out.str(), "");
        EXPECT_NE(run.err.str().find(c.problem), std::string::npos) << run.err.str();
    }
    // Given explicitly, the defaults change nothing; the step's error takes a tolerance of its own.
    EXPECT_EQ(CliRun({"shot", "--model", "scheme"}).out.str(), CliRun({"shot"}).out.str());
    EXPECT_EQ(CliRun({"shot", "--model=continuous", "--tolerance=1e-9"}).out.str(),
              CliRun({"shot", "--model", "continuous"}).out.str());
    EXPECT_EQ(CliRun({"shot", "--step-error", "--tolerance", "1e-7"}).status, kExitOk);
}

// The continuous model is the limit of the scheme as its step goes to 0: at
// the default 10 ns the two agree closely, and the continuous shot does not
// depend on the step at all.
TEST(QuarvelCliModel, ContinuousShotIsCloseToTheFineScheme)
{
    const CliRun scheme({"shot"});
    const CliRun continuous({"shot", "--model", "continuous"});
    ASSERT_EQ(continuous.status, kExitOk) << continuous.err.str();
    EXPECT_EQ(continuous.err.str(), "");
    const auto a = figuresOf(scheme.out.str());
    const auto b = figuresOf(continuous.out.str());
    ASSERT_EQ(b.size(), shotFigureTable.size());
    for (const ShotFigureInfo& figure : shotFigureTable)
        EXPECT_EQ(b.count(std::string(figure.name)), 1u) << figure.name;
    for (const char* name : {"exitVelocity", "peakCurrent", "peakPower", "resistanceLoss", "esrLoss"}) {
        SCOPED_TRACE(name);
        EXPECT_LT(relative(parseNumber(a.at(name)), parseNumber(b.at(name))), 1e-3);
    }
    EXPECT_LT(relative(parseNumber(a.at("accelerationTime")), parseNumber(b.at("accelerationTime"))), 1e-3);

    // Another step changes nothing but adds the note, before anything else.
    const CliRun stepped({"shot", "--model", "continuous", "--time-step", "100000"});
    EXPECT_EQ(stepped.status, kExitOk);
    EXPECT_EQ(stepped.out.str(), continuous.out.str());
    EXPECT_EQ(stepped.err.str(), kTimeStepNote); // and no coarse-step warning: there is no step

    // A looser tolerance stays close to the tight one.
    const auto loose = figuresOf(CliRun({"shot", "--model", "continuous", "--tolerance", "1e-6"}).out.str());
    EXPECT_LT(relative(parseNumber(loose.at("exitVelocity")), parseNumber(b.at("exitVelocity"))), 1e-4);
}

TEST(QuarvelCliModel, TimeStepNoteOnlyWhereTheStepIsGivenAndUnused)
{
    // The scheme uses it: nothing to tell; nor where the step's error is measured with it.
    EXPECT_EQ(CliRun({"shot", "--time-step", "20"}).err.str(), "");
    EXPECT_EQ(CliRun({"shot", "--model", "continuous", "--time-step", "20", "--step-error"}).err.str(), "");
    // Given in a design file, it is the design's, not the user's choice now.
    const ScratchDir scratch;
    const std::string design = scratch / "d.quarvel";
    std::ofstream(design) << "time-step = 50\n";
    EXPECT_EQ(CliRun({"shot", "--model", "continuous", "--design", design}).err.str(), "");
    // A sweep that varies it in the continuous model sweeps nothing.
    const CliRun sweep({"sweep", "--model", "continuous", "--vary", "time-step=10:20:2", "--threads", "1"});
    EXPECT_EQ(sweep.status, kExitOk);
    EXPECT_EQ(sweep.err.str(), kTimeStepNote);
    const std::vector<std::string> rows = linesOf(sweep.out.str());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(rows[1].find(',')), rows[2].substr(rows[2].find(',')));
}

// shot --step-error: after the figures, one row per figure with the scheme's
// value, the continuous model's and their relative deviation.
TEST(QuarvelCliModel, StepErrorListsEveryFigureInBothModels)
{
    const CliRun run({"shot", "--step-error", "--ledger"});
    ASSERT_EQ(run.status, kExitOk) << run.err.str();
    const std::vector<std::string> lines = linesOf(run.out.str());
    const CliRun plain({"shot", "--ledger"});
    // The figures and the ledger as without it, then the eighteen rows.
    ASSERT_EQ(run.out.str().rfind(plain.out.str(), 0), 0u);
    const std::vector<std::string> figures = linesOf(plain.out.str());
    ASSERT_EQ(lines.size(), figures.size() + shotFigureTable.size());
    const auto continuous = figuresOf(CliRun({"shot", "--model", "continuous"}).out.str());
    const auto scheme = figuresOf(CliRun({"shot"}).out.str());

    std::size_t undefined = 0;
    for (std::size_t i = 0; i < shotFigureTable.size(); ++i) {
        const std::string name(shotFigureTable[i].name);
        SCOPED_TRACE(name);
        const std::vector<std::string> row = fieldsOf(lines[figures.size() + i]);
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0], "step-error." + name);
        EXPECT_EQ(row[1], scheme.at(name));
        EXPECT_EQ(row[2], continuous.at(name));
        if (row[3] == "—") {
            ++undefined;
            EXPECT_TRUE(row[2].empty() || parseNumber(row[2]) == 0.0) << row[2];
            continue;
        }
        const double s = parseNumber(row[1]);
        const double c = parseNumber(row[2]);
        const double deviation = (s - c) / std::fabs(c);
        // Three significant digits.
        EXPECT_NEAR(parseNumber(row[3]), deviation, std::fabs(deviation) * 5e-3 + 1e-300) << row[3];
    }
    // minimumCurrent is 0 in both; the inductor's energy, spent, may be 0 in the continuous model.
    EXPECT_GE(undefined, 1u);
    EXPECT_TRUE(run.out.str().ends_with("step-error.minimumCurrent\t0\t0\t—\n")) << run.out.str();
    // At the default step the figures that judge a step deviate far below 1 %.
    for (const char* name : {"exitVelocity", "peakCurrent", "conversionEfficiency"}) {
        for (std::size_t i = 0; i < shotFigureTable.size(); ++i) {
            if (shotFigureTable[i].name == name) {
                EXPECT_LT(std::fabs(parseNumber(fieldsOf(lines[figures.size() + i])[3])), 1e-3) << name;
            }
        }
    }
}

TEST(QuarvelCliModel, ContinuousCurvesAreTheRecordedPoints)
{
    const CliRun curves({"curves", "--model", "continuous"});
    ASSERT_EQ(curves.status, kExitOk) << curves.err.str();
    const std::vector<std::string> lines = linesOf(curves.out.str());
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "phase,t (s),I (A),V_C (V),v (m/s),x (m)");
    EXPECT_EQ(lines[1].rfind("capacitor,", 0), 0u) << lines[1];
    EXPECT_EQ(lines.back().rfind("diode,", 0), 0u) << lines.back();
    // Time runs forward; the phases come in order; the last speed is the shot's exit velocity.
    double last = -1.0;
    bool diode = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool inDiode = line.rfind("diode,", 0) == 0;
        EXPECT_TRUE(inDiode || !diode) << line;
        diode = inDiode;
        const auto at = line.find(',') + 1;
        const double t = parseNumber(line.substr(at, line.find(',', at) - at));
        EXPECT_GE(t, last) << line;
        last = t;
    }
    const std::string& end = lines.back();
    std::vector<std::string> columns;
    for (std::size_t from = 0, comma; from != std::string::npos; from = comma == std::string::npos ? comma : comma + 1) {
        comma = end.find(',', from);
        columns.push_back(end.substr(from, comma == std::string::npos ? comma : comma - from));
    }
    ASSERT_EQ(columns.size(), 6u);
    const auto shot = figuresOf(CliRun({"shot", "--model", "continuous"}).out.str());
    EXPECT_LT(relative(parseNumber(columns[4]), parseNumber(shot.at("exitVelocity"))), 1e-9) << end;
}

// A small sweep in the continuous model: each point is the shot alone,
// whatever the threads.
TEST(QuarvelCliModel, SweepPointsAreTheContinuousShots)
{
    const std::vector<std::string> args{"sweep", "--model", "continuous", "--vary", "charge-voltage=200:400:5"};
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--threads", "1"});
    std::vector<std::string> two = args;
    two.insert(two.end(), {"--threads", "2"});
    const CliRun alone(one);
    const CliRun shared(two);
    ASSERT_EQ(alone.status, kExitOk) << alone.err.str();
    EXPECT_EQ(shared.out.str(), alone.out.str());
    const std::vector<std::string> rows = linesOf(alone.out.str());
    ASSERT_EQ(rows.size(), 6u);
    const auto shot = figuresOf(CliRun({"shot", "--model", "continuous", "--charge-voltage", "250"}).out.str());
    EXPECT_EQ(rows[2].rfind("250,", 0), 0u) << rows[2];
    EXPECT_NE(rows[2].find("," + shot.at("exitVelocity") + ","), std::string::npos) << rows[2];
    // The scheme's sweep differs from it.
    std::vector<std::string> scheme{"sweep", "--vary", "charge-voltage=200:400:5", "--threads", "1"};
    EXPECT_NE(CliRun(scheme).out.str(), alone.out.str());
}

TEST(QuarvelCliModel, OptimizeTellsTheModelItUsed)
{
    const std::vector<std::string> search{"optimize",  "--vary",   "charge-voltage=100:500", "--maximize",
                                          "exitVelocity", "--limit", "stored-energy<=1000", "--budget",
                                          "20",        "--threads", "2",          "--quiet"};
    std::vector<std::string> continuous = search;
    continuous.insert(continuous.end(), {"--model", "continuous", "--tolerance", "1e-7"});
    const CliRun run(continuous);
    ASSERT_EQ(run.status, kExitOk) << run.err.str();
    EXPECT_TRUE(run.err.str().ends_with("\nevaluations: 20\nmodel: continuous 1e-07\n")) << run.err.str();
    const CliRun scheme(search);
    EXPECT_EQ(scheme.err.str().find("model:"), std::string::npos) << scheme.err.str();

    // The best design, shot in the same model, gives the objective.
    const std::string err = run.err.str();
    const auto at = err.find("exitVelocity = ") + 15;
    const double objective = parseNumber(err.substr(at, err.find('\n', at) - at));
    const ScratchDir scratch;
    const std::string best = scratch / "best.quarvel";
    std::ofstream(best) << run.out.str();
    const auto shot = figuresOf(
        CliRun({"shot", "--design", best, "--model", "continuous", "--tolerance", "1e-7"}).out.str());
    EXPECT_EQ(shot.at("exitVelocity"), formatNumber(objective));
}

TEST(QuarvelCliModel, FitInTheContinuousModel)
{
    const CliRun run({"fit", "--trace", std::string(QUARVEL_TRACES) + "/amperes-microseconds.txt", "--time-unit",
                      "us", "--fit", "initial-resistance", "--initial-resistance", "1.8", "--inductance-gradient",
                      "0.5", "--capacitor-esr", "1.2", "--threads", "2", "--quiet", "--model", "continuous"});
    ASSERT_EQ(run.status, kExitOk) << run.err.str();
    const DesignTexts design = readDesign(run.out.str(), "out");
    ASSERT_TRUE(design[2]);
    EXPECT_NEAR(parseNumber(*design[2]), 1.4, 0.05);
    const std::string err = run.err.str();
    const auto shots = err.find("\nshots: ");
    ASSERT_NE(shots, std::string::npos) << err;
    EXPECT_EQ(err.find("\nmodel: continuous 1e-09\n"), err.find('\n', shots + 1)) << err;
}

TEST(QuarvelCliModel, PlotDrawsTheContinuousCurves)
{
    const ScratchDir scratch;
    const std::string continuous = scratch / "continuous.svg";
    const std::string scheme = scratch / "scheme.svg";
    const CliProgramRun plot({"plot", "--svg", continuous, "--model", "continuous", "--time-step", "100"});
    ASSERT_EQ(plot.status, kExitOk) << plot.err.str();
    EXPECT_EQ(plot.err.str(), kTimeStepNote);
    ASSERT_EQ(CliProgramRun({"plot", "--svg", scheme, "--time-step", "100"}).status, kExitOk);
    const std::string drawn = contentOf(continuous);
    EXPECT_NE(drawn.find("<svg"), std::string::npos);
    EXPECT_NE(drawn, contentOf(scheme));
}

TEST(QuarvelCliModel, HelpTellsTheModels)
{
    for (const char* command : {"shot", "curves", "sweep", "plot", "optimize", "fit"}) {
        SCOPED_TRACE(command);
        const CliRun help({command, "--help"});
        EXPECT_EQ(help.status, kExitOk);
        for (const char* text : {"--model scheme|continuous", "--tolerance", "固定步长", "连续模型（自适应）"})
            EXPECT_NE(help.out.str().find(text), std::string::npos) << text;
    }
    EXPECT_NE(CliRun({"shot", "--help"}).out.str().find("--step-error"), std::string::npos);
}

} // namespace
} // namespace quarvel::cli
