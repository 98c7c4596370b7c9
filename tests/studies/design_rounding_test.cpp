#include "studies/design_rounding.h"

#include "core/shot.h"
#include "core/shot_result.h"
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace quarvel {
namespace {


const std::size_t kVoltage = launcherParamIndex(&LauncherParams::chargeVoltage);
const std::size_t kCapacitance = launcherParamIndex(&LauncherParams::capacitance);

// The fastest shot of a 20000 µF bank that stores at most 990 J, its voltage
// varied: the limit is met up to 314.64 V, so 314.6 V rounds to 315 V and
// breaks it.
OptimizerSettings boundByEnergy(double voltageFrom, double voltageTo)
{
    OptimizerSettings settings;
    settings.base = defaultParamTexts();
    settings.base[launcherParamIndex(&LauncherParams::timeStep)] = "100";
    settings.varied = {{kVoltage, voltageFrom, voltageTo}};
    settings.objective = *findQuantity("exitVelocity");
    settings.limits = {{*findQuantity("stored-energy"), Limit::Sense::AtMost, 990}};
    settings.threads = 2;
    return settings;
}

FoundDesign foundAt(const OptimizerSettings& settings, double voltage)
{
    FoundDesign design;
    design.texts = settings.base;
    design.texts[kVoltage] = formatShortest(voltage);
    design.values = {voltage};
    design.limitValues = {0.0};
    design.evaluation = 7;
    return design;
}

double exitVelocityOf(const ParamTexts& texts)
{
    const auto ignore = [](const ShotFigureInfo&, const std::string&) {};
    const ShotRun shot = runShot(texts, ignore);
    return computeShotResult(shot.params, shot.outcome, {texts[kVoltage], texts[kCapacitance]}, ignore).exitVelocity;
}

// Of the roundings that keep to the box and the limits, the fastest: a higher
// voltage where the limit allows it.
TEST(RoundFoundDesign, StaysWithinItsLimitsAndItsBox)
{
    struct Case {
        const char* name;
        double from, to;
        double voltage;
        const char* rounded;
    };
    const Case cases[] = {
        {"nothing in the way", 100, 500, 153.89461878087894, "154"},
        {"the other side is faster", 100, 500, 153.19461878087894, "154"},
        // 315 V stores 992 J.
        {"a limit keeps it down", 100, 500, 314.6, "314"},
        // 300 V would leave the box.
        {"an end of the box keeps it inside", 300.04, 500, 300.04, "301"},
        // No text of fewer digits lies in the box.
        {"a narrow box takes more digits", 250.0001, 250.0003, 250.00021234, "250.0003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptimizerSettings settings = boundByEnergy(c.from, c.to);
        const RoundedDesign result = roundFoundDesign(settings, foundAt(settings, c.voltage));
        EXPECT_FALSE(result.cancelled);
        const FoundDesign& rounded = result.design;
        EXPECT_EQ(rounded.texts[kVoltage], c.rounded);
        EXPECT_EQ(rounded.texts[kCapacitance], "20000");
        EXPECT_EQ(rounded.values, std::vector<double>{parseNumber(c.rounded)});
        // The figures are the rounded design's own.
        EXPECT_EQ(rounded.objective, exitVelocityOf(rounded.texts));
        const double volts = parseNumber(c.rounded);
        EXPECT_DOUBLE_EQ(rounded.limitValues[0], 0.5 * 0.02 * (volts * volts));
        EXPECT_LE(rounded.limitValues[0], 990.0);
        EXPECT_EQ(rounded.evaluation, 7u);
    }
}

TEST(RoundFoundDesign, DesignsThatRoundAlikeAreKeptOnceBestFirst)
{
    const OptimizerSettings settings = boundByEnergy(100, 500);
    const RoundedDesigns result = roundFoundDesigns(
        settings, {foundAt(settings, 200.0004), foundAt(settings, 250.1), foundAt(settings, 200.0001)});
    EXPECT_FALSE(result.cancelled);
    const std::vector<FoundDesign>& rounded = result.designs;
    ASSERT_EQ(rounded.size(), 2u);
    EXPECT_EQ(rounded[0].texts[kVoltage], "251");
    EXPECT_EQ(rounded[1].texts[kVoltage], "201");
    EXPECT_GT(rounded[0].objective, rounded[1].objective);

    // Cancelled, a design stays as it was found, and the rounding says so
    // rather than throwing.
    const std::atomic<bool> cancelled{true};
    const FoundDesign exact = foundAt(settings, 153.89461878087894);
    const RoundedDesign stopped = roundFoundDesign(settings, exact, &cancelled);
    EXPECT_EQ(stopped.design.texts, exact.texts);
    EXPECT_TRUE(stopped.cancelled);
    const RoundedDesigns all = roundFoundDesigns(settings, {exact}, &cancelled);
    ASSERT_EQ(all.designs.size(), 1u);
    EXPECT_EQ(all.designs[0].texts, exact.texts);
    EXPECT_TRUE(all.cancelled);
}

} // namespace
} // namespace quarvel
