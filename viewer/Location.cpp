/*
 * Resolves a path once, then fills the result either from a list file's entries, starting at index
 * 0, or from a folder listing that supplies its own start index.
 */
#include "viewer/Location.h"

#include "imagelist/ImageList.h"
#include "imagelist/ListFile.h"

#include <optional>
#include <utility>

namespace viewer {

TListedLocation ReadLocation(const QString& path)
{
    TListedLocation listed;
    const imagelist::Location location = imagelist::ResolveLocation(path);
    if (!location.ListFileName.isEmpty()) {
        std::optional<std::vector<imagelist::ImageEntry>> entries =
            imagelist::ReadListFile(location.Folder + location.ListFileName);
        // On failure Images stays empty, so only the flag tells an unreadable list from one
        // without entries.
        if (entries)
            listed.Images = std::move(*entries);
        else
            listed.ListUnreadable = true;
    } else {
        imagelist::ListedFolder folder = imagelist::ListLocationFolder(location);
        listed.Images = std::move(folder.Images);
        listed.CurrentIndex = folder.CurrentIndex;
    }
    return listed;
}

}  // namespace viewer
