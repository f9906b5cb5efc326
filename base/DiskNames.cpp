#include "base/DiskNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QDateTime>
#include <cerrno>
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

namespace {

constexpr char16_t EscapeBase = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

[[nodiscard]] bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[at], 0 when there is none. Overlong forms,
// surrogates and code points past U+10FFFF are invalid.
[[nodiscard]] qsizetype ValidSequenceLength(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const qsizetype left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
    }
    return length;
}

// Whether all of `bytes` is valid UTF-8 (as ValidSequenceLength judges it).
[[nodiscard]] bool IsValidUtf8(QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = ValidSequenceLength(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

void AppendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

[[nodiscard]] QString HexEscape(unsigned byte)
{
    return QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString NameFromDisk(QByteArrayView bytes)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes);
#else
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);  // most names: nothing to decode
    // Valid UTF-8 throughout (umlauts, accents): Qt's decoder gives the same text, faster, but
    // for a U+FEFF at the start, which it drops as a byte-order mark.
    if (!bytes.startsWith("\xEF\xBB\xBF") && IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = ValidSequenceLength(bytes, at);
        if (length == 0) {
            name += QChar(char16_t(EscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        } else {
            // By hand: QString::fromUtf8 would drop a U+FEFF at the start as a byte-order mark.
            const auto byte = [&](qsizetype i) { return char32_t(static_cast<unsigned char>(bytes[at + i])); };
            char32_t code = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
            for (qsizetype i = 1; i < length; ++i)
                code = (code << 6) | (byte(i) & 0x3F);
            if (QChar::requiresSurrogates(code)) {
                name += QChar(QChar::highSurrogate(code));
                name += QChar(QChar::lowSurrogate(code));
            } else {
                name += QChar(char16_t(code));
            }
            at += length;
        }
    }
    return name;
#endif
}

QByteArray NameToDisk(const QString& name)
{
#ifdef Q_OS_WIN
    return name.toUtf8();
#else
    // Without any surrogate (no escaped byte, no character past U+FFFF) the bytes are plain
    // UTF-8, which Qt's encoder makes faster.
    if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); }))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
            ++i;
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            bytes += char(c - EscapeBase);
        } else if (QChar::isSurrogate(c)) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, c);
        }
    }
    return bytes;
#endif
}

QString ShownName(const QString& name)
{
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F && !c.isSurrogate(); };
    if (std::all_of(name.begin(), name.end(), plain))
        return name;  // shared, not copied: the overview shows many names
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode());
        if (pair) {
            shown += name[i];
            shown += name[++i];
        } else if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            shown += HexEscape(c - EscapeBase);
        } else if (c < 0x20 || c == 0x7F) {
            shown += HexEscape(c);
        } else if (QChar::isSurrogate(c)) {
            shown += QChar(QChar::ReplacementCharacter);
        } else {
            shown += name[i];
        }
    }
    return shown;
}

#ifdef Q_OS_WIN

DiskStat StatOnDisk(const QString& path)
{
    const QFileInfo info(path);
    DiskStat stat;
    if (!info.exists())
        return stat;
    stat.Kind = info.isFile() ? DiskKind::File : info.isDir() ? DiskKind::Folder : DiskKind::Other;
    stat.Size = info.size();
    stat.ChangedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
    stat.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stat.AccessedNs = info.lastRead().toMSecsSinceEpoch() * 1000000;
    return stat;
}

