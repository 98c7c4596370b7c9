/*
 * Tests the design checks and the ratings they are judged against. The shot's stress, as kept
 * while a shot is simulated, is compared with trapezoid integrals over its own recorded curves, in
 * both models and for three designs. The heating law is checked against worked copper figures and
 * a fusing relation. Rating texts are parsed, formatted back, refused with messages naming the
 * field, and written into design files and read back from them. checkQuantities turns a shot and
 * ratings into quantities, and checkLines turns those into one verdict line per stated rating, in
 * table order.
 */
#include "core/checks/design_checks.h"
#include "core/continuous/continuous.h"
#include "core/design_file.h"
#include "core/discharge.h"
#include "core/shot_curves.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// What the recorded curves of a shot say, integrated by the trapezoid rule
// over their samples (decimated, and with the kept extremes among them):
// ∫I²dt of each phase, the diode phase's highest current, the lowest V_C.
struct FromCurves {
    // Sums of I² times dt split at the diode phase's start, in A²·s.
    double capacitorAction = 0.0;
    double diodeAction = 0.0;
    double diodePeak = 0.0;
    // Starts at 0, so only a voltage that goes below 0 is recorded; a shot whose V_C never
    // reverses leaves it 0.
    double lowestVc = 0.0;
};

FromCurves fromCurves(const ShotCurves& curves)
{
    FromCurves out;
    // Without a diode phase the split is infinite: every interval counts toward the capacitor
    // action, every sample toward lowestVc, and diodePeak stays 0.
    const double split = curves.diodePhaseStart.value_or(INFINITY);
    const std::vector<CurveSample>& s = curves.samples;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // A sample exactly at the split counts toward both the capacitor phase's lowest voltage
        // and the diode phase's peak.
        if (s[k].t <= split)
            out.lowestVc = std::min(out.lowestVc, s[k].Vc);
        if (s[k].t >= split)
            out.diodePeak = std::max(out.diodePeak, s[k].I);
        // The first sample only opens an interval, so it adds no action.
        if (k == 0)
            continue;
        // The trapezoid of I² over one interval: from 0 A to 100 A across 1 µs gives 0.5·(0 +
        // 10⁴)·10⁻⁶ = 5·10⁻³ A²·s.
        const double piece = 0.5 * (s[k - 1].I * s[k - 1].I + s[k].I * s[k].I) * (s[k].t - s[k - 1].t);
        (s[k].t <= split ? out.capacitorAction : out.diodeAction) += piece;
    }
    return out;
}

// A design by the parameters that differ from the defaults.
struct Variant {
    const char* name;
    // Each pair is a member pointer into LauncherParams and the value it is set to, in that
    // field's own SI unit (0.03 is a rail length in metres).
    std::vector<std::pair<double LauncherParams::*, double>> changes;
};

void PrintTo(const Variant& d, std::ostream* out) { *out << d.name; }

class ShotStressOfDesigns : public testing::TestWithParam<Variant> {};

