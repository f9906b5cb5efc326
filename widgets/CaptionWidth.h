#pragma once

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>

// The width `button` needs to show `caption` whole: the text with the margin and frame the
// style draws around it. Not the button's size hint: that never goes below 80 px with the
// usual styles, more than the dialogs' 75-px buttons, even where the caption has room to spare.
inline int CaptionWidth(const QPushButton* button, const QString& caption)
{
    const QStyle* style = button->style();
    int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                  + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    if (button->autoDefault())
        margins += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button);
    return QFontMetrics(button->font()).size(Qt::TextShowMnemonic, caption).width() + margins;
}
