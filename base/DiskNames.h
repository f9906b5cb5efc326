#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

class QFile;
class QUrl;

// The user's files as the file system names them. On Linux a name is any bytes, often not
// UTF-8 (archives from older systems carry Latin-1 or code page 850 umlauts), and Qt's own
// decoding turns every invalid byte into U+FFFD, so that "caf\xe9.jpg" and "caf\xe8.jpg"
// become one text and reach one file. Here a name's text is a lossless form of its bytes:
// valid UTF-8 reads as usual, and each byte of an invalid sequence becomes the lone
// surrogate U+DC80 + byte ("surrogate escape"), which valid UTF-8 never gives. Every call
// on a user's file goes through this unit, which turns the text back into exactly those
// bytes. On Windows names are UTF-16 already and the conversions change nothing.
namespace base {

// "caf\xc3\xa9.jpg" -> "café.jpg"; "caf\xe9.jpg" -> "caf" U+DCE9 ".jpg".
[[nodiscard]] QString NameFromDisk(QByteArrayView bytes);

// The bytes NameFromDisk was given: NameToDisk(NameFromDisk(b)) == b for every b. A lone
// surrogate that is no escape (no name read from the disk has one) becomes U+FFFD.
[[nodiscard]] QByteArray NameToDisk(const QString& name);

// A name or path as the user sees it: an escaped byte shows as "\xE9", a control character
// (a line break in a name) as "\x0A", so that names differing only there look different.
[[nodiscard]] QString ShownName(const QString& name);

// What stands at a path, links followed.
enum class DiskKind { None, File, Folder, Other };

// What stat(2) tells about a file, as far as the program needs it.
struct DiskStat {
    DiskKind Kind = DiskKind::None;
    std::int64_t Size = -1;
    // Which file it is: a file rewritten in place keeps device and inode, but its change time
    // moves with every write, whatever the modification time was set back to.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t ChangedNs = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t AccessedNs = 0;
    unsigned Mode = 0;  // the permission bits, 07777
    // Equal when nothing about the file's content or its place changed. Reading a file moves
    // its access time, so a file read between two looks still compares equal.
    friend bool operator==(const DiskStat& a, const DiskStat& b)
    {
        return a.Kind == b.Kind && a.Size == b.Size && a.Device == b.Device && a.Inode == b.Inode
               && a.ChangedNs == b.ChangedNs && a.ModifiedNs == b.ModifiedNs && a.Mode == b.Mode;
    }
};

// Which file a name leads to: a file put in its place has another device or inode.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

[[nodiscard]] inline FileIdentity IdentityOf(const DiskStat& stat)
{
    return {stat.Device, stat.Inode};
}

// Whether `now` is still the file `was` described: the same one (device, inode), neither
// written to (change time) nor grown or cut since. Reading it, which moves only the access
// time, changes nothing.
[[nodiscard]] bool StillTheSame(const DiskStat& was, const DiskStat& now);

// Links are followed; Kind None when nothing (readable) is there.
[[nodiscard]] DiskStat StatOnDisk(const QString& path);
[[nodiscard]] bool IsFileOnDisk(const QString& path);
[[nodiscard]] bool IsFolderOnDisk(const QString& path);

// Whether both paths lead to one existing file, however they are spelt (device and inode).
[[nodiscard]] bool SameFileOnDisk(const QString& a, const QString& b);

// Opens `path` for reading into `file` only when it is a regular file (a link to one counts).
// A pipe, device or socket is refused without waiting: the open does not block, and the
// kind is checked on the opened file itself, so nothing can be swapped in between.
[[nodiscard]] bool OpenRegularFile(const QString& path, QFile& file);

// What an open file is now (fstat); Kind None when that cannot be read.
[[nodiscard]] DiskStat StatOfOpenFile(const QFile& file);

// The file that stands under the name itself, a link not followed; nullopt when nothing does.
[[nodiscard]] std::optional<FileIdentity> IdentityOnDisk(const QString& path);

// Deletes a file (not a folder).
[[nodiscard]] bool RemoveFileOnDisk(const QString& path);

// A folder held open while a job works in it. Every new file, rename and delete of the job
// in it goes through this handle, so a folder renamed away or swapped for a link meanwhile
// gets nothing in the place its path names by then. On Windows it holds the path alone.
class DiskFolder {
public:
    explicit DiskFolder(const QString& path);
    ~DiskFolder();
    DiskFolder(const DiskFolder&) = delete;
    DiskFolder& operator=(const DiskFolder&) = delete;

