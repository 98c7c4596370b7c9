#pragma once

#include <QSize>
#include <QWidget>

class QLabel;

namespace quarvel {
class RuntimeError;
} // namespace quarvel

namespace quarvel::ui {

class WindowRegistry;

// What the tool windows of the main window share (设计优化, 拟合实测波形,
// 参数扫描, 曲线分析): there is one of each for the main window, and closing
// one (its close box or Escape) only hides it, so that it opens again with
// its settings and its last results; a run still going on when it is closed
// goes on hidden, and shows its result when the window is opened again. It
// goes with the main window: closing that ends the runs and the program.
//
// A tool window opens no larger than the free area of its screen; where that
// area is too small for its controls, they scroll rather than being cut off.
class ToolWindow : public QWidget {
    Q_OBJECT

public:
    // Sized to fit its screen before it shows.
    void setVisible(bool visible) override;

    // The size the window opens at where the screen has room for it.
    QSize preferredSize() const;

protected:
    // A window of its own over the main window (owner), named for the tools
    // that address windows by name; it opens at the size `preferred`, or
    // larger where its controls ask for more.
    ToolWindow(WindowRegistry& windows, QWidget& owner, const QString& objectName, const QString& title,
               QSize preferred = {});

    WindowRegistry& windows() const { return windows_; }

    // The widget the window lays its controls out on: it scrolls within the
    // window when the window is smaller than the controls need.
    QWidget* body() const { return body_; }

    // A background run ended with an error: the status says so, and the error
    // box tells it too while the window is shown (a window closed meanwhile
    // does not pop an error up from nowhere).
    void reportRunError(const RuntimeError& error, QLabel& status);

    // Enter presses the focused button; Escape closes (hides) the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Keeps the window within the free area of its screen: on its first
    // show at the preferred size (or less) beside its owner; later as the
    // user left it, unless the screen no longer has room for that.
    void fitToScreen();

    WindowRegistry& windows_;
    QWidget* body_;
    QSize preferred_;
    bool placed_ = false;
};

} // namespace quarvel::ui
