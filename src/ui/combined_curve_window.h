#pragma once

#include "ui/plot_window.h"

#include <string_view>

namespace quarvel::ui {

// All four curves of a shot in one window, with their legend.
class CombinedCurveWindow : public PlotWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form3";

    explicit CombinedCurveWindow(WindowRegistry& windows);

    QLabel* Image1;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* Command1;
    QLabel* Label2;
    QLabel* Label1;

private:
    void command1Clicked();
};

} // namespace quarvel::ui
