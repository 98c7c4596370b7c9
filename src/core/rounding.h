#pragma once

// Numbers a person would type: the texts the tools write into the main
// window's fields, rounded to what matters and no further.
//
// Every text here is the program's double-to-text conversion (formatNumber)
// of a decimal of at most 15 significant digits, so it reads back as that
// decimal's double and shows all of its digits and no others.

#include <string>

namespace quarvel {

// Which way a value is rounded: to the nearest, or down or up (towards −∞ or
// +∞), so that the rounded value stays on a chosen side of the value.
enum class RoundTowards { Nearest, Down, Up };

// A value rounded to `digits` significant digits (1 to 15): 153.89461878087894
// to 4 is "153.9", down "153.8", up "153.9". Down never reads as more than the
// value, up never less; a value that is already short stays as it is
// ("0.3" down to 4 digits is "0.3"). NaN and the infinities as formatNumber
// writes them.
std::string roundedText(double value, int digits, RoundTowards towards = RoundTowards::Nearest);

// A measured or fitted value rounded to its one-sigma uncertainty: to the
// decimal place of the uncertainty's second significant digit, the
// uncertainty taken at two digits first (153.89461878087894 ± 0.37 is
// "153.89"; 0.49906 ± 0.0021 is "0.4991"; 59999.968 ± 12 is "60000"). At
// least one significant digit of the value stays, however large the
// uncertainty, and at most 15. An uncertainty that is 0, negative, NaN or
// infinite leaves the value as formatNumber writes it.
std::string textWithinUncertainty(double value, double sigma);

// The shortest text, in significant digits, whose value lies within
// `tolerance` of the value: 11333.333333333334 within 1.3 is "11333", within
// 0.13 "11333.3". A tolerance that is not above 0 leaves the value as
// formatNumber writes it.
std::string shortestTextWithin(double value, double tolerance);

} // namespace quarvel
