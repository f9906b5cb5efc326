#pragma once

#include "base/DiskNames.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QIODevice;

// Writing files so that neither a failure nor a power loss can cost a file: new content goes
// into a file beside the target, reaches the disk, and only then takes the target's name; the
// folder is synced after the rename, so the new name is on the disk too. The list file writer
// and the file commands share this; it sits in the lowest library for that reason.
namespace base {

// The size of the pieces a copy reads and writes unless told otherwise.
inline constexpr qint64 DefaultCopyChunk = qint64(1) << 20;

// The single file-system steps of a durable write, copy or move, handed in so that their
// order can be seen, a step made to fail, and the world changed between two steps in tests.
// RealDiskSteps() fills them.
struct DiskSteps {
    // Puts the written data of an open file on the disk (fdatasync).
    std::function<bool(QFileDevice& file)> SyncData;
    // RenameInFolder: 0 or the errno value.
    std::function<int(const DiskFolder& from, const QString& fromName, const DiskFolder& to, const QString& toName,
                      bool replace)>
        Rename;
    // Puts the folder's entries (names made, replaced, removed) on the disk.
    std::function<bool(const DiskFolder& folder)> SyncFolder;
    // RemoveInFolder: 0 or the errno value.
    std::function<int(const DiskFolder& folder, const QString& name)> Remove;
    // Asked between the pieces of new content (every line of a list, every CopyChunk bytes of
    // a file): true gives the write up, and the target stays as it was. Empty: never given up.
    std::function<bool()> Cancelled = nullptr;
    // The most a copy reads (and then writes) at once: the progress of a file job moves, and
    // Abbrechen is heard, once a piece. Tests make it small to see a few KiB in many pieces.
    qint64 CopyChunk = DefaultCopyChunk;
    // Whether new content may go into an unnamed file (O_TMPFILE) where the file system has
    // them; off, it goes into a short-named temporary file, as on file systems without.
    bool UnnamedTemp = true;
};

[[nodiscard]] DiskSteps RealDiskSteps();

// The folder of a path, without its separator: "/bilder/a.jpg" -> "/bilder", "a.jpg" -> ".".
[[nodiscard]] QString FolderOfPath(const QString& path);

// Gives `fromName` in `from` the name `toName` in `to` as `rule` allows, through
// steps.Rename. Only: the name is given in place of exactly that file, or, once nothing is
// there any more, as a free one. NameTaken when another file (or a folder) has the name;
// OtherFileSystem where renaming cannot work (another file system, or one that renames
// nothing across folders: EXDEV, ENOSYS, EOPNOTSUPP).
[[nodiscard]] RenameResult GiveName(const DiskSteps& steps, const DiskFolder& from, const QString& fromName,
                                    const DiskFolder& to, const QString& toName, const NameRule& rule);

// What a new file takes over before it gets its name: permission bits, and times where set.
struct TakeOver {
    std::optional<unsigned> Mode;
    std::optional<std::int64_t> AccessedNs;
    std::optional<std::int64_t> ModifiedNs;
};

// The permission bits and the access and modification times of `stat`.
[[nodiscard]] TakeOver LookOf(const DiskStat& stat);

// Writes everything `source` gives into a new file in `folder`, syncs it, gives it `name` as
// `rule` allows (GiveName) and syncs the folder. The new file carries `look` before it is
// named, so a file under its real name always has its real permissions and times. On any
// failure before the name is given, nothing under `name` changed and the new file is gone;
// Failed also when the folder could not be synced after the rename. The new file has no
// name while it is written where the system allows, otherwise a short one
// (".orvalune-1a2b3c4d.part") that fits beside a name of any length. Such a file left by a
// process that was killed is removed at the first write into its folder.
// It is NewFile's Write, Sync and Name one after the other.
[[nodiscard]] RenameResult WriteIntoFolder(QIODevice& source, const DiskFolder& folder, const QString& name,
                                           const NameRule& rule, const TakeOver& look,
                                           const DiskSteps& steps = RealDiskSteps());

// WriteIntoFolder taken apart into its three steps, so that a job of many files can overlap
// them: the next file is written while the ones before are synced and named. Write, Sync and
// Name each run once and in this order, one thread at a time (they may be different threads);
// a step that fails ends the file, and the steps after it fail at once. Whatever becomes of
// it, a NewFile destroyed without a name leaves nothing behind: its new file goes. `folder`
// must outlive it.
class NewFile {
public:
    NewFile(const DiskFolder& folder, const DiskSteps& steps);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Everything `source` gives into the new file, which no user sees under a name of its own
    // yet. Asks steps.Cancelled between the pieces (steps.CopyChunk bytes each).
    [[nodiscard]] bool Write(QIODevice& source);
    // Gives the new file `look`, then puts its data on the disk (steps.SyncData).
    [[nodiscard]] bool Sync(const TakeOver& look);
    // Gives the synced file `name` as `rule` allows (GiveName) and syncs the folder: as
    // WriteIntoFolder ends.
    [[nodiscard]] RenameResult Name(const QString& name, const NameRule& rule);

private:
    void Drop();

    enum class Stage { Start, Written, Synced, Ended };
    const DiskFolder& Folder;
    DiskSteps Steps;
    QFile Part;
    QString Temp;  // its short name in the folder; empty while it has none
    Stage Reached = Stage::Start;
};

// The file system `folder` lies on (its device number), read without a round trip to a share
// where the system allows; nullopt when it cannot be told. Two places with different numbers
// lie on different file systems, and no rename leads from one to the other.
[[nodiscard]] std::optional<std::uint64_t> DeviceOfFolder(const DiskFolder& folder);

// WriteIntoFolder for a path, replacing any file there. The new file takes the permissions
// of `modeOf`, by default of the file it replaces. True once the file is in place and the
// folder synced.
[[nodiscard]] bool WriteDurably(QIODevice& source, const QString& to, const DiskSteps& steps = RealDiskSteps(),
                                const QString& modeOf = QString());

}  // namespace base
