#pragma once

// `quarvel-cli curves --png`: the picture is drawn by quarvel-render, a small
// program of its own, so that quarvel-cli itself loads no window library.

#include "core/continuous/continuous.h"
#include "core/launcher_params.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace quarvel::cli {

// Runs quarvel-render on the texts, the picture (one of kPlotNames) and the
// file, and returns its exit status; what it writes on standard error is
// copied to err unchanged. The renderer is the one installed beside this very
// executable, found through /proc/self/exe. Throws RuntimeError (File) when
// it cannot be found or started, or is killed.
int renderPictureInChild(const ParamTexts& texts, const std::string& plot, const std::string& path, std::ostream& err);

// One shot of `plot`: the name the legend gives it and its thirteen texts.
struct PlotSet {
    std::string label;
    ParamTexts texts;
};

// The picture format of `plot`.
enum class PictureFormat { Svg, Png };
inline constexpr const char* kPictureFormatNames[] = {"svg", "png"};

// Runs quarvel-render on the analysis view of these shots (the first the
// reference) and returns its exit status, as renderPictureInChild does. The
// shots are solved in the model given.
int renderAnalysisInChild(const std::vector<PlotSet>& sets, PictureFormat format, unsigned width, unsigned height,
                          const std::string& path, std::ostream& err, const ModelChoice& model = {});

// Where renderPictureInChild looks for quarvel-render.
std::string rendererPath();

} // namespace quarvel::cli
