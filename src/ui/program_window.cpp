/*
 * ProgramWindow is the base of every window: it is built from its spec and layout rows and
 * registered with the WindowRegistry. When closed, the window tells the registry to forget it and
 * is then deleted. It can offer a right-click menu, opened by mouse or by Shift+F10 or the Menu
 * key, and an optional menu bar built from menuBarMenus(). Every entry runs through the registry's
 * guard. runContextAction runs an entry by its caption, looking first at the right-click entries
 * and then at the menu bar.
 */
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
    // The widget is deleted once closed, so any pointer to it is dead after close. closeEvent has
    // the registry forget it before that happens.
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
    // The right-click entries are searched first, so a caption found in both places runs the
    // right-click one.
    for (ContextAction& action : contextActions()) {
        if (action.caption == caption) {
            guard(action.run);
            return true;
        }
    }
    for (MenuBarMenu& menu : menuBarMenus()) {
        for (ContextAction& action : menu.actions) {
            // An entry with a submenu is replaced by the entries its submenu gives now. The
            // entry.run check skips entries that have nothing to run.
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
    // The client size is read before the bar exists, so the window grows by exactly the bar's
    // height.
    const QSize client = size();
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));
    for (MenuBarMenu& entry : menuBarMenus()) {
        QMenu* menu = bar->addMenu(withKey(entry.title, entry.key));
        for (ContextAction& action : entry.actions) {
            if (!action.submenu) {
                QAction* added = menu->addAction(withKey(action.caption, action.key), this,
                                                 [this, run = action.run] { guard(run); });
                added->setShortcuts(action.shortcuts);
                // Entries are keyed by the bare caption, without the key mark. A repeated caption
                // replaces the earlier entry.
                menuBarActions_[action.caption] = added;
                continue;
            }
            QMenu* submenu = menu->addMenu(withKey(action.caption, action.key));
            menuBarActions_[action.caption] = submenu->menuAction();
            // The submenu is rebuilt every time it opens, so it lists the entries as they are at
            // that moment. An empty list shows a single disabled "（无）".
            connect(submenu, &QMenu::aboutToShow, this, [this, submenu, entries = action.submenu] {
                submenu->clear();
                const std::vector<ContextAction> shown = entries();
                if (shown.empty())
                    submenu->addAction(QStringLiteral("（无）"))->setEnabled(false);
                for (const ContextAction& e : shown)
                    submenu->addAction(withKey(e.caption, e.key), this, [this, run = e.run] { guard(run); });
            });
        }
    }
    const int barHeight = bar->sizeHint().height();
    // Each direct child except the bar and any separate windows moves down by the bar's height.
    // For example, with a 400×300 client and a 22-pixel bar, a control at (10,10) moves to (10,32)
    // and the window becomes 400×322.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != bar && !child->isWindow())
            child->move(child->pos() + QPoint(0, barHeight));
    }
    bar->setGeometry(0, 0, client.width(), barHeight);
    bar->raise();
    // The top margin makes contentsRect, and with it clientArea, leave out the bar.
    setContentsMargins(0, barHeight, 0, 0);
    setFixedSize(client.width(), client.height() + barHeight);
}

QAction* ProgramWindow::menuBarAction(const QString& caption) const
{
    const auto it = menuBarActions_.find(caption);
    return it == menuBarActions_.end() ? nullptr : it->second;
}

QString ProgramWindow::withKey(const QString& caption, QChar key)
{
    // A caption's own ampersands are shown, not taken for keys.
    QString shown = caption;
    // Qt reads a single & as a key mark, so a literal & is doubled.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (key.isNull())
        return shown;
    const QString mark = QStringLiteral("(&") + key + QLatin1Char(')');
    const QChar ellipsis(0x2026);
    // The mark goes before a trailing ellipsis: "保存图像…" with S gives "保存图像(&S)…", while "文件" with
    // F gives "文件(&F)".
    return shown.endsWith(ellipsis) ? shown.chopped(1) + mark + ellipsis : shown + mark;
}

void ProgramWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // Ignoring the event when there is no menu lets Qt pass it on to the parent widget.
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
    // The menu deletes itself once closed; popup() returns at once, without waiting for a choice.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (ContextAction& action : actions)
        menu->addAction(withKey(action.caption, action.key), this, [this, run = action.run] { guard(run); });
    menu->popup(globalPos);
    return true;
}

void ProgramWindow::keyPressEvent(QKeyEvent* event)
{
    // A key is tried in this order: the focused button, the menu keys, then Escape, and otherwise
    // the default QWidget handling.
    if (pressFocusedButton(*this, *event))
        return;
    if (isMenuKey(*event)) {
        // The menu opens at the centre of the focused widget, or of the window when nothing has
        // focus.
        const QWidget* at = focusWidget() ? focusWidget() : this;
        if (popUpContextMenu(at->mapToGlobal(at->rect().center())))
            return;
    }
    // close() goes through closeEvent, so the window is forgotten and then deleted.
    if (isCloseKey(*event) && closesOnEscape()) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
