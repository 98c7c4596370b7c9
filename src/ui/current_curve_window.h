#pragma once

#include "ui/plot_window.h"

#include <string_view>

namespace quarvel::ui {

// The current curve of a shot, in a window of its own.
class CurrentCurveWindow : public CurveWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form4";

    explicit CurrentCurveWindow(WindowRegistry& windows);
};

} // namespace quarvel::ui
