#pragma once

#include <QPoint>
#include <QSize>

namespace viewer {

// Where the main window puts things on the screen it is on. The picture is drawn 1:1 on the
// screen's device pixels; the texts are placed in logical pixels, as the window's painter
// counts them.
struct ScreenLayout {
    QSize Picture;  // device pixels: the back buffer and every render for it
    qreal PixelRatio = 1.0;
    QPoint LogoAt;       // device pixels
    int MessageTop = 0;  // logical pixels: the message line's top; the line ends five above the bottom
    friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

// The size in device pixels of a screen of `logicalSize` at `pixelRatio`.
[[nodiscard]] QSize PictureSize(QSize logicalSize, qreal pixelRatio);

// The layout on a screen of `logicalSize` at `pixelRatio` device pixels per logical pixel, for
// a logo `logoWidth` device pixels wide and text lines `lineHeight` logical pixels high.
// Example: 640 x 480 at 2, a 300-px logo, 14-px lines -> 1280 x 960, logo at (490, 449),
// message at 461.
[[nodiscard]] ScreenLayout LayoutFor(QSize logicalSize, qreal pixelRatio, int logoWidth, int lineHeight);

}  // namespace viewer
