#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// Text to double, the one conversion for every number the program reads.
//
// Accepted, whatever the locale: optional blanks (spaces, tabs), an optional
// sign, digits with an optional decimal point ("5", "5.", ".5", "-0.7"), an
// optional decimal exponent ("2e-3", "1E+15"), optional blanks. The value is
// the correctly rounded double; a number below the smallest double becomes 0.
//
// Throws RuntimeError of kind TypeMismatch for empty text or anything else
// ("1,5", "inf", "nan", "0x10", "1e"), and of kind Overflow for a number
// beyond the range of a double.
double parseNumber(std::string_view text);

// The same conversion for text that may not be a number: unset where
// parseNumber would raise its error.
std::optional<double> tryParseNumber(std::string_view text);

// Double to text, the one conversion for every number the program shows:
// at most 15 significant digits, correctly rounded, trailing zeros dropped,
// "0." before a value below 1, a minus sign only for a negative value (so -0
// is "0"), and the exponent form "1E-05", "9.48416184766252E-10", "1E+15"
// when the decimal exponent is below -4 or at least 15.
std::string formatNumber(double value);

// An unset value is empty text.
std::string formatNumber(std::optional<double> value);

// The shortest text that reads back as the same double ("5e-08", "31.000000000000004"),
// for data files rather than the windows.
std::string formatShortest(double value);

// A value to a fixed number of significant digits, for readouts: trailing
// zeros kept ("1.200", "12.50", "1250", "123500"), the plain form while the
// decimal exponent is from -4 to 5 and the exponent form beyond ("1.235e+06",
// "2.500e-05"); -0 is "0.000"; "nan", "inf" and "-inf" as they are.
std::string formatSignificant(double value, int digits);

} // namespace quarvel
