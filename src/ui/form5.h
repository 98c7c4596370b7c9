#pragma once

#include "ui/plot_form.h"

#include <string_view>

namespace quarvel::ui {

// The displacement curve of a shot, in a window of its own.
class Form5 : public CurveForm {
    Q_OBJECT

public:
    static constexpr std::string_view windowName = "Form5";

    explicit Form5(Forms& forms);
};

} // namespace quarvel::ui