// The stress the shot keeps as it steps is what its own recorded curves
// give, in both models; and the largest current rate is the whole bank
// voltage over L_min, at the start.
TEST_P(ShotStressOfDesigns, MatchesTheRecordedCurves)
{
    LauncherParams params = defaultLauncherParams();
    // Applies each change through its member pointer on top of the defaults.
    for (const auto& [field, value] : GetParam().changes)
        params.*field = value;
    // Each model records its own curves, which are judged only against that model's own outcome.
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "continuous" : "stepped");
        ShotCurves curves;
        const DischargeOutcome outcome =
            continuous ? simulateContinuous(params, kDefaultTolerance, nullptr, &curves)
                       : simulateDischarge(params, kDischargePassLimit, nullptr, &curves);
        const ShotStress s = shotStress(params, outcome);
        const FromCurves c = fromCurves(curves);
        const double G = c.capacitorAction + c.diodeAction;
        ASSERT_GT(G, 0.0);
        EXPECT_NEAR(s.actionIntegral, G, 0.005 * G);
        EXPECT_NEAR(s.capacitorActionIntegral, c.capacitorAction, 0.005 * G);
        EXPECT_NEAR(s.diodeActionIntegral, c.diodeAction, 0.005 * G);
        // The tolerance scales with the whole shot's highest current, so a design with no diode
        // phase, where both peaks are 0, still passes.
        EXPECT_NEAR(s.peakDiodeCurrent, c.diodePeak, 0.005 * outcome.highestCurrent.value());
        // The kept diode peak is positive exactly when the curves record a diode phase start.
        EXPECT_EQ(s.peakDiodeCurrent > 0.0, curves.diodePhaseStart.has_value());
        // The reversal is the lowest V_C below 0 as a percentage of the charge voltage, or 0 when
        // V_C never goes negative.
        const double reversal = std::max(0.0, -c.lowestVc) / params.chargeVoltage * 100.0;
        // The floor of 1 % keeps the tolerance at least 0.005 percentage points, so a near-zero
        // reversal is not held to a vanishing bound.
        EXPECT_NEAR(s.reversal, reversal, 0.005 * std::max(reversal, 1.0));
        // V/H gives A/s, and the factor 1e-6 turns it into A/µs, the unit of peakCurrentRate.
        const double startRate = params.chargeVoltage / params.minInductance * 1e-6; // A/µs
        EXPECT_NEAR(s.peakCurrentRate, startRate, 0.005 * startRate);
        // The absolute figure is pinned only for the default design in the stepped model.
        if (GetParam().changes.empty() && !continuous) {
            EXPECT_NEAR(s.actionIntegral, 4.94e5, 0.005e5); // the default shot's, A²·s
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, ShotStressOfDesigns,
    testing::Values(Variant{"Default", {}},
                    Variant{"RailExitInCapacitorPhase",
                           {{&LauncherParams::railLength, 0.03}, {&LauncherParams::initialVelocity, 200.0}}},
                    Variant{"RingingCurrent",
                           {{&LauncherParams::diodeDrop, 400.0},
                            {&LauncherParams::initialVelocity, 100.0},
                            {&LauncherParams::railLength, 0.1}}}),
    [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// The heating, worked by hand for copper (ρ_m·c_p = 8960·385 = 3 449 600 J/(m³·K),
// α·ρ_e0 = 0.00393·1.678e-8 = 6.594 54e-11 Ω·m/K): G chosen so that the
// exponent α·ρ_e0·G/(A²·ρ_m·c_p) is ln 2 doubles the resistivity, a rise of
// 1/α; a small G rises by ρ_e0·G/(A²·ρ_m·c_p), as with a constant resistivity.
TEST(AdiabaticTemperatureRise, HandWorkedCopper)
{
    const ConductorMaterial& cu = conductor(Conductor::Copper);
    const double A = 1e-4; // 100 mm²
    // From e^(α·ρ_e0·G/(A²·ρ_m·c_p)) = 2: G = ln 2·A²·ρ_m·c_p/(α·ρ_e0). With A² = 1e-8 m⁴ that is
    // about 3.63e8 A²·s.
    const double doubling = std::log(2.0) * (A * A) * 3449600.0 / 6.59454e-11;
    // The tolerance is 1e-9 relative to a rise of about 254.5 K.
    EXPECT_NEAR(adiabaticTemperatureRise(cu, doubling, A), 1.0 / 0.00393, 1e-9 * 254.5);
    // 1e4 A²·s over 100 mm²: 1e12 A²s/m⁴ · 1.678e-8 / 3 449 600 = 4.864 38e-3 K.
    EXPECT_NEAR(adiabaticTemperatureRise(cu, 1e4, A), 4.86433e-3, 1e-7);
    // No action means no rise at all, exactly.
    EXPECT_EQ(adiabaticTemperatureRise(cu, 0.0, A), 0.0);
    // An action of 1e30 A²·s over 1e-9 m² must give infinity, not NaN and not some capped value.
    EXPECT_EQ(adiabaticTemperatureRise(cu, 1e30, 1e-9), INFINITY);
}

// Each material's meltingAction brings it from 20 °C to its melting point,
// and copper's agrees with Onderdonk's fusing relation,
// I = A·√(log10((T_m − T_a)/(234 + T_a) + 1)/(33·t)), A in circular mils.
TEST(AdiabaticTemperatureRise, MeltingActionReachesTheMeltingPoint)
{
    // An area of 1e-5 m²; meltingAction is per area squared, so it is multiplied by A² to give an
    // action in A²·s.
    const double A = 1e-5;
    for (const ConductorMaterial& m : conductorTable) {
        SCOPED_TRACE(std::string(m.key));
        // The rise is measured from 20 °C, so the expected value is the melting point less 20,
        // within 0.01 K.
        EXPECT_NEAR(adiabaticTemperatureRise(m, m.meltingAction * (A * A), A), m.meltingPoint - 20.0, 0.01);
    }
    const double Ta = 20.0;
    // The fusing relation gives I²·t per circular mil squared, the bracket in the square root
    // divided by 33.
    const double perCircularMil = std::log10((conductor(Conductor::Copper).meltingPoint - Ta) / (234.0 + Ta) + 1.0) / 33.0;
    // A circular mil is the area of a circle one mil (25.4 µm) across.
    const double circularMil = M_PI / 4.0 * (25.4e-6 * 25.4e-6); // m²
    // Dividing by the circular mil's area squared in m⁴ turns a per-circular-mil² figure into
    // A²·s/m⁴.
    const double onderdonk = perCircularMil / (circularMil * circularMil); // A²·s/m⁴
    EXPECT_NEAR(onderdonk, 8.44e16, 0.01e16);
    // The table's copper figure must lie within 3 % of the fusing relation.
    EXPECT_NEAR(conductor(Conductor::Copper).meltingAction, onderdonk, 0.03 * onderdonk);
    // The handbooks' order: copper takes the most, the alloy the least.
    EXPECT_GT(conductor(Conductor::Copper).meltingAction, conductor(Conductor::Aluminium).meltingAction);
    EXPECT_GT(conductor(Conductor::Aluminium).meltingAction, conductor(Conductor::Al6061).meltingAction);
}

TEST(DesignRatings, TextsRoundTrip)
{
    // Eleven texts in rating-table order: armature area and material, rail area and material, then
    // the reversal, bank, switch and diode limits.
    RatingTexts texts{" 50 ", "cu", "120.5", "al6061", "10", "2e5", "1.5e5", "3e6", "500", "9e4", "1e6"};
    const DesignRatings ratings = ratingsFromTexts(texts);
    EXPECT_EQ(ratings.armatureArea, 50.0);
    EXPECT_EQ(ratings.armatureMaterial, Conductor::Copper);
    EXPECT_EQ(ratings.railMaterial, Conductor::Al6061);
    EXPECT_EQ(ratings.diodeI2t, 1e6);
    EXPECT_FALSE(ratings.empty());
    const RatingTexts back = ratingTexts(ratings);
    // Blanks around a number are trimmed, both when read and when written back.
    EXPECT_EQ(back[0], "50");
    // Numbers come back formatted, not as typed: "2e5" is written as "2e+05".
    EXPECT_EQ(back[5], "2e+05");
    EXPECT_EQ(ratingsFromTexts(back), ratings);

    // No texts at all gives ratings with nothing stated.
    EXPECT_TRUE(ratingsFromTexts(RatingTexts{}).empty());
    EXPECT_TRUE(ratingsFromTexts(RatingTexts{" ", "\t"}).empty()); // blank: not stated
    // Ratings with nothing stated give all-empty texts, the inverse of the line above.
    EXPECT_EQ(ratingTexts(DesignRatings{}), RatingTexts{});
}

struct BadRating {
    // The index into RatingTexts and ratingTable of the one text the row replaces.
    std::size_t rating;
    const char* text;
    ErrorKind kind;
    const char* detail; // the message after the kind's text, or none
};

// The message of an error of this kind with this detail.
std::optional<std::string> messageOf(ErrorKind kind, const char* detail)
{
    // A row without a detail passes no expected message, so its check gets nullopt instead of a
    // text.
    if (!detail)
        return std::nullopt;
    // The kind's text, then a full-width colon, then the detail.
    return std::string(errorKindText(kind)) + "：" + detail;
}

void PrintTo(const BadRating& b, std::ostream* out) { *out << ratingTable[b.rating].name << " = " << b.text; }

class RatingsRefuse : public testing::TestWithParam<BadRating> {};

TEST_P(RatingsRefuse, NamingTheField)
{
    // Every text here is accepted, so the one replaced from the row is the only one that can fail.
    RatingTexts texts{"50", "cu", "100", "cu", "10", "1e5", "1e5", "1e6", "100", "1e5", "1e6"};
    texts[GetParam().rating] = GetParam().text;
    const std::optional<std::string> message = messageOf(GetParam().kind, GetParam().detail);
    support::expectRuntimeError(GetParam().kind, message, [&] { ratingsFromTexts(texts); });
}

INSTANTIATE_TEST_SUITE_P(
    Table, RatingsRefuse,
    testing::Values(BadRating{0, "0", ErrorKind::InvalidArgument, "“电枢载流面积（mm²）”：必须大于 0，而不是 0"},
                    BadRating{2, "-3", ErrorKind::InvalidArgument, "“导轨截面积（mm²）”：必须大于 0，而不是 -3"},
                    BadRating{7, "abc", ErrorKind::TypeMismatch, "“开关 I²t（A²·s）”中的“abc”不是数字"},
                    BadRating{4, "1e999", ErrorKind::Overflow, nullptr},
                    BadRating{9, "0", ErrorKind::InvalidArgument, nullptr},
                    BadRating{1, "steel", ErrorKind::InvalidArgument,
                              "“电枢材料”：“steel”不是可选的材料，可选：cu、al、al6061"},
                    BadRating{3, "Cu ", ErrorKind::InvalidArgument, nullptr}),
    [](const testing::TestParamInfo<BadRating>& info) { return "Row" + std::to_string(info.index); });

TEST(CheckQuantities, HeatingNeedsBothAreaAndMaterial)
{
    const LauncherParams params = defaultLauncherParams();
    DischargeOutcome outcome;
    outcome.capacitorAction = 4e5;
    outcome.diodeAction = 1e5;
    DesignRatings ratings;
    ratings.armatureArea = 50.0;
    ratings.railMaterial = Conductor::Copper;
    // Each conductor has only half of what its heating needs: the armature has an area but no
    // material, and the rail has a material but no area.
    CheckQuantities checks = checkQuantities(params, outcome, ratings);
    EXPECT_EQ(checks.armatureHeating, std::nullopt);
    EXPECT_EQ(checks.railHeating, std::nullopt);
    // The quantity at index 6 is left empty as well.
    EXPECT_EQ(checkQuantity(checks, 6), std::nullopt);

    ratings.armatureMaterial = Conductor::Aluminium;
    ratings.railArea = 200.0;
    checks = checkQuantities(params, outcome, ratings);
    // Both conductors carry the whole shot's action, 4e5 + 1e5 = 5e5 A²·s, and a rating's area in
    // mm² is passed on as m² (× 1e-6).
    EXPECT_EQ(checks.armatureHeating, adiabaticTemperatureRise(conductor(Conductor::Aluminium), 5e5, 50.0 * 1e-6));
    EXPECT_EQ(checks.railHeating, adiabaticTemperatureRise(conductor(Conductor::Copper), 5e5, 200.0 * 1e-6));
    // The quantity at index 0 is that summed action.
    EXPECT_EQ(checkQuantity(checks, 0), 5e5);
    EXPECT_EQ(checkQuantity(checks, 7), checks.railHeating);
}

// Each stated rating against its quantity: Fail past the limit, Warn within
// 10 % of it (the limit itself included), Ok with 10 % or more to spare.
struct Verdicts {
    const char* name;
    double value;
    double limit;
    CheckVerdict verdict;
};

TEST(CheckLines, VerdictsAtTheBoundaries)
{
    const Verdicts rows[] = {
        {"well within", 50.0, 100.0, CheckVerdict::Ok},
        {"10 % to spare", 90.0, 100.0, CheckVerdict::Ok},
        {"9.5 % to spare", 90.5, 100.0, CheckVerdict::Warn},
        {"at the limit", 100.0, 100.0, CheckVerdict::Warn},
        {"just past", 100.000001, 100.0, CheckVerdict::Fail},
    };
    for (const Verdicts& row : rows) {
        SCOPED_TRACE(row.name);
        DischargeOutcome outcome;
        // The bank-peak line is judged against the outcome's highest current, and the diode-i2t
        // line against the diode phase's action.
        outcome.highestCurrent.raiseTo(row.value);
        CheckQuantities checks;
        checks.stress.diodeActionIntegral = row.value;
        DesignRatings ratings;
        ratings.bankPeak = row.limit;
        ratings.diodeI2t = row.limit;
        const std::vector<CheckLine> lines = checkLines(checks, outcome, ratings);
        // With only these two ratings stated there are two lines, bank-peak first.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].name, "bank-peak");
        EXPECT_EQ(lines[1].name, "diode-i2t");
        for (const CheckLine& line : lines) {
            EXPECT_EQ(line.value, row.value);
            EXPECT_EQ(line.limit, row.limit);
            EXPECT_NEAR(line.margin, (row.limit - row.value) / row.limit * 100.0, 1e-12);
            EXPECT_EQ(verdictName(line.verdict), verdictName(row.verdict));
        }
    }
}

// Every rating gives its line, in the order of the table, each against its
// own quantity; the conductors against the rise to their melting point.
TEST(CheckLines, EachRatingAgainstItsQuantity)
{
    DischargeOutcome outcome;
    outcome.highestCurrent.raiseTo(1000.0);
    CheckQuantities checks;
    // In the order the expected lines show: total action, capacitor action, diode action, diode
    // peak current, current rate, reversal.
    checks.stress = {5.0, 3.0, 2.0, 700.0, 40.0, 6.0};
    checks.armatureHeating = 100.0;
    checks.railHeating = 2000.0;
    // Copper for the armature and aluminium for the rail, each area 1 mm².
    DesignRatings ratings = ratingsFromTexts({"1", "cu", "1", "al", "10", "1100", "1200", "4", "50", "800", "1"});
    const std::vector<CheckLine> lines = checkLines(checks, outcome, ratings);
    const std::vector<std::pair<std::string_view, double>> expected = {
        {"armature-heating", 100.0}, {"rail-heating", 2000.0}, {"max-reversal", 6.0}, {"bank-peak", 1000.0},
        {"switch-peak", 1000.0},     {"switch-i2t", 3.0},      {"switch-di-dt", 40.0}, {"diode-peak", 700.0},
        {"diode-i2t", 2.0},
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, expected[i].first);
        EXPECT_EQ(lines[i].value, expected[i].second) << lines[i].name;
    }
    // A conductor's limit is its rise from 20 °C to its melting point, the same rise the melting
    // test checks.
    EXPECT_NEAR(lines[0].limit, 1064.62, 1e-9);
    EXPECT_NEAR(lines[1].limit, 640.32, 1e-9);
    // The rail's rise of 2000 K is past its limit of 640.32 K.
    EXPECT_EQ(lines[1].verdict, CheckVerdict::Fail);
    // The margin is (4 − 3)/4 = 25 %, more than the 10 % needed for Ok.
    EXPECT_EQ(lines[5].verdict, CheckVerdict::Ok);   // 3 of 4
    EXPECT_EQ(lines[8].verdict, CheckVerdict::Fail); // 2 of 1
    // With no rating stated there is no line.
    EXPECT_TRUE(checkLines(checks, outcome, DesignRatings{}).empty());
}

// ---------------------------------------------------------------------------
// Ratings in design files

std::array<std::string, 13> defaultTexts()
{
    // The thirteen default parameter texts, in launcherParamTable order.
    std::array<std::string, 13> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = launcherParamTable[i].defaultText;
    return texts;
}

TEST(DesignFileRatings, WrittenAfterTheParametersAndReadBack)
{
    const std::array<std::string, 13> texts = defaultTexts();
    // Passing empty ratings writes the same file as passing none.
    EXPECT_EQ(writeDesign(texts, RatingTexts{}), writeDesign(texts)); // no ratings: as ever

    RatingTexts ratings{};
    ratings[0] = "50";
    ratings[1] = "cu";
    ratings[10] = "1.5e6";
    const std::string written = writeDesign(texts, ratings);
    // rfind at position 0 finds a match only at the start, so the ratings come after a complete
    // parameter section that is left unchanged.
    EXPECT_EQ(written.rfind(writeDesign(texts), 0), 0u);
    // Each stated rating is written with its label as a comment line right above its key.
    EXPECT_NE(written.find("# 电枢载流面积（mm²）\narmature-area = 50\n"), std::string::npos);
    EXPECT_NE(written.find("armature-material = cu\n"), std::string::npos);
    EXPECT_NE(written.find("diode-i2t = 1.5e6\n"), std::string::npos);
    // A rating left empty is not written at all.
    EXPECT_EQ(written.find("rail-area"), std::string::npos);

    const Design design = readFullDesign(written, "f");
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(design.params[i], texts[i]);
    for (std::size_t i = 0; i < ratings.size(); ++i) {
        // A rating that was never written reads back as nullopt, not as an empty text.
        if (ratings[i].empty())
            EXPECT_EQ(design.ratings[i], std::nullopt) << ratingTable[i].name;
        else
            EXPECT_EQ(design.ratings[i], ratings[i]) << ratingTable[i].name;
    }
    // The separate readers agree with the full read on the same file.
    EXPECT_EQ(readDesign(written, "f"), design.params);
    EXPECT_EQ(readDesignRatings(written, "f"), design.ratings);

    // A design without them has none; a blank one is named blank.
    EXPECT_EQ(readDesignRatings(writeDesign(texts), "f"), DesignRatingTexts{});
    // A key with nothing but a comment after it reads as an empty text, which is not the same as
    // absent, and it can sit beside a parameter line.
    const DesignRatingTexts blank = readDesignRatings("rail-area =   # later\nprojectile-mass = 1\n", "f");
    EXPECT_EQ(blank[2], "");
}

TEST(DesignFileRatings, RefusesABadRatingLine)
{
    // Each row is one bad rating line, with the kind and detail it must be refused with.
    const struct {
        const char* content;
        ErrorKind kind;
        const char* detail;
    } rows[] = {
        {"projectile-mass = 1\narmature-area = -1\n", ErrorKind::InvalidArgument,
         "设计文件“a”第 2 行：“电枢载流面积（mm²）”：必须大于 0，而不是 -1"},
        {"switch-di-dt = fast\n", ErrorKind::TypeMismatch, "设计文件“a”第 1 行：“开关 di/dt（A/µs）”中的“fast”不是数字"},
        {"rail-material = iron\n", ErrorKind::InvalidArgument,
         "设计文件“a”第 1 行：“导轨材料”：“iron”不是可选的材料，可选：cu、al、al6061"},
        {"bank-peak = 1\nbank-peak = 2\n", ErrorKind::InvalidArgument, "设计文件“a”第 2 行：参数“bank-peak”重复出现"},
        {"rail-heat = 1\n", ErrorKind::InvalidArgument, "设计文件“a”第 1 行：未知的参数名“rail-heat”"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        // The parameters' reading refuses the file as the whole reading does.
        support::expectRuntimeError(row.kind, messageOf(row.kind, row.detail),
                                    [&] { readDesign(row.content, "设计文件“a”"); });
        support::expectRuntimeError(row.kind, messageOf(row.kind, row.detail),
                                    [&] { readDesignRatings(row.content, "设计文件“a”"); });
    }
}

} // namespace
} // namespace quarvel
