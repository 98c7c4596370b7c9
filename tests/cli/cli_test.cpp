#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quarvel::cli {
namespace {

struct CliRun {
    explicit CliRun(std::vector<std::string> args) { status = run(args, out, err); }
    int status;
    std::ostringstream out;
    std::ostringstream err;
};

TEST(QuarvelCliShot, PrintsTheEighteenFiguresAsTheWindowShowsThem)
{
    const CliRun defaults({"shot"});
    EXPECT_EQ(defaults.status, kExitOk);
    EXPECT_EQ(defaults.err.str(), "");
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
    EXPECT_EQ(explicitTexts.out.str(), defaults.out.str());
}

TEST(QuarvelCliShot, OptionTextsAreConvertedAsTheFieldsAre)
{
    const CliRun faster({"shot", "--initial-velocity=-5", "--projectile-mass", "2"});
    EXPECT_EQ(faster.status, kExitOk);
    EXPECT_NE(faster.out.str().find("exitVelocity\t"), std::string::npos);
    const CliRun shortRail({"shot", "--initial-velocity", "3000"});
    EXPECT_NE(shortRail.out.str().find("reverseVoltage\t\n"), std::string::npos); // unset: empty text
}

TEST(QuarvelCliShot, RunTimeErrorKeepsTheFiguresMadeAndNamesTheOption)
{
    const CliRun badText({"shot", "--projectile-mass", "abc"});
    EXPECT_EQ(badText.status, kExitRunTimeError);
    EXPECT_EQ(badText.out.str(), "");
    EXPECT_EQ(badText.err.str(),
              "error: type-mismatch: 类型不匹配：“子弹重量（g）”中的“abc”不是数字（选项 --projectile-mass）\n");

    const CliRun emptyText({"shot", "--diode-drop="});
    EXPECT_EQ(emptyText.err.str(),
              "error: type-mismatch: 类型不匹配：“二极管压降（v）”为空，不是数字（选项 --diode-drop）\n");

    const CliRun zeroStep({"shot", "--time-step=0"});
    EXPECT_EQ(zeroStep.status, kExitRunTimeError);
    EXPECT_EQ(zeroStep.err.str(), "error: invalid-argument: 无效的过程调用或参数：“时间步长（ns）”：时间步长必须大于 0，"
                                  "否则放电计算永远不会结束（选项 --time-step）\n");

    // Nothing drawn from the capacitor: five figures, then the efficiency fails.
    const CliRun reversed({"shot", "--charge-voltage=-1"});
    EXPECT_EQ(reversed.status, kExitRunTimeError);
    EXPECT_EQ(reversed.out.str(), "peakPower\t0\npeakForce\t0\npeakCurrent\t\nexitVelocity\t0\nexitKineticEnergy\t0\n");
    EXPECT_EQ(reversed.err.str(), "error: overflow: 溢出：0 除以 0\n");
}

TEST(QuarvelCli, UsageErrors)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"fire"}, {"shot", "--mass", "1"}, {"shot", "--time-step"}, {"shot", "extra"}}) {
        const CliRun result(args);
        EXPECT_EQ(result.status, kExitUsage) << args.size();
        EXPECT_EQ(result.out.str(), "");
        EXPECT_NE(result.err.str().find("用法：quarvel-cli shot"), std::string::npos);
    }
    EXPECT_NE(CliRun({"shot", "--mass", "1"}).err.str().find("未知的选项 --mass"), std::string::npos);
}

TEST(QuarvelCli, HelpDescribesEveryOptionWithItsUnit)
{
    const CliRun help({"shot", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    for (const char* line : {"--inductance-gradient", "电感梯度（uH/m）", "--time-step", "时间步长（ns），缺省 10",
                             "--capacitor-esr", "电容内阻（mΩ）"})
        EXPECT_NE(help.out.str().find(line), std::string::npos) << line;
    EXPECT_EQ(CliRun({"--help"}).status, kExitOk);
}

} // namespace
} // namespace quarvel::cli
