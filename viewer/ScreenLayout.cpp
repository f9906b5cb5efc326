/*
 * Turns a screen's logical size and scale into device-pixel and logical-pixel positions, with no
 * state kept between calls.
 */
#include "viewer/ScreenLayout.h"

#include "decoder/ScreenPicture.h"

#include <cmath>

namespace viewer {

QSize PictureSize(QSize logicalSize, qreal pixelRatio)
{
    // Halves round away from zero: 1366 x 768 at 1.25 is 1707.5 x 960, which becomes 1708 x 960.
    return {int(std::lround(logicalSize.width() * pixelRatio)), int(std::lround(logicalSize.height() * pixelRatio))};
}

ScreenLayout LayoutFor(QSize logicalSize, qreal pixelRatio, int logoWidth, int lineHeight)
{
    ScreenLayout layout;
    layout.PixelRatio = pixelRatio;
    layout.Picture = PictureSize(logicalSize, pixelRatio);
    layout.LogoAt = decoder::LogoPosition(layout.Picture.width(), layout.Picture.height(), logoWidth);
    layout.MessageTop = logicalSize.height() - lineHeight - 5;
    return layout;
}

}  // namespace viewer
