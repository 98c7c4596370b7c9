#pragma once

// The one observer by which a study stops its shots: a flag shared with
// another thread (the user's cancel), and, where the study has one, a flag of
// its own (a sweep that is ending because its reader stopped it). Whatever
// stops them, the study itself returns what it has, marked cancelled where
// the user's flag was set, and never throws for it.

#include "core/discharge.h"

#include <atomic>
#include <cstdint>

namespace quarvel {

// Stops the shots it watches when *cancel or *ending is set (never, without
// either flag).
class CancelWatch : public RunObserver {
public:
    explicit CancelWatch(const std::atomic<bool>* cancel, const std::atomic<bool>* ending = nullptr)
        : cancel_(cancel), ending_(ending)
    {
    }
    bool keepGoing(std::uint64_t, double, double, double) override { return !stopped(); }
    // Whether the user's flag is set.
    bool cancelled() const { return cancel_ && *cancel_; }
    // Whether either flag is set.
    bool stopped() const { return cancelled() || (ending_ && *ending_); }

private:
    const std::atomic<bool>* cancel_;
    const std::atomic<bool>* ending_;
};

} // namespace quarvel
