#pragma once

#include "ui/form_builder.h"
#include "ui/window_registry.h"

#include <QWidget>

#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace quarvel::ui {

// What every window of the program shares: it is built from its layout
// table, is one of the program's windows, and is discarded when closed.
class ProgramWindow : public QWidget {
    Q_OBJECT

public:
    WindowRegistry& windows() const { return windows_; }

    // What the window offers on a right click: a caption and what it does.
    struct ContextAction {
        QString caption;
        std::function<void()> run;
    };
    virtual std::vector<ContextAction> contextActions() { return {}; }

    // Runs the context action of that caption through the error guard, as a
    // click on it would; false when the window has none of that caption.
    bool runContextAction(const QString& caption);

protected:
    ProgramWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows);

    const BuiltControls& controls() const { return controls_; }

    // Runs a click handler through the program's one error guard.
    void guard(const std::function<void()>& handler) { windows_.guard(handler); }

    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    WindowRegistry& windows_;
    BuiltControls controls_;
};

} // namespace quarvel::ui
