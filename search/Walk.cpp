#include "search/Walk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace search {

namespace {

constexpr char16_t UpperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// Compares name[from, from + pattern size) against the pattern, folding only the name's
// a to z; the caller makes sure the range lies inside the name.
bool EqualsAt(const QString& name, qsizetype from, const QString& upperPattern)
{
    for (qsizetype i = 0; i < upperPattern.size(); ++i) {
        if (UpperAscii(name[from + i].unicode()) != upperPattern[i].unicode())
            return false;
    }
    return true;
}

// Roots are as long as "/" or, on Windows, as "C:" (the walk) or "C:\" (the window).
qsizetype RootLength(imagelist::PathStyle style, bool walk)
{
    if (style == imagelist::PathStyle::Posix)
        return 1;
    return walk ? 2 : 3;
}

QString DropTrailingSeparator(const QString& text, qsizetype rootLength, imagelist::PathStyle style)
{
    if (text.size() > rootLength && text.endsWith(imagelist::Separator(style)))
        return text.chopped(1);
    return text;
}

class Walker {
public:
    Walker(const WalkParams& params, const WalkHooks& hooks, imagelist::PathStyle style)
        : Params(params), Hooks(hooks), Style(style)
    {
    }

    // False when the walk was stopped somewhere at or below `path`.
    bool SearchFolder(const QString& path)
    {
        ++Result.FoldersSearched;
        Hooks.FolderEntered(path);
        // One listing serves both passes; a folder that cannot be read yields nothing
        // but has been counted and shown.
        const std::vector<FolderEntry> entries = Hooks.ListFolder(path);
        for (const FolderEntry& entry : entries) {
            if (entry.Kind == EntryKind::File && IsJpegName(entry.Name)
                && NameMatches(entry.Name, Params.NamePattern, Params.AtStart)) {
                ++Result.FilesFound;
                Hooks.FileFound(JoinPath(path, entry.Name, Style));
            }
            if (StopNow())
                return false;
        }
        if (!Params.IncludeSubfolders)
            return true;
        for (const FolderEntry& entry : entries) {
            // Links to folders come as Other: following them could loop forever. A stop
            // heard below ends this folder too, whatever the hook answers later.
            if (entry.Kind == EntryKind::Folder && !SearchFolder(JoinPath(path, entry.Name, Style)))
                return false;
            if (StopNow())
                return false;
        }
        return true;
    }

    // Polls the stop hook until it first answers true, and keeps that answer: the hook
    // need not repeat it for the walk to end.
    bool StopNow()
    {
        if (!Stopped && Hooks.StopRequested())
            Stopped = true;
        return Stopped;
    }

    const WalkParams& Params;
    const WalkHooks& Hooks;
    imagelist::PathStyle Style;
    WalkResult Result;
    bool Stopped = false;
};

#ifndef Q_OS_WIN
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
    if (stat(fullPath.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return EntryKind::Other;
    return EntryKind::File;
}
#endif

}  // namespace

WalkResult Walk(const WalkParams& params, const WalkHooks& hooks, imagelist::PathStyle style)
{
    Walker walker(params, hooks, style);
    const QString start = WalkStartFolder(params.StartFolder, style);
    if (hooks.FolderExists(start))
        walker.Result.Completed = walker.SearchFolder(start);
    return walker.Result;
}

bool IsJpegName(const QString& name)
{
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

bool NameMatches(const QString& name, const QString& upperPattern, bool atStart)
{
    if (atStart)
        return upperPattern.size() <= name.size() && EqualsAt(name, 0, upperPattern);
    if (upperPattern.isEmpty())
        return false;
    for (qsizetype from = 0; from + upperPattern.size() <= name.size(); ++from) {
        if (EqualsAt(name, from, upperPattern))
            return true;
    }
    return false;
}

QString WalkStartFolder(const QString& text, imagelist::PathStyle style)
{
    return DropTrailingSeparator(text, RootLength(style, true), style);
}

QString FolderForDisplay(const QString& folder, imagelist::PathStyle style)
{
    return DropTrailingSeparator(folder, RootLength(style, false), style);
}

QString JoinPath(const QString& folder, const QString& name, imagelist::PathStyle style)
{
    if (folder.endsWith(imagelist::Separator(style)))
        return folder + name;
    return folder + imagelist::Separator(style) + name;
}

bool FolderExistsOnDisk(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

#ifndef Q_OS_WIN
std::vector<FolderEntry> ListFolderOnDisk(const QString& path)
{
    std::vector<FolderEntry> entries;
    QByteArray folder = QFile::encodeName(path);
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return entries;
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
            if (lstat(full.constData(), &info) == 0)
                kind = S_ISLNK(info.st_mode) ? KindOfLink(full) : KindOfStat(info);
            break;
        }
        default:
            break;
        }
        entries.push_back({QFile::decodeName(name), kind});
    }
    closedir(dir);
    return entries;
}
#else
std::vector<FolderEntry> ListFolderOnDisk(const QString& path)
{
    std::vector<FolderEntry> entries;
    // Without QDir::System, entries that carry the system attribute stay out.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        EntryKind kind = EntryKind::Other;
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

}  // namespace search