    [[nodiscard]] bool IsOpen() const;
    // The path it was opened by; it may lead elsewhere by now.
    [[nodiscard]] const QString& Path() const { return FolderPath; }
    // The descriptor (POSIX), -1 when it could not be opened.
    [[nodiscard]] int Handle() const { return Fd; }
    // False when only its path could be held (a folder one may enter but not list), which
    // cannot be synced.
    [[nodiscard]] bool Readable() const { return CanRead; }

private:
    QString FolderPath;
    int Fd = -1;
    bool CanRead = false;
};

// What stands under `name` in `folder`; with `followLink` what a link there leads to.
[[nodiscard]] DiskStat StatInFolder(const DiskFolder& folder, const QString& name, bool followLink = true);

// Opens `name` in `folder` as OpenRegularFile opens a path.
[[nodiscard]] bool OpenRegularFileIn(const DiskFolder& folder, const QString& name, QFile& file);

// Gives `fromName` in `from` the name `toName` in `to`. With `replace` a file there is
// replaced in one step; without, the name is given only while it is free (EEXIST otherwise),
// also where the file system cannot say so in one call (then by a second link). 0 when done,
// else the errno value: EXDEV, ENOSYS or EOPNOTSUPP where renaming cannot work at all.
[[nodiscard]] int RenameInFolder(const DiskFolder& from, const QString& fromName, const DiskFolder& to,
                                 const QString& toName, bool replace);

// Deletes `name` in `folder` (never a folder); 0 or the errno value.
[[nodiscard]] int RemoveInFolder(const DiskFolder& folder, const QString& name);

// Puts the folder's entries (names made, replaced, removed) on the disk.
[[nodiscard]] bool SyncFolderOnDisk(const DiskFolder& folder);

// How a file came to its new name.
enum class RenameResult { Done, OtherFileSystem, Failed, NameTaken };

// What a new name may take the place of: any file (a list saved over its old version),
// nothing (a name that was free when looked at), or only the file the user chose to replace,
// as it was when the user was asked.
struct NameRule {
    enum class Replace { Any, Nothing, Only };
    Replace What = Replace::Any;
    FileIdentity Only;
    friend bool operator==(const NameRule&, const NameRule&) = default;
};

// Makes `folder` the working folder; false when it cannot be entered.
bool ChangeWorkingFolder(const QString& folder);

// The working folder as the system reports it, without a trailing separator; empty when
// it cannot be read (it was deleted).
[[nodiscard]] QString WorkingFolderOnDisk();

// `path` made absolute against the working folder and cleaned of "." and ".." parts, as text.
[[nodiscard]] QString AbsolutePathOnDisk(const QString& path);

// Qt's own file dialogs and drops decode names themselves: every byte that is no UTF-8
// becomes U+FFFD there. PathForQt gives a path in that form, for a dialog's start folder.
[[nodiscard]] QString PathForQt(const QString& path);

// The path a Qt file dialog returned, turned back into the path of what was picked: each part
// holding U+FFFD is matched against the entries of its folder. nullopt when a part matches two
// entries ("Ziel\xe9" and "Ziel\xef\xbf\xbd" both show as "Ziel" U+FFFD): the pick cannot
// tell them apart, and guessing could act on the wrong one.
[[nodiscard]] std::optional<QString> PathFromQt(const QString& path);

// The local file a dropped URL names, with its bytes as they were percent-encoded:
// "file:///bild%E9.jpg" -> "/bild" U+DCE9 ".jpg".
[[nodiscard]] QString PathFromUrl(const QUrl& url);

}  // namespace base
