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

void TToolWindow::KeysFirst(QWidget* control)
{
    control->installEventFilter(this);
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
    // The close box only hides the window; the keys go back to the main window.
    TakeKeyboardFocus(parentWidget());
}

}  // namespace widgets
