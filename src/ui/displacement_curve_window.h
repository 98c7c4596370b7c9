#pragma once

#include "ui/plot_window.h"

#include <string_view>

namespace quarvel::ui {

// The displacement curve of a shot, in a window of its own.
class DisplacementCurveWindow : public CurveWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form5";

    explicit DisplacementCurveWindow(WindowRegistry& windows);
};

} // namespace quarvel::ui
