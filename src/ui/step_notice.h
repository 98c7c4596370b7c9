#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quarvel::ui {

// A small window beside the main window: the time step of the shot is too
// coarse for its circuit, so the shot ran as typed but its figures are not to
// be trusted, and a step that would be. It is a notice, not a question: it
// blocks no window, takes the focus from none, and goes with its close box,
// "知道了", or the next shot whose step is fine.
class StepNotice : public QWidget {
    Q_OBJECT

public:
    explicit StepNotice(QWidget& main);

    void setWarning(const QString& warning);

    QLabel* warning;
    QPushButton* dismiss;

protected:
    // Enter presses the focused button.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quarvel::ui
