#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

namespace testsupport {

// The captions in `window` that do not fit their controls, each as "text: needs N of M px".
// A push button must hold its text and the style's margin around it inside the frame the
// style draws, as its size hint would before rounding up to a minimum width; a label, radio button,
// check box or group box must be as wide as its own size hint asks. Controls in `except`,
// those without text and those of other windows (a child dialog) are not looked at.
inline QStringList ClippedCaptions(const QWidget* window, const QList<const QWidget*>& except = {})
{
    QStringList clipped;
    const auto check = [&](const QWidget* w, const QString& text, int needed, int room) {
        if (!text.isEmpty() && !except.contains(w) && w->window() == window && needed > room)
            clipped << QStringLiteral("%1: needs %2 of %3 px").arg(text).arg(needed).arg(room);
    };
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (const auto* push = qobject_cast<const QPushButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(push);
            if (push->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            const QRect inside = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, push);
            check(push, push->text(),
                  QFontMetrics(push->font()).size(Qt::TextShowMnemonic, push->text()).width() + margin, inside.width());
        } else {
            check(button, button->text(), button->sizeHint().width(), button->width());
        }
    }
    for (const QLabel* label : window->findChildren<QLabel*>())
        check(label, label->text(), label->sizeHint().width(), label->width());
    for (const QGroupBox* box : window->findChildren<QGroupBox*>())
        check(box, box->title(), box->minimumSizeHint().width(), box->width());
    return clipped;
}

}  // namespace testsupport
