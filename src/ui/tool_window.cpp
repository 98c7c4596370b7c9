/*
 * Puts every tool window's controls on a frameless scroll area around a body widget. Each time the
 * window goes from hidden to shown, setVisible first runs fitToScreen. On the first show, that
 * centres the window over a visible owner at the preferred size; later it keeps the user's size
 * and position, clamped into the screen's free area. placed_ records that the first placement has
 * happened.
 */
#include "ui/tool_window.h"

#include "platform/runtime_error.h"
#include "ui/fonts.h"
#include "ui/window_keys.h"
#include "ui/window_registry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quarvel::ui {

namespace {

// The frame a window manager puts around a window, until the window has been
// shown and its own frame is known: a title bar and thin borders.
constexpr QMargins kLikelyFrame(8, 36, 8, 8);

} // namespace

ToolWindow::ToolWindow(WindowRegistry& windows, QWidget& owner, const QString& objectName, const QString& title,
                       QSize preferred)
    : QWidget(&owner, Qt::Window), windows_(windows), body_(new QWidget), preferred_(preferred)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setFont(songFont(10.5, false));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    body_->setObjectName(QStringLiteral("body"));
    scroll->setWidget(body_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    showFocusFrames(*this);
}

QSize ToolWindow::preferredSize() const
{
    // A valid preferred size is only a floor. Preferred 600×400 with a body hint of 500×450 gives
    // 600×450.
    return preferred_.isValid() ? preferred_.expandedTo(body_->sizeHint()) : body_->sizeHint();
}

void ToolWindow::setVisible(bool visible)
{
    // Only a hidden-to-shown change refits, so hiding, or showing an already visible window,
    // leaves its geometry alone.
    if (visible && !isVisible())
        fitToScreen();
    QWidget::setVisible(visible);
}

void ToolWindow::fitToScreen()
{
    const QWidget* owner = parentWidget();
    QScreen* screen = owner && owner->isVisible() ? owner->screen() : this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // Before the first show, or when no frame is reported, the measured difference says nothing,
    // so kLikelyFrame is used instead.
    if (!placed_ || frame.isNull())
        frame = kLikelyFrame;

    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    // Shrinks to the room left after the frame, but the minimum size wins when the screen is
    // smaller than that.
    const QSize size = (placed_ ? this->size() : preferredSize()).boundedTo(room).expandedTo(minimumSize());
    const QSize whole = size.grownBy(frame);
    // First beside the owner, its middle over the owner's; after that where
    // the user put it. Either way wholly within the free area.
    QPoint at = pos();
    if (!placed_) {
        const QPoint middle = owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
        at = middle - QPoint(whole.width() / 2, whole.height() / 2);
    }
    // Take a free area from 0 to 1920 wide and a whole window 700 wide wanting x = 1500. min(1500,
    // 1220) = 1220, so its right edge stays on screen; the max keeps the left edge from going past
    // 0.
    at.setX(std::max(area.left(), std::min(at.x(), area.left() + area.width() - whole.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.top() + area.height() - whole.height())));
    resize(size);
    move(at);
    placed_ = true;
}

void ToolWindow::reportRunError(const RuntimeError& error, QLabel& status)
{
    status.setText(QStringLiteral("出错：") + QString::fromStdString(error.message()));
    // Rethrowing inside guard sends the error to the reporter and to field focusing just as a
    // click handler's error would.
    if (isVisible())
        windows_.guard([&error] { throw error; });
}

void ToolWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleClosingWindowKey(*this, *event))
        QWidget::keyPressEvent(event);
}

} // namespace quarvel::ui
