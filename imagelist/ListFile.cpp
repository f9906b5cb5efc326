#include "imagelist/ListFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five codes it leaves undefined
// map to the control character of the same number, as Windows itself converts them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

[[nodiscard]] QString FromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(Cp1252High[byte - 0x80]) : QChar(char16_t(byte));
    }
    return text;
}

[[nodiscard]] QString DecodeLine(QByteArrayView bytes)
{
    // Stateless: every line stands alone, so a broken sequence cannot spill into the next.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1252(bytes);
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

    qsizetype first = 0;
    qsizetype last = path.size();
    while (first < last && path[first].unicode() <= 32)
        ++first;
    while (last > first && path[last - 1].unicode() <= 32)
        --last;
    path = path.mid(first, last - first);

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
            const QString text = DecodeLine(bytes);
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
