#pragma once

#include <QString>

class TMainForm;

// Creates the six windows of the run in their fixed order, each parented as the program
// needs it: the main window first, built on `location` (folder, JPEG file, list file or
// empty), then the overview, the name-conflict dialog, the preview, the search window and
// the EXIF window, all owned by the main window. Nothing is shown yet. Deleting the main
// window deletes them all.
[[nodiscard]] TMainForm* CreateWindows(const QString& location);
