#include "fileops/FileSystem.h"

#include "base/DiskNames.h"
#include "base/Paths.h"

#include <QFile>

#include <cstdint>
#include <memory>
#include <optional>

namespace fileops {

bool FileExists(const QString& path)
{
    return base::IsFileOnDisk(path);
}

bool SameFile(const QString& a, const QString& b)
{
    return base::SameFileOnDisk(a, b);
}

bool WriteAtomically(QIODevice& source, const QString& to)
{
    return base::WriteDurably(source, to);
}

namespace {

// A file read through a counter that can stop the read: a refused piece is a read error, so
// the durable write fails and removes its partial file.
class CountedSource : public QIODevice {
public:
    CountedSource(QFile& file, const ByteCounter& onBytes) : File(file), OnBytes(onBytes) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return File.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 got = File.read(data, maxSize);
        if (got > 0 && !OnBytes(got))
            return -1;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& File;
    const ByteCounter& OnBytes;
};

// Writes the open `source` into `file`, every piece told to `onBytes` when given.
bool WriteOpenFile(QFile& source, base::NewFile& file, const ByteCounter& onBytes)
{
    if (!onBytes)
        return file.Write(source);
    CountedSource counted(source, onBytes);
    return counted.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && file.Write(counted);
}

[[nodiscard]] QString NameOfPath(const QString& path)
{
    return base::SplitFolderAndName(base::ToHostPath(path)).Name;
}

[[nodiscard]] bool IsSameFolder(const base::DiskFolder& a, const base::DiskFolder& b)
{
    const base::DiskStat first = base::StatInFolder(a, QStringLiteral("."));
    return first.Kind != base::DiskKind::None
           && base::IdentityOf(first) == base::IdentityOf(base::StatInFolder(b, QStringLiteral(".")));
}

StagedRename Ended(base::RenameResult result)
{
    return {{}, [result] { return result; }};
}

base::RenameResult RunStaged(const StagedRename& staged)
{
    if (staged.Sync)
        staged.Sync();
    return staged.Name();
}

// A copy on its way: the source held open, its content in a new file of the target folder.
struct CopyUnderWay {
    CopyUnderWay(const base::DiskFolder& folder, const base::DiskSteps& steps) : File(folder, steps) {}
    QFile Source;
    base::NewFile File;
};

// A move on its way. Where renaming cannot work, the source is held open while it is copied,
// and `Was` tells what it was before the copy read anything.
struct MoveUnderWay {
    MoveUnderWay(const QString& from, const base::DiskFolder& folder, const base::DiskSteps& steps)
        : SourceFolder(base::FolderOfPath(from)), SourceName(NameOfPath(from)), Target(folder), Steps(steps),
          File(folder, steps)
    {
    }
    base::DiskFolder SourceFolder;
    QString SourceName;
    const base::DiskFolder& Target;
    base::DiskSteps Steps;
    QFile Source;
    base::DiskStat Was;
    bool Replacing = false;
    base::NewFile File;
};

// The source opened and copied into the new file, where renaming cannot work. The source goes
// only once the copy and its name are on the disk, so a power loss at any moment leaves at
// least one complete file.
bool WriteCopyOfSource(MoveUnderWay& move, const QString& name, const base::NameRule& rule, const ByteCounter& onBytes)
{
    if (!base::OpenRegularFileIn(move.SourceFolder, move.SourceName, move.Source))
        return false;
    move.Was = base::StatOfOpenFile(move.Source);
    move.Replacing = rule.What == base::NameRule::Replace::Only
                     || (rule.What == base::NameRule::Replace::Any
                         && base::StatInFolder(move.Target, name, false).Kind != base::DiskKind::None);
    return WriteOpenFile(move.Source, move.File, onBytes);
}

bool SyncCopyOfSource(MoveUnderWay& move)
{
    // The times and permissions as they were before the copy read anything: reading may
    // move the source's access time.
    return move.File.Sync(base::LookOf(move.Was));
}

// The synced copy named (and its folder synced), then the source deleted while it is still
// the file that was copied.
base::RenameResult NameCopyAndDeleteSource(MoveUnderWay& move, const QString& name, const base::NameRule& rule)
{
    const base::RenameResult copied = move.File.Name(name, rule);
    if (copied != base::RenameResult::Done)
        return copied;
    const base::DiskStat copy = base::StatInFolder(move.Target, name, false);
    // Another program may have written to the source, cut it, deleted it or saved a new
    // version under its name while it was copied: then the copy is not what stands there (or
    // is the only one left), and deleting would lose a photo. Both stay.
    const auto sourceUnchanged = [&] {
        return base::StillTheSame(move.Was, base::StatOfOpenFile(move.Source))
               && base::StillTheSame(move.Was, base::StatInFolder(move.SourceFolder, move.SourceName));
    };
    if (!sourceUnchanged())
        return base::RenameResult::Failed;
    if (move.Steps.Remove(move.SourceFolder, move.SourceName) == 0) {
        (void)move.Steps.SyncFolder(move.SourceFolder);
        return base::RenameResult::Done;
    }
    // The source cannot go (a write-protected folder): a copy under a name that was free goes
    // again, so the failed move leaves no second file, but only while the source is still
    // there as it was and the name still holds this copy. One that replaced a file stays,
    // since the replaced content is gone anyway.
    if (!move.Replacing && sourceUnchanged() && copy.Kind == base::DiskKind::File
        && base::StillTheSame(copy, base::StatInFolder(move.Target, name, false)))
        (void)move.Steps.Remove(move.Target, name);
    return base::RenameResult::Failed;
}

// The move within one file system: a rename. Only where renaming cannot work after all is the
// file copied, all at once.
base::RenameResult RenameOrCopy(MoveUnderWay& move, const QString& name, const base::NameRule& rule,
                                const ByteCounter& onBytes)
{
    switch (base::GiveName(move.Steps, move.SourceFolder, move.SourceName, move.Target, name, rule)) {
    case base::RenameResult::Done:
        // The file is in its new place either way; the syncs only make the new names last.
        (void)move.Steps.SyncFolder(move.Target);
        if (!IsSameFolder(move.SourceFolder, move.Target))
            (void)move.Steps.SyncFolder(move.SourceFolder);
        return base::RenameResult::Done;
    case base::RenameResult::NameTaken:
        return base::RenameResult::NameTaken;
    case base::RenameResult::Failed:
        // Within one file system a rename that fails (the source folder is write-protected,
        // the file is gone) would fail for the delete after a copy too: copying would only
        // leave a second file behind.
        return base::RenameResult::Failed;
    case base::RenameResult::OtherFileSystem:
        break;
    }
    if (!WriteCopyOfSource(move, name, rule, onBytes) || !SyncCopyOfSource(move))
        return base::RenameResult::Failed;
    return NameCopyAndDeleteSource(move, name, rule);
}

}  // namespace

StagedRename BeginCopyIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                 const base::NameRule& rule, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    const auto copy = std::make_shared<CopyUnderWay>(folder, steps);
    if (!base::OpenRegularFile(from, copy->Source))
        return Ended(base::RenameResult::Failed);
    // The times and permissions as they were before the copy read anything: reading may
    // move the source's access time.
    const base::TakeOver look = base::LookOf(base::StatOfOpenFile(copy->Source));
    const bool written = WriteOpenFile(copy->Source, copy->File, onBytes);
    copy->Source.close();
    if (!written)
        return Ended(base::RenameResult::Failed);
    return {[copy, look] { (void)copy->File.Sync(look); }, [copy, name, rule] { return copy->File.Name(name, rule); }};
}

