#include "imagelist/ListFile.h"

#include "imagelist/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QStringList DecodeListLines(const QByteArray& bytes)
{
    QByteArrayView text(bytes);
    if (const qsizetype end = text.indexOf(EndOfFile); end >= 0)
        text = text.first(end);

    QStringList lines;
    while (!text.isEmpty()) {
        const qsizetype newline = text.indexOf('\n');
        QByteArrayView line = newline >= 0 ? text.first(newline) : text;
        text = newline >= 0 ? text.sliced(newline + 1) : QByteArrayView();
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(DecodeText(line));
    }
    return lines;
}

std::optional<std::vector<ImageEntry>> ReadListFile(const QString& path, PathStyle style,
                                                    const std::function<bool(const QString&)>& isFile)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A file that broke off while being read is treated like one that could not be opened,
    // so the list on screen is not replaced by a part of the file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    const std::function<bool(const QString&)> exists = isFile ? isFile : IsExistingFile;
    const QString base = SplitFolderAndName(path, style).Folder;
    std::vector<ImageEntry> entries;
    for (const QString& line : DecodeListLines(bytes)) {
        if (const std::optional<QString> resolved = ResolveListLine(line, base, style, exists)) {
            SplitPath split = SplitFolderAndName(*resolved, style);
            entries.push_back({std::move(split.Folder), std::move(split.Name), false});
        }
    }
    return entries;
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

bool WriteListFile(const QString& listPath, const std::vector<ImageEntry>& images, PathStyle style)
{
    QByteArray bytes;
    for (const QString& line : ListFileLines(images, listPath, style)) {
        bytes.append(line.toUtf8());
        bytes.append("\r\n");
    }

    // QSaveFile writes a temporary file in the same folder and renames it over the target on
    // commit; until then an existing list stays as it was.
    QSaveFile file(listPath);
    // Unbuffered, so a short write (disk full, size limit) shows in write()'s count: through
    // the buffer, QSaveFile 6.4 commits a cut-off file and reports success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace imagelist
