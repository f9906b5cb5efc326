#pragma once

#include <initializer_list>

class QDialog;
class QRadioButton;
class QWidget;

// How the keyboard behaves in every window of the program, the same everywhere.

// Makes the window of `widget` the active window with the keyboard focus; nothing for null
// or a hidden window. Without a window manager nobody does this when another window goes
// away: the focus falls to the root window and every key is lost until the user clicks.
void TakeKeyboardFocus(QWidget* widget);

// Runs `dialog` modally, then hands the keys back to the window that had them before it
// opened (the modal dialog it was opened from; the dialog's parent window when none had),
// and closes the name-completion popup a file dialog may leave on screen. Returns the
// dialog's result.
int ExecModal(QDialog& dialog);

// Lets Tab stop at the checked button of a radio group only, so tabbing into the group lands
// on the choice that is made; the arrow keys still move between the buttons.
void TabToCheckedRadio(std::initializer_list<QRadioButton*> group);

// Presses the push button that has the focus when `key` is Enter or Return; true when it
// did. Dialogs whose buttons do this themselves (auto-default) need it not.
bool PressFocusedButton(QWidget* focused, int key);
