#pragma once

#include "ui/form_builder.h"
#include "ui/forms.h"

#include <QWidget>

#include <functional>
#include <span>

namespace quarvel::ui {

// What every window of the program shares: it is built from its layout
// table, is one of the program's windows, and is discarded when closed.
class Form : public QWidget {
    Q_OBJECT

public:
    Forms& forms() const { return forms_; }

protected:
    Form(Forms& forms, const WindowSpec& spec, std::span<const ControlRow> rows);

    const BuiltControls& controls() const { return controls_; }

    // Runs a click handler through the program's one error guard.
    void guard(const std::function<void()>& handler) { forms_.guard(handler); }

    void closeEvent(QCloseEvent* event) override;

private:
    Forms& forms_;
    BuiltControls controls_;
};

} // namespace quarvel::ui
