#pragma once

class QKeyEvent;
class QWidget;

namespace quarvel::ui {

// What the keyboard does alike in every window of the program.

// Enter (Return or the keypad's Enter) on a focused button presses it, as
// Space does; true when it did.
bool pressFocusedButton(QWidget& window, const QKeyEvent& event);

// Shift+F10 or the Menu key: the keys that open a window's menu.
bool isMenuKey(const QKeyEvent& event);

// Escape, which closes the windows that close on it.
bool isCloseKey(const QKeyEvent& event);

// The keys of a window that closes on Escape: Enter presses its focused
// button, Escape closes it. True when the key did either.
bool handleClosingWindowKey(QWidget& window, const QKeyEvent& event);

// A focused button shows its focus frame, however it got the focus.
void showFocusFrames(QWidget& window);

// Alt and a letter choose from a menu and never type the letter into a field
// or a number box, in every window of the program; AltGr, which some
// keyboards send as Ctrl+Alt, still types. Once is enough: later calls do
// nothing.
void keepAltFromTyping();

} // namespace quarvel::ui
