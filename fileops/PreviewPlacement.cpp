#include "fileops/PreviewPlacement.h"

#include <algorithm>

namespace fileops {

QPoint PreviewPlacement(QSize picture, QSize screen)
{
    // A negative half would round towards zero, but such a corner is raised to 0 anyway.
    const int left = (screen.width() - picture.width() - PreviewFrameWidth) / 2;
    const int top = (screen.height() - picture.height() - PreviewFrameHeight) / 2;
    return {std::max(0, left), std::max(0, top)};
}

}  // namespace fileops
