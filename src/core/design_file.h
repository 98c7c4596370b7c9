#pragma once

// A design: the thirteen parameter texts of the main window, kept in a small
// text file. The format is UTF-8 text, one "name = text" line per parameter,
// the names being the command-line option names without their dashes
// ("inductance-gradient = 0.6") or the main window's labels, with or without
// the unit in brackets ("电容器电压（v） = 400", "电容器电压 = 400"); "#" starts
// a comment, blank lines are ignored. A design written has the option names,
// each with its label in a comment line above it. The texts are the fields' texts as they stand, so a design saved
// and opened again gives back every field character for character.

#include "core/launcher_params.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The texts of a design, in the order of launcherParamTable; a parameter the
// design does not name has none.
using DesignTexts = std::array<std::optional<std::string>, launcherParamTable.size()>;

// A design file is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t kMaxDesignBytes = 64 * 1024;

// A field of the main window holds at most this many characters; a design
// text longer than that could not be put in its field as it was checked.
inline constexpr std::size_t kMaxFieldChars = 32767;

// The design text of all thirteen texts (in the order of launcherParamTable).
std::string writeDesign(const std::array<std::string, launcherParamTable.size()>& texts);

// Reads a whole design before anything uses it. source names it in errors
// ("设计文件“a.quarvel”", "剪贴板"). Throws RuntimeError naming the source and
// the line: File for content that is too large or not UTF-8 text,
// InvalidArgument for a line that is not "name = text", an unknown or a
// repeated name or a text longer than a field holds, TypeMismatch for a text that is not a number and Overflow for
// one beyond the range of a double.
DesignTexts readDesign(std::string_view content, std::string_view source);

} // namespace quarvel
