#pragma once

#include "widgets/BuiltOnShow.h"
#include "widgets/KeysFirst.h"

#include <QWidget>

class QKeyEvent;

namespace widgets {

// A tool window beside the main window: on top, its only border icon the close box. Showing it
// gives it the keys, hiding or closing it gives them back to the main window. Its own keys come
// before those of the controls in it, and none of them reaches the main window: Esc there would
// end the program. Its controls are made when it is first shown.
class TToolWindow : public TKeysFirst<TBuiltOnShow<QWidget>> {
    Q_OBJECT

public:
    explicit TToolWindow(QWidget* parent);

    void setVisible(bool visible) override;

protected:
    // Puts the window in its place on the screen, its frame included. Called by the window
    // before it first appears, with the frame estimated, and once more when the window
    // manager has framed it, so that the frame's real size is taken.
    virtual void PlaceOnScreen() = 0;

    bool event(QEvent* event) override;

    void closeEvent(QCloseEvent* event) override;

private:
    bool PlacedInItsFrame = false;
};

}  // namespace widgets
