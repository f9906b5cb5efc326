#include "fileops/FileSystem.h"

#include "imagelist/DiskNames.h"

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

}  // namespace

bool CopyOneFile(const QString& from, const QString& to, const imagelist::DiskSteps& steps, const ByteCounter& onBytes)
{
    QFile source;
    if (!imagelist::OpenRegularFile(from, source))
        return false;
    // The copy keeps the source's permissions, as a copy usually does.
    if (!onBytes)
        return imagelist::WriteDurably(source, to, steps, from);
    CountedSource counted(source, onBytes);
    if (!counted.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    return imagelist::WriteDurably(counted, to, steps, from);
}

bool MoveOneFile(const QString& from, const QString& to, const imagelist::DiskSteps& steps, const ByteCounter& onBytes)
{
    if (!imagelist::IsFileOnDisk(from))
        return false;
    const QString sourceFolder = imagelist::FolderOfPath(from);
    const QString targetFolder = imagelist::FolderOfPath(to);
    switch (steps.Rename(from, to)) {
    case imagelist::RenameResult::Done:
        // The file is in its new place either way; the syncs only make the new names last.
        steps.SyncFolder(targetFolder);
        if (sourceFolder != targetFolder)
            steps.SyncFolder(sourceFolder);
        return true;
    case imagelist::RenameResult::Failed:
        // Within one file system a rename that fails (the source folder is write-protected,
        // the file is gone) would fail for the delete after a copy too: copying would only
        // leave a second file behind.
        return false;
    case imagelist::RenameResult::OtherFileSystem:
        break;
    }
    // Another file system: the source goes only once the copy and its name are on the disk,
    // so a power loss at any moment leaves at least one complete file. If the source cannot
    // go after all, a copy under a new name goes again, so the failed move leaves no second
    // file; one that replaced a file stays, since the replaced content is gone anyway.
    const bool targetExisted = imagelist::StatOnDisk(to).Kind != imagelist::DiskKind::None;
    if (!CopyOneFile(from, to, steps, onBytes))
        return false;
    if (!steps.Remove(from)) {
        if (!targetExisted)
            steps.Remove(to);
        return false;
    }
    steps.SyncFolder(sourceFolder);
    return true;
}

bool DeleteOneFile(const QString& path)
{
    return imagelist::IsFileOnDisk(path) && imagelist::RemoveFileOnDisk(path);
}

TransferHooks RealTransferHooks()
{
    TransferHooks hooks;
    hooks.FileExists = FileExists;
    hooks.SameFile = SameFile;
    hooks.Copy = [](const QString& from, const QString& to) { return CopyOneFile(from, to); };
    hooks.Move = [](const QString& from, const QString& to) { return MoveOneFile(from, to); };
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
