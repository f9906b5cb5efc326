/*
 * Supplies the program's font and passes it from parent to child window.
 */
#include "widgets/Font.h"

#include <QApplication>
#include <QFontInfo>
#include <QWidget>

namespace widgets {

QFont ProgramFont()
{
    QFont font = QApplication::font("QMenu");
    // QFont::pixelSize() is -1 for a font set in points; QFontInfo gives the resolved size.
    const int pixelSize = QFontInfo(font).pixelSize();
    if (font.family().isEmpty() || pixelSize <= 0) {
        font = QFont(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(11);
    } else {
        font.setPixelSize(pixelSize);
    }
    return font;
}

void TakeParentFont(QWidget& window)
{
    // Needs a window whose parent is already set.
    window.setFont(window.parentWidget()->font());
}

}  // namespace widgets
