#include "core/rounding.h"

#include "platform/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quarvel {

namespace {

constexpr int kMaxDigits = 15;

// A positive decimal d₀.d₁d₂… × 10^exponent, its digits as characters.
struct Decimal {
    std::string digits;
    int exponent = 0;

    double value() const
    {
        const std::string mantissa = digits.size() > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
        return parseNumber(mantissa + "e" + std::to_string(exponent));
    }
};

// A positive finite value to `digits` significant digits, correctly rounded
// to the nearest (to_chars rounds the double's exact value).
Decimal nearestDecimal(double magnitude, int digits)
{
    std::array<char, 64> buffer{};
    const auto made = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific, digits - 1);
    const std::string_view text(buffer.data(), std::size_t(made.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    Decimal decimal;
    decimal.digits += text[0];
    if (e > 2)
        decimal.digits += text.substr(2, e - 2);
    decimal.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return decimal;
}

// The decimal one unit of its last digit higher: 1.99 is 2.00, 9.9 is 10.
Decimal nextUp(Decimal d)
{
    std::size_t i = d.digits.size();
    while (i-- > 0) {
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return d;
        }
        d.digits[i] = '0';
    }
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
    return d;
}

// The decimal one unit of its last digit lower, keeping as many digits:
// 2.00 is 1.99, 1.00 is 0.999 (9.99 one place down).
Decimal nextDown(Decimal d)
{
    std::size_t i = d.digits.size();
    while (i-- > 0) {
        if (d.digits[i] != '0') {
            --d.digits[i];
            break;
        }
        d.digits[i] = '9';
    }
    if (d.digits[0] == '0') {
        d.digits.erase(d.digits.begin());
        d.digits.push_back('9');
        --d.exponent;
    }
    return d;
}

// The magnitude rounded so that it is not above it (down) or not below it (up).
double roundMagnitude(double magnitude, int digits, RoundTowards towards)
{
    Decimal d = nearestDecimal(magnitude, digits);
    double rounded = d.value();
    if (towards == RoundTowards::Down && rounded > magnitude)
        rounded = nextDown(d).value();
    else if (towards == RoundTowards::Up && rounded < magnitude)
        rounded = nextUp(d).value();
    return rounded;
}

// The decimal exponent of a positive finite value: 153.9 is 2.
int exponentOf(double magnitude)
{
    return nearestDecimal(magnitude, 17).exponent;
}

} // namespace

std::string roundedText(double value, int digits, RoundTowards towards)
{
    if (!std::isfinite(value) || value == 0.0)
        return formatNumber(value);
    digits = std::clamp(digits, 1, kMaxDigits);
    // A negative value rounds down as its magnitude rounds up.
    if (value < 0.0) {
        const RoundTowards mirrored = towards == RoundTowards::Down ? RoundTowards::Up
                                      : towards == RoundTowards::Up ? RoundTowards::Down
                                                                    : RoundTowards::Nearest;
        return formatNumber(-roundMagnitude(-value, digits, mirrored));
    }
    return formatNumber(roundMagnitude(value, digits, towards));
}

std::string textWithinUncertainty(double value, double sigma)
{
    if (!std::isfinite(value) || value == 0.0 || !std::isfinite(sigma) || !(sigma > 0.0))
        return formatNumber(value);
    // The place of the uncertainty's second digit, once it is rounded to two.
    const int place = nearestDecimal(sigma, 2).exponent - 1;
    const int digits = exponentOf(std::fabs(value)) - place + 1;
    return roundedText(value, std::clamp(digits, 1, kMaxDigits));
}

std::string shortestTextWithin(double value, double tolerance)
{
    if (!std::isfinite(value) || value == 0.0 || !(tolerance > 0.0))
        return formatNumber(value);
    for (int digits = 1; digits <= kMaxDigits; ++digits) {
        const std::string text = roundedText(value, digits);
        if (std::fabs(parseNumber(text) - value) <= tolerance)
            return text;
    }
    return formatNumber(value);
}

} // namespace quarvel
