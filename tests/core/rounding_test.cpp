/*
 * Checks three functions that turn doubles into text. roundedText keeps a given number of
 * significant digits, rounding to nearest, down or up. textWithinUncertainty keeps digits down to
 * the second significant digit of a sigma. shortestTextWithin keeps the fewest digits that stay
 * within a tolerance. Each test walks a table of named cases under SCOPED_TRACE, so a failure
 * names its case. Where a direction or a tolerance promises a bound, parseNumber reads the text
 * back to check that bound as well as the exact string.
 */
#include "core/rounding.h"

#include "core/shot.h"
#include "core/shot_result.h"
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

TEST(RoundedText, SignificantDigitsEachWay)
{
    // One row of the table: the input, the digit count and direction passed to roundedText, and
    // the exact text expected.
    struct Case {
        const char* name;
        double value;
        int digits;
        RoundTowards towards;
        const char* text;
    };
    // Down means towards minus infinity and Up towards plus infinity, so -0.7139357 at 2 digits
    // goes down to -0.72 and up to -0.71. Up can pass the nearest value: 153.81 at 4 digits gives
    // 153.9. Down across a power keeps the lower power's digits: 999.999999999 at 2 digits gives
    // 990, not 1000. A digit count of 0 acts as 1, so 153.9 gives 200; 20 acts as 15, so 0.1 + 0.2
    // prints as 0.3.
    const Case cases[] = {
        {"nearest", 153.89461878087894, 4, RoundTowards::Nearest, "153.9"},
        {"down", 153.89461878087894, 4, RoundTowards::Down, "153.8"},
        {"up", 153.89461878087894, 4, RoundTowards::Up, "153.9"},
        {"up past the nearest", 153.81, 4, RoundTowards::Up, "153.9"},
        {"carry into the next power", 9.996, 3, RoundTowards::Nearest, "10"},
        {"up carries too", 9.991, 3, RoundTowards::Up, "10"},
        {"down below a power keeps its digits", 1.0004, 3, RoundTowards::Down, "1"},
        {"down from just above a power", 0.99996, 3, RoundTowards::Down, "0.999"},
        {"down across a power", 1.0e3 - 1e-9, 2, RoundTowards::Down, "990"},
        {"short already, down", 0.3, 4, RoundTowards::Down, "0.3"},
        {"short already, up", 0.3, 4, RoundTowards::Up, "0.3"},
        {"a capacitance", 59999.96810092871, 3, RoundTowards::Nearest, "60000"},
        {"negative, nearest", -0.7139357, 2, RoundTowards::Nearest, "-0.71"},
        {"negative, down goes further from 0", -0.7139357, 2, RoundTowards::Down, "-0.72"},
        {"negative, up goes towards 0", -0.7139357, 2, RoundTowards::Up, "-0.71"},
        {"small, in exponent form", 1.23456e-7, 3, RoundTowards::Nearest, "1.23E-07"},
        {"large", 123456789.0, 2, RoundTowards::Up, "130000000"},
        {"digits below one are one", 153.9, 0, RoundTowards::Nearest, "200"},
        {"digits above fifteen are fifteen", 0.1 + 0.2, 20, RoundTowards::Nearest, "0.3"},
        {"zero", 0.0, 3, RoundTowards::Down, "0"},
        {"nan", std::numeric_limits<double>::quiet_NaN(), 3, RoundTowards::Nearest, "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = roundedText(c.value, c.digits, c.towards);
        EXPECT_EQ(text, c.text);
        // Only the nan row is skipped; it is not finite, and a comparison with NaN is always
        // false, so the bound check would fail for it.
        if (c.towards == RoundTowards::Down && std::isfinite(c.value)) {
            EXPECT_LE(parseNumber(text), c.value);
        }
        // The text must never round past the value in the wrong direction: an Up text read back is
        // at least the value.
        if (c.towards == RoundTowards::Up && std::isfinite(c.value)) {
            EXPECT_GE(parseNumber(text), c.value);
        }
    }
}

TEST(TextWithinUncertainty, ToTheSecondDigitOfSigma)
{
    struct Case {
        const char* name;
        double value;
        double sigma;
        const char* text;
    };
    // The second significant digit of sigma sets the last kept place: 0.37 ends at hundredths, so
    // 153.894… gives 153.89. Sigma is itself rounded first: 0.0996 becomes 0.10, which ends at
    // hundredths (1.23), while 0.0994 becomes 0.099, which ends at thousandths (1.235). A zero,
    // infinite or NaN sigma falls back to 15 significant digits. A sigma larger than the value
    // still keeps one digit of the value.
    const Case cases[] = {
        {"a mass", 153.89461878087894, 0.37, "153.89"},
        {"a resistance", 0.49906303158069004, 0.0021, "0.4991"},
        {"a capacitance", 59999.96810092871, 12.0, "60000"},
        {"sigma rounds up a place first", 1.23456, 0.0996, "1.23"},
        {"sigma at two digits", 1.23456, 0.0994, "1.235"},
        {"value carries", 9.9996, 0.012, "10"},
        {"small values", 1.2345678e-6, 3.3e-9, "1.2346E-06"},
        {"negative", -2.718281828, 0.05, "-2.718"},
        {"sigma above the value keeps a digit", 0.3, 50.0, "0.3"},
        {"no sigma", 0.49906303158069004, 0.0, "0.49906303158069"},
        {"infinite sigma", 0.49906303158069004, std::numeric_limits<double>::infinity(), "0.49906303158069"},
        {"nan sigma", 2.5, std::numeric_limits<double>::quiet_NaN(), "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textWithinUncertainty(c.value, c.sigma), c.text);
    }
}

TEST(ShortestTextWithin, FewestDigitsWithinTheTolerance)
{
    struct Case {
        const char* name;
        double value;
        double tolerance;
        const char* text;
    };
    // 10000 + 20000/15 is 11333.333…; with a tolerance of 1.33, "11333" is off by 0.333 and
    // passes, and with 0.133 one more digit is needed. A tolerance of 0 gives 15 significant
    // digits.
    const Case cases[] = {
        {"a thousandth of a step of 1333", 10000.0 + 20000.0 / 15.0, 1.33, "11333"},
        {"a finer tolerance", 10000.0 + 20000.0 / 15.0, 0.133, "11333.3"},
        {"a value already short", 15000.0, 1.0, "15000"},
        {"the nearest with one digit", 0.30000000000000004, 1e-6, "0.3"},
        {"negative", -12.666666666666666, 0.01, "-12.67"},
        {"nothing to spare", 1.0 / 3.0, 0.0, "0.333333333333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = shortestTextWithin(c.value, c.tolerance);
        EXPECT_EQ(text, c.text);
        // The read-back bound is skipped for a zero tolerance, since 15 digits of 1/3 still differ
        // from 1/3.
        if (c.tolerance > 0.0) {
            EXPECT_LE(std::fabs(parseNumber(text) - c.value), c.tolerance);
        }
    }
}

} // namespace
} // namespace quarvel
