#pragma once

#include <QString>

#include <vector>

// Listing one folder of the real file system, shared by the image list and the search.
namespace imagelist {

enum class EntryKind {
    File,    // a regular file, or a link to one
    Folder,  // a real folder; links to folders are never reported as folders
    Other,   // anything else: links to folders, devices, pipes, sockets, broken links
};

struct FolderEntry {
    QString Name;
    EntryKind Kind = EntryKind::File;
};

// Whether the file name counts as a JPEG file: it ends in ".jpg" in any letter case.
[[nodiscard]] bool IsJpegName(const QString& name);

// The entries of a folder in the file system's order, "." and ".." left out, hidden ones
// included; empty when the folder cannot be read. Only regular files count as files, so a
// pipe named like a photo is never opened (that would block). Windows' system attribute
// keeps an entry out unless `withSystemEntries` is set; other systems have no such mark.
[[nodiscard]] std::vector<FolderEntry> ListFolderOnDisk(const QString& path, bool withSystemEntries = false);

}  // namespace imagelist
