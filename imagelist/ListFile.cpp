#include "imagelist/ListFile.h"

#include "base/DiskNames.h"
#include "base/Text.h"
#include "imagelist/FolderListing.h"

#include <QBuffer>
#include <QFile>
#include <QSet>

namespace imagelist {

namespace {

constexpr qsizetype MinimumLineLength = 5;  // "A.JPG"
constexpr char EndOfFile = 26;              // Ctrl+Z

[[nodiscard]] bool EndsWithJpg(const QString& line)
{
    if (line.size() < 4)
        return false;
    const QString tail = line.right(4);
    return tail[0] == u'.' && (tail[1] == u'J' || tail[1] == u'j') && (tail[2] == u'P' || tail[2] == u'p')
           && (tail[3] == u'G' || tail[3] == u'g');
}

[[nodiscard]] bool IsExistingFile(const QString& path)
{
    return base::IsFileOnDisk(path);
}

}  // namespace

std::optional<QString> ResolveListLine(const QString& line, const QString& base, base::PathStyle style,
                                       const std::function<bool(const QString&)>& isFile)
{
    QString path = line;
    if (const qsizetype comment = path.indexOf(u"\t#"); comment >= 0)
        path.truncate(comment);

    path = base::TrimControls(path);

    if (path.size() < MinimumLineLength || !EndsWithJpg(path))
        return std::nullopt;  // ".jpeg" included: only ".jpg" names an image here
    if (!base::IsAbsoluteListLine(path, style))
        path = base::JoinRelativeListLine(path, base, style);
    if (!isFile(path))
        return std::nullopt;
    return path;
}

bool ForEachListLine(QIODevice& device, const std::function<bool(const ListLine& line)>& onLine, qint64 maxBytes)
{
    // A character takes at most 4 bytes in UTF-8 and 1 in Windows-1252: this many bytes hold
    // MaxListLineLength characters in either reading.
    constexpr qsizetype MaxLineBytes = 4 * MaxListLineLength;
    constexpr qint64 ChunkSize = 64 * 1024;

    // Only what can belong to the path is kept: blanks in front are skipped, a remark after
    // TAB "#" is passed over, blanks are held back until something follows them. However long
    // the line, memory stays within MaxLineBytes; a path longer than that names no file and
    // is handed on empty, never cut to a shorter path that might name another file.
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    QByteArray line;
    QByteArray blanks;
    bool inRemark = false;
    bool afterTab = false;
    bool blanksLost = false;
    bool overlong = false;
    bool firstLine = true;
    const auto endLine = [&] {
        QByteArrayView bytes(line);
        if (overlong)
            bytes = {};
        if (firstLine && bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);  // a UTF-8 byte-order mark at the very start
        ListLine read;
        read.Text = base::NameFromDisk(bytes);
        // Bytes that are no UTF-8 may be a list from an older system, written in Windows-1252.
        read.Legacy = base::DecodeText(bytes, base::InitialBom::Keep);
        if (read.Text.size() > MaxListLineLength)
            read.Text.clear();
        if (read.Legacy.size() > MaxListLineLength || read.Legacy == read.Text)
            read.Legacy.clear();
        line.clear();
        blanks.clear();
        inRemark = afterTab = blanksLost = overlong = firstLine = false;
        return onLine(read);
    };
    const auto take = [&](char byte) {
        if (inRemark)
            return;
        if (afterTab && byte == '#') {
            inRemark = true;
            return;
        }
        afterTab = byte == '\t';
        if (static_cast<unsigned char>(byte) <= 0x20) {
            if (line.isEmpty())
                return;
            if (line.size() + blanks.size() < MaxLineBytes)
                blanks.append(byte);
            else
                blanksLost = true;
            return;
        }
        if (blanksLost || line.size() + blanks.size() >= MaxLineBytes) {
            overlong = true;
            return;
        }
        line.append(blanks);
        blanks.clear();
        line.append(byte);
    };
    bool anything = false;
    qint64 total = 0;
    for (;;) {
        const qint64 got = device.read(chunk.data(), ChunkSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        // Counted as read, not taken from the size: a pipe has none, and a file may grow.
        total += got;
        if (total > maxBytes)
            return false;
        for (qint64 i = 0; i < got; ++i) {
            const char byte = chunk[i];
            if (byte == EndOfFile)
                return !anything || endLine();
            if (byte == '\n') {
                if (!endLine())
                    return false;
                anything = false;
            } else {
                take(byte);
                anything = true;
            }
        }
    }
    if (!line.isEmpty() || overlong)
        return endLine();
    return true;
}

QStringList DecodeListLines(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QStringList lines;
    ForEachListLine(buffer, [&](const ListLine& line) {
        lines.append(line.Text);
        return true;
    });
    return lines;
}

namespace {

// Whether `device`, read from where it stands, holds no more path lines than `limits` allow.
// Counting its line ends answers for nearly every list; only one with more lines than that,
// some of which may be blank or remarks, is read line by line.
bool FewEnoughPathLines(QIODevice& device, const ListLimits& limits)
{
    const qint64 start = device.pos();
    constexpr qint64 ChunkSize = 64 * 1024;
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    qsizetype lineEnds = 0;
    for (;;) {
        const qint64 got = device.read(chunk.data(), ChunkSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        lineEnds += QByteArrayView(chunk.constData(), got).count('\n');
    }
    if (lineEnds < limits.Lines)  // the last line may have no line end
        return true;
    if (!device.seek(start))
        return false;
    qsizetype lines = 0;
    return ForEachListLine(
        device, [&](const ListLine& line) { return line.Text.isEmpty() || ++lines <= limits.Lines; }, limits.Bytes);
}

}  // namespace

std::optional<std::vector<ImageEntry>> ReadListEntries(QIODevice& device, const QString& base, base::PathStyle style,
                                                       const std::function<bool(const QString&)>& isFile,
                                                       const ListLimits& limits)
{
    // A file too long to be a list is refused before anything of it is read, and one with too
    // many lines before any of them is looked up: that costs a read of its bytes, where the
    // look-ups would cost seconds, or minutes on a share.
    if (!device.isSequential()) {
        if (device.size() > limits.Bytes || !FewEnoughPathLines(device, limits) || !device.seek(0))
            return std::nullopt;
    }
    std::vector<ImageEntry> entries;
    // Photographs come in folders of dozens to thousands: each folder's text is kept once and
    // shared by its entries, so an entry costs little more than its name.
    QSet<QString> folders;
    QString lastFolder;
    qsizetype lines = 0;
    const bool read = ForEachListLine(
        device,
        [&](const ListLine& line) {
            if (line.Text.isEmpty() && line.Legacy.isEmpty())
                return true;  // blank, a remark only, or too long to be a path: no look-up
            if (++lines > limits.Lines)
                return false;
            // The line's own bytes first: they name the file exactly. Only when they name none
            // is the line taken as Windows-1252 text from an older system.
            std::optional<QString> resolved = ResolveListLine(line.Text, base, style, isFile);
            if (!resolved && !line.Legacy.isEmpty())
                resolved = ResolveListLine(line.Legacy, base, style, isFile);
            if (resolved) {
                base::SplitPath split = base::SplitFolderAndName(*resolved, style);
                // Lists come grouped by folder as a rule: the folder before needs no look-up.
                if (split.Folder != lastFolder) {
                    auto folder = folders.constFind(split.Folder);
                    if (folder == folders.cend())
                        folder = folders.insert(std::move(split.Folder));
                    lastFolder = *folder;
                }
                entries.push_back({lastFolder, std::move(split.Name), false});
            }
            return true;
        },
        limits.Bytes);
    // A file that broke off while being read, or went on past any list, is treated like one
    // that could not be opened, so the list on screen is not replaced by a part of the file.
    if (!read)
        return std::nullopt;
    entries.shrink_to_fit();
    return entries;
}

std::optional<std::vector<ImageEntry>> ReadListFile(const QString& path, base::PathStyle style,
                                                    const std::function<bool(const QString&)>& isFile)
{
    QFile file;
    if (!base::OpenRegularFile(path, file))
        return std::nullopt;
    return ReadListEntries(file, base::SplitFolderAndName(path, style).Folder, style, isFile ? isFile : IsExistingFile);
}

namespace {

// The path a line reads back as, or nothing when the reader rejects it.
[[nodiscard]] std::optional<QString> ReadBack(const QString& line, const QString& base, base::PathStyle style)
{
    // A line break splits the line, Ctrl+Z ends the whole file: never the same path.
    if (line.contains(u'\n') || line.contains(u'\x1a'))
        return QString();
    // Read as the first line of a file, where a byte-order mark would be dropped as well.
    const QStringList read = DecodeListLines(base::NameToDisk(line) + "\r\n");
    if (read.size() != 1)
        return QString();
    return ResolveListLine(read.first(), base, style, [](const QString&) { return true; });
}

}  // namespace

namespace {

// ListFileLines, given up (nullopt) once `cancelled` says so: each line costs a read-back, and
// a list of many thousand entries takes seconds on a slow machine.
std::optional<QStringList> LinesUnlessCancelled(const std::vector<ImageEntry>& images, const QString& listPath,
                                                base::PathStyle style, int* leftOut,
                                                const std::function<bool()>& cancelled)
{
    // The list file's folder with its separator; relative lines are written only when every
    // marked image lies in it or below it, because the reader knows no "..".
    const QString listFolder = base::SplitFolderAndName(listPath, style).Folder;
    const qsizetype k = listFolder.size();
    bool relative = true;
    for (const ImageEntry& entry : images) {
        if (entry.Selected && !base::SameFolderText(entry.Folder.left(k), listFolder, style)) {
            relative = false;
            break;
        }
    }

    QStringList lines;
    int dropped = 0;
    const QString here = QStringLiteral(".") + base::Separator(style);
    for (const ImageEntry& entry : images) {
        if (!entry.Selected)
            continue;
        if (cancelled && cancelled())
            return std::nullopt;
        const QString path = entry.FullPath();
        const QString line = relative ? entry.Folder.mid(k) + entry.Name : path;
        const std::optional<QString> back = ReadBack(line, listFolder, style);
        // A name that does not end in ".jpg" (renamed so in a conflict) is rejected by the
        // reader whatever the line: it is written as it is, as long as it spoils no other line.
        const bool rejectedAnyway = !back && !IsJpegName(entry.Name);
        // The reader finds the file as the style's file system does: Windows ignores case.
        const auto names = [&](const std::optional<QString>& read) {
            return read && base::SameFolderText(*read, path, style);
        };
        if (rejectedAnyway || names(back)) {
            lines.append(line);
        } else if (relative && names(ReadBack(here + line, listFolder, style))) {
            // Blanks or a byte-order mark in front would be trimmed: "./" keeps them inside.
            lines.append(here + line);
        } else {
            ++dropped;  // a line break, Ctrl+Z or TAB "#" in the path: no line can hold it
        }
    }
    if (leftOut)
        *leftOut = dropped;
    return lines;
}

}  // namespace

QStringList ListFileLines(const std::vector<ImageEntry>& images, const QString& listPath, base::PathStyle style,
                          int* leftOut)
{
    return *LinesUnlessCancelled(images, listPath, style, leftOut, {});
}

ListWriteResult WriteListFile(const QString& listPath, const std::vector<ImageEntry>& images, base::PathStyle style,
                              const base::DiskSteps& steps)
{
    ListWriteResult result;
    base::DiskSteps watched = steps;
    if (steps.Cancelled)
        watched.Cancelled = [&result, cancelled = steps.Cancelled] { return result.Cancelled = cancelled(); };
    const std::optional<QStringList> lines =
        LinesUnlessCancelled(images, listPath, style, &result.LeftOut, watched.Cancelled);
    if (!lines)
        return result;
    QByteArray bytes;
    for (const QString& line : *lines) {
        bytes.append(base::NameToDisk(line));  // the name's bytes as the disk has them
        bytes.append("\r\n");
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    result.Written = base::WriteDurably(source, listPath, watched);
    return result;
}

}  // namespace imagelist
