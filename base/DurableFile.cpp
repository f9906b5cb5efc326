#include "base/DurableFile.h"

#include "base/DiskNames.h"
#include "base/Paths.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <vector>

#ifdef Q_OS_WIN
#include <QDateTime>
#include <cerrno>
#include <io.h>
#else
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace base {

namespace {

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

bool CopyAll(QIODevice& source, QFile& target, const std::function<bool()>& cancelled, qint64 chunk)
{
    chunk = chunk > 0 ? chunk : DefaultCopyChunk;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    qint64 total = 0;
    for (;;) {
        if (cancelled && cancelled())
            return false;
        const qint64 got = source.read(buffer.data(), chunk);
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

[[nodiscard]] QString InFolder(const DiskFolder& folder, const QString& name)
{
    return WithTrailingSeparator(folder.Path()) + name;
}

// A new file in the folder. Windows cannot delete an open file, so one left by a killed
// copy is the only kind a later sweep could remove; none is done here.
bool CreateTemp(const DiskFolder& folder, const DiskSteps&, QFile& file, QString& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NewTempName();
        file.setFileName(InFolder(folder, name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (file.error() != QFileDevice::OpenError || !QFile::exists(file.fileName()))
            return false;
    }
    return false;
}

void ApplyLook(QFile& file, const TakeOver& look)
{
    // The permission bits mean little here; the times are what a copy must keep.
    if (look.ModifiedNs)
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(*look.ModifiedNs / 1000000), QFileDevice::FileModificationTime);
    if (look.AccessedNs)
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(*look.AccessedNs / 1000000), QFileDevice::FileAccessTime);
}

bool NameTemp(QFile&, const DiskFolder&, QString&)
{
    return true;  // it has its name since it was made
}

void DropTemp(QFile& file, const DiskFolder& folder, const QString& name)
{
    file.close();
    QFile::remove(InFolder(folder, name));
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
void RemoveStaleTemps(const DiskFolder& folder)
{
    const int listFd = ::openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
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
void SweepOnce(const DiskFolder& folder)
{
    static QMutex lock;
    static QSet<QString> swept;
    {
        const QMutexLocker locked(&lock);
        if (swept.contains(folder.Path()))
            return;
        swept.insert(folder.Path());
    }
    RemoveStaleTemps(folder);
}

// Opens a new temporary file in `folder`: unnamed (O_TMPFILE) where the file system has
// them, so that a copy killed half-way leaves nothing; otherwise under a short name, locked
// before anything is written. `name` is empty for an unnamed file.
bool CreateTemp(const DiskFolder& folder, const DiskSteps& steps, QFile& file, QString& name)
{
    SweepOnce(folder);
    name.clear();
    int fd = -1;
#ifdef O_TMPFILE
    // Naming it later goes through /proc, which a chroot may lack.
    if (steps.UnnamedTemp && ::access("/proc/self/fd", X_OK) == 0)
        fd = ::openat(folder.Handle(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd >= 0) {
        ::flock(fd, LOCK_EX);
    } else {
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            const QString candidate = NewTempName();
            fd = ::openat(folder.Handle(), NameToDisk(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          0666);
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
            ::unlinkat(folder.Handle(), NameToDisk(name).constData(), 0);
        return false;
    }
    return true;
}

[[nodiscard]] struct timespec TimeOrOmit(const std::optional<std::int64_t>& ns)
{
    constexpr std::int64_t PerSecond = 1000000000;
    struct timespec time {};
    if (!ns) {
        time.tv_nsec = UTIME_OMIT;
        return time;
    }
    // Rounded down also before 1970: -1 ns is 1 ns before second 0, not 1 ns after -1 s.
    std::int64_t seconds = *ns / PerSecond;
    std::int64_t rest = *ns % PerSecond;
    if (rest < 0) {
        rest += PerSecond;
        --seconds;
    }
    time.tv_sec = time_t(seconds);
    time.tv_nsec = long(rest);
    return time;
}

// Set after the last write, which would move the modification time again. A file system
// that keeps no such times (or refuses them) leaves the copy as good as it can be.
void ApplyLook(QFile& file, const TakeOver& look)
{
    struct stat created {};
    // The usual case, the mask giving the new file the mode already, costs no round trip.
    if (look.Mode && (::fstat(file.handle(), &created) != 0 || (created.st_mode & 07777) != *look.Mode))
        ::fchmod(file.handle(), *look.Mode);
    if (look.AccessedNs || look.ModifiedNs) {
        const struct timespec times[2] = {TimeOrOmit(look.AccessedNs), TimeOrOmit(look.ModifiedNs)};
        ::futimens(file.handle(), times);
    }
}

// Gives an unnamed temporary file a short name in `folder`, so that it can be renamed over
// the target in one step (linking cannot replace a file).
bool NameTemp(QFile& file, const DiskFolder& folder, QString& name)
{
    if (!name.isEmpty())
        return true;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.handle());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = NewTempName();
        if (::linkat(AT_FDCWD, self.constData(), folder.Handle(), NameToDisk(candidate).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void DropTemp(QFile& file, const DiskFolder& folder, const QString& name)
{
    if (!name.isEmpty())
        ::unlinkat(folder.Handle(), NameToDisk(name).constData(), 0);
    file.close();  // the lock goes last, so no sweep sees the file unlocked
}

#endif

}  // namespace

DiskSteps RealDiskSteps()
{
    DiskSteps steps;
    steps.SyncData = SyncFileData;
    steps.Rename = RenameInFolder;
    steps.SyncFolder = SyncFolderOnDisk;
    steps.Remove = RemoveInFolder;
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

RenameResult GiveName(const DiskSteps& steps, const DiskFolder& from, const QString& fromName, const DiskFolder& to,
                      const QString& toName, const NameRule& rule)
{
    bool replace = rule.What == NameRule::Replace::Any;
    if (rule.What == NameRule::Replace::Only) {
        // Looked at as late as can be: another program may have put a file of its own there
        // since the user was asked, and that one was never offered for replacing.
        const DiskStat there = StatInFolder(to, toName, false);
        if (there.Kind != DiskKind::None) {
            if (IdentityOf(there) != rule.Only)
                return RenameResult::NameTaken;
            replace = true;
        }
    }
    const int error = steps.Rename(from, fromName, to, toName, replace);
    if (error == 0)
        return RenameResult::Done;
    if (error == EEXIST)
        return RenameResult::NameTaken;
    // Some FUSE, MTP and SMB mounts cannot rename across folders at all.
    if (error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP)
        return RenameResult::OtherFileSystem;
    return RenameResult::Failed;
}

TakeOver LookOf(const DiskStat& stat)
{
    return {stat.Mode, stat.AccessedNs, stat.ModifiedNs};
}

NewFile::NewFile(const DiskFolder& folder, const DiskSteps& steps) : Folder(folder), Steps(steps) {}

NewFile::~NewFile()
{
    if (Reached != Stage::Ended)
        Drop();
}

void NewFile::Drop()
{
    if (Part.isOpen())
        DropTemp(Part, Folder, Temp);
    Reached = Stage::Ended;
}

bool NewFile::Write(QIODevice& source)
{
    if (Reached != Stage::Start || !Folder.IsOpen() || !CreateTemp(Folder, Steps, Part, Temp)) {
        Drop();
        return false;
    }
    // A short write (disk full, file-size limit) shows in write()'s count or in flush().
    if (!CopyAll(source, Part, Steps.Cancelled, Steps.CopyChunk)) {
        Drop();
        return false;
    }
    Reached = Stage::Written;
    return true;
}

bool NewFile::Sync(const TakeOver& look)
{
    if (Reached != Stage::Written) {
        Drop();
        return false;
    }
    ApplyLook(Part, look);
    if (!Steps.SyncData(Part) || Part.error() != QFileDevice::NoError) {
        Drop();
        return false;
    }
    Reached = Stage::Synced;
    return true;
}

RenameResult NewFile::Name(const QString& name, const NameRule& rule)
{
    if (Reached != Stage::Synced || !NameTemp(Part, Folder, Temp)) {
        Drop();
        return RenameResult::Failed;
    }
    const RenameResult named = GiveName(Steps, Folder, Temp, Folder, name, rule);
    if (named != RenameResult::Done) {
        Drop();
        return named == RenameResult::NameTaken ? named : RenameResult::Failed;
    }
    Part.close();
    Reached = Stage::Ended;
    return Steps.SyncFolder(Folder) ? RenameResult::Done : RenameResult::Failed;
}

RenameResult WriteIntoFolder(QIODevice& source, const DiskFolder& folder, const QString& name, const NameRule& rule,
                             const TakeOver& look, const DiskSteps& steps)
{
    NewFile file(folder, steps);
    if (!file.Write(source) || !file.Sync(look))
        return RenameResult::Failed;
    return file.Name(name, rule);
}

std::optional<std::uint64_t> DeviceOfFolder(const DiskFolder& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return std::nullopt;
#else
    if (folder.Handle() < 0)
        return std::nullopt;
#ifdef AT_STATX_DONT_SYNC
    // The device is the mount's own; the attributes a share would be asked for are not wanted.
    struct statx cached {};
    if (::statx(folder.Handle(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &cached) == 0)
        return std::uint64_t(makedev(cached.stx_dev_major, cached.stx_dev_minor));
#endif
    struct stat looked {};
    if (::fstat(folder.Handle(), &looked) != 0)
        return std::nullopt;
    return std::uint64_t(looked.st_dev);
#endif
}

bool WriteDurably(QIODevice& source, const QString& to, const DiskSteps& steps, const QString& modeOf)
{
    const DiskFolder folder(FolderOfPath(to));
    const QString name = SplitFolderAndName(ToHostPath(to)).Name;
    const DiskStat like = modeOf.isEmpty() ? StatInFolder(folder, name) : StatOnDisk(modeOf);
    TakeOver look;
    if (like.Kind != DiskKind::None)
        look.Mode = like.Mode;
    return WriteIntoFolder(source, folder, name, NameRule{}, look, steps) == RenameResult::Done;
}

}  // namespace base
