// Text to double and back: parseNumber on any bytes, formatNumber on what it
// accepts and on any double.

#include "platform/number_text.h"
#include "platform/runtime_error.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using quarvel::ErrorKind;
using quarvel::RuntimeError;

[[noreturn]] void fail()
{
    __builtin_trap();
}

void check(bool property)
{
    if (!property)
        fail();
}

// What parseNumber made of a text: the value, or the kind of error.
struct Outcome {
    std::optional<double> value;
    ErrorKind kind = ErrorKind::TypeMismatch;

    bool sameAs(const Outcome& other) const
    {
        if (value.has_value() != other.value.has_value())
            return false;
        if (!value)
            return kind == other.kind;
        return std::memcmp(&*value, &*other.value, sizeof(double)) == 0; // -0 is not 0
    }
};

// Any text gives a finite double or one of the two conversion errors; an
// exception of any other type leaves the fuzzer and ends the run.
Outcome parse(std::string_view text)
{
    Outcome outcome;
    try {
        outcome.value = quarvel::parseNumber(text);
        check(std::isfinite(*outcome.value));
    } catch (const RuntimeError& error) {
        outcome.kind = error.kind();
        check(outcome.kind == ErrorKind::TypeMismatch || outcome.kind == ErrorKind::Overflow);
    }
    return outcome;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The text shown for a finite double: an optional minus sign for a negative
// value, then either the plain form ("0.00012", "310", "2.5") or, for a
// decimal exponent below -4 or from 15 on, the exponent form ("1.5E-05",
// "1E+100"); at most 15 significant digits, no trailing zeros after a point.
void checkShownText(double value, const std::string& text)
{
    std::string_view s = text;
    check(!s.empty());
    const bool negative = s.front() == '-';
    check(negative == (value < 0.0));
    if (negative)
        s.remove_prefix(1);
    check(!s.empty());

    if (value == 0.0) {
        check(s == "0");
        return;
    }

    const std::size_t e = s.find('E');
    if (e != std::string_view::npos) {
        const std::string_view mantissa = s.substr(0, e);
        const std::string_view exponent = s.substr(e + 1);
        check(mantissa.size() == 1 || (mantissa.size() >= 3 && mantissa[1] == '.'));
        check(mantissa[0] >= '1' && mantissa[0] <= '9');
        std::size_t digits = 1;
        for (std::size_t i = 2; i < mantissa.size(); ++i, ++digits)
            check(isDigit(mantissa[i]));
        check(digits <= 15);
        check(mantissa.back() != '0' || mantissa.size() == 1);
        check(exponent.size() >= 3 && exponent.size() <= 4 && (exponent[0] == '+' || exponent[0] == '-'));
        int magnitude = 0;
        for (std::size_t i = 1; i < exponent.size(); ++i) {
            check(isDigit(exponent[i]));
            magnitude = magnitude * 10 + (exponent[i] - '0');
        }
        check(exponent.size() == 3 || exponent[1] != '0'); // two digits at least, no more than needed
        const int decimalExponent = exponent[0] == '-' ? -magnitude : magnitude;
        check(decimalExponent < -4 || decimalExponent >= 15);
        return;
    }

    // Plain form: integer digits, then a point and the fraction when there is one.
    const std::size_t point = s.find('.');
    const std::string_view integer = s.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    check(!integer.empty());
    for (const char c : integer)
        check(isDigit(c));
    for (const char c : fraction)
        check(isDigit(c));
    check(point == std::string_view::npos || (!fraction.empty() && fraction.back() != '0'));
    std::size_t significant = 0;
    int decimalExponent = 0;
    if (integer == "0") {
        check(!fraction.empty()); // "0." before a value below 1
        const std::size_t firstNonZero = fraction.find_first_not_of('0');
        check(firstNonZero != std::string_view::npos);
        decimalExponent = -static_cast<int>(firstNonZero) - 1;
        significant = fraction.size() - firstNonZero;
    } else {
        check(integer[0] != '0');
        decimalExponent = static_cast<int>(integer.size()) - 1;
        significant = integer.find_last_not_of('0') + 1;
        if (!fraction.empty())
            significant = integer.size() + fraction.size();
    }
    check(significant <= 15);
    check(decimalExponent >= -4 && decimalExponent < 15);
}

// What a user sees can be typed back: the shown text reads back to within the
// rounding to 15 digits and shows the same again. The one exception is a value
// so close to the largest double that its 15 digits lie beyond it.
void checkShown(double value)
{
    const std::string text = quarvel::formatNumber(value);
    checkShownText(value, text);

    const Outcome back = parse(text);
    if (!back.value) {
        const std::string_view magnitude = text.front() == '-' ? std::string_view(text).substr(1) : text;
        check(back.kind == ErrorKind::Overflow && magnitude == "1.79769313486232E+308");
        return;
    }
    // In long double, so that the bound does not itself underflow near the
    // smallest doubles: half a unit in the 15th digit plus the rounding to double.
    const long double x = value;
    const long double y = *back.value;
    check(std::fabs(y - x) <= std::fabs(x) * 5.2e-15L);
    check(quarvel::formatNumber(*back.value) == text);
}

// The C library's reading of a text in the "C" locale, which a fuzzer never
// leaves: a second, independent conversion of the same decimal numbers.
void checkAgainstStrtod(std::string_view input, const Outcome& outcome)
{
    const std::string_view trimmed = trimBlanks(input);
    if (trimmed.empty() || trimmed.find_first_not_of("+-.0123456789eE") != std::string_view::npos)
        return; // strtod also takes "inf", "0x1p3", other white space, ...
    const std::string text(trimmed);
    char* end = nullptr;
    errno = 0;
    const double reference = std::strtod(text.c_str(), &end);
    const bool whole = end == text.c_str() + text.size();
    const bool overflow = whole && errno == ERANGE && std::isinf(reference);

    if (outcome.value) {
        check(whole && !overflow);
        check(std::memcmp(&reference, &*outcome.value, sizeof(double)) == 0);
    } else if (outcome.kind == ErrorKind::Overflow) {
        check(overflow);
    } else {
        check(!whole);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const Outcome outcome = parse(input);
    checkAgainstStrtod(input, outcome);

    // Blanks around a text change nothing.
    check(parse(" \t" + std::string(input) + "\t ").sameAs(outcome));

    if (outcome.value)
        checkShown(*outcome.value);

    // Every finite double, not only those a text gives, is shown as above.
    if (size >= sizeof(double)) {
        double bits = 0.0;
        std::memcpy(&bits, data, sizeof bits);
        if (std::isfinite(bits))
            checkShown(bits);
    }
    return 0;
}
