#include "core/shot_result.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {
namespace {

// Runs a whole shot, keeping the texts in the order they were written.
struct Shot {
    explicit Shot(const LauncherParams& p, std::string chargeVoltage = "310", std::string capacitance = "20000")
    {
        const DischargeOutcome outcome = simulateDischarge(p);
        result = computeShotResult(p, outcome, BankTexts{std::move(chargeVoltage), std::move(capacitance)},
                                   [this](const ShotFigureInfo& figure, const std::string& text) {
                                       written.emplace_back(std::string(figure.name), text);
                                   });
    }

    std::string text(const std::string& name) const
    {
        for (const auto& [figure, text] : written) {
            if (figure == name)
                return text;
        }
        return "<not written>";
    }

    ShotResult result;
    std::vector<std::pair<std::string, std::string>> written;
};

TEST(ComputeShotResult, DefaultShotShowsTheQuotedFigures)
{
    const Shot shot(defaultLauncherParams());
    ASSERT_EQ(shot.written.size(), 18u);
    for (std::size_t i = 0; i < shot.written.size(); ++i)
        EXPECT_EQ(shot.written[i].first, shotFigureTable[i].name); // in the window's order

    const struct {
        const char* name;
        double value;
        double tolerance;
    } quoted[] = {
        {"peakPower", 8.2428, 5e-5},           {"peakForce", 555.79, 5e-3},        {"peakCurrent", 43042, 0.5},
        {"exitVelocity", 148.06, 5e-3},        {"exitKineticEnergy", 10.961, 5e-4}, {"conversionEfficiency", 1.1406, 5e-5},
        {"resistanceLoss", 599.44, 5e-3},      {"resistanceLossRatio", 62.377, 5e-4}, {"accelerationTime", 2100.7, 0.05},
        {"esrLoss", 344.53, 5e-3},             {"esrLossRatio", 35.852, 5e-4},     {"capacitorVoltage", -0.71394, 5e-6},
        {"capacitorEnergy", 0.0050970, 5e-8},  {"capacitorEnergyRatio", 0.00053039, 5e-9},
        {"reverseVoltage", -0.71394, 5e-6},
    };
    for (const auto& q : quoted)
        EXPECT_NEAR(parseNumber(shot.text(q.name)), q.value, q.tolerance) << q.name;

    EXPECT_EQ(shot.text("minimumCurrent"), "0");
    // What the last pass left in the inductance: of the order of 1E-9 J and
    // 1E-10 %, in exponent form.
    const std::regex exponentForm(R"(\d\.\d+E-\d\d)");
    EXPECT_TRUE(std::regex_match(shot.text("inductorEnergy"), exponentForm)) << shot.text("inductorEnergy");
    EXPECT_TRUE(std::regex_match(shot.text("inductorEnergyRatio"), exponentForm)) << shot.text("inductorEnergyRatio");
    EXPECT_NEAR(shot.result.inductorEnergy, 1e-9, 5e-10);
    EXPECT_NEAR(shot.result.inductorEnergyRatio, 1e-10, 5e-11);
}

TEST(ComputeShotResult, DefaultShotIsBitReproducible)
{
    const Shot shot(defaultLauncherParams());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"peakPower", "8.24275616475122"},
        {"peakForce", "555.789559362893"},
        {"peakCurrent", "43042.2102655402"},
        {"exitVelocity", "148.059994099359"},
        {"exitKineticEnergy", "10.9608809263511"},
        {"conversionEfficiency", "1.14057638522465"},
        {"resistanceLoss", "599.44068221467"},
        {"resistanceLossRatio", "62.3770927784922"},
        {"inductorEnergy", "9.48416184769613E-10"},
        {"inductorEnergyRatio", "9.86910733709791E-11"},
        {"accelerationTime", "2100.6699999955"},
        {"esrLoss", "344.534648997773"},
        {"esrLossRatio", "35.8518705913307"},
        {"capacitorVoltage", "-0.713935713975016"},
        {"capacitorEnergy", "0.00509704203689016"},
        {"capacitorEnergyRatio", "0.000530389389894918"},
        {"reverseVoltage", "-0.713935713975016"},
        {"minimumCurrent", "0"},
    };
    EXPECT_EQ(shot.written, expected);
}

