#pragma once

// `quarvel-cli curves --png`: the picture is drawn by quarvel-render, a small
// program of its own, so that quarvel-cli itself loads no window library.

#include "core/launcher_params.h"

#include <iosfwd>
#include <string>

namespace quarvel::cli {

// Runs quarvel-render on the texts, the picture (one of kPlotNames) and the
// file, and returns its exit status; what it writes on standard error is
// copied to err unchanged. The renderer is the one installed beside this very
// executable, found through /proc/self/exe. Throws RuntimeError (File) when
// it cannot be found or started, or is killed.
int renderPictureInChild(const ParamTexts& texts, const std::string& plot, const std::string& path, std::ostream& err);

// Where renderPictureInChild looks for quarvel-render.
std::string rendererPath();

} // namespace quarvel::cli
