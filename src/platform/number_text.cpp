#include "platform/number_text.h"

#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace quarvel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shape of a decimal number, found by one scan of its text.
struct DecimalShape {
    bool valid = false;
    bool negative = false;
    std::string_view unsignedPart; // digits, point and exponent, without the sign
    // Decimal exponent of the first non-zero digit, saturated; used only to tell
    // an overflow from an underflow when the value is out of range.
    long magnitude = 0;
};

DecimalShape scanDecimal(std::string_view s)
{
    DecimalShape shape;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        shape.negative = s[i] == '-';
        ++i;
    }
    const std::size_t start = i;

    long integerDigits = 0;        // significant digits before the point
    long leadingFractionZeros = 0; // zeros after the point before the first non-zero digit
    bool seenNonZero = false;
    bool anyDigit = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        anyDigit = true;
        if (s[i] != '0' || seenNonZero) {
            seenNonZero = true;
            ++integerDigits;
        }
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            anyDigit = true;
            if (!seenNonZero) {
                if (s[i] == '0')
                    ++leadingFractionZeros;
                else
                    seenNonZero = true;
            }
        }
    }
    if (!anyDigit)
        return shape;

    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i] == '-';
            ++i;
        }
        if (i == s.size() || !isDigit(s[i]))
            return shape;
        for (; i < s.size() && isDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000'000L);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return shape;

    shape.valid = true;
    shape.unsignedPart = s.substr(start);
    shape.magnitude = (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1)) + exponent;
    return shape;
}

} // namespace

double parseNumber(std::string_view text)
{
    std::string_view s = text;
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);

    const DecimalShape shape = scanDecimal(s);
    if (!shape.valid)
        throw RuntimeError::badText(ErrorKind::TypeMismatch, text);

    const char* first = shape.unsignedPart.data();
    const char* last = first + shape.unsignedPart.size();
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: a number of magnitude 10^0 or more is too
        // large; a smaller one is below the smallest double and becomes 0.
        if (shape.magnitude >= 0)
            throw RuntimeError::badText(ErrorKind::Overflow, text);
        value = 0.0;
    } else if (ec != std::errc() || end != last) {
        throw RuntimeError::badText(ErrorKind::TypeMismatch, text);
    }
    return shape.negative ? -value : value;
}

std::optional<double> tryParseNumber(std::string_view text)
{
    try {
        return parseNumber(text);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

std::string formatNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0.0)
        return "0";

    // 15 significant digits, correctly rounded: "d.ddddddddddddde+XX". The
    // exponent is that of the rounded value, so a carry into the next power
    // of ten (999999999999999.9 -> 1E+15) is already taken into account.
    std::array<char, 40> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::scientific, 14);
    const std::string_view sci(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = sci.find('e');
    std::string digits;
    digits += sci[0];
    digits += sci.substr(2, e - 2);
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string out = value < 0 ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent < 0 ? "E-" : "E+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            out += digits;
            out.append(integerDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, integerDigits);
            out += '.';
            out += digits.substr(integerDigits);
        }
    }
    return out;
}

std::string formatNumber(std::optional<double> value)
{
    return value ? formatNumber(*value) : std::string();
}

std::string formatShortest(double value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string formatSignificant(double value, int digits)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0.0)
        value = 0.0; // no minus sign on a negative zero
    digits = std::clamp(digits, 1, 17);
    // The exponent form first: its rounding decides the decimal exponent
    // (9.9996 to 4 digits is 1.000e+01, so "10.00"). to_chars, unlike printf,
    // never takes the locale's decimal comma.
    std::array<char, 48> buffer{};
    auto made = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific,
                              digits - 1);
    const std::string scientific(buffer.data(), made.ptr);
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    if (exponent < -4 || exponent > 5)
        return scientific;
    // Beyond the digits asked for, the plain form shows the rounded value:
    // 123456 to 4 digits is "123500".
    double rounded = value;
    std::from_chars(scientific.data(), scientific.data() + scientific.size(), rounded);
    made = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded, std::chars_format::fixed,
                         std::max(digits - 1 - exponent, 0));
    return std::string(buffer.data(), made.ptr);
}

} // namespace quarvel
