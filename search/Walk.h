#pragma once

#include "base/Paths.h"
#include "imagelist/FolderListing.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The folder walk of the image search: depth first, by name, with the outside world
// (the file system, the window, the stop button) reached only through hooks.
namespace search {

using imagelist::EntryKind;
using imagelist::FolderEntry;
using imagelist::IsJpegName;
using imagelist::ListFolderOnDisk;

struct WalkHooks {
    // Whether `path` names an existing folder.
    std::function<bool(const QString& path)> FolderExists;
    // The entries of a folder in the file system's order, "." and ".." left out; empty
    // when the folder cannot be read.
    std::function<std::vector<FolderEntry>(const QString& path)> ListFolder;
    // Runs on entering each folder, the start folder included.
    std::function<void(const QString& path)> FolderEntered;
    // Runs for each matching file with its full path, the name as the file system gives it.
    std::function<void(const QString& fullPath)> FileFound;
    // Polled after every entry; once it answers true the walk ends, and it is not
    // asked again.
    std::function<bool()> StopRequested;
};

struct WalkParams {
    QString StartFolder;
    QString NamePattern;  // already upper-cased (ASCII letters only)
    bool AtStart = false;
    bool IncludeSubfolders = true;
};

struct WalkResult {
    bool Completed = false;  // false: no such start folder, or the walk was stopped
    int FilesFound = 0;
    int FoldersSearched = 0;
};

// Walks the tree below params.StartFolder: in each folder first its own matching JPEG
// files, then each subfolder in turn with everything below it.
[[nodiscard]] WalkResult Walk(const WalkParams& params, const WalkHooks& hooks,
                              base::PathStyle style = base::HostStyle);

// Whether the file name, upper-cased in its ASCII letters only, begins with (atStart) or
// contains `upperPattern`. An empty pattern begins every name and is contained in none.
// ("bild_ä.jpg", "BILD_", true) -> true; ("bild_ä.jpg", "_Ä", false) -> false.
[[nodiscard]] bool NameMatches(const QString& name, const QString& upperPattern, bool atStart);

// The folder where the walk begins: one trailing separator dropped unless the text is as
// short as a root. "/bilder/" -> "/bilder", "/" stays; Windows: "C:\\Bilder\\" ->
// "C:\\Bilder", "C:\\" -> "C:" (joining puts the separator back).
[[nodiscard]] QString WalkStartFolder(const QString& text, base::PathStyle style = base::HostStyle);

// A folder as the search window shows it: without its trailing separator unless it is a
// root. "/bilder/" -> "/bilder", "/" stays; Windows: "C:\\Bilder\\" -> "C:\\Bilder",
// "C:\\" stays. Texts without a trailing separator stay.
[[nodiscard]] QString FolderForDisplay(const QString& folder, base::PathStyle style = base::HostStyle);

// folder + separator + name, without doubling a separator the folder already ends in:
// ("/", "a.jpg") -> "/a.jpg", ("C:", "a.jpg") -> "C:\\a.jpg".
[[nodiscard]] QString JoinPath(const QString& folder, const QString& name, base::PathStyle style = base::HostStyle);

// The real file system behind the hooks.
[[nodiscard]] bool FolderExistsOnDisk(const QString& path);

}  // namespace search
