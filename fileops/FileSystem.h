#pragma once

#include "base/DurableFile.h"
#include "fileops/Transfer.h"

#include <QString>

#include <functional>

class QIODevice;

// The real file-system calls of the file commands. No call ever deletes or truncates an
// existing target before the new content is complete.
namespace fileops {

// True for an existing file (a link is followed); false for a folder or nothing.
[[nodiscard]] bool FileExists(const QString& path);

// True when both paths lead to one existing file, however they are spelt.
[[nodiscard]] bool SameFile(const QString& a, const QString& b);

// Writes everything `source` gives into a new file beside `to` and puts it in place of `to`
// only once it is complete and on the disk (base::WriteDurably). On any failure `to` is
// as it was and the new file is gone.
[[nodiscard]] bool WriteAtomically(QIODevice& source, const QString& to);

// Copies `from` as `name` into `folder`. The copy carries the source's permissions and its
// access and modification times, to the nanosecond, before it takes its name, and takes the
// name only as `rule` allows (base::WriteIntoFolder): NameTaken when another file stands
// there. On any failure the new file is gone.
// `onBytes`, when given, hears of every piece read; when it returns false the copy stops
// and fails as above.
using ByteCounter = std::function<bool(qint64 bytes)>;
[[nodiscard]] base::RenameResult CopyIntoFolder(const QString& from, const base::DiskFolder& folder,
                                                const QString& name, const base::NameRule& rule,
                                                const base::DiskSteps& steps = base::RealDiskSteps(),
                                                const ByteCounter& onBytes = {});

// Renames `from` to `name` in `folder` as `rule` allows, and syncs the folders. Only where
// renaming cannot work (another file system, or one that renames nothing across folders) is
// the file copied as above, and `from` deleted once the copy and its name are on the disk,
// and only while it is still the file that was copied: the same device and inode, size and
// change time, both on the file held open for the copy and under its name. A source that
// changed, went or was replaced meanwhile stays as it is, and so does the copy: Failed. Any
// other failed rename fails with no copy made. Done only when the file is in `folder` and
// gone from `from`.
[[nodiscard]] base::RenameResult MoveIntoFolder(const QString& from, const base::DiskFolder& folder,
                                                const QString& name, const base::NameRule& rule,
                                                const base::DiskSteps& steps = base::RealDiskSteps(),
                                                const ByteCounter& onBytes = {});

// CopyIntoFolder and MoveIntoFolder taken apart, for a job that overlaps its files (see
// TransferHooks::BeginCopy): Begin... reads the source and writes the new file, Sync puts it on
// the disk, Name gives it its name and, for a move, then deletes the source, each step as the
// whole call does it. Sync and Name run once each, in this order, one thread at a time. A
// move within one file system only renames, in its Name step, so that it too takes its name in
// the order of the files. Destroyed before its Name ran, a staged copy or move leaves no new
// file and every source as it was. `folder` must outlive it.
struct StagedRename {
    std::function<void()> Sync;  // empty when there is nothing to sync
    std::function<base::RenameResult()> Name;
};
[[nodiscard]] StagedRename BeginCopyIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                               const base::NameRule& rule,
                                               const base::DiskSteps& steps = base::RealDiskSteps(),
                                               const ByteCounter& onBytes = {});
[[nodiscard]] StagedRename BeginMoveIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                               const base::NameRule& rule,
                                               const base::DiskSteps& steps = base::RealDiskSteps(),
                                               const ByteCounter& onBytes = {});

// CopyIntoFolder and MoveIntoFolder for a path, replacing any file there; true once done.
[[nodiscard]] bool CopyOneFile(const QString& from, const QString& to,
                               const base::DiskSteps& steps = base::RealDiskSteps(), const ByteCounter& onBytes = {});
[[nodiscard]] bool MoveOneFile(const QString& from, const QString& to,
                               const base::DiskSteps& steps = base::RealDiskSteps(), const ByteCounter& onBytes = {});

// What a copy or move into a folder means for the marked file.
[[nodiscard]] Arrival ArrivalOf(base::RenameResult result);

// Deletes the file for good, no recycle bin.
[[nodiscard]] bool DeleteOneFile(const QString& path);

// The file-system members of TransferHooks filled with the calls above, on `steps`.
[[nodiscard]] TransferHooks RealTransferHooks(const base::DiskSteps& steps = base::RealDiskSteps());

// "1234567" -> "1.234.567", 999 -> "999", 0 -> "0".
[[nodiscard]] QString GroupDigits(quint64 value);

// "(1.234.567 Bytes)", or "[Datei-Informationen können nicht abgerufen werden]" when the path
// is not a file whose size can be read.
[[nodiscard]] QString FileInfoText(const QString& path);

}  // namespace fileops
