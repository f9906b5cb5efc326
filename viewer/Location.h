#pragma once

#include "imagelist/ImageEntry.h"

#include <QString>

#include <vector>

namespace viewer {

// A folder's pictures or a list file's entries, read away from the GUI thread.
struct TListedLocation {
    std::vector<imagelist::ImageEntry> Images;
    int CurrentIndex = 0;
    bool ListUnreadable = false;  // a list file that could not be read
};

// The images of a location (a folder, a JPEG file, a list file or empty) and the index to
// start at; reads the user's files, so it runs on a worker.
[[nodiscard]] TListedLocation ReadLocation(const QString& path);

}  // namespace viewer
