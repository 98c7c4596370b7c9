#pragma once

#include "ui/plot_window.h"

#include <string_view>

namespace quarvel::ui {

// The velocity curve of a shot, in a window of its own.
class VelocityCurveWindow : public CurveWindow {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form6";

    explicit VelocityCurveWindow(WindowRegistry& windows);
};

} // namespace quarvel::ui
