#pragma once

#include "ui/form_builder.h"
#include "ui/window_registry.h"

#include <QWidget>

class QAction;

#include <QKeySequence>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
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
        // In a menu bar, an entry may instead open a submenu of the entries
        // this gives when it opens.
        std::function<std::vector<ContextAction>()> submenu = {};
        // The letter that chooses it in an open menu, shown after the caption:
        // "打开设计(&O)…". The caption itself stays as it is, for
        // runContextAction.
        QChar key = {};
        // In a menu bar, the keys that run it anywhere in the window, the
        // first shown beside it.
        QList<QKeySequence> shortcuts = {};
    };
    virtual std::vector<ContextAction> contextActions() { return {}; }

    // A menu of the window's menu bar: its title and its entries.
    struct MenuBarMenu {
        QString title;
        std::vector<ContextAction> actions;
        // Alt and this letter open the menu: "文件(&F)".
        QChar key = {};
    };
    // What the window's menu bar offers; none by default, and then no bar.
    virtual std::vector<MenuBarMenu> menuBarMenus() { return {}; }

    // Runs the context action of that caption through the error guard, as a
    // click on it would, or else the menu bar's entry of that caption; false
    // when the window has neither.
    bool runContextAction(const QString& caption);

    // The menu bar's entry of that caption, once the bar is installed; null
    // for none.
    QAction* menuBarAction(const QString& caption) const;

    // A caption with its key as a menu shows it: "打开设计…" and O make
    // "打开设计(&O)…".
    static QString withKey(const QString& caption, QChar key);

    // The client area: the window less its menu bar, in window coordinates.
    // The controls' rectangles are placed within it.
    QRect clientArea() const { return contentsRect(); }

protected:
    ProgramWindow(WindowRegistry& windows, const WindowSpec& spec, std::span<const ControlRow> rows);

    const BuiltControls& controls() const { return controls_; }

    // Runs a click handler through the program's one error guard.
    void guard(const std::function<void()>& handler) { windows_.guard(handler); }

    // Puts the menu bar of menuBarMenus() above the client area: the window
    // grows by the bar's height, and the controls move down with the client
    // area, keeping their places within it.
    void installMenuBar();

    // Whether Escape closes the window; the calculators' does.
    virtual bool closesOnEscape() const { return false; }

    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Enter presses the focused button; Shift+F10 and the Menu key open the
    // right-click menu; Escape closes a window that closes on it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The right-click menu at a place on the screen, shown without waiting
    // for a choice; false when the window has none.
    bool popUpContextMenu(const QPoint& globalPos);

    WindowRegistry& windows_;
    BuiltControls controls_;
    // The menu bar's entries by their captions.
    std::map<QString, QAction*> menuBarActions_;
};

} // namespace quarvel::ui
