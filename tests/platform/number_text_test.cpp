/*
 * Tests parseNumber, its non-throwing form tryParseNumber, formatNumber and formatSignificant.
 * Accepted texts must give exactly the expected double and its sign bit, and tryParseNumber must
 * agree with parseNumber. Rejected texts must raise TypeMismatch or Overflow with no field set,
 * and tryParseNumber must give no value for them. Full-width input gets a hint in its message, and
 * the messages quote the text and any field set afterwards. formatNumber writes fifteen
 * significant digits, switches to E form below 0.0001 and from 1e15, and reads back within those
 * digits.
 */
#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include "support/runtime_errors.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace quarvel {
namespace {

// One accepted input: name labels the test, text is parsed, value is the expected double, compared
// bit for bit on sign.
struct ParseCase {
    const char* name;
    const char* text;
    double value;
};

// Prints only the case name, so gtest output names the case instead of dumping the struct.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseNumberAccepts : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberAccepts, GivesTheCorrectlyRoundedDouble)
{
    const ParseCase& c = GetParam();
    const double value = parseNumber(c.text);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked apart; this is what
    // separates the "-0" and "-2e-324" cases from their positive forms.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << '"' << c.text << '"';
    // The form for texts that may not be numbers reads them alike.
    const std::optional<double> tried = tryParseNumber(c.text);
    // ASSERT stops the case here, so *tried is never read from an empty optional.
    ASSERT_TRUE(tried.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(std::signbit(*tried), std::signbit(c.value)) << '"' << c.text << '"';
    EXPECT_EQ(*tried, c.value) << '"' << c.text << '"';
}

// "WindowRegistry" is only a prefix on the test names. The cases show underflow rounding to a zero
// of the text's sign ("1e-400" gives 0, "-2e-324" gives -0), an exponent too large for any integer
// still giving 0, and digits past seventeen still correctly rounded.
INSTANTIATE_TEST_SUITE_P(
    WindowRegistry, ParseNumberAccepts,
    testing::Values(ParseCase{"Integer", "310", 310.0}, ParseCase{"Decimal", "0.6", 0.6},
                    ParseCase{"Negative", "-0.7", -0.7}, ParseCase{"ExplicitPlus", "+1.5", 1.5},
                    ParseCase{"SurroundingBlanks", "  \t1.5 \t ", 1.5},
                    ParseCase{"LeadingPoint", ".439444915467244", 0.439444915467244},
                    ParseCase{"TrailingPoint", "5.", 5.0}, ParseCase{"LeadingZeros", "0020000", 20000.0},
                    ParseCase{"LowerExponent", "2e-3", 0.002}, ParseCase{"UpperSignedExponent", "1E+15", 1e15},
                    ParseCase{"PointAndExponent", ".5e1", 5.0}, ParseCase{"NegativeZero", "-0", -0.0},
                    ParseCase{"LargestDouble", "1.7976931348623157e308", DBL_MAX},
                    ParseCase{"SmallestSubnormal", "4.9e-324", std::numeric_limits<double>::denorm_min()},
                    ParseCase{"BelowSmallestIsZero", "1e-400", 0.0},
                    ParseCase{"NegativeBelowSmallestIsZero", "-2e-324", -0.0},
                    ParseCase{"HugeNegativeExponent", "1e-99999999999999999999", 0.0},
                    ParseCase{"ManyDigits", "3.14159265358979323846264338327950288", 3.141592653589793}),
    [](const auto& info) { return std::string(info.param.name); });

// One rejected input and the kind parseNumber must raise for it.
struct RejectCase {
    const char* name;
    const char* text;
    ErrorKind kind;
};

void PrintTo(const RejectCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseNumberRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParseNumberRejects, RaisesTheRightKindWithTheText)
{
    const RejectCase& c = GetParam();
    if (const auto error = quarvel::support::runtimeErrorOf([&c] { parseNumber(c.text); })) {
        EXPECT_EQ(error->kind(), c.kind) << '"' << c.text << '"';
        // parseNumber never sets a field itself; callers add one with setField or setParam, as the
        // message test further down does.
        EXPECT_TRUE(error->field().empty());
    }
    // Both TypeMismatch and Overflow texts give an empty optional here, so the two kinds look
    // alike to tryParseNumber.
    EXPECT_FALSE(tryParseNumber(c.text).has_value()) << '"' << c.text << '"';
}

constexpr auto kMismatch = ErrorKind::TypeMismatch;
// Four hundred nines is about 1e400, an overflow and not a mismatch; it is kept at namespace scope
// so the c_str pointer in its case stays valid while the suite runs.
const std::string kFourHundredNines(400, '9');

// The last five cases are well-formed numbers too large for a double, so they are Overflow;
// "0.001e99999999999999999999" shows that a saturated exponent is still reported as overflow and
// not as a mismatch.
INSTANTIATE_TEST_SUITE_P(
    WindowRegistry, ParseNumberRejects,
    testing::Values(RejectCase{"Empty", "", kMismatch}, RejectCase{"Blanks", "   ", kMismatch},
                    RejectCase{"Letters", "abc", kMismatch}, RejectCase{"TrailingLetters", "1.5mm", kMismatch},
                    RejectCase{"DecimalComma", "1,5", kMismatch}, RejectCase{"Grouping", "20 000", kMismatch},
                    RejectCase{"Infinity", "inf", kMismatch}, RejectCase{"NotANumber", "nan", kMismatch},
                    RejectCase{"Hexadecimal", "0x10", kMismatch}, RejectCase{"BasicHex", "&H10", kMismatch},
                    RejectCase{"LonePoint", ".", kMismatch}, RejectCase{"LoneSign", "-", kMismatch},
                    RejectCase{"DoubleSign", "--1", kMismatch}, RejectCase{"TwoPoints", "1.2.3", kMismatch},
                    RejectCase{"ExponentWithoutDigits", "1e", kMismatch},
                    RejectCase{"ExponentSignOnly", "1e+", kMismatch},
                    RejectCase{"ExponentOnly", "e5", kMismatch}, RejectCase{"FractionalExponent", "1e2.5", kMismatch},
                    RejectCase{"FullWidthDigit", "\xEF\xBC\x91", kMismatch},
                    RejectCase{"BeyondLargest", "1.7976931348623159e308", ErrorKind::Overflow},
                    RejectCase{"HugeExponent", "1e309", ErrorKind::Overflow},
                    RejectCase{"NegativeHuge", "-1e309", ErrorKind::Overflow},
                    RejectCase{"ManyIntegerDigits", kFourHundredNines.c_str(), ErrorKind::Overflow},
                    RejectCase{"SaturatedExponent", "0.001e99999999999999999999", ErrorKind::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

// What a Chinese input method types: full-width digits and signs, the
// ideographic full stop and comma. Still a type mismatch, with a hint.
TEST(ParseNumber, FullWidthCharactersAreRefusedWithAHint)
{
    // The hint is appended after the quoted text, right where the message's closing "不是数字" ends.
    const std::string hint = "：数字要用半角字符输入（如 310.5），不能用全角数字或中文标点";
    const struct {
        const char* text;
        // Whether the message must end with the hint; "三百" and the ASCII "1,5" are plain
        // mismatches and get none.
        bool hinted;
    } cases[] = {
        {"３１０", true}, {"３１０。５", true}, {"1，5", true}, {"－5", true}, {"310\u3000", true},
        {"1、5", true},   {"三百", false},      {"1,5", false}, {"abc", false},
    };
    for (const auto& c : cases) {
        // The expected message is built from the input, so the quoted text must come back byte for
        // byte.
        EXPECT_RUNTIME_ERROR(ErrorKind::TypeMismatch,
                             "类型不匹配：“" + std::string(c.text) + "”不是数字" + (c.hinted ? hint : ""),
                             parseNumber(c.text));
    }
}

TEST(ParseNumber, ErrorMessageQuotesTheTextAndTheField)
{
    using support::runtimeErrorOf;
    // The message first names only the text; after setParam the field's name is quoted before it.
    if (auto error = runtimeErrorOf([] { parseNumber("abc"); })) {
        EXPECT_EQ(error->message(), "类型不匹配：“abc”不是数字");
        error->setParam(1, "子弹重量（g）");
        EXPECT_EQ(error->message(), "类型不匹配：“子弹重量（g）”中的“abc”不是数字");
        // setParam records the parameter's index, which param() returns, as well as naming the
        // field.
        EXPECT_EQ(error->param(), 1u);
    }
    if (auto error = runtimeErrorOf([] { parseNumber(""); })) {
        error->setField("电容（uF）");
        // An empty text gets its own wording, "为空", instead of quoting an empty string.
        EXPECT_EQ(error->message(), "类型不匹配：“电容（uF）”为空，不是数字");
    }
    if (auto error = runtimeErrorOf([] { parseNumber("1e999"); })) {
        error->setField("电容（uF）");
        // An overflow message quotes the text as given and ends with the range wording instead of
        // "不是数字".
        EXPECT_EQ(error->message(), "溢出：“电容（uF）”中的“1e999”超出了双精度数的范围");
    }
}

// One formatting case: the double and the exact text formatNumber must write for it.
struct FormatCase {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormatNumberWrites : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberWrites, TheExactText)
{
    EXPECT_EQ(formatNumber(GetParam().value), GetParam().text);
}

// Fifteen significant digits are kept and trailing zeros dropped, so 0.1 + 0.2 gives "0.3" and
// -0.0 gives "0". 999999999999999.9 rounds to 1e15 at fifteen digits and so takes E form, while
// 9.999999999999999e-5 rounds up to 0.0001 and so stays plain.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatNumberWrites,
    testing::Values(
        FormatCase{"Zero", 0.0, "0"}, FormatCase{"NegativeZero", -0.0, "0"}, FormatCase{"One", 1.0, "1"},
        FormatCase{"Negative", -310.0, "-310"}, FormatCase{"LeadingZero", 0.5, "0.5"},
        FormatCase{"NegativeLeadingZero", -0.71394, "-0.71394"}, FormatCase{"Integer", 20000.0, "20000"},
        FormatCase{"TrailingZerosDropped", 1.5000, "1.5"}, FormatCase{"BinaryNoise", 0.1 + 0.2, "0.3"},
        FormatCase{"Third", 1.0 / 3.0, "0.333333333333333"}, FormatCase{"TwoThirds", 2.0 / 3.0, "0.666666666666667"},
        FormatCase{"SmallestPlain", 0.0001, "0.0001"}, FormatCase{"LargestExponentBelow", 0.00001, "1E-05"},
        FormatCase{"ExponentWithMantissa", 0.000012345, "1.2345E-05"},
        FormatCase{"FifteenDigitInteger", 123456789012345.0, "123456789012345"},
        FormatCase{"FifteenDigitsPlain", 99999999999999.9, "99999999999999.9"},
        FormatCase{"TenToTheFifteen", 1e15, "1E+15"},
        FormatCase{"SixteenDigitInteger", 1234567890123456.0, "1.23456789012346E+15"},
        FormatCase{"CarryIntoExponentForm", 999999999999999.9, "1E+15"},
        FormatCase{"CarryOutOfExponentForm", 9.999999999999999e-5, "0.0001"},
        FormatCase{"CarryToOne", 0.9999999999999999, "1"}, FormatCase{"CarryInMiddle", 1.9999999999999996, "2"},
        FormatCase{"ThreeDigitExponent", 1e100, "1E+100"}, FormatCase{"NegativeThreeDigitExponent", -1e-100, "-1E-100"},
        FormatCase{"LargestDouble", DBL_MAX, "1.79769313486232E+308"},
        FormatCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        FormatCase{"SmallFigure", 9.48416184766252E-10, "9.48416184766252E-10"},
        FormatCase{"GradientOfThree", 0.4 * 1.0986122886681098, "0.439444915467244"},
        FormatCase{"AugmentedGradient", 0.8 * 1.0986122886681098, "0.878889830934488"},
        FormatCase{"RoundsLastDigitUp", 300.0 / 21.0 * 2.82 / 50.0, "0.805714285714286"},
        FormatCase{"RoundsLastDigitDown", 1.2 + 300.0 / 21.0 * 2.82 / 50.0, "2.00571428571429"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatNumber, UnsetIsEmptyText)
{
    // An unset optional writes as empty text; a set one writes as its value alone would.
    EXPECT_EQ(formatNumber(std::optional<double>()), "");
    EXPECT_EQ(formatNumber(std::optional<double>(-0.5)), "-0.5");
}

TEST(FormatNumber, ReadsBackWithinFifteenDigits)
{
    for (const double value : {0.6, -0.713935713975016, 8242756.16475121, 1e-7, 6.02214076e23, 2100.6699999955}) {
        // Fifteen digits leave an error of at most about half a unit in the fifteenth digit, hence
        // the 5e-15 relative bound, and the read-back value must format to the same text.
        const double back = parseNumber(formatNumber(value));
        EXPECT_NEAR(back, value, std::fabs(value) * 5e-15) << value;
        EXPECT_EQ(formatNumber(back), formatNumber(value));
    }
}

TEST(FormatSignificant, FourDigitsForReadouts)
{
    // Four significant digits with trailing zeros kept: 123456 is rounded to 123500 and stays
    // plain, 999999 rounds to 1.000e+06 with a lowercase e, 2.5e-5 uses the e form, and NaN and
    // infinity come out as words.
    const std::pair<double, const char*> cases[] = {
        {1.2, "1.200"},          {12.5, "12.50"},        {1250.0, "1250"},        {-0.0, "0.000"},
        {9.9996, "10.00"},       {99999.0, "100000"},    {123456.0, "123500"}, {0.00012344, "0.0001234"},
        {2.5e-5, "2.500e-05"},   {-37.123, "-37.12"},     {0.0, "0.000"},          {999999.0, "1.000e+06"}, {1234567.0, "1.235e+06"},
        {std::nan(""), "nan"},   {-HUGE_VAL, "-inf"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatSignificant(value, 4), text) << value;
    // The second argument sets the digit count: two gives "0.33".
    EXPECT_EQ(formatSignificant(1.0 / 3.0, 2), "0.33");
}

} // namespace
} // namespace quarvel
