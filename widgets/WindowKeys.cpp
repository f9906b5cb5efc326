#include "widgets/WindowKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

void TakeKeyboardFocus(QWidget* widget)
{
    if (!widget)
        return;
    QWidget* window = widget->window();
    if (!window->isVisible())
        return;
    window->activateWindow();
    if (QWidget* focused = window->focusWidget())
        focused->setFocus(Qt::ActiveWindowFocusReason);
    else
        window->setFocus(Qt::ActiveWindowFocusReason);
}

int ExecModal(QDialog& dialog)
{
    // A dialog opened from inside another modal one goes back to that one, even before the
    // window system has told us it is active.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    if (!before)
        before = QApplication::activeWindow();
    if (!before && dialog.parentWidget())
        before = dialog.parentWidget()->window();
    const int result = dialog.exec();
    // A file dialog lists folders in the background; a listing that arrives after the dialog
    // was accepted with Enter would open the completion popup again, over the picture, where
    // it takes the next keys. An empty prefix matches no folder that is still loading.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        if (completer->popup()->isVisible())
            completer->popup()->hide();
    }
    TakeKeyboardFocus(before);
    return result;
}

void TabToCheckedRadio(std::initializer_list<QRadioButton*> group)
{
    const std::vector<QPointer<QRadioButton>> buttons(group.begin(), group.end());
    const auto update = [buttons] {
        const bool anyChecked =
            std::any_of(buttons.begin(), buttons.end(), [](const auto& b) { return b && b->isChecked(); });
        for (const QPointer<QRadioButton>& button : buttons) {
            // With none checked yet, the group is entered at its first button.
            const bool stop = anyChecked ? button && button->isChecked() : button == buttons.front();
            if (button)
                button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    for (QRadioButton* button : group)
        QObject::connect(button, &QRadioButton::toggled, button, update);
    update();
}

bool PressFocusedButton(QWidget* focused, int key)
{
    auto* button = qobject_cast<QPushButton*>(focused);
    if (!button || !button->isEnabled() || (key != Qt::Key_Return && key != Qt::Key_Enter))
        return false;
    button->click();
    return true;
}
