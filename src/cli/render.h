#pragma once

#include "core/launcher_params.h"

#include <array>
#include <iosfwd>
#include <string>

namespace quarvel::cli {

// Which window's picture to render.
enum class PlotPicture { Combined, SeparateCurrent, SeparateVoltage, SeparateVelocity, SeparateDisplacement };

// The drawing side of quarvel-render, the only part of the command line that
// needs the windows.

// Renders, without a display, the picture a plot window shows after a shot of
// these texts and one press of its plot button, into a PNG file. Returns the
// exit status; a run-time error goes to err as "error: KIND: MESSAGE".
int renderPlotPicture(const std::array<std::string, launcherParamTable.size()>& texts, PlotPicture picture,
                      const std::string& path, std::ostream& err);

} // namespace quarvel::cli
