#pragma once

// The optimiser's local refinements in step: several searches, each in a
// thread of its own, whose requests for shots make one batch.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace quarvel {

// The local refinements run side by side, each COBYLA in a thread of its
// own, in step: every run asks for its next design and waits; when all the
// runs still going have asked, the designs are evaluated as one batch and
// each run gets its answer. A run's course depends only on its own answers,
// so the batches, and the answer, do not depend on timing or threads.
class Lockstep {
public:
    struct Answer {
        double objective = 0.0;
        std::vector<double> constraints;
        bool stop = false;
    };

    explicit Lockstep(std::size_t runs) : slots_(runs) {}

    // From run `run`'s thread: waits for the answer at x.
    Answer ask(std::size_t run, const std::vector<double>& x)
    {
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[run];
        slot.x = x;
        slot.asking = true;
        coordinator_.notify_one();
        runs_.wait(lock, [&slot] { return !slot.asking; });
        return slot.answer;
    }

    // From run `run`'s thread: it has ended.
    void finish(std::size_t run)
    {
        const std::lock_guard lock(mutex_);
        slots_[run].done = true;
        coordinator_.notify_one();
    }

    // Waits until every run has asked or ended; the runs asking, in order,
    // with their points, or none when all have ended.
    std::vector<std::pair<std::size_t, std::vector<double>>> collect()
    {
        std::unique_lock lock(mutex_);
        coordinator_.wait(lock, [this] {
            return std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.asking || s.done; });
        });
        std::vector<std::pair<std::size_t, std::vector<double>>> asking;
        for (std::size_t run = 0; run < slots_.size(); ++run) {
            if (slots_[run].asking)
                asking.emplace_back(run, slots_[run].x);
        }
        return asking;
    }

    void answer(const std::vector<std::pair<std::size_t, Answer>>& answers)
    {
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [run, answer] : answers) {
                slots_[run].answer = answer;
                slots_[run].asking = false;
            }
        }
        runs_.notify_all();
    }

private:
    struct Slot {
        std::vector<double> x;
        Answer answer;
        bool asking = false;
        bool done = false;
    };
    std::mutex mutex_;
    std::condition_variable coordinator_;
    std::condition_variable runs_;
    std::vector<Slot> slots_;
};

} // namespace quarvel
