#pragma once

#include "widgets/BuiltOnShow.h"

#include <QWidget>

class QKeyEvent;

namespace widgets {

// Takes over the main window's font, handed down by the window `window` belongs to; nothing
// for a window without a parent.
void TakeParentFont(QWidget& window);

// A tool window beside the main window: on top, its only border icon the close box. Its own
// keys come before those of the controls in it, and closing it only hides it and gives the
// keys back to the main window. Its controls are made when it is first shown.
class TToolWindow : public TBuiltOnShow<QWidget> {
    Q_OBJECT

public:
    explicit TToolWindow(QWidget* parent);

protected:
    // The window's own keys, then whatever it passes on; true when the key was taken.
    virtual bool HandleKey(const QKeyEvent& event) = 0;
    // Lets HandleKey see the key presses meant for `control` before it does.
    void KeysFirst(QWidget* control);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace widgets
