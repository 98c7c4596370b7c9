#pragma once

// What a fit to a measured shot found, as lines of text: each fitted value
// with its one sigma, the strongly correlated pairs, the time offset, the
// baseline, the samples used and left out, the residual against the noise,
// the exit velocities, the shots run, the warnings and, where no value is
// adopted, why. A search that stopped at its budget, or that NLopt gave up,
// is told in a warning right after the fitted values. The command line writes them to standard error; the fit
// window lists them.

#include "studies/trace_fit.h"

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
    std::string velocityHint; // "请给出实测的出口速度（--velocity）"
    std::string keptStart;    // "设计文件中保留初值"
};

// The command line's wording: options by name.
FitReportWording commandLineWording();

struct FitReportLine {
    enum class Kind {
        Value,       // a finding: fit:, offset:, baseline:, samples:, residual:, velocity:, shots:
        Correlation, // "correlation: ..."
        Warning,     // "warning: ...": something to mistrust
        Refusal,     // "refused: ...": why no value is adopted
    };
    Kind kind = Kind::Value;
    std::string text; // without a line end
};

// The report of a fit run with settings, in order.
std::vector<FitReportLine> fitReport(const FitResult& result, const FitSettings& settings,
                                     const FitReportWording& wording);

// A parameter's display unit, as its label gives it ("mΩ"); empty for none.
std::string paramDisplayUnit(std::size_t param);

} // namespace quarvel
