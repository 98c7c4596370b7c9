#pragma once

#include <QChar>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

class QWidget;

namespace quarvel::ui {

class DesignAccess;
class ToolWindow;
class WindowRegistry;

// A tool window of the main window's 工具 menu (see ToolWindow): there is
// one of each for the main window, made the first time it is asked for.
struct ToolEntry {
    // The window's object name, for the tools that address windows by name;
    // the window class's toolName.
    std::string_view name;
    // The entry in the 工具 menu, with the letter that chooses it there and
    // the keys that open it anywhere in the main window.
    QString caption;
    QChar key;
    QList<QKeySequence> shortcuts;
    // Also on the main window's right-click menu.
    bool onContextMenu = false;
    // Makes the window over the main window (owner), on its design.
    std::function<ToolWindow*(WindowRegistry& windows, QWidget& owner, DesignAccess& design)> make;
};

// The tool windows in the order of the 工具 menu. A new tool is a row here.
const std::vector<ToolEntry>& toolTable();

// The main window's tool window of that name: made if it is not open, shown
// and brought forward. Where no main window exists, one is made hidden.
ToolWindow& showTool(WindowRegistry& windows, std::string_view name);

template <class W>
W& showTool(WindowRegistry& windows)
{
    return static_cast<W&>(showTool(windows, W::toolName));
}

} // namespace quarvel::ui
