#pragma once

// A window's long work on a thread of its own: the optimiser's search, the
// fit. The window stays usable; what the work made, or the run-time error that
// ended it, comes back to the window's own thread.

#include "platform/runtime_error.h"

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <thread>
#include <utility>

namespace quarvel::ui {

// Runs work() on a new thread; then, on owner's thread (and only while owner
// lives), done(result, error): the result of the work, or the error it threw.
// The window keeps the thread and joins it before it goes (a std::jthread
// joins when destroyed), after telling the work to stop.
template <class Result, class Work, class Done>
std::jthread runInBackground(QObject* owner, Work work, Done done)
{
    return std::jthread([owner, work = std::move(work), done = std::move(done)] {
        std::shared_ptr<Result> result;
        std::shared_ptr<RuntimeError> error;
        try {
            result = std::make_shared<Result>(work());
        } catch (const RuntimeError& failure) {
            error = std::make_shared<RuntimeError>(failure);
        }
        QMetaObject::invokeMethod(
            owner, [done, result, error] { done(result, error); }, Qt::QueuedConnection);
    });
}

} // namespace quarvel::ui
