/*
 * Turns one folder into a list of names and kinds, with one implementation for Windows and one for
 * other systems. The latter takes the kind from readdir and calls stat only for links and entries
 * without a type, so an ordinary file costs no extra call. Names stay bytes until they are stored,
 * so even one that is not UTF-8 yields a usable path.
 */
#include "imagelist/FolderListing.h"

#include "base/DiskNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace imagelist {

#ifndef Q_OS_WIN
namespace {

EntryKind KindOfStat(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

EntryKind KindOfLink(const QByteArray& fullPath)
{
    // A link counts as the file it points to; a link to a folder is not entered.
    struct stat info {};
    // stat follows the link, so it fails for a broken one, which ends up as Other.
    if (stat(fullPath.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return EntryKind::Other;
    return EntryKind::File;
}

}  // namespace
#endif

bool IsJpegName(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

#ifndef Q_OS_WIN
std::vector<FolderEntry> ListFolderOnDisk(const QString& path, bool)
{
    std::vector<FolderEntry> entries;
    QByteArray folder = base::NameToDisk(path);
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return entries;
    // The separator lets folder + name form a full path: "/bilder" and "a.jpg" give
    // "/bilder/a.jpg".
    if (!folder.endsWith('/'))
        folder += '/';
    while (const dirent* item = readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        EntryKind kind = EntryKind::Other;
        switch (item->d_type) {
        case DT_REG:
            kind = EntryKind::File;
            break;
        case DT_DIR:
            kind = EntryKind::Folder;
            break;
        case DT_LNK:
            kind = KindOfLink(folder + name);
            break;
        case DT_UNKNOWN: {
            // Some file systems leave the type out; ask for it without following links.
            struct stat info {};
            const QByteArray full = folder + name;
            // If the entry has vanished since readdir, lstat fails and it is still listed, as
            // Other.
            if (lstat(full.constData(), &info) == 0)
                kind = S_ISLNK(info.st_mode) ? KindOfLink(full) : KindOfStat(info);
            break;
        }
        // Pipes, sockets and devices keep the initial Other.
        default:
            break;
        }
        entries.push_back({base::NameFromDisk(name), kind});
    }
    closedir(dir);
    return entries;
}
#else
std::vector<FolderEntry> ListFolderOnDisk(const QString& path, bool withSystemEntries)
{
    std::vector<FolderEntry> entries;
    // Without QDir::System, entries that carry the system attribute stay out.
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    QDirIterator it(path, withSystemEntries ? filters | QDir::System : filters);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        EntryKind kind = EntryKind::Other;
        // Links must be tested before isDir(), which follows them and would report a linked folder
        // as a real one.
        if (info.isJunction() || (info.isSymLink() && info.isDir()))
            kind = EntryKind::Other;
        else if (info.isDir())
            kind = EntryKind::Folder;
        else if (info.isFile())
            kind = EntryKind::File;
        entries.push_back({info.fileName(), kind});
    }
    return entries;
}
#endif

}  // namespace imagelist
