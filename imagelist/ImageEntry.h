#pragma once

#include <QString>

namespace imagelist {

// One image of the list. Folder ends in the host's separator (or is empty for a bare
// name in the working folder); the full path is Folder + Name. Both are kept whole.
struct ImageEntry {
    QString Folder;
    QString Name;
    bool Selected = false;

    [[nodiscard]] QString FullPath() const { return Folder + Name; }
    friend bool operator==(const ImageEntry&, const ImageEntry&) = default;
};

}  // namespace imagelist
