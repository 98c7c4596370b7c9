/*
 * Keeps the keyboard rules the windows share: Enter clicks the focused button, Escape closes, and
 * the menu keys are recognised. An application-wide filter stops Alt+letter from typing into text
 * and number fields.
 */
#include "ui/window_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace quarvel::ui {

bool pressFocusedButton(QWidget& window, const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    // Any modifier other than the keypad flag, which keypad Enter carries, lets Ctrl+Enter or
    // Shift+Enter pass on.
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(window.focusWidget());
    // A focused button outside this window, or a disabled one, is not clicked, and the key goes on
    // to normal handling.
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

namespace {

// Drops a key that Alt modifies, with a text, on its way to a field.
class AltLetterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        // Ctrl with Alt is let through so AltGr characters still type. Keys without text are never
        // dropped.
        if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier) || key->text().isEmpty())
            return false;
        return qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched) ||
               qobject_cast<QPlainTextEdit*>(watched);
    }
};

} // namespace

void keepAltFromTyping()
{
    const QString name = QStringLiteral("AltLetterFilter");
    QCoreApplication* app = QCoreApplication::instance();
    // The filter is a named direct child of the application, so finding it makes repeat calls do
    // nothing. Without an application there is nothing to install on.
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new AltLetterFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

} // namespace quarvel::ui
