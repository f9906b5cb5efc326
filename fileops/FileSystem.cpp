#include "fileops/FileSystem.h"

#include "base/DiskNames.h"
#include "base/Paths.h"

#include <QFile>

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

base::RenameResult CopyOpenFile(QFile& source, const base::DiskStat& was, const base::DiskFolder& folder,
                                const QString& name, const base::NameRule& rule, const base::DiskSteps& steps,
                                const ByteCounter& onBytes)
{
    // The times and permissions as they were before the copy read anything: reading may
    // move the source's access time.
    const base::TakeOver look = base::LookOf(was);
    if (!onBytes)
        return base::WriteIntoFolder(source, folder, name, rule, look, steps);
    CountedSource counted(source, onBytes);
    if (!counted.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return base::RenameResult::Failed;
    return base::WriteIntoFolder(counted, folder, name, rule, look, steps);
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

}  // namespace

base::RenameResult CopyIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                  const base::NameRule& rule, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    QFile source;
    if (!base::OpenRegularFile(from, source))
        return base::RenameResult::Failed;
    return CopyOpenFile(source, base::StatOfOpenFile(source), folder, name, rule, steps, onBytes);
}

base::RenameResult MoveIntoFolder(const QString& from, const base::DiskFolder& folder, const QString& name,
                                  const base::NameRule& rule, const base::DiskSteps& steps, const ByteCounter& onBytes)
{
    using base::RenameResult;
    const base::DiskFolder sourceFolder(base::FolderOfPath(from));
    const QString sourceName = NameOfPath(from);
    if (base::StatInFolder(sourceFolder, sourceName).Kind != base::DiskKind::File)
        return base::RenameResult::Failed;
    switch (base::GiveName(steps, sourceFolder, sourceName, folder, name, rule)) {
    case base::RenameResult::Done:
        // The file is in its new place either way; the syncs only make the new names last.
        (void)steps.SyncFolder(folder);
        if (!IsSameFolder(sourceFolder, folder))
            (void)steps.SyncFolder(sourceFolder);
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
    // The source goes only once the copy and its name are on the disk, so a power loss at any
    // moment leaves at least one complete file.
    QFile source;
    if (!base::OpenRegularFileIn(sourceFolder, sourceName, source))
        return base::RenameResult::Failed;
    const base::DiskStat was = base::StatOfOpenFile(source);
    const bool replacing = rule.What == base::NameRule::Replace::Only
                           || (rule.What == base::NameRule::Replace::Any
                               && base::StatInFolder(folder, name, false).Kind != base::DiskKind::None);
    const base::RenameResult copied = CopyOpenFile(source, was, folder, name, rule, steps, onBytes);
    if (copied != base::RenameResult::Done)
        return copied;
    const base::DiskStat copy = base::StatInFolder(folder, name, false);
    // Another program may have written to the source, cut it, deleted it or saved a new
    // version under its name while it was copied: then the copy is not what stands there (or
    // is the only one left), and deleting would lose a photo. Both stay.
    const auto sourceUnchanged = [&] {
        return base::StillTheSame(was, base::StatOfOpenFile(source))
               && base::StillTheSame(was, base::StatInFolder(sourceFolder, sourceName));
    };
    if (!sourceUnchanged())
        return base::RenameResult::Failed;
    if (steps.Remove(sourceFolder, sourceName) == 0) {
        (void)steps.SyncFolder(sourceFolder);
        return base::RenameResult::Done;
    }
    // The source cannot go (a write-protected folder): a copy under a name that was free goes
    // again, so the failed move leaves no second file, but only while the source is still
    // there as it was and the name still holds this copy. One that replaced a file stays,
    // since the replaced content is gone anyway.
    if (!replacing && sourceUnchanged() && copy.Kind == base::DiskKind::File
        && base::StillTheSame(copy, base::StatInFolder(folder, name, false)))
        (void)steps.Remove(folder, name);
    return base::RenameResult::Failed;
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
