// quarvel-cli fit: the fitted design on standard output, the findings on
// standard error, and what it refuses.

#include "cli/cli.h"
#include "core/design_file.h"
#include "platform/number_text.h"
#include "support/cli_run.h"
#include "support/scratch.h"
#include "support/synthetic_trace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

using quarvel::support::ScratchDir;

// Joins the QUARVEL_TRACES folder and a name by a plain "/", so a name may carry a subfolder such
// as "forms/rigol-shunt.csv".
std::string tracePath(const std::string& name)
{
    return std::string(QUARVEL_TRACES) + "/" + name;
}

TEST(QuarvelCliFit, PrintsTheFittedDesignAndItsUncertainties)
{
    // Only initial-resistance is fitted, starting from 1.8; the gradient, ESR and step are held at
    // the given values. --quiet is passed so standard error holds only the findings that the
    // checks below look for.
    const CliRun run({"fit", "--trace", tracePath("amperes-microseconds.txt"), "--time-unit", "us", "--fit",
                      "initial-resistance", "--initial-resistance", "1.8", "--inductance-gradient", "0.5",
                      "--capacitor-esr", "1.2", "--time-step", "20", "--threads", "2", "--quiet"});
    ASSERT_EQ(run.status, kExitOk) << run.err.str();
    // The fitted design is read back from standard output. Index 0 is compared with the gradient's
    // given text "0.5" and index 2 with the fitted resistance.
    const DesignTexts design = readDesign(run.out.str(), "out");
    // ASSERT rather than EXPECT, because the next line dereferences design[2] and an empty entry
    // must stop the test first.
    ASSERT_TRUE(design[2]);
    // The fit must move the resistance from its 1.8 start to about 1.4. The 0.05 tolerance allows
    // for differences in where the search stops.
    EXPECT_NEAR(parseNumber(*design[2]), 1.4, 0.05);
    EXPECT_EQ(*design[0], "0.5");
    // rfind(text, 0) == 0 is a starts-with test. The trace summary must be the very first line,
    // and "fit: " must follow it directly.
    const std::string err = run.err.str();
    // What the reader found comes first.
    EXPECT_EQ(err.rfind("trace: 1989 个采样（第 3 至 1991 行），空白分隔，时间单位 us（给定），"
                        "电流列单位 A（表头，未换算）\nfit: ",
                        0),
              0u)
        << err;
    // The fragments are checked one by one because the digits between them, such as those after
    // "1." and "6.", depend on the search.
    for (const char* part : {"fit: initial-resistance = 1.", " mΩ（一倍标准差）", "offset: 6.", " µs\n",
                             "residual: rms ", "velocity: 模型 ", "shots: "})
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
    // A clean trace gives no warning line at all.
    EXPECT_EQ(err.find("warning"), std::string::npos) << err;
    // The search converged: quiet, that is not told.
    EXPECT_EQ(err.find("search:"), std::string::npos) << err;
}

TEST(QuarvelCliFit, GradientWithoutVelocityIsWarnedAndKeptAtItsStart)
{
    // The factor 1e4 scales the shunt's current column. No --time-unit is given, because the
    // two-row header supplies it, as the check on the next lines expects.
    const CliRun run({"fit", "--trace", tracePath("shunt-two-headers.csv"), "--current-scale", "1e4", "--fit",
                      "inductance-gradient,initial-resistance", "--inductance-gradient", "0.65",
                      "--capacitor-esr", "1.2", "--time-step", "20", "--threads", "2", "--quiet"});
    ASSERT_EQ(run.status, kExitOk) << run.err.str();
    const std::string err = run.err.str();
    EXPECT_NE(err.find("时间单位 s（表头第 2 行）"), std::string::npos) << err;
    EXPECT_NE(err.find("warning: 电感梯度几乎不改变电流"), std::string::npos) << err;
    EXPECT_NE(err.find("warning: inductance-gradient 未由数据确定"), std::string::npos) << err;
    EXPECT_NE(err.find("fit: inductance-gradient 未确定，未采用："), std::string::npos) << err;
    // The gradient that was not adopted stays at its given text "0.65" in the printed design.
    EXPECT_EQ(*readDesign(run.out.str(), "out")[0], "0.65");
}

// A Rigol file, its time column the sample's index, fits without a time
// unit to the same design as its plain twin; what the reader found, with the
// samples at the top of the scope's range, is told before the fit.
TEST(QuarvelCliFit, ARigolFileFitsAsItsPlainTwin)
{
    // Both twins are fitted with identical options, so any difference in output can come only from
    // how each file is read.
    const auto fitOf = [](const std::string& file) {
        return CliRun({"fit", "--trace", tracePath("forms/" + file), "--current-scale", "1e4", "--fit",
                       "initial-resistance", "--initial-resistance", "1.8", "--inductance-gradient", "0.5",
                       "--capacitor-esr", "1.2", "--time-step", "20", "--threads", "2", "--quiet"});
    };
    const CliRun rigol = fitOf("rigol-shunt.csv");
    const CliRun plain = fitOf("rigol-shunt-plain.csv");
    ASSERT_EQ(rigol.status, kExitOk) << rigol.err.str();
    ASSERT_EQ(plain.status, kExitOk) << plain.err.str();
    // Byte-equal designs show that the Rigol index × increment time axis reads to the same samples
    // as the explicit times of the plain file.
    EXPECT_EQ(rigol.out.str(), plain.out.str());
    // Starts-with test on the order of the lines: the summary, then the clipped-sample note, then
    // the fit.
    EXPECT_EQ(rigol.err.str().rfind("trace: 1926 个采样（第 3 至 1928 行），Rigol（序号 × 增量），时间单位 s（表头第 2 "
                                    "行），电流列单位 V（表头，未换算）\n"
                                    "trace: 54 个采样超出量程（已削顶），不参与拟合\nfit: ",
                                    0),
              0u)
        << rigol.err.str();
}

