#include "widgets/ToolWindow.h"

#include "widgets/WindowKeys.h"

#include <QKeyEvent>

namespace widgets {

void TakeParentFont(QWidget& window)
{
    if (window.parentWidget())
        window.setFont(window.parentWidget()->font());
}

TToolWindow::TToolWindow(QWidget* parent)
    : TBuiltOnShow<QWidget>(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint)
{
}

void TToolWindow::setVisible(bool visible)
{
    const bool hadKeys = isVisible() && isActiveWindow();
    TBuiltOnShow<QWidget>::setVisible(visible);
    if (visible)
        TakeKeyboardFocus(this);
    else if (hadKeys)
        TakeKeyboardFocus(parentWidget());
}

void TToolWindow::KeysFirst(QWidget* control)
{
    control->installEventFilter(this);
}

bool TToolWindow::event(QEvent* event)
{
    const bool handled = TBuiltOnShow<QWidget>::event(event);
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

bool TToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return TBuiltOnShow<QWidget>::eventFilter(watched, event);
}

void TToolWindow::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(*event))
        TBuiltOnShow<QWidget>::keyPressEvent(event);
}

void TToolWindow::closeEvent(QCloseEvent* event)
{
    TBuiltOnShow<QWidget>::closeEvent(event);
    // The close box only hides the window; the keys go back to the main window, also where the
    // window manager had not yet told us this one was active.
    TakeKeyboardFocus(parentWidget());
}

}  // namespace widgets
