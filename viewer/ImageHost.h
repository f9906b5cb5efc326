#pragma once

#include "imagelist/ImageEntry.h"

#include <QString>

#include <vector>

// What the tool windows and the search window may see of the main window and ask of it. The
// main window owns the image list and is the only code that changes it: the others read it
// here and ask for every change, so the list's rules (count text, current index, overview
// rows) stay in one place.
class TImageHost {
public:
    [[nodiscard]] virtual const std::vector<imagelist::ImageEntry>& ListedImages() const = 0;
    [[nodiscard]] virtual int CurrentImage() const = 0;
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
    // Drops entry `index` from the list (the file stays on disk). The current entry stays
    // current; if it was the one dropped, the one after it, or the new last one, is. Displays nothing and leaves the
    // overview's rows to the caller, which removes its row around this call.
    virtual void EraseEntry(int index) = 0;
    // Makes `images` the list as they stand with `currentIndex` current, and refills the
    // overview. Displays nothing.
    virtual void InstallList(std::vector<imagelist::ImageEntry> images, int currentIndex) = 0;
    // Makes `entries` the list sorted by name, with the entry that stood at `wantedRow` (none
    // when negative: the first) current, and refills the overview. Displays nothing.
    virtual void InstallSorted(std::vector<imagelist::ImageEntry> entries, int wantedRow) = 0;

protected:
    ~TImageHost() = default;
};
