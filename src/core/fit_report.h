#pragma once

// What a fit to a measured shot found, as lines of text: each fitted value
// with its one sigma, the strongly correlated pairs, the time offset, the
// residual, the model's exit velocity, the shots run, and the warnings. The
// command line writes them to standard error; the fit window lists them.

#include "core/trace_fit.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// Two fitted parameters whose errors correlate at least this strongly are told.
inline constexpr double kStrongCorrelation = 0.8;

// How a report names what its reader knows by name: a parameter (the command
// line's option, "initial-resistance", or the window's label, "初始电阻"),
// where the measured exit velocity is given, and what keeps an undetermined
// parameter's starting text.
struct FitReportWording {
    std::function<std::string(std::size_t param)> paramName; // by place in launcherParamTable
    std::string velocityHint; // "请用 --velocity 给出实测的出口速度"
    std::string keptStart;    // "设计文件中保留初值"
};

// The command line's wording: options by name.
FitReportWording commandLineWording();

struct FitReportLine {
    enum class Kind {
        Value,       // "fit: ..."
        Correlation, // "correlation: ..."
        Offset,      // "offset: ..."
        Residual,    // "residual: ..."
        Velocity,    // "velocity: ..."
        Shots,       // "shots: ..."
        Warning,     // "warning: ..."
    };
    Kind kind;
    std::string text; // without a line end
};

// The report of a fit, in order. measuredVelocity is the one the fit was
// given, if any.
std::vector<FitReportLine> fitReport(const FitResult& result, std::optional<double> measuredVelocity,
                                     const FitReportWording& wording);

// A parameter's display unit, as its label gives it ("mΩ"); empty for none.
std::string paramDisplayUnit(std::size_t param);

} // namespace quarvel
