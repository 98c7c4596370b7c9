#pragma once

// How a search of the optimiser or the fit ended, as NLopt told it: it
// converged, it spent its budget, the library gave up for a reason of its own
// (its result code kept, NLOPT_ROUNDOFF_LIMITED say), or it was cancelled.

#include "core/continuous/continuous.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quarvel {

struct SearchStatus {
    enum class End {
        Converged, // the search's tolerances were met (or nothing was left to refine)
        Budget,    // the shots it may run were spent first
        Failed,    // the library gave up: code says why
        Cancelled, // stopped on request
    };
    End end = End::Converged;
    int code = 1; // the nlopt_result that ended the search (NLOPT_SUCCESS = 1)

    bool operator==(const SearchStatus&) const = default;
};

// Where the library's result says the search ended: NLOPT_MAXEVAL_REACHED
// (and NLOPT_MAXTIME_REACHED) its budget, NLOPT_FORCED_STOP a cancel, any
// other failure failed, the rest converged.
SearchStatus searchStatusOf(int nloptResult);

// The name of an nlopt_result ("NLOPT_ROUNDOFF_LIMITED"); "NLOPT_结果 N" for
// one this program does not know.
std::string nloptResultName(int nloptResult);

// A sentence for the status, the same in the command line and the windows:
// "寻优已收敛", "寻优用完了 400 次发射的限额，未收敛", "寻优失败：NLopt 因舍入
// 误差无法继续（NLOPT_ROUNDOFF_LIMITED）", "寻优已取消". budget is the shots
// the search could run.
std::string searchStatusText(const SearchStatus& status, std::size_t budget);

// The line that tells which model a search's shots were solved in, in the
// words of the command line's options: "model: continuous 1e-09" for the
// continuous model and its tolerance; nothing for the scheme, which goes
// without saying.
std::optional<std::string> modelLine(const ModelChoice& model);

} // namespace quarvel
