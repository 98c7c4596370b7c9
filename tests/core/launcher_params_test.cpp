/*
 * Tests for the launcher parameters: the defaults converted to SI units, a table that describes
 * each of the 13 fields once, and reading the parameters from typed texts in a fixed order, where
 * the first bad text stops the read and names its field. Further tests cover the normalized unit
 * titles and the starting range rangeAround gives for a value or for a typed text.
 */
#include "core/launcher_params.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quarvel {
namespace {

TEST(LauncherParams, DefaultTextsInSiUnits)
{
    // Each default text is converted from its label's unit to SI, for example a 10 ns time step to
    // 1e-8 s.
    const LauncherParams p = defaultLauncherParams();
    EXPECT_DOUBLE_EQ(p.inductanceGradient, 6e-7);
    EXPECT_DOUBLE_EQ(p.projectileMass, 0.001);
    EXPECT_DOUBLE_EQ(p.initialResistance, 0.0012);
    EXPECT_DOUBLE_EQ(p.capacitorEsr, 0.0015);
    EXPECT_DOUBLE_EQ(p.maxResistance, 0.0015);
    EXPECT_DOUBLE_EQ(p.minInductance, 5e-7);
    EXPECT_DOUBLE_EQ(p.maxInductance, 8e-7);
    EXPECT_DOUBLE_EQ(p.chargeVoltage, 310.0);
    EXPECT_DOUBLE_EQ(p.capacitance, 0.02);
    EXPECT_DOUBLE_EQ(p.railLength, 0.3);
    EXPECT_DOUBLE_EQ(p.initialVelocity, 0.0);
    EXPECT_DOUBLE_EQ(p.diodeDrop, 0.7);
    EXPECT_DOUBLE_EQ(p.timeStep, 1e-8);
    // Converted by one division each, as typed: 0.6 / 1000000, not 0.6 * 1e-6.
    EXPECT_EQ(p.inductanceGradient, 0.6 / 1e6);
    EXPECT_EQ(p.timeStep, 10.0 / 1e9);
}

TEST(LauncherParams, TableCoversEveryFieldOnce)
{
    std::map<std::string, int> seen;
    // Each table entry must be found again from its field pointer, and the set of names must reach
    // 13 with no duplicates.
    for (const LauncherParamInfo& info : launcherParamTable) {
        ++seen[std::string(info.name)];
        EXPECT_EQ(&launcherParamInfo(info.field), &info);
    }
    EXPECT_EQ(seen.size(), 13u);
}

// Texts by name, recording the order in which they are asked for.
struct TypedTexts {
    std::map<std::string, std::string> overrides;
    std::vector<std::string> asked;

