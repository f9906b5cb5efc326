#pragma once

#include <QSize>

#include <optional>

// The size, in device pixels, of the screen the program's window will cover, asked of the window
// system before Qt connects to it: where Qt will use X11 with no scaling of its own, the primary
// monitor's (RandR), else the root window's. Nothing where Qt would take another platform, scale
// the screen or cannot be told apart; a guess that is wrong costs only the work begun on it.
[[nodiscard]] std::optional<QSize> ScreenSizeBeforeQt(int argc, char** argv);
