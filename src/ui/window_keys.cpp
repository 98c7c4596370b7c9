#include "ui/window_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

namespace quarvel::ui {

bool pressFocusedButton(QWidget& window, const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(window.focusWidget());
    if (!button || !button->isEnabled() || !window.isAncestorOf(button))
        return false;
    button->click();
    return true;
}

bool isMenuKey(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Menu && event.modifiers() == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

bool isCloseKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier;
}

void showFocusFrames(QWidget& window)
{
    window.setAttribute(Qt::WA_KeyboardFocusChange);
}

bool handleClosingWindowKey(QWidget& window, const QKeyEvent& event)
{
    if (pressFocusedButton(window, event))
        return true;
    if (!isCloseKey(event))
        return false;
    window.close();
    return true;
}

} // namespace quarvel::ui
