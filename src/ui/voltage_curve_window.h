#pragma once

#include "ui/plot_form.h"

#include <string_view>

namespace quarvel::ui {

// The voltage curve of a shot, in a window of its own.
class VoltageCurveWindow : public CurveForm {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form7";

    explicit VoltageCurveWindow(Forms& forms);
};

} // namespace quarvel::ui
