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
namespace imagelist {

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
    friend bool operator==(const DiskStat&, const DiskStat&) = default;
};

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

// Deletes a file (not a folder).
[[nodiscard]] bool RemoveFileOnDisk(const QString& path);

// Result of renaming in one step, replacing any file at `to`.
enum class RenameResult { Done, OtherFileSystem, Failed };
[[nodiscard]] RenameResult RenameOnDisk(const QString& from, const QString& to);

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

}  // namespace imagelist
