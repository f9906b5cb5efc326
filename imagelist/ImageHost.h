#pragma once

#include "imagelist/ImageEntry.h"
#include "imagelist/TImageList.h"

#include <QString>

#include <vector>

// What the tool windows and the search window may see of the main window and ask of it. The
// main window holds the image list and is the only code that asks it for changes on the
// user's behalf: the others read it here, observe its signals and ask the main window for
// every change.
class TImageHost {
public:
    [[nodiscard]] virtual const imagelist::TImageList& ImageList() const = 0;
    // The file the main window rendered last; empty while it shows the logo.
    [[nodiscard]] virtual QString RenderedFile() const = 0;
    // Whether the rows show full paths rather than names.
    [[nodiscard]] virtual bool ShowsFullPath() const = 0;
    [[nodiscard]] virtual QString CopyTarget() const = 0;

    // Makes the entry at the clamped index current, renders it and repaints at once.
    virtual void GoToImage(int index) = 0;
    // Marks or unmarks the current entry.
    virtual void MSelectClick() = 0;
    // Switches between names and full paths.
    virtual void MFullPathClick() = 0;
    // Drops entry `index` from the list (the file stays on disk); see TImageList::Erase.
    // Displays nothing.
    virtual void EraseEntry(int index) = 0;
    // See TImageList::ReplaceList. Displays nothing.
    virtual void ReplaceList(std::vector<imagelist::ImageEntry> images, int currentIndex) = 0;
    // See TImageList::ReplaceListSorted. Displays nothing.
    virtual void ReplaceListSorted(std::vector<imagelist::ImageEntry> entries, int wantedRow) = 0;

protected:
    ~TImageHost() = default;
};
