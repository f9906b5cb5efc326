#include "imagelist/ListFile.h"

#include "imagelist/Text.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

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
    return QFileInfo(path).isFile();
}

}  // namespace

std::optional<QString> ResolveListLine(const QString& line, const QString& base, PathStyle style,
                                       const std::function<bool(const QString&)>& isFile)
{
    QString path = line;
    if (const qsizetype comment = path.indexOf(u"\t#"); comment >= 0)
        path.truncate(comment);

    path = TrimControls(path);

    if (path.size() < MinimumLineLength || !EndsWithJpg(path))
        return std::nullopt;  // ".jpeg" included: only ".jpg" names an image here
    if (!IsAbsoluteListLine(path, style))
        path = JoinRelativeListLine(path, base, style);
    if (!isFile(path))
        return std::nullopt;
    return path;
}

bool ForEachListLine(QIODevice& device, const std::function<void(const QString& line)>& onLine)
{
    // A character takes at most 4 bytes in UTF-8 and 1 in Windows-1252: a line of more bytes
    // than this is too long in either reading.
    constexpr qsizetype MaxLineBytes = 4 * MaxListLineLength;
    constexpr qint64 ChunkSize = 64 * 1024;

    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    QByteArray line;
    bool tooLong = false;
    const auto endLine = [&] {
        if (!tooLong) {
            QByteArrayView bytes(line);
            if (bytes.endsWith('\r'))
                bytes.chop(1);
            const QString text = DecodeText(bytes);
            if (text.size() <= MaxListLineLength)
                onLine(text);
        }
        line.clear();
        tooLong = false;
    };
    for (;;) {
        const qint64 got = device.read(chunk.data(), ChunkSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        QByteArrayView rest(chunk.constData(), got);
        bool ended = false;
        while (!rest.isEmpty()) {
            qsizetype stop = 0;
            while (stop < rest.size() && rest[stop] != '\n' && rest[stop] != EndOfFile)
                ++stop;
            if (!tooLong) {
                if (line.size() + stop > MaxLineBytes) {
                    tooLong = true;
                    line.clear();
                    line.squeeze();
                } else {
                    line.append(rest.first(stop));
                }
            }
            if (stop == rest.size())
                break;
            if (rest[stop] == EndOfFile) {
                ended = true;
                break;
            }
            endLine();
            rest = rest.sliced(stop + 1);
        }
        if (ended)
            break;
    }
    if (!line.isEmpty() || tooLong)
        endLine();
    return true;
}

QStringList DecodeListLines(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QStringList lines;
    ForEachListLine(buffer, [&](const QString& line) { lines.append(line); });
    return lines;
}

std::optional<std::vector<ImageEntry>> ReadListEntries(QIODevice& device, const QString& base, PathStyle style,
                                                       const std::function<bool(const QString&)>& isFile)
{
    std::vector<ImageEntry> entries;
    const bool read = ForEachListLine(device, [&](const QString& line) {
        if (const std::optional<QString> resolved = ResolveListLine(line, base, style, isFile)) {
            SplitPath split = SplitFolderAndName(*resolved, style);
            entries.push_back({std::move(split.Folder), std::move(split.Name), false});
        }
    });
    // A file that broke off while being read is treated like one that could not be opened,
    // so the list on screen is not replaced by a part of the file.
    if (!read)
        return std::nullopt;
    return entries;
}

std::optional<std::vector<ImageEntry>> ReadListFile(const QString& path, PathStyle style,
                                                    const std::function<bool(const QString&)>& isFile)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadListEntries(file, SplitFolderAndName(path, style).Folder, style, isFile ? isFile : IsExistingFile);
}

QStringList ListFileLines(const std::vector<ImageEntry>& images, const QString& listPath, PathStyle style)
{
    // The list file's folder with its separator; relative lines are written only when every
    // marked image lies in it or below it, because the reader knows no "..".
    const QString listFolder = SplitFolderAndName(listPath, style).Folder;
    const qsizetype k = listFolder.size();
    bool relative = true;
    for (const ImageEntry& entry : images) {
        if (entry.Selected && !SameFolderText(entry.Folder.left(k), listFolder, style)) {
            relative = false;
            break;
        }
    }

    QStringList lines;
    for (const ImageEntry& entry : images) {
        if (entry.Selected)
            lines.append(relative ? entry.Folder.mid(k) + entry.Name : entry.Folder + entry.Name);
    }
    return lines;
}

bool WriteListFile(const QString& listPath, const std::vector<ImageEntry>& images, PathStyle style,
                   const DiskSteps& steps)
{
    QByteArray bytes;
    for (const QString& line : ListFileLines(images, listPath, style)) {
        bytes.append(line.toUtf8());
        bytes.append("\r\n");
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    return WriteDurably(source, listPath, steps);
}

}  // namespace imagelist
