#pragma once

// A design: the thirteen parameter texts of the main window, kept in a small
// text file. The format is UTF-8 text, one "name = text" line per parameter,
// the names being the command-line option names without their dashes
// ("inductance-gradient = 0.6") or the main window's labels, with or without
// the unit in brackets ("电容器电压（v） = 400", "电容器电压 = 400"); "#" starts
// a comment, blank lines are ignored. A design written has the option names,
// each with its label in a comment line above it. The texts are the fields' texts as they stand, so a design saved
// and opened again gives back every field character for character.
//
// A design may also state the builder's ratings (design_checks.h), each on an
// optional line named as in ratingTable ("armature-area = 50",
// "armature-material = cu"); a design written states those that are not blank,
// after the parameters, each with its label in a comment line above it. A
// design without them reads and is written as it always was.

#include "core/checks/design_checks.h"
#include "core/launcher_params.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace quarvel {

// The texts of a design, in the order of launcherParamTable; a parameter the
// design does not name has none.
using DesignTexts = std::array<std::optional<std::string>, launcherParamTable.size()>;

// The rating texts of a design, in the order of ratingTable; a rating the
// design does not name has none (a line with a blank text names it blank).
using DesignRatingTexts = std::array<std::optional<std::string>, std::tuple_size_v<RatingTexts>>;

// All a design file holds: its parameter texts and its rating texts.
struct Design {
    DesignTexts params;
    DesignRatingTexts ratings;
};

// A design file is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t kMaxDesignBytes = 64 * 1024;

// A field of the main window holds at most this many characters; a design
// text longer than that could not be put in its field as it was checked.
inline constexpr std::size_t kMaxFieldChars = 32767;

// The design text of all thirteen texts (in the order of launcherParamTable).
std::string writeDesign(const std::array<std::string, launcherParamTable.size()>& texts);

// The same with the ratings' lines after the parameters, one for each rating
// that is not blank; with every rating blank, the text of writeDesign(texts).
std::string writeDesign(const std::array<std::string, launcherParamTable.size()>& texts, const RatingTexts& ratings);

// Reads a whole design before anything uses it. source names it in errors
// ("设计文件“a.quarvel”", "剪贴板"). Throws RuntimeError naming the source and
// the line: File for content that is too large or not UTF-8 text,
// InvalidArgument for a line that is not "name = text", an unknown or a
// repeated name or a text longer than a field holds, TypeMismatch for a text that is not a number and Overflow for
// one beyond the range of a double. A rating's line is checked as
// ratingsFromTexts checks it (a blank text passes: the rating is not stated),
// its error naming the source, the line and the rating's label.
DesignTexts readDesign(std::string_view content, std::string_view source);

// The whole design, parameters and ratings, read and checked as readDesign
// reads it (readDesign gives its params).
Design readFullDesign(std::string_view content, std::string_view source);

// The ratings of a design alone (readFullDesign(...).ratings).
DesignRatingTexts readDesignRatings(std::string_view content, std::string_view source);

} // namespace quarvel
