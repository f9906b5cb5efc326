#pragma once

#include "base/DurableFile.h"
#include "base/Paths.h"
#include "imagelist/ImageEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

#include <functional>
#include <limits>
#include <optional>
#include <vector>

// Image list files (".il"): one JPEG path per line, relative to the list file's folder or
// absolute.
namespace imagelist {

// Cleans one line of a list file and resolves it against `base`, the list file's folder
// (ending in the separator, or empty for the working folder). The line is cut before a TAB
// followed by "#", trimmed of characters up to code 32, must end in ".jpg" (any case) and be
// at least 5 characters long, and must name a file for which `isFile` holds.
// Windows: "..\\IMG_0002.jpg" in "C:\\Listen\\Urlaub\\" -> "C:\\Listen\\IMG_0002.jpg".
// nullopt when the line is rejected.
[[nodiscard]] std::optional<QString> ResolveListLine(const QString& line, const QString& base, base::PathStyle style,
                                                     const std::function<bool(const QString&)>& isFile);

// No path is longer than this many characters; a longer line names no image and is skipped
// while it is read, never held whole.
inline constexpr qsizetype MaxListLineLength = 32 * 1024;

// One line of a list file, its path part: blanks at either end and a remark after TAB "#"
// are gone.
struct ListLine {
    QString Text;    // the line's bytes as a name (base::NameFromDisk): exactly the file they name
    QString Legacy;  // when the bytes are no UTF-8: their Windows-1252 reading; else empty
};

// Hands each line of a list file read from `device` to `onLine`, in file order, until
// `onLine` returns false: a Ctrl+Z byte ends the text, lines end in CR LF or LF. A path
// longer than MaxListLineLength characters comes as an empty line; a long remark or long
// padding costs nothing. Memory stays within a few lines however long a line is. False on a
// read error, when `onLine` stopped it, or once more than `maxBytes` bytes came.
bool ForEachListLine(QIODevice& device, const std::function<bool(const ListLine& line)>& onLine,
                     qint64 maxBytes = std::numeric_limits<qint64>::max());

// The Text of each line ForEachListLine finds in a list file's bytes.
[[nodiscard]] QStringList DecodeListLines(const QByteArray& bytes);

// A list file is what a person put together to look at. A lifetime of photographs, a
// thousand a month for forty years, is under half a million; a file with more path lines
// than MaxListLines is no such list (a log, a listing generated without end) and is not
// read on: each line costs a look-up on the disk and each entry memory. MaxListFileBytes
// holds MaxListLines lines of 256 bytes, longer than the paths of any photo library, so a
// file of that many lines is refused by its size before a single line is looked up.
inline constexpr qsizetype MaxListLines = 500'000;
inline constexpr qint64 MaxListFileBytes = qint64(MaxListLines) * 256;

struct ListLimits {
    qsizetype Lines = MaxListLines;  // lines that hold a path, named files or not
    qint64 Bytes = MaxListFileBytes;
};

// The images a list file names, in file order and unmarked; each entry is split at the last
// separator into Folder and Name and kept whole, and entries of one folder share one Folder
// text. A line is taken as its own bytes first and, when those name no file and are no
// UTF-8, as Windows-1252. Lines that name no existing ".jpg" file are dropped. nullopt when
// the file cannot be opened (or is no regular file) or read, or is longer than the limits.
[[nodiscard]] std::optional<std::vector<ImageEntry>>
ReadListFile(const QString& path, base::PathStyle style = base::HostStyle,
             const std::function<bool(const QString&)>& isFile = {});

// ReadListFile on a list already open in `device`, whose folder is `base`.
[[nodiscard]] std::optional<std::vector<ImageEntry>> ReadListEntries(QIODevice& device, const QString& base,
                                                                     base::PathStyle style,
                                                                     const std::function<bool(const QString&)>& isFile,
                                                                     const ListLimits& limits = {});

// The lines a list file saved as `listPath` holds for the marked entries, in list order.
// When every marked entry lies in the list file's folder or below it, the lines are relative
// ("Tag2\\B.JPG"), otherwise all are full paths. The folder test follows SameFolderText.
// Every line reads back as exactly its entry's path: a relative line whose name starts with
// blanks gets "./" in front (" a.jpg" -> "./ a.jpg"), and an entry whose path no line can
// hold (a line break, Ctrl+Z or TAB "#" in it) is left out and counted in `leftOut`.
[[nodiscard]] QStringList ListFileLines(const std::vector<ImageEntry>& images, const QString& listPath,
                                        base::PathStyle style = base::HostStyle, int* leftOut = nullptr);

struct ListWriteResult {
    bool Written = false;    // the file is complete and on the disk
    bool Cancelled = false;  // given up through base::DiskSteps::Cancelled: the old file is as it was
    int LeftOut = 0;         // marked entries no line could name
    explicit operator bool() const { return Written; }
};

// Writes ListFileLines as the names' bytes (UTF-8 for every valid name) without byte-order
// mark, each line ending in CR LF. The file is written beside the target and replaces it only
// once it is complete and on the disk (WriteDurably), so a failure leaves any existing file
// untouched; a replaced file's permissions stay. `steps.Cancelled` is asked before every
// line and every MiB written, so a cancelled save ends within one of them.
[[nodiscard]] ListWriteResult WriteListFile(const QString& listPath, const std::vector<ImageEntry>& images,
                                            base::PathStyle style = base::HostStyle,
                                            const base::DiskSteps& steps = base::RealDiskSteps());

}  // namespace imagelist
