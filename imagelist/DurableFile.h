#pragma once

#include "imagelist/DiskNames.h"

#include <QString>

#include <functional>

class QFileDevice;
class QIODevice;

// Writing files so that neither a failure nor a power loss can cost a file: new content goes
// into a file beside the target, reaches the disk, and only then takes the target's name; the
// folder is synced after the rename, so the new name is on the disk too. The list file writer
// and the file commands share this; it sits in the lowest library for that reason.
namespace imagelist {

// The single file-system steps of a durable write, copy or move, handed in so that their
// order can be seen (and a step made to fail) in tests. RealDiskSteps() fills them.
struct DiskSteps {
    // Puts the written data of an open file on the disk (fdatasync).
    std::function<bool(QFileDevice& file)> SyncData;
    // Gives `from` the name `to`, replacing a file there in one step.
    std::function<RenameResult(const QString& from, const QString& to)> Rename;
    // Puts the folder's entries (names made, replaced, removed) on the disk.
    std::function<bool(const QString& folder)> SyncFolder;
    // Deletes a file.
    std::function<bool(const QString& path)> Remove;
    // Asked between the pieces of new content (every line of a list, every MiB of a file):
    // true gives the write up, and the target stays as it was. Empty: never given up.
    std::function<bool()> Cancelled = nullptr;
    // Whether new content may go into an unnamed file (O_TMPFILE) where the file system has
    // them; off, it goes into a short-named temporary file, as on file systems without.
    bool UnnamedTemp = true;
};

[[nodiscard]] DiskSteps RealDiskSteps();

// The folder of a path, without its separator: "/bilder/a.jpg" -> "/bilder", "a.jpg" -> ".".
[[nodiscard]] QString FolderOfPath(const QString& path);

// Writes everything `source` gives into a new file beside `to`, syncs it, renames it over
// `to` and syncs the folder. The new file takes the permissions of `modeOf`, by default of
// the file it replaces. On any failure before the rename `to` is as it was and the new file
// is gone; false also when the folder could not be synced after the rename.
// The new file has no name while it is written where the system allows, otherwise a short
// one (".orvalune-1a2b3c4d.part") that fits beside a name of any length. Such a file left
// by a process that was killed is removed at the first write into its folder.
[[nodiscard]] bool WriteDurably(QIODevice& source, const QString& to, const DiskSteps& steps = RealDiskSteps(),
                                const QString& modeOf = QString());

}  // namespace imagelist
