#include "fileops/FileSystem.h"

#include <QFile>
#include <QFileInfo>

namespace fileops {

bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

bool SameFile(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();  // empty when it does not exist
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

bool WriteAtomically(QIODevice& source, const QString& to)
{
    return imagelist::WriteDurably(source, to);
}

bool CopyOneFile(const QString& from, const QString& to, const imagelist::DiskSteps& steps)
{
    QFile source(from);
    if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
        return false;
    if (!imagelist::WriteDurably(source, to, steps))
        return false;
    QFile::setPermissions(to, source.permissions());  // best effort, as a copy usually keeps them
    return true;
}

bool MoveOneFile(const QString& from, const QString& to, const imagelist::DiskSteps& steps)
{
    if (!QFileInfo(from).isFile())
        return false;
    const QString sourceFolder = imagelist::FolderOfPath(from);
    const QString targetFolder = imagelist::FolderOfPath(to);
    if (steps.Rename(from, to)) {
        // The file is in its new place either way; the syncs only make the new names last.
        steps.SyncFolder(targetFolder);
        if (sourceFolder != targetFolder)
            steps.SyncFolder(sourceFolder);
        return true;
    }
    // Another file system: the source goes only once the copy and its name are on the disk,
    // so a power loss at any moment leaves at least one complete file.
    if (!CopyOneFile(from, to, steps) || !steps.Remove(from))
        return false;
    steps.SyncFolder(sourceFolder);
    return true;
}

bool DeleteOneFile(const QString& path)
{
    return QFileInfo(path).isFile() && QFile::remove(path);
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
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 0)
        return QStringLiteral("[Datei-Informationen können nicht abgerufen werden]");
    return QStringLiteral("(%1 Bytes)").arg(GroupDigits(quint64(info.size())));
}

}  // namespace fileops
