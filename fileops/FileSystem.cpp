#include "fileops/FileSystem.h"

#include "imagelist/DiskNames.h"
#include "imagelist/Paths.h"

#include <QFile>

namespace fileops {

bool FileExists(const QString& path)
{
    return imagelist::IsFileOnDisk(path);
}

bool SameFile(const QString& a, const QString& b)
{
    return imagelist::SameFileOnDisk(a, b);
}

bool WriteAtomically(QIODevice& source, const QString& to)
{
    return imagelist::WriteDurably(source, to);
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

imagelist::RenameResult CopyOpenFile(QFile& source, const imagelist::DiskStat& was, const imagelist::DiskFolder& folder,
                                     const QString& name, const imagelist::NameRule& rule,
                                     const imagelist::DiskSteps& steps, const ByteCounter& onBytes)
{
    // The times and permissions as they were before the copy read anything: reading may
    // move the source's access time.
    const imagelist::TakeOver look = imagelist::LookOf(was);
    if (!onBytes)
        return imagelist::WriteIntoFolder(source, folder, name, rule, look, steps);
    CountedSource counted(source, onBytes);
    if (!counted.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return imagelist::RenameResult::Failed;
    return imagelist::WriteIntoFolder(counted, folder, name, rule, look, steps);
}

[[nodiscard]] QString NameOfPath(const QString& path)
{
    return imagelist::SplitFolderAndName(imagelist::ToHostPath(path)).Name;
}

[[nodiscard]] bool IsSameFolder(const imagelist::DiskFolder& a, const imagelist::DiskFolder& b)
{
    const imagelist::DiskStat first = imagelist::StatInFolder(a, QStringLiteral("."));
    return first.Kind != imagelist::DiskKind::None
           && imagelist::IdentityOf(first) == imagelist::IdentityOf(imagelist::StatInFolder(b, QStringLiteral(".")));
}

}  // namespace

imagelist::RenameResult CopyIntoFolder(const QString& from, const imagelist::DiskFolder& folder, const QString& name,
                                       const imagelist::NameRule& rule, const imagelist::DiskSteps& steps,
                                       const ByteCounter& onBytes)
{
    QFile source;
    if (!imagelist::OpenRegularFile(from, source))
        return imagelist::RenameResult::Failed;
    return CopyOpenFile(source, imagelist::StatOfOpenFile(source), folder, name, rule, steps, onBytes);
}

imagelist::RenameResult MoveIntoFolder(const QString& from, const imagelist::DiskFolder& folder, const QString& name,
                                       const imagelist::NameRule& rule, const imagelist::DiskSteps& steps,
                                       const ByteCounter& onBytes)
{
    using imagelist::RenameResult;
    const imagelist::DiskFolder sourceFolder(imagelist::FolderOfPath(from));
    const QString sourceName = NameOfPath(from);
    if (imagelist::StatInFolder(sourceFolder, sourceName).Kind != imagelist::DiskKind::File)
        return RenameResult::Failed;
    switch (imagelist::GiveName(steps, sourceFolder, sourceName, folder, name, rule)) {
    case RenameResult::Done:
        // The file is in its new place either way; the syncs only make the new names last.
        (void)steps.SyncFolder(folder);
        if (!IsSameFolder(sourceFolder, folder))
            (void)steps.SyncFolder(sourceFolder);
        return RenameResult::Done;
    case RenameResult::NameTaken:
        return RenameResult::NameTaken;
    case RenameResult::Failed:
        // Within one file system a rename that fails (the source folder is write-protected,
        // the file is gone) would fail for the delete after a copy too: copying would only
        // leave a second file behind.
        return RenameResult::Failed;
    case RenameResult::OtherFileSystem:
        break;
    }
    // The source goes only once the copy and its name are on the disk, so a power loss at any
    // moment leaves at least one complete file.
    QFile source;
    if (!imagelist::OpenRegularFileIn(sourceFolder, sourceName, source))
        return RenameResult::Failed;
    const imagelist::DiskStat was = imagelist::StatOfOpenFile(source);
    const bool replacing = rule.What == imagelist::NameRule::Replace::Only
                           || (rule.What == imagelist::NameRule::Replace::Any
                               && imagelist::StatInFolder(folder, name, false).Kind != imagelist::DiskKind::None);
    const RenameResult copied = CopyOpenFile(source, was, folder, name, rule, steps, onBytes);
    if (copied != RenameResult::Done)
        return copied;
    const imagelist::DiskStat copy = imagelist::StatInFolder(folder, name, false);
    // Another program may have written to the source, cut it, deleted it or saved a new
    // version under its name while it was copied: then the copy is not what stands there (or
    // is the only one left), and deleting would lose a photo. Both stay.
    const auto sourceUnchanged = [&] {
        return imagelist::StillTheSame(was, imagelist::StatOfOpenFile(source))
               && imagelist::StillTheSame(was, imagelist::StatInFolder(sourceFolder, sourceName));
    };
    if (!sourceUnchanged())
        return RenameResult::Failed;
    if (steps.Remove(sourceFolder, sourceName) == 0) {
        (void)steps.SyncFolder(sourceFolder);
        return RenameResult::Done;
    }
    // The source cannot go (a write-protected folder): a copy under a name that was free goes
    // again, so the failed move leaves no second file, but only while the source is still
    // there as it was and the name still holds this copy. One that replaced a file stays,
    // since the replaced content is gone anyway.
    if (!replacing && sourceUnchanged() && copy.Kind == imagelist::DiskKind::File
        && imagelist::StillTheSame(copy, imagelist::StatInFolder(folder, name, false)))
        (void)steps.Remove(folder, name);
    return RenameResult::Failed;
}

bool CopyOneFile(const QString& from, const QString& to, const imagelist::DiskSteps& steps, const ByteCounter& onBytes)
{
    const imagelist::DiskFolder folder(imagelist::FolderOfPath(to));
    return CopyIntoFolder(from, folder, NameOfPath(to), {}, steps, onBytes) == imagelist::RenameResult::Done;
}

bool MoveOneFile(const QString& from, const QString& to, const imagelist::DiskSteps& steps, const ByteCounter& onBytes)
{
    const imagelist::DiskFolder folder(imagelist::FolderOfPath(to));
    return MoveIntoFolder(from, folder, NameOfPath(to), {}, steps, onBytes) == imagelist::RenameResult::Done;
}

Arrival ArrivalOf(imagelist::RenameResult result)
{
    switch (result) {
    case imagelist::RenameResult::Done:
        return Arrival::Done;
    case imagelist::RenameResult::NameTaken:
        return Arrival::NameTaken;
    case imagelist::RenameResult::OtherFileSystem:
    case imagelist::RenameResult::Failed:
        break;
    }
    return Arrival::Failed;
}

bool DeleteOneFile(const QString& path)
{
    return imagelist::IsFileOnDisk(path) && imagelist::RemoveFileOnDisk(path);
}

TransferHooks RealTransferHooks(const imagelist::DiskSteps& steps)
{
    TransferHooks hooks;
    hooks.FileExists = FileExists;
    hooks.SameFile = SameFile;
    hooks.Identify = imagelist::IdentityOnDisk;
    hooks.Copy = [steps](const QString& from, const QString& to, const imagelist::NameRule& rule) {
        const imagelist::DiskFolder folder(imagelist::FolderOfPath(to));
        return ArrivalOf(CopyIntoFolder(from, folder, NameOfPath(to), rule, steps));
    };
    hooks.Move = [steps](const QString& from, const QString& to, const imagelist::NameRule& rule) {
        const imagelist::DiskFolder folder(imagelist::FolderOfPath(to));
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
    const imagelist::DiskStat stat = imagelist::StatOnDisk(path);
    if (stat.Kind != imagelist::DiskKind::File || stat.Size < 0)
        return QStringLiteral("[Datei-Informationen können nicht abgerufen werden]");
    return QStringLiteral("(%1 Bytes)").arg(GroupDigits(quint64(stat.Size)));
}

}  // namespace fileops
