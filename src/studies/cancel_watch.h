#pragma once

// An observer that stops a shot once a flag shared with another thread is set.

#include "core/discharge.h"

#include <atomic>
#include <cstdint>

namespace quarvel {

// Stops the shots it watches when *cancel is set (never, without a flag).
class CancelWatch : public RunObserver {
public:
    explicit CancelWatch(const std::atomic<bool>* cancel) : cancel_(cancel) {}
    bool keepGoing(std::uint64_t, double, double, double) override { return !cancelled(); }
    bool cancelled() const { return cancel_ && *cancel_; }

private:
    const std::atomic<bool>* cancel_;
};

} // namespace quarvel
