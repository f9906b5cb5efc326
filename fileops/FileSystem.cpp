#include "fileops/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>
#endif

#include <vector>

namespace fileops {

namespace {

constexpr qint64 CopyChunk = qint64(1) << 20;

bool RenameReplacing(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_COPY_ALLOWED: a move to another drive fails here and takes the
    // copy path of MoveOneFile, which never touches the target before the copy is complete.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    // rename(2) replaces an existing target atomically; QFile::rename would refuse it.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

}  // namespace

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
    QSaveFile target(to);
    target.setDirectWriteFallback(false);  // never write into the existing file itself
    if (!target.open(QIODevice::WriteOnly))
        return false;
    std::vector<char> buffer(static_cast<size_t>(CopyChunk));
    qint64 total = 0;
    for (;;) {
        const qint64 got = source.read(buffer.data(), CopyChunk);
        if (got < 0) {
            target.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (target.write(buffer.data(), got) != got) {
            target.cancelWriting();
            return false;
        }
        total += got;
    }
    // A read that ended early (the file shrank, a device error reported as the end) must not
    // pass for a complete copy.
    if (!source.isSequential() && total != source.size()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

bool CopyOneFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
        return false;
    if (!WriteAtomically(source, to))
        return false;
    QFile::setPermissions(to, source.permissions());  // best effort, as a copy usually keeps them
    return true;
}

bool MoveOneFile(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isFile())
        return false;
    if (RenameReplacing(from, to))
        return true;
    return CopyOneFile(from, to) && QFile::remove(from);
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
    hooks.Copy = CopyOneFile;
    hooks.Move = MoveOneFile;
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
