#pragma once

#include "cli/picture.h"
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

// Renders, without a display, the analysis view of one shot of each set's
// texts, the first the reference, into an SVG or PNG file of this many
// pixels. Returns the exit status; a run-time error goes to err as for
// renderPlotPicture, and no file is written.
int renderAnalysisPicture(const std::vector<PlotSet>& sets, PictureFormat format, unsigned width, unsigned height,
                          const std::string& path, std::ostream& err, const ModelChoice& model = {});

} // namespace quarvel::cli
