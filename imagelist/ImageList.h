#pragma once

#include "base/Text.h"
#include "imagelist/ImageEntry.h"

#include <QString>

#include <optional>
#include <vector>

namespace imagelist {

inline constexpr int CountTextLength = 7;

// "/" + count + "] " cut to seven characters: 123 -> "/123] ", 12345 -> "/12345]".
[[nodiscard]] QString CountText(int imageCount);

// Orders entries by upper-cased Name with the program's quicksort (middle pivot, not
// stable): equal names end up in the order that exact procedure gives.
void SortByName(std::vector<ImageEntry>& entries);

// The JPEG files (names ending in ".jpg" in any case, hidden ones included, folders
// excluded) of `folder`, unsorted, unmarked. `folder` ends in the separator or is empty
// for the working folder.
[[nodiscard]] std::vector<ImageEntry> ListJpegFiles(const QString& folder);

// What opening a location gives: the entries and the index that becomes current, or, when
// the location is an image list file, the list file to read instead.
struct Location {
    QString Folder;        // the folder that was listed or that holds the list file
    QString ListFileName;  // set when the location is a list file (".IL" in any case)
    QString Wanted;        // the upper-cased file name to start at; empty for none
    // The file's own name when the path names a JPEG that the folder's listing leaves out by
    // its ending (".jpeg", ".jpe", ".jfif"): the photo the user opened joins the list.
    QString OpenedOtherJpeg;
};

// Decides what a path given on the command line, dropped or chosen names. An empty path
// means the working folder, or its DEFAULT.IL when there is one; a path that does not
// exist means the working folder.
[[nodiscard]] Location ResolveLocation(const QString& path);

// The folder's listing as opening `location` shows it: sorted by name, with the file the
// user opened among it, and the index of the entry to start at.
struct ListedFolder {
    std::vector<ImageEntry> Images;
    int CurrentIndex = 0;
};
[[nodiscard]] ListedFolder ListLocationFolder(const Location& location);

// Index of the last entry whose upper-cased Name equals `wanted`; 0 when none does.
[[nodiscard]] int IndexOfWanted(const std::vector<ImageEntry>& images, const QString& wanted);

// The next (step +1) or previous (step -1) index from `current`, skipping unmarked
// entries when `selectedOnly` is set. Nothing past either end: the list does not wrap.
[[nodiscard]] std::optional<int> StepIndex(const std::vector<ImageEntry>& images, int current, int step,
                                           bool selectedOnly);

// new mark = (old and keepMarked) or (markUnmarked and not old):
// (true, true) marks all, (false, false) clears all, (false, true) inverts.
void ModifySelection(std::vector<ImageEntry>& images, bool keepMarked, bool markUnmarked);

}  // namespace imagelist
