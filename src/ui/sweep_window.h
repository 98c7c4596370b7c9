#pragma once

#include "core/launcher_params.h"
#include "core/sweep.h"

#include <QWidget>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quarvel::ui {

class WindowRegistry;
class SweepPlot;

// The parameter sweep window, opened from the main window's right-click menu:
// one parameter over a range, one figure against it, on the main window's
// texts as they stand. The sweep runs on every core in the background, so the
// window stays usable and can cancel it; points arrive in the table and the
// plot as they are done, and the best one is marked.
class ParameterSweepWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, closed with the main window (owner).
    ParameterSweepWindow(WindowRegistry& windows, QWidget& owner);
    ~ParameterSweepWindow() override;

    QComboBox* parameter;
    QLineEdit* from;
    QLineEdit* to;
    QSpinBox* count;
    QComboBox* figure;
    QPushButton* start;
    QPushButton* cancel;
    QLabel* status;
    QTableWidget* table;
    SweepPlot* plot;

    bool running() const { return worker_.joinable() && !finished_; }

protected:
    // Enter presses the focused button; Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startClicked();
    void cancelClicked();
    void parameterChanged();
    void figureChanged();

    // On the window's thread, as the sweep goes.
    void pointDone(std::size_t index, const SweepPoint& point);
    void sweepFinished();

    void stopWorker();

    WindowRegistry& windows_;
    std::jthread worker_;
    std::atomic<bool> cancelled_{false};
    bool finished_ = true;
    std::size_t total_ = 0;
    std::vector<SweepPoint> points_;
};

} // namespace quarvel::ui
