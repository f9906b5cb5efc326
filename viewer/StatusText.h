#pragma once

#include "imagelist/ImageEntry.h"

#include <QString>

namespace viewer {

inline constexpr int StatusPrefixLength = 255;

// "[7/120] • IMG_0042.JPG (1600x1200)": number, count text, bullet when marked, the folder
// when fullPath is on, then name and size. Everything before the name is cut to 255
// characters so a long folder cannot push the name off the line entirely.
[[nodiscard]] QString StatusLine(const imagelist::ImageEntry& entry, int currentIndex, const QString& countText,
                                 bool fullPath, const QString& sizeText);

}  // namespace viewer
