#pragma once

#include <QFont>

class QWidget;

namespace widgets {

// The font the program's windows use: the desktop's menu font at its pixel size, or an 11-pixel
// sans serif where the platform names none. The main window takes it; every other window takes
// it over from there (TakeParentFont), so one change of it reaches them all.
[[nodiscard]] QFont ProgramFont();

// Takes over the main window's font, handed down by the window `window` belongs to.
void TakeParentFont(QWidget& window);

}  // namespace widgets
