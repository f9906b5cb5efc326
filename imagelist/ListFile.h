#pragma once

#include "imagelist/DurableFile.h"
#include "imagelist/ImageEntry.h"
#include "imagelist/Paths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

#include <functional>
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
[[nodiscard]] std::optional<QString> ResolveListLine(const QString& line, const QString& base, PathStyle style,
                                                     const std::function<bool(const QString&)>& isFile);

// No path is longer than this many characters; a longer line names no image and is skipped
// while it is read, never held whole.
inline constexpr qsizetype MaxListLineLength = 32 * 1024;

// Hands each line of a list file read from `device` to `onLine`, in file order: a Ctrl+Z
// byte ends the text, lines end in CR LF or LF, and each line is read as UTF-8 when it is
// valid UTF-8, otherwise as Windows-1252. Lines longer than MaxListLineLength characters are
// left out. Memory stays within a few lines however long a line is. False on a read error.
bool ForEachListLine(QIODevice& device, const std::function<void(const QString& line)>& onLine);

// The lines ForEachListLine finds in a list file's bytes.
[[nodiscard]] QStringList DecodeListLines(const QByteArray& bytes);

// The images a list file names, in file order and unmarked; each entry is split at the last
// separator into Folder and Name and kept whole. Lines that name no existing ".jpg" file are
// dropped. nullopt when the file cannot be opened or read.
[[nodiscard]] std::optional<std::vector<ImageEntry>>
ReadListFile(const QString& path, PathStyle style = HostStyle, const std::function<bool(const QString&)>& isFile = {});

// ReadListFile on a list already open in `device`, whose folder is `base`.
[[nodiscard]] std::optional<std::vector<ImageEntry>> ReadListEntries(QIODevice& device, const QString& base,
                                                                     PathStyle style,
                                                                     const std::function<bool(const QString&)>& isFile);

// The lines a list file saved as `listPath` holds for the marked entries, in list order.
// When every marked entry lies in the list file's folder or below it, the lines are relative
// ("Tag2\\B.JPG"), otherwise all are full paths. The folder test follows SameFolderText.
[[nodiscard]] QStringList ListFileLines(const std::vector<ImageEntry>& images, const QString& listPath,
                                        PathStyle style = HostStyle);

// Writes ListFileLines as UTF-8 without byte-order mark, each line ending in CR LF. The
// file is written beside the target and replaces it only once it is complete and on the disk
// (WriteDurably), so a failure leaves any existing file untouched. False when anything failed.
[[nodiscard]] bool WriteListFile(const QString& listPath, const std::vector<ImageEntry>& images,
                                 PathStyle style = HostStyle, const DiskSteps& steps = RealDiskSteps());

}  // namespace imagelist
