#pragma once

#include "decoder/JpegDecoder.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace decoder {

inline constexpr int SizeTextLength = 15;

// " (1600x1200)", cut to fifteen characters.
[[nodiscard]] QString SizeText(int width, int height);

// Where the logo stands on a screen: horizontally centred, its top 31 pixels above the
// middle (768 high -> 353).
[[nodiscard]] QPoint LogoPosition(int screenWidth, int screenHeight, int logoWidth);

// A screen-sized picture (RGB32) whose first drawing costs no page fault per 4 KiB: where the
// system grants huge pages the buffer lies on them, else it is a plain QImage. Null when the
// memory is not there.
[[nodiscard]] QImage NewScreenBuffer(QSize size);

// Gives every page of the picture's memory to the process at once, in one call: far cheaper
// than a page fault per 4 KiB at the first drawing. False where the system cannot; the picture
// itself is left as it was either way.
bool PrefaultPicture(const QImage& picture);

// Clears the picture to black and draws the logo unscaled at `position`.
void DrawLogo(QImage& buffer, const QImage& logo, QPoint position);

// Draws what the viewer shows for the JPEG file at `path` into `buffer` (the whole screen):
// the picture fitted and centred on black, or the logo when the path is empty or the file
// cannot be decoded. Returns the size text, empty when the logo is shown. A decode abandoned
// through `cancel` (see CancelFlag) leaves the logo; the caller throws that picture away.
[[nodiscard]] QString RenderScreenPicture(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo,
                                          QImage& buffer, const CancelFlag* cancel = nullptr);

}  // namespace decoder
