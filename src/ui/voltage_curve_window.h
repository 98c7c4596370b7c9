#pragma once

#include "ui/plot_window.h"

#include <string_view>

namespace quarvel::ui {

// The voltage curve of a shot, in a window of its own.
class VoltageCurveWindow : public CurveWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form7";

    explicit VoltageCurveWindow(WindowRegistry& windows);
};

} // namespace quarvel::ui
