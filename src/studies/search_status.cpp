/*
 * Sorts NLopt result codes into the search's end states and turns a status into the names and
 * sentences shown for it, plus the line naming a continuous model. searchStatusOf picks the end
 * state; searchStatusText builds the sentence and, for a failure, adds a reason and
 * nloptResultName's name of the code.
 */
#include "studies/search_status.h"

#include "platform/number_text.h"

#include <nlopt.h>

#include <cstddef>

namespace quarvel {

SearchStatus searchStatusOf(int nloptResult)
{
    // NLOPT_FORCED_STOP is negative, so it must be matched here before the sign test below, or a
    // cancel would count as failed.
    switch (nloptResult) {
    case NLOPT_MAXEVAL_REACHED:
    case NLOPT_MAXTIME_REACHED: return {SearchStatus::End::Budget, nloptResult};
    case NLOPT_FORCED_STOP: return {SearchStatus::End::Cancelled, nloptResult};
    default: break;
    }
    // Every other negative code fails; positive codes, NLOPT_XTOL_REACHED or NLOPT_STOPVAL_REACHED
    // say, count as converged.
    return {nloptResult < 0 ? SearchStatus::End::Failed : SearchStatus::End::Converged, nloptResult};
}

std::string nloptResultName(int nloptResult)
{
    switch (nloptResult) {
    case NLOPT_FAILURE: return "NLOPT_FAILURE";
    case NLOPT_INVALID_ARGS: return "NLOPT_INVALID_ARGS";
    case NLOPT_OUT_OF_MEMORY: return "NLOPT_OUT_OF_MEMORY";
    case NLOPT_ROUNDOFF_LIMITED: return "NLOPT_ROUNDOFF_LIMITED";
    case NLOPT_FORCED_STOP: return "NLOPT_FORCED_STOP";
    case NLOPT_SUCCESS: return "NLOPT_SUCCESS";
    case NLOPT_STOPVAL_REACHED: return "NLOPT_STOPVAL_REACHED";
    case NLOPT_FTOL_REACHED: return "NLOPT_FTOL_REACHED";
    case NLOPT_XTOL_REACHED: return "NLOPT_XTOL_REACHED";
    case NLOPT_MAXEVAL_REACHED: return "NLOPT_MAXEVAL_REACHED";
    case NLOPT_MAXTIME_REACHED: return "NLOPT_MAXTIME_REACHED";
    default: break;
    }
    // A code outside the list, 42 say, gives "NLOPT_结果 42".
    return "NLOPT_结果 " + std::to_string(nloptResult);
}

std::string searchStatusText(const SearchStatus& status, std::size_t budget)
{
    switch (status.end) {
    case SearchStatus::End::Converged: return "寻优已收敛";
    case SearchStatus::End::Budget:
        return "寻优用完了 " + std::to_string(budget) + " 次发射的限额，未收敛";
    case SearchStatus::End::Cancelled: return "寻优已取消";
    // Only Failed leaves the switch, to have its reason picked by code below.
    case SearchStatus::End::Failed: break;
    }
    std::string reason;
    switch (status.code) {
    case NLOPT_ROUNDOFF_LIMITED: reason = "NLopt 因舍入误差无法继续"; break;
    case NLOPT_INVALID_ARGS: reason = "NLopt 认为寻优的设置无效"; break;
    case NLOPT_OUT_OF_MEMORY: reason = "NLopt 内存不足"; break;
    default: reason = "NLopt 无法继续"; break;
    }
    return "寻优失败：" + reason + "（" + nloptResultName(status.code) + "）";
}

std::optional<std::string> modelLine(const ModelChoice& model)
{
    if (!model.continuous())
        return std::nullopt;
    return "model: continuous " + formatShortest(model.tolerance);
}

} // namespace quarvel
