#include "ui/program_window.h"

#include "ui/window_keys.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace quarvel::ui {

ProgramWindow::ProgramWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows)
    : windows_(windows), controls_(buildWindow(*this, spec, rows))
{
    setAttribute(Qt::WA_DeleteOnClose);
    showFocusFrames(*this);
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
    for (MenuBarMenu& menu : menuBarMenus()) {
        for (ContextAction& action : menu.actions) {
            std::vector<ContextAction> entries{action};
            if (action.submenu)
                entries = action.submenu();
            for (ContextAction& entry : entries) {
                if (entry.caption == caption && entry.run) {
                    guard(entry.run);
                    return true;
                }
            }
        }
    }
    return false;
}

void ProgramWindow::installMenuBar()
{
    const QSize client = size();
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));
    for (MenuBarMenu& entry : menuBarMenus()) {
        QMenu* menu = bar->addMenu(entry.title);
        for (ContextAction& action : entry.actions) {
            if (!action.submenu) {
                menu->addAction(action.caption, this, [this, run = action.run] { guard(run); });
                continue;
            }
            QMenu* submenu = menu->addMenu(action.caption);
            connect(submenu, &QMenu::aboutToShow, this, [this, submenu, entries = action.submenu] {
                submenu->clear();
                const std::vector<ContextAction> shown = entries();
                if (shown.empty())
                    submenu->addAction(QStringLiteral("（无）"))->setEnabled(false);
                for (const ContextAction& e : shown)
                    submenu->addAction(e.caption, this, [this, run = e.run] { guard(run); });
            });
        }
    }
    const int barHeight = bar->sizeHint().height();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != bar && !child->isWindow())
            child->move(child->pos() + QPoint(0, barHeight));
    }
    bar->setGeometry(0, 0, client.width(), barHeight);
    bar->raise();
    setContentsMargins(0, barHeight, 0, 0);
    setFixedSize(client.width(), client.height() + barHeight);
}

void ProgramWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!popUpContextMenu(event->globalPos()))
        event->ignore();
}

bool ProgramWindow::popUpContextMenu(const QPoint& globalPos)
{
    std::vector<ContextAction> actions = contextActions();
    if (actions.empty())
        return false;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (ContextAction& action : actions)
        menu->addAction(action.caption, this, [this, run = action.run] { guard(run); });
    menu->popup(globalPos);
    return true;
}

void ProgramWindow::keyPressEvent(QKeyEvent* event)
{
    if (pressFocusedButton(*this, *event))
        return;
    if (isMenuKey(*event)) {
        const QWidget* at = focusWidget() ? focusWidget() : this;
        if (popUpContextMenu(at->mapToGlobal(at->rect().center())))
            return;
    }
    if (isCloseKey(*event) && closesOnEscape()) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
