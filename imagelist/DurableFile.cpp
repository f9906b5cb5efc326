#include "imagelist/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace imagelist {

namespace {

constexpr qint64 CopyChunk = qint64(1) << 20;

bool SyncFileData(QFileDevice& file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fdatasync(file.handle()) == 0;
#endif
}

bool RenameReplacing(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_COPY_ALLOWED: a move to another drive fails here and takes the copy
    // path, which never touches the target before the copy is complete.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
           != 0;
#else
    // rename(2) replaces an existing target atomically; QFile::rename would refuse it.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

bool SyncFolderEntries(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return true;  // MOVEFILE_WRITE_THROUGH has already put the rename on the disk
#else
    // Some file systems cannot sync a folder (network and FUSE ones answer EINVAL), and a
    // folder the user may write to but not list cannot be opened for it. The file's own data
    // is on the disk already; reporting such a copy as failed would only be wrong.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return synced;
#endif
}

// Creates a new, empty file beside `to` under a name no other file has.
bool CreateBeside(const QString& to, QFile& file)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        file.setFileName(to
                         + QStringLiteral(".%1.part")
                               .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (file.error() != QFileDevice::OpenError || !QFileInfo::exists(file.fileName()))
            return false;  // not a name clash: the folder cannot take a new file
    }
    return false;
}

bool CopyAll(QIODevice& source, QFile& target)
{
    std::vector<char> buffer(static_cast<size_t>(CopyChunk));
    qint64 total = 0;
    for (;;) {
        const qint64 got = source.read(buffer.data(), CopyChunk);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (target.write(buffer.data(), got) != got)
            return false;
        total += got;
    }
    // A read that ended early (the file shrank, a device error reported as the end) must not
    // pass for a complete copy.
    return (source.isSequential() || total == source.size()) && target.flush();
}

}  // namespace

DiskSteps RealDiskSteps()
{
    return {SyncFileData, RenameReplacing, SyncFolderEntries, [](const QString& path) { return QFile::remove(path); }};
}

QString FolderOfPath(const QString& path)
{
    return QFileInfo(path).path();
}

bool WriteDurably(QIODevice& source, const QString& to, const DiskSteps& steps)
{
    QFile part;
    if (!CreateBeside(to, part))
        return false;
    // A short write (disk full, file-size limit) shows in write()'s count or in flush().
    const bool written = CopyAll(source, part) && steps.SyncData(part);
    part.close();
    if (!written || part.error() != QFileDevice::NoError || !steps.Rename(part.fileName(), to)) {
        QFile::remove(part.fileName());
        return false;
    }
    return steps.SyncFolder(FolderOfPath(to));
}

}  // namespace imagelist
