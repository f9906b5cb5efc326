#include "widgets/ToolWindow.h"

#include "widgets/WindowKeys.h"

#include <QKeyEvent>

namespace widgets {

TToolWindow::TToolWindow(QWidget* parent)
    : TKeysFirst<TBuiltOnShow<QWidget>>(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                                                    | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
}

void TToolWindow::setVisible(bool visible)
{
    const bool hadKeys = isVisible() && isActiveWindow();
    TKeysFirst<TBuiltOnShow<QWidget>>::setVisible(visible);
    if (visible)
        TakeKeyboardFocus(this);
    else if (hadKeys)
        TakeKeyboardFocus(parentWidget());
}

bool TToolWindow::event(QEvent* event)
{
    const bool handled = TKeysFirst<TBuiltOnShow<QWidget>>::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Paint:
        // The frame is known some time after the window appears, the moment differing from one
        // window manager to the next; the user's own moves come later still and are kept.
        if (!PlacedInItsFrame && isVisible() && frameGeometry() != geometry()) {
            PlacedInItsFrame = true;
            PlaceOnScreen();
        }
        break;
    default:
        break;
    }
    return handled;
}

void TToolWindow::closeEvent(QCloseEvent* event)
{
    TKeysFirst<TBuiltOnShow<QWidget>>::closeEvent(event);
    // The close box only hides the window; the keys go back to the main window, also where the
    // window manager had not yet told us this one was active.
    TakeKeyboardFocus(parentWidget());
}

}  // namespace widgets