TEST(QuarvelCliFit, BadTracesAreFileErrorsNamingTheLine)
{
    ScratchDir scratch;
    std::string decreasing = "time,current\n";
    for (int i = 0; i < 20; ++i)
        decreasing += std::to_string(i == 12 ? 3 : i) + ",1\n";
    std::string nan = "t I\n";
    for (int i = 0; i < 20; ++i)
        nan += std::to_string(i) + (i == 4 ? " nan\n" : " 1\n");
    // A case with empty content is made as a folder, which is why empty.csv holds a single space
    // instead of nothing.
    const struct {
        const char* name;
        std::string content; // empty for a folder
        const char* message;
    } cases[] = {
        {"empty.csv", " ", "没有数据行"},
        {"words.csv", "time,current\ns,A\n", "没有数据行"},
        {"one-column.csv", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", "没有数据行"},
        {"decreasing.csv", decreasing, "第 14 行：时间没有比上一个数据行增加"},
        {"nan.txt", nan, "第 6 行：数值不是有限的数"},
        {"reversed.csv", support::contentOf(tracePath("forms/reversed.csv")), "--current-scale -1）"},
        {"folder", "", "波形文件"},
    };
    for (const auto& c : cases) {
        const std::string path = scratch / c.name;
        if (c.content.empty())
            std::filesystem::create_directory(path);
        else
            support::writeContent(path, c.content);
        // Every case asks for the same fit with default settings, so only the reading of the file
        // decides the outcome.
        const CliRun run({"fit", "--trace", path, "--fit", "capacitor-esr"});
        EXPECT_EQ(run.status, kExitRunTimeError) << c.name;
        EXPECT_EQ(run.out.str(), "") << c.name;
        // Each bad trace must be reported as a file error, with nothing on standard output.
        EXPECT_EQ(run.err.str().rfind("error: file: ", 0), 0u) << run.err.str();
        EXPECT_NE(run.err.str().find(c.message), std::string::npos) << run.err.str();
    }
}

TEST(QuarvelCliFit, UsageErrors)
{
    const std::string trace = tracePath("amperes-microseconds.txt");
    // Each list must be refused as a usage error with empty standard output. The lists cover
    // missing --trace or --fit, malformed --fit lists, values their option rejects, and --quiet or
    // --trace given to shot.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"fit", "--fit", "capacitor-esr"},
             {"fit", "--trace", trace},
             {"fit", "--trace", "", "--fit", "capacitor-esr"},
             {"fit", "--trace", trace, "--fit", "mass"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr,capacitor-esr"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr,"},
             {"fit", "--trace", trace, "--fit", "time-step"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--time-unit", "ns"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--time-column", "0"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--current-column", "1"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--current-scale", "0"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--current-scale", "x"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--velocity", "-3"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--velocity", "1e300"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--velocity", "100001"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--baseline", "quadratic"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--rogowski-droop-ms", "0"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--rogowski-droop-ms", "inf"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--fit-range", "1"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--fit-range", "1e7"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--quiet=yes"},
             {"shot", "--quiet"},
             {"fit", "--trace", trace, "--fit", "capacitor-esr", "--budget", "30"},
             {"shot", "--trace", trace},
         }) {
        const CliRun run(args);
        // args.back(), usually the offending value, labels the failing case.
        EXPECT_EQ(run.status, kExitUsage) << args.back();
        EXPECT_EQ(run.out.str(), "");
    }
    // Besides the new options, the help must mention exit status 3 and the "refused:" lines used
    // by the refusal tests below.
    const CliRun help({"fit", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    for (const char* part : {"--velocity", "--baseline constant|linear|none", "--rogowski-droop-ms", "--fit-range",
                             "--quiet", "退出状态为 3", "refused:"})
        EXPECT_NE(help.out.str().find(part), std::string::npos) << part;
    // optimize also accepts --quiet, and its help must say so.
    EXPECT_NE(CliRun({"optimize", "--help"}).out.str().find("--quiet"), std::string::npos);
}

// ---------------------------------------------------------------- refusals

// The default launcher at a 20 ns step, the trace of its shot written as a
// scope's file in µs and A.
struct DefaultShotTrace {
    // Members are initialised in declaration order before this body runs, so scratch and then path
    // already exist when the trace is written.
    DefaultShotTrace()
    {
        texts = defaultParamTexts();
        // launcherParamIndex turns the member pointer into its slot in the text array. Only the
        // step text is changed, to "20".
        texts[launcherParamIndex(&LauncherParams::timeStep)] = "20";
        shot = support::synthesizeShot(texts, support::SyntheticSettings{});
        support::writeContent(path, shot.text);
    }
    // scratch must stay declared before path, whose initialiser reads it.
    ScratchDir scratch;
    const std::string path = scratch / "shot.txt";
    ParamTexts texts;
    support::SyntheticShot shot;
};

// The gradient and the resistance 30 % off, the ESR started at 0.1 mΩ (the
// truth 1.5): the ESR runs into its search bound at 1 mΩ, which is no
// result, so nothing is adopted, the bound is named and the status is 3.
TEST(QuarvelCliFit, ValueOnItsSearchBoundIsNotAdopted)
{
    const DefaultShotTrace trace;
    // The velocity of the synthesized shot is passed in shortest form. The ESR starts at 0.1, so
    // its upper bound is 10 × 0.1 = 1 mΩ, as the refusal below states.
    const CliRun run({"fit", "--trace", trace.path, "--time-unit", "us", "--fit",
                      "inductance-gradient,initial-resistance,capacitor-esr", "--inductance-gradient", "0.78",
                      "--initial-resistance", "0.84", "--capacitor-esr", "0.1", "--time-step", "20", "--velocity",
                      formatShortest(trace.shot.velocity), "--threads", "1", "--quiet"});
    // A refused fit ends with status kExitNotAdopted and prints no design.
    EXPECT_EQ(run.status, kExitNotAdopted) << run.err.str();
    EXPECT_EQ(run.out.str(), "");
    const std::string err = run.err.str();
    EXPECT_NE(err.find("fit: capacitor-esr "), std::string::npos) << err;
    // "1.00000" is the ESR sitting exactly on that 1 mΩ bound.
    EXPECT_NE(err.find("：1.00000 ± "), std::string::npos) << err;
    EXPECT_NE(err.find("在寻找范围的上界上）"), std::string::npos) << err;
    EXPECT_NE(err.find("\nrefused: 不采用任何拟合值\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\nrefused: capacitor-esr 停在寻找范围的上界 1 mΩ（初值的 10 倍）上"), std::string::npos) << err;
    // With --quiet, no progress lines appear.
    EXPECT_EQ(err.find("progress:"), std::string::npos) << err;
}

// Traces the model cannot explain: pure noise, a constant current, and the
// sample shunt's trace read with a factor in the wrong unit (A/mV for A/V).
// The residual stays far above the noise, so nothing is adopted and the
// reason is told. (A 100 ns step: these searches wander to slow corners.)
TEST(QuarvelCliFit, TracesTheModelCannotExplainAreRefused)
{
    ScratchDir scratch;
    // The fixed seed 3 makes the noise trace the same on every run.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1000.0);
    // constant starts as a copy of noisy, which at that point is only the header line. Both then
    // get 2000 samples, one per µs.
    std::string noisy = "# t(us) I(A)\n", constant = noisy;
    for (int i = 0; i < 2000; ++i) {
        noisy += std::to_string(i) + " " + formatShortest(noise(random)) + "\n";
        constant += std::to_string(i) + " 20000\n";
    }
    support::writeContent(scratch / "noise.txt", noisy);
    support::writeContent(scratch / "constant.txt", constant);
    const struct {
        const char* name;
        std::vector<std::string> trace;
        const char* reason;
    } cases[] = {
        {"PureNoise", {"--trace", scratch / "noise.txt", "--time-unit", "us"}, "倍（超过 3 倍）：模型不能解释这条波形"},
        {"ConstantCurrent", {"--trace", scratch / "constant.txt", "--time-unit", "us"}, "倍（超过 3 倍）"},
        {"ShuntFactorInTheWrongUnit", {"--trace", tracePath("shunt-two-headers.csv"), "--current-scale", "10"},
         "请检查电流的系数和单位"},
    };
    for (const auto& c : cases) {
        // The fit options are shared. Each case's trace options are appended after them, so the
        // cases differ only in the trace.
        std::vector<std::string> args{"fit", "--fit", "inductance-gradient,initial-resistance,capacitor-esr",
                                      "--inductance-gradient", "0.65", "--initial-resistance", "0.98",
                                      "--capacitor-esr", "1.56", "--time-step", "100", "--velocity", "119.2",
                                      "--threads", "1", "--quiet"};
        args.insert(args.end(), c.trace.begin(), c.trace.end());
        const CliRun run(args);
        EXPECT_EQ(run.status, kExitNotAdopted) << c.name << "\n" << run.err.str();
        EXPECT_EQ(run.out.str(), "") << c.name;
        EXPECT_NE(run.err.str().find("\nrefused: 不采用任何拟合值\n"), std::string::npos) << c.name << "\n" << run.err.str();
        // Each case must give its own reason for the refusal, not just the general "refused" line.
        EXPECT_NE(run.err.str().find(c.reason), std::string::npos) << c.name << "\n" << run.err.str();
    }
}

} // namespace
} // namespace quarvel::cli
