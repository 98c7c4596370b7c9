#pragma once

#include "core/discharge.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class QWidget;

namespace quarvel::ui {

class ProgressWindow;

// The simulated time to four significant digits, in µs, ms or s ("653.7 µs",
// "2.101 ms"), the same whatever the locale.
QString simulatedTimeText(double seconds);

// A count with its digits in groups of three: "24,952,832".
QString groupedCount(std::uint64_t count);

// Watches a shot or a plot run for the user. A run that is over within about
// half a second shows nothing. A longer one shows a small progress window
// with the simulated time, the passes so far, how far along the rails the
// projectile has got, and a "取消" button; while it is up, no other window of
// the program takes input. Cancelling stops the run at the next question,
// between two passes.
class LongRunWatch : public RunObserver {
public:
    explicit LongRunWatch(QWidget* over, std::chrono::milliseconds showAfter = std::chrono::milliseconds(500));
    ~LongRunWatch() override;
    LongRunWatch(const LongRunWatch&) = delete;
    LongRunWatch& operator=(const LongRunWatch&) = delete;

    bool keepGoing(std::uint64_t passes, double simulatedTime, double position, double railLength) override;

    // The window, once it is shown; for tests.
    ProgressWindow* window() const { return window_.get(); }

private:
    QWidget* over_;
    std::chrono::milliseconds showAfter_;
    QElapsedTimer clock_;
    qint64 lastRefresh_ = 0;
    std::unique_ptr<ProgressWindow> window_;
};

} // namespace quarvel::ui
