#include "imagelist/DurableFile.h"

#include "imagelist/DiskNames.h"
#include "imagelist/Paths.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace imagelist {

namespace {

constexpr qint64 CopyChunk = qint64(1) << 20;

// ".orvalune-" + 8 hex digits + ".part": 23 bytes whatever the target's name, so even a name
// of 255 bytes gets its temporary file, and no ".jpg" ending, so it is never listed.
constexpr QLatin1StringView TempPrefix(".orvalune-");
constexpr QLatin1StringView TempSuffix(".part");
constexpr int TempDigits = 8;

[[nodiscard]] QString NewTempName()
{
    return TempPrefix
           + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), TempDigits, 16, QLatin1Char('0'))
           + TempSuffix;
}

bool SyncFileData(QFileDevice& file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fdatasync(file.handle()) == 0;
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
    const int fd = ::open(NameToDisk(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return synced;
#endif
}

bool CopyAll(QIODevice& source, QFile& target, const std::function<bool()>& cancelled)
{
    std::vector<char> buffer(static_cast<size_t>(CopyChunk));
    qint64 total = 0;
    for (;;) {
        if (cancelled && cancelled())
            return false;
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

#ifdef Q_OS_WIN

// A new file beside the target. Windows cannot delete an open file, so one left by a killed
// copy is the only kind a later sweep could remove; none is done here.
bool CreateTemp(const QString& folder, const DiskSteps&, QFile& file, QString& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = WithTrailingSeparator(folder) + NewTempName();
        file.setFileName(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (file.error() != QFileDevice::OpenError || !QFile::exists(name))
            return false;
    }
    return false;
}

void KeepPermissions(QFile& file, const QString& modeOf)
{
    if (!modeOf.isEmpty() && QFile::exists(modeOf))
        file.setPermissions(QFile::permissions(modeOf));
}

bool NameTemp(QFile&, const QString&, QString&)
{
    return true;  // it has its name since it was made
}

void DropTemp(QFile& file, const QString& name)
{
    file.close();
    QFile::remove(name);
}

#else

[[nodiscard]] bool IsTempName(QByteArrayView name)
{
    const QByteArray prefix = QByteArray(TempPrefix.data(), TempPrefix.size());
    const QByteArray suffix = QByteArray(TempSuffix.data(), TempSuffix.size());
    if (name.size() != prefix.size() + TempDigits + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    for (const char c : name.sliced(prefix.size(), TempDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Every temporary file is locked (flock) by the process writing it for as long as that
// process lives, and the lock goes with the process however it ends. One that can be locked
// was left by a process that died (or belongs to a copy just being made: see CreateTemp).
void RemoveStaleTemps(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        if (!IsTempName(item->d_name))
            continue;
        const int fd = ::openat(folderFd, item->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folderFd, item->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino)
            ::unlinkat(folderFd, item->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Each folder is swept once a run, at the first write into it.
void SweepOnce(const QByteArray& folder)
{
    static QMutex lock;
    static QSet<QByteArray> swept;
    {
        const QMutexLocker locked(&lock);
        if (swept.contains(folder))
            return;
        swept.insert(folder);
    }
    RemoveStaleTemps(folder);
}

// Opens a new temporary file in `folder`: unnamed (O_TMPFILE) where the file system has
// them, so that a copy killed half-way leaves nothing; otherwise under a short name, locked
// before anything is written. `name` is empty for an unnamed file.
bool CreateTemp(const QString& folder, const DiskSteps& steps, QFile& file, QString& name)
{
    const QByteArray folderBytes = NameToDisk(folder);
    SweepOnce(folderBytes);
    name.clear();
    int fd = -1;
#ifdef O_TMPFILE
    // Naming it later goes through /proc, which a chroot may lack.
    if (steps.UnnamedTemp && ::access("/proc/self/fd", X_OK) == 0)
        fd = ::open(folderBytes.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
    } else {
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            const QString candidate = WithTrailingSeparator(folder) + NewTempName();
            const QByteArray path = NameToDisk(candidate);
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno != EEXIST)
                    return false;  // not a name clash: the folder cannot take a new file
                continue;
            }
            // A sweep in another process may have taken the lock between the create and
            // this lock and removed the name: then the file is nameless and useless. The
            // file's own link count tells, without a look-up of the name (a round trip on a
            // share).
            struct stat opened {};
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &opened) != 0 || opened.st_nlink == 0) {
                ::close(fd);
                fd = -1;
                continue;
            }
            name = candidate;
        }
        if (fd < 0)
            return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (!name.isEmpty())
            ::unlink(NameToDisk(name).constData());
        return false;
    }
    return true;
}

void KeepPermissions(QFile& file, const QString& modeOf)
{
    struct stat info {};
    struct stat created {};
    if (modeOf.isEmpty() || ::stat(NameToDisk(modeOf).constData(), &info) != 0)
        return;
    // The usual case, the mask giving the new file the mode already, costs no round trip.
    if (::fstat(file.handle(), &created) == 0 && (created.st_mode & 07777) == (info.st_mode & 07777))
        return;
    ::fchmod(file.handle(), info.st_mode & 07777);
}

// Gives an unnamed temporary file a short name in `folder`, so that it can be renamed over
// the target in one step (linking cannot replace a file).
bool NameTemp(QFile& file, const QString& folder, QString& name)
{
    if (!name.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.handle());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = WithTrailingSeparator(folder) + NewTempName();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, NameToDisk(candidate).constData(), AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void DropTemp(QFile& file, const QString& name)
{
    if (!name.isEmpty())
        ::unlink(NameToDisk(name).constData());
    file.close();  // the lock goes last, so no sweep sees the file unlocked
}

#endif

}  // namespace

DiskSteps RealDiskSteps()
{
    DiskSteps steps;
    steps.SyncData = SyncFileData;
    steps.Rename = RenameOnDisk;
    steps.SyncFolder = SyncFolderEntries;
    steps.Remove = RemoveFileOnDisk;
    return steps;
}

QString FolderOfPath(const QString& path)
{
    const SplitPath split = SplitFolderAndName(ToHostPath(path));
    if (split.Folder.isEmpty())
        return QStringLiteral(".");
    if (split.Folder.size() == 1 || split.Folder.endsWith(u":\\"))
        return split.Folder;  // the root, "/" or "C:\\"
    return split.Folder.chopped(1);
}

bool WriteDurably(QIODevice& source, const QString& to, const DiskSteps& steps, const QString& modeOf)
{
    const QString folder = FolderOfPath(to);
    QFile part;
    QString name;
    if (!CreateTemp(folder, steps, part, name))
        return false;
    KeepPermissions(part, modeOf.isEmpty() ? to : modeOf);
    // A short write (disk full, file-size limit) shows in write()'s count or in flush().
    const bool written =
        CopyAll(source, part, steps.Cancelled) && steps.SyncData(part) && part.error() == QFileDevice::NoError;
    if (!written || !NameTemp(part, folder, name) || steps.Rename(name, to) != RenameResult::Done) {
        DropTemp(part, name);
        return false;
    }
    part.close();
    return steps.SyncFolder(folder);
}

}  // namespace imagelist