TEST(ComputeShotResult, RatiosUseTheTextsShown)
{
    // Figures 6 and 10 read back the numbers of the texts just written for
    // figures 5 and 9, rounded to 15 digits, not the numbers behind them.
    const LauncherParams p = defaultLauncherParams();
    const Shot shot(p);
    const double drawn = 0.5 * p.capacitance * (310.0 * 310.0 - shot.result.capacitorVoltage * shot.result.capacitorVoltage);
    EXPECT_EQ(shot.result.conversionEfficiency, (parseNumber(shot.text("exitKineticEnergy")) - 0.0) / drawn * 100.0);
    EXPECT_EQ(shot.result.inductorEnergyRatio, parseNumber(shot.text("inductorEnergy")) / drawn * 100.0);
    // Figure 15 takes the capacitance as typed, in µF.
    EXPECT_EQ(shot.result.capacitorEnergy,
              shot.result.capacitorVoltage * shot.result.capacitorVoltage * 20000.0 / 2000000.0);
}

TEST(ComputeShotResult, VoltageThatNeverFallsBelowZeroLeavesReverseVoltageEmpty)
{
    LauncherParams p = defaultLauncherParams();
    p.initialVelocity = 3000.0; // leaves the rails while the capacitor is still charged
    const Shot shot(p);
    EXPECT_FALSE(shot.result.reverseVoltage.has_value());
    EXPECT_EQ(shot.text("reverseVoltage"), "");
    EXPECT_GT(shot.result.capacitorVoltage, 0.0);
    EXPECT_EQ(shot.written.size(), 18u);
}

TEST(ComputeShotResult, ShotThatDrawsNoEnergyStopsAtTheEfficiency)
{
    // No current above 0 (a rail shorter than one step), or a charge voltage
    // below −V_d: the capacitor gives up nothing, so figure 6 divides 0 by 0
    // after figures 1 to 5 are written.
    LauncherParams shortRail = defaultLauncherParams();
    shortRail.initialVelocity = 1.0;
    shortRail.railLength = 0.5e-8;
    LauncherParams reversed = defaultLauncherParams();
    reversed.chargeVoltage = -1.0;

    for (const auto& [p, voltageText] : {std::pair{shortRail, "310"}, std::pair{reversed, "-1"}}) {
        std::vector<std::pair<std::string, std::string>> written;
        EXPECT_RUNTIME_ERROR(ErrorKind::Overflow, "溢出：0 除以 0",
                             computeShotResult(p, simulateDischarge(p), BankTexts{voltageText, "20000"},
                                               [&written](const ShotFigureInfo& figure, const std::string& text) {
                                                   written.emplace_back(std::string(figure.name), text);
                                               }));
        ASSERT_EQ(written.size(), 5u);
        EXPECT_EQ(written[0].second, "0");  // peak power
        EXPECT_EQ(written[1].second, "0");  // peak force: an unset peak current counts as 0
        EXPECT_EQ(written[2].second, "");   // peak current: unset
    }
}

TEST(ShotFigureTable, SaysWhichWayEachFigureImproves)
{
    for (const char* higher : {"peakPower", "exitVelocity", "exitKineticEnergy", "conversionEfficiency"})
        EXPECT_EQ(shotFigure(higher).better, FigureBetter::Higher) << higher;
    for (const char* lower : {"resistanceLoss", "inductorEnergyRatio", "accelerationTime", "esrLoss",
                              "capacitorEnergy", "capacitorEnergyRatio"})
        EXPECT_EQ(shotFigure(lower).better, FigureBetter::Lower) << lower;
    // The peak current is a limit to keep within, not a goal either way.
    EXPECT_EQ(shotFigure("peakCurrent").better, FigureBetter::Neither);
}

} // namespace
} // namespace quarvel
