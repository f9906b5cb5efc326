#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace widgets {

// A window whose own keys come before those of the controls in it: the window's table decides
// first, and only a key it leaves goes on to the control that has the focus. Without this a
// field or list would eat Esc, or Enter, before the window sees it.
template <typename Window>
class TKeysFirst : public Window {
public:
    using Window::Window;

protected:
    // The window's own keys; true when the key was taken, else the control it was meant for gets it.
    virtual bool HandleKey(const QKeyEvent& event) = 0;

    // Lets HandleKey see the key presses meant for `control` before it does.
    void KeysFirst(QWidget* control) { control->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && HandleKey(*static_cast<QKeyEvent*>(event)))
            return true;
        return Window::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!HandleKey(*event))
            Window::keyPressEvent(event);
    }
};

}  // namespace widgets
