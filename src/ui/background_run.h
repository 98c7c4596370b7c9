#pragma once

// A window's long work on a thread of its own: the optimiser's search, the
// fit, the sweep. The window stays usable; what the work made, or the error
// that ended it, comes back to the window's own thread, and so does whatever
// the work tells on its way (post).

#include "platform/runtime_error.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace quarvel::ui {

// The error a run ended with, from within a catch block: a RuntimeError as
// it was thrown; anything else (no memory left, a fault of the program) as a
// RuntimeError telling it in the user's words, so that the window reports it
// like any other.
std::shared_ptr<RuntimeError> currentRunError() noexcept;

// How long a run has taken, to a tenth of a second, from its milliseconds:
// "0.0", "12.3".
QString elapsedSecondsText(std::int64_t milliseconds);

class BackgroundRun {
public:
    BackgroundRun() = default;
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    // Tells the work to stop and waits for it.
    ~BackgroundRun() { stop(); }

    // Runs work(cancel) on a new thread, after stopping any work before it;
    // then, on owner's thread (and only while owner lives), done(result,
    // error): the work's result, or the error it threw (whatever it threw,
    // see currentRunError). done comes after finished() has been called, so
    // running() is false by then, and after everything the work posted. Of a
    // run that a later start replaced, neither done nor anything posted
    // comes, even when it was already waiting on owner's thread.
    template <class Result, class Work, class Done>
    void start(QObject* owner, Work work, Done done)
    {
        stop();
        cancel_ = false;
        finished_ = false;
        const std::uint64_t generation = ++generation_;
        thread_ = std::jthread([this, owner, generation, work = std::move(work), done = std::move(done)] {
            std::shared_ptr<Result> result;
            std::shared_ptr<RuntimeError> error;
            try {
                result = std::make_shared<Result>(work(&cancel_));
            } catch (...) {
                error = currentRunError();
            }
            postOf(generation, owner, [this, done, result, error] {
                finished();
                done(result, error);
            });
        });
    }

    // From the work's thread: runs what on owner's thread (and only while
    // owner lives), unless a later start has replaced the run by then.
    template <class What>
    void post(QObject* owner, What what)
    {
        // The run is still the latest: a start waits for the work before it
        // counts the next run.
        postOf(generation_, owner, std::move(what));
    }

    // Asks the work to stop; it ends within a fraction of a second.
    void cancel() { cancel_ = true; }
    // Asks the work to stop and waits for it.
    void stop()
    {
        cancel_ = true;
        if (thread_.joinable())
            thread_.join();
        finished_ = true;
    }
    bool running() const { return thread_.joinable() && !finished_; }

private:
    // Runs what on owner's thread if the run of that generation is still the
    // latest then. What a replaced run left waiting is let be: its thread
    // is long joined, and the thread now running is another run's.
    template <class What>
    void postOf(std::uint64_t generation, QObject* owner, What what)
    {
        QMetaObject::invokeMethod(
            owner,
            [this, generation, what = std::move(what)]() mutable {
                if (generation == generation_)
                    what();
            },
            Qt::QueuedConnection);
    }

    void finished()
    {
        if (thread_.joinable())
            thread_.join();
        finished_ = true;
    }

    std::jthread thread_;
    std::atomic<bool> cancel_{false};
    bool finished_ = true;
    // Counts the runs started, so that what an earlier one posted is let be.
    std::atomic<std::uint64_t> generation_{0};
};

} // namespace quarvel::ui