bool SameFileOnDisk(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();  // empty when it does not exist
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

bool OpenRegularFile(const QString& path, QFile& file)
{
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

bool RemoveFileOnDisk(const QString& path)
{
    return QFileInfo(path).isFile() && QFile::remove(path);
}

namespace {

[[nodiscard]] QString InFolder(const DiskFolder& folder, const QString& name)
{
    const QString& path = folder.Path();
    return path.endsWith(u'\\') || path.endsWith(u'/') ? path + name : path + u'\\' + name;
}

}  // namespace

DiskStat StatOfOpenFile(const QFile& file)
{
    return StatOnDisk(file.fileName());
}

std::optional<FileIdentity> IdentityOnDisk(const QString& path)
{
    // No inode numbers here: every file is "the same", and only its presence counts.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink() ? std::optional(FileIdentity{}) : std::nullopt;
}

DiskFolder::DiskFolder(const QString& path) : FolderPath(path), CanRead(QFileInfo(path).isDir()) {}

DiskFolder::~DiskFolder() = default;

bool DiskFolder::IsOpen() const
{
    return CanRead;
}

DiskStat StatInFolder(const DiskFolder& folder, const QString& name, bool)
{
    return StatOnDisk(InFolder(folder, name));
}

bool OpenRegularFileIn(const DiskFolder& folder, const QString& name, QFile& file)
{
    return OpenRegularFile(InFolder(folder, name), file);
}

int RenameInFolder(const DiskFolder& from, const QString& fromName, const DiskFolder& to, const QString& toName,
                   bool replace)
{
    // Without MOVEFILE_COPY_ALLOWED: a move to another drive fails here and takes the copy
    // path, which never touches the target before the copy is complete.
    const QString source = InFolder(from, fromName);
    const QString target = InFolder(to, toName);
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(source.utf16()), reinterpret_cast<const wchar_t*>(target.utf16()),
                    (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH))
        return 0;
    switch (GetLastError()) {
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

int RemoveInFolder(const DiskFolder& folder, const QString& name)
{
    return RemoveFileOnDisk(InFolder(folder, name)) ? 0 : EIO;
}

bool SyncFolderOnDisk(const DiskFolder&)
{
    return true;  // MOVEFILE_WRITE_THROUGH has already put the rename on the disk
}

QString WorkingFolderOnDisk()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString PathForQt(const QString& path)
{
    return path;
}

bool ChangeWorkingFolder(const QString& folder)
{
    return QDir::setCurrent(folder);
}

std::optional<QString> PathFromQt(const QString& path)
{
    return path;
}

QString PathFromUrl(const QUrl& url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

#else

namespace {

[[nodiscard]] std::int64_t Nanoseconds(const struct timespec& time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

[[nodiscard]] DiskStat FromStat(const struct stat& info)
{
    DiskStat result;
    result.Kind = S_ISREG(info.st_mode) ? DiskKind::File : S_ISDIR(info.st_mode) ? DiskKind::Folder : DiskKind::Other;
    result.Size = info.st_size;
    result.Device = info.st_dev;
    result.Inode = info.st_ino;
    result.ChangedNs = Nanoseconds(info.st_ctim);
    result.ModifiedNs = Nanoseconds(info.st_mtim);
    result.AccessedNs = Nanoseconds(info.st_atim);
    result.Mode = info.st_mode & 07777;
    return result;
}

// Takes over a descriptor opened without blocking when it is a regular file.
bool TakeRegularFile(int fd, QFile& file)
{
    if (fd < 0)
        return false;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

DiskStat StatOnDisk(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(NameToDisk(path).constData(), &info) != 0)
        return {};
    return FromStat(info);
}

DiskStat StatOfOpenFile(const QFile& file)
{
    struct stat info {};
    if (file.handle() < 0 || ::fstat(file.handle(), &info) != 0)
        return {};
    return FromStat(info);
}

std::optional<FileIdentity> IdentityOnDisk(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(NameToDisk(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

DiskFolder::DiskFolder(const QString& path) : FolderPath(path)
{
    const QByteArray bytes = NameToDisk(path.isEmpty() ? QStringLiteral(".") : path);
    Fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    CanRead = Fd >= 0;
#ifdef O_PATH
    // A folder one may write into but not list still takes names through a path handle.
    if (Fd < 0 && errno == EACCES)
        Fd = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
}

DiskFolder::~DiskFolder()
{
    if (Fd >= 0)
        ::close(Fd);
}

bool DiskFolder::IsOpen() const
{
    return Fd >= 0;
}

DiskStat StatInFolder(const DiskFolder& folder, const QString& name, bool followLink)
{
    struct stat info {};
    if (name.isEmpty()
        || ::fstatat(folder.Handle(), NameToDisk(name).constData(), &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return FromStat(info);
}

bool OpenRegularFileIn(const DiskFolder& folder, const QString& name, QFile& file)
{
    if (name.isEmpty())
        return false;
    return TakeRegularFile(
        ::openat(folder.Handle(), NameToDisk(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), file);
}

namespace {

[[nodiscard]] bool RenameUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

}  // namespace

int RenameInFolder(const DiskFolder& from, const QString& fromName, const DiskFolder& to, const QString& toName,
                   bool replace)
{
    const QByteArray source = NameToDisk(fromName);
    const QByteArray target = NameToDisk(toName);
    if (replace)
        return ::renameat(from.Handle(), source.constData(), to.Handle(), target.constData()) == 0 ? 0 : errno;
    if (::renameat2(from.Handle(), source.constData(), to.Handle(), target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!RenameUnsupported(errno))
        return errno;
    // The file system knows no such flag (many network and FUSE ones): a second link cannot
    // replace a file either, and the first one goes once it stands.
    if (::linkat(from.Handle(), source.constData(), to.Handle(), target.constData(), 0) == 0) {
        if (::unlinkat(from.Handle(), source.constData(), 0) == 0)
            return 0;
        const int failed = errno;
        ::unlinkat(to.Handle(), target.constData(), 0);
        return failed;
    }
    if (errno == EEXIST || errno == EXDEV)
        return errno;
    // Nor links (FAT, SMB): look, then rename. Only a file made in the moment between can
    // still be replaced.
    struct stat there {};
    if (::fstatat(to.Handle(), target.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(from.Handle(), source.constData(), to.Handle(), target.constData()) == 0 ? 0 : errno;
}

int RemoveInFolder(const DiskFolder& folder, const QString& name)
{
    // unlinkat without AT_REMOVEDIR refuses folders, so a folder named like a photo stays.
    return !name.isEmpty() && ::unlinkat(folder.Handle(), NameToDisk(name).constData(), 0) == 0 ? 0 : errno;
}

bool SyncFolderOnDisk(const DiskFolder& folder)
{
    // Some file systems cannot sync a folder (network and FUSE ones answer EINVAL), and a
    // folder the user may write to but not list cannot be opened for it. The file's own data
    // is on the disk already; reporting such a copy as failed would only be wrong.
    if (!folder.IsOpen())
        return false;
    if (!folder.Readable())
        return true;
    return ::fsync(folder.Handle()) == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool SameFileOnDisk(const QString& a, const QString& b)
{
    const DiskStat first = StatOnDisk(a);
    if (first.Kind == DiskKind::None)
        return false;
    const DiskStat second = StatOnDisk(b);
    return second.Kind != DiskKind::None && first.Device == second.Device && first.Inode == second.Inode;
}

bool OpenRegularFile(const QString& path, QFile& file)
{
    if (path.isEmpty())
        return false;
    // Non-blocking, so that a pipe without a writer (or a device) cannot hold the open.
    return TakeRegularFile(::open(NameToDisk(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), file);
}

bool RemoveFileOnDisk(const QString& path)
{
    // unlink(2) refuses folders, so a folder named like a photo is never touched.
    return !path.isEmpty() && ::unlink(NameToDisk(path).constData()) == 0;
}

QString WorkingFolderOnDisk()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size())))
            return NameFromDisk(QByteArrayView(buffer.constData()));
        if (errno != ERANGE || buffer.size() > (1 << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

QString PathForQt(const QString& path)
{
    return QFile::decodeName(NameToDisk(path));
}

bool ChangeWorkingFolder(const QString& folder)
{
    return !folder.isEmpty() && ::chdir(NameToDisk(folder).constData()) == 0;
}

std::optional<QString> PathFromQt(const QString& path)
{
    if (!path.contains(QChar(QChar::ReplacementCharacter)))
        return path;  // valid UTF-8 throughout: Qt's text is exact
    const QStringList parts = path.split(u'/');
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (i > 0)
            result += u'/';
        if (!part.contains(QChar(QChar::ReplacementCharacter))) {
            result += part;
            continue;
        }
        // Which entries of the folder so far Qt would show as this part.
        QStringList matches;
        if (DIR* dir = ::opendir(result.isEmpty() ? "." : NameToDisk(result).constData())) {
            while (const dirent* item = ::readdir(dir)) {
                if (QFile::decodeName(item->d_name) == part)
                    matches.append(NameFromDisk(item->d_name));
            }
            ::closedir(dir);
        }
        if (matches.size() > 1)
            return std::nullopt;
        result += matches.isEmpty() ? part : matches.first();
    }
    return result;
}

QString PathFromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // Fully encoded, the path keeps every byte that is no UTF-8 as its "%E9".
    return NameFromDisk(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

#endif

bool StillTheSame(const DiskStat& was, const DiskStat& now)
{
    return now.Kind != DiskKind::None && now.Kind == was.Kind && now.Device == was.Device && now.Inode == was.Inode
           && now.Size == was.Size && now.ChangedNs == was.ChangedNs;
}

bool IsFileOnDisk(const QString& path)
{
    return StatOnDisk(path).Kind == DiskKind::File;
}

bool IsFolderOnDisk(const QString& path)
{
    return StatOnDisk(path).Kind == DiskKind::Folder;
}

QString AbsolutePathOnDisk(const QString& path)
{
    // Plain text work: QDir::cleanPath never looks at the file system, so the escapes pass.
    QString absolute = QDir::fromNativeSeparators(path);
    if (QDir::isRelativePath(absolute))
        absolute = QDir::fromNativeSeparators(WorkingFolderOnDisk()) + u'/' + absolute;
    return QDir::toNativeSeparators(QDir::cleanPath(absolute));
}

}  // namespace base