    // Records the field asked for, then returns its override or else the table's default text.
    std::string operator()(const LauncherParamInfo& info)
    {
        asked.emplace_back(info.name);
        const auto it = overrides.find(std::string(info.name));
        return it == overrides.end() ? std::string(info.defaultText) : it->second;
    }
};

TEST(LauncherParams, ReadsInTheFixedOrder)
{
    TypedTexts texts;
    // std::ref lets the read fill this object's asked list instead of a copy's.
    launcherParamsFromTexts(std::ref(texts));
    EXPECT_EQ(texts.asked, (std::vector<std::string>{"inductanceGradient", "projectileMass", "initialResistance",
                                                     "capacitorEsr", "maxResistance", "minInductance", "maxInductance",
                                                     "chargeVoltage", "capacitance", "railLength", "initialVelocity",
                                                     "diodeDrop", "timeStep"}));
}

TEST(LauncherParams, FirstBadTextInReadOrderStopsTheReadAndNamesItsField)
{
    // initialResistance comes after projectileMass in the read order.
    TypedTexts texts;
    // Both texts are bad, but projectileMass is read second and initialResistance third, so the
    // mass error wins and only two fields are asked for.
    texts.overrides = {{"initialResistance", ""}, {"projectileMass", "1g"}};
    if (const auto error = support::runtimeErrorOf([&texts] { launcherParamsFromTexts(std::ref(texts)); })) {
        EXPECT_EQ(error->kind(), ErrorKind::TypeMismatch);
        EXPECT_EQ(error->field(), "子弹重量（g）");
        EXPECT_EQ(error->param(), launcherParamIndex(&LauncherParams::projectileMass));
        EXPECT_EQ(error->message(), "类型不匹配：“子弹重量（g）”中的“1g”不是数字");
    }
    EXPECT_EQ(texts.asked.size(), 2u);
}

TEST(LauncherParams, NumberBeyondADoubleIsAnOverflow)
{
    TypedTexts texts;
    texts.overrides = {{"capacitance", "1e400"}};
    // A number that does not fit in a double is reported as an overflow, not as a type mismatch.
    EXPECT_RUNTIME_ERROR(ErrorKind::Overflow, "溢出：“电容（uF）”中的“1e400”超出了双精度数的范围",
                         launcherParamsFromTexts(std::ref(texts)));
}

TEST(LauncherParams, AcceptsAnyNumber)
{
    TypedTexts texts;
    // Negative, zero and padded exponent texts are all accepted: −5 mm gives −0.005 m and " 2.5E+1
    // " ns gives 2.5e-8 s.
    texts.overrides = {{"railLength", "-5"}, {"projectileMass", "0"}, {"timeStep", " 2.5E+1 "}};
    const LauncherParams p = launcherParamsFromTexts(std::ref(texts));
    EXPECT_DOUBLE_EQ(p.railLength, -0.005);
    EXPECT_EQ(p.projectileMass, 0.0);
    EXPECT_DOUBLE_EQ(p.timeStep, 2.5e-8);
}

TEST(LauncherParams, AdditionsWriteUnitsOneWay)
{
    const struct {
        const char* label;
        const char* title;
    } cases[] = {
        {"电感梯度（uH/m）", "电感梯度 (µH/m)"}, {"最大电感(uH)", "最大电感 (µH)"}, {"电容（uF）", "电容 (µF)"},
        {"电容器电压（v）", "电容器电压 (V)"},  {"加速时间（us）", "加速时间 (µs)"}, {"初始电阻（mΩ）", "初始电阻 (mΩ)"},
        {"出口速度（m/s)", "出口速度 (m/s)"},   {"转换效率（%）", "转换效率 (%)"},   {"能量", "能量"},
    };
    // Titles write micro as µ, the volt as V and full-width brackets as " (…)"; a label without a
    // unit stays unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(quantityTitle(c.label), c.title) << c.label;
    // Every parameter's unit is one of those.
    for (const LauncherParamInfo& info : launcherParamTable) {
        // The unit symbol split from each parameter label must already be normalized, with no 'u'
        // and no lowercase "v".
        const std::string unit = unitSymbol(*splitUnit(info.label).unit);
        EXPECT_TRUE(unit.find('u') == std::string::npos && unit != "v") << unit;
    }
}

// The range a sweep or the optimiser offers at first runs upwards from the
// smaller of ½x and 1½x, whatever the sign of x.
TEST(LauncherParams, RangeAroundAValueRunsUpwardsForEverySign)
{
    struct Row {
        const char* name;
        double value;
        double low;
        double high;
    };
    const Row rows[] = {
        {"positive", 310.0, 155.0, 465.0},
        {"fraction", 0.6, 0.3, 0.6 * 1.5},
        {"negative", -0.7, -0.7 * 1.5, -0.35},
        {"negative whole", -20.0, -30.0, -10.0},
        {"zero", 0.0, 0.0, 1.0},
        {"negative zero", -0.0, 0.0, 1.0},
    };
    for (const Row& row : rows) {
        // For 310 the range is 155 to 465; for −0.7 it is −1.05 to −0.35, so low never exceeds
        // high. Zero, of either sign, gives 0 to 1.
        const ValueRange range = rangeAround(row.value);
        EXPECT_EQ(range.low, row.low) << row.name;
        EXPECT_EQ(range.high, row.high) << row.name;
        EXPECT_LE(range.low, range.high) << row.name;
    }
}

TEST(LauncherParams, RangeAroundATextFallsBackToTheDefault)
{
    const std::size_t voltage = launcherParamIndex(&LauncherParams::chargeVoltage);
    ParamTexts texts = defaultParamTexts();
    // A readable text is used as it stands: −250 gives −375 to −125.
    texts[voltage] = "-250";
    EXPECT_EQ(rangeAround(texts, voltage).low, -375.0);
    EXPECT_EQ(rangeAround(texts, voltage).high, -125.0);
    // Not a number: the default's range (310 V).
    for (const char* unreadable : {"", "abc", "1,5", "1e999"}) {
        texts[voltage] = unreadable;
        EXPECT_EQ(rangeAround(texts, voltage).low, 155.0) << unreadable;
        EXPECT_EQ(rangeAround(texts, voltage).high, 465.0) << unreadable;
    }
}

} // namespace
} // namespace quarvel