StagedRename BeginMoveIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                 const base::NameRule& rule, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    const auto move = std::make_shared<MoveUnderWay>(from, folder, steps);
    if (base::StatInFolder(move->SourceFolder, move->SourceName).Kind != base::DiskKind::File)
        return Ended(base::RenameResult::Failed);
    const std::optional<std::uint64_t> here = base::DeviceOfFolder(move->SourceFolder);
    const std::optional<std::uint64_t> there = base::DeviceOfFolder(folder);
    if (!here || !there || *here == *there) {
        // A rename gives the name, so it waits for the Name step.
        return {{}, [move, name, rule, onBytes] { return RenameOrCopy(*move, name, rule, onBytes); }};
    }
    // Another file system, where no rename can work: copied, then the source deleted.
    if (!WriteCopyOfSource(*move, name, rule, onBytes))
        return Ended(base::RenameResult::Failed);
    return {[move] { (void)SyncCopyOfSource(*move); },
            [move, name, rule] { return NameCopyAndDeleteSource(*move, name, rule); }};
}

base::RenameResult CopyIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                  const base::NameRule& rule, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    return RunStaged(BeginCopyIntoFolder(from, folder, name, rule, steps, onBytes));
}

base::RenameResult MoveIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                  const base::NameRule& rule, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    return RunStaged(BeginMoveIntoFolder(from, folder, name, rule, steps, onBytes));
}

bool CopyOneFile(const QString& from, const QString& to, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    const base::DiskFolder folder(base::FolderOfPath(to));
    return CopyIntoFolder(from, folder, NameOfPath(to), {}, steps, onBytes) == base::RenameResult::Done;
}

bool MoveOneFile(const QString& from, const QString& to, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    const base::DiskFolder folder(base::FolderOfPath(to));
    return MoveIntoFolder(from, folder, NameOfPath(to), {}, steps, onBytes) == base::RenameResult::Done;
}

Arrival ArrivalOf(base::RenameResult result)
{
    switch (result) {
    case base::RenameResult::Done:
        return Arrival::Done;
    case base::RenameResult::NameTaken:
        return Arrival::NameTaken;
    case base::RenameResult::OtherFileSystem:
    case base::RenameResult::Failed:
        break;
    }
    return Arrival::Failed;
}

bool DeleteOneFile(const QString& path)
{
    return base::IsFileOnDisk(path) && base::RemoveFileOnDisk(path);
}

TransferHooks RealTransferHooks(const base::DiskSteps& steps)
{
    TransferHooks hooks;
    hooks.FileExists = FileExists;
    hooks.SameFile = SameFile;
    hooks.Identify = base::IdentityOnDisk;
    hooks.Copy = [steps](const QString& from, const QString& to, const base::NameRule& rule) {
        const base::DiskFolder folder(base::FolderOfPath(to));
        return ArrivalOf(CopyIntoFolder(from, folder, NameOfPath(to), rule, steps));
    };
    hooks.Move = [steps](const QString& from, const QString& to, const base::NameRule& rule) {
        const base::DiskFolder folder(base::FolderOfPath(to));
        return ArrivalOf(MoveIntoFolder(from, folder, NameOfPath(to), rule, steps));
    };
    return hooks;
}

QString GroupDigits(quint64 value)
{
    const QString digits = QString::number(value);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += digits[i];
    }
    return grouped;
}

QString FileInfoText(const QString& path)
{
    const base::DiskStat stat = base::StatOnDisk(path);
    if (stat.Kind != base::DiskKind::File || stat.Size < 0)
        return QStringLiteral("[Datei-Informationen können nicht abgerufen werden]");
    return QStringLiteral("(%1 Bytes)").arg(GroupDigits(quint64(stat.Size)));
}

}  // namespace fileops
