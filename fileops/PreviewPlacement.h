#pragma once

#include <QPoint>
#include <QSize>

namespace fileops {

// Allowance for the preview window's frame: 8 pixels across, 24 down (caption bar included).
inline constexpr int PreviewFrameWidth = 8;
inline constexpr int PreviewFrameHeight = 24;

// Top-left corner of the preview window that centres a picture of `picture` size on a screen
// of `screen` size, never past the screen's top or left edge:
// 200 x 100 on 1024 x 768 -> (408, 322); 1100 x 100 -> (0, 322).
[[nodiscard]] QPoint PreviewPlacement(QSize picture, QSize screen);

}  // namespace fileops
