#pragma once

// Lets a window's background run go on, its news arriving, until it is over.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace quarvel::ui::testing {

// Lets the events through until over() holds, then once more, so that what
// the end of the run posted has come too. Should over() still not hold once
// `limit` has passed, the test fails, naming `what` it waited for, and goes
// on with what there is. True when over() held.
template <class Over>
bool waitUntil(Over over, std::string_view what, std::chrono::milliseconds limit = std::chrono::seconds(90))
{
    QElapsedTimer clock;
    clock.start();
    while (!over()) {
        if (clock.elapsed() >= limit.count()) {
            ADD_FAILURE() << "still waiting for " << what << " after " << limit.count() / 1000 << " s";
            QCoreApplication::processEvents();
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace quarvel::ui::testing
