#include "ui/program_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>

namespace quarvel::ui {

ProgramWindow::ProgramWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows)
    : windows_(windows), controls_(buildWindow(*this, spec, rows))
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void ProgramWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    windows_.forget(*this);
}

bool ProgramWindow::runContextAction(const QString& caption)
{
    for (ContextAction& action : contextActions()) {
        if (action.caption == caption) {
            guard(action.run);
            return true;
        }
    }
    return false;
}

void ProgramWindow::contextMenuEvent(QContextMenuEvent* event)
{
    std::vector<ContextAction> actions = contextActions();
    if (actions.empty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    for (ContextAction& action : actions)
        menu.addAction(action.caption, this, [this, run = action.run] { guard(run); });
    menu.exec(event->globalPos());
}

} // namespace quarvel::ui
