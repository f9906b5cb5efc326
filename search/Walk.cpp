#include "search/Walk.h"

#include "base/DiskNames.h"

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
qsizetype RootLength(base::PathStyle style, bool walk)
{
    if (style == base::PathStyle::Posix)
        return 1;
    return walk ? 2 : 3;
}

QString DropTrailingSeparator(const QString& text, qsizetype rootLength, base::PathStyle style)
{
    if (text.size() > rootLength && text.endsWith(base::Separator(style)))
        return text.chopped(1);
    return text;
}

class Walker {
public:
    Walker(const WalkParams& params, const WalkHooks& hooks, base::PathStyle style)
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
            if (entry.Kind == EntryKind::File && imagelist::IsJpegName(entry.Name)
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
    base::PathStyle Style;
    WalkResult Result;
    bool Stopped = false;
};

}  // namespace

WalkResult Walk(const WalkParams& params, const WalkHooks& hooks, base::PathStyle style)
{
    Walker walker(params, hooks, style);
    const QString start = WalkStartFolder(params.StartFolder, style);
    if (hooks.FolderExists(start))
        walker.Result.Completed = walker.SearchFolder(start);
    return walker.Result;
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

QString WalkStartFolder(const QString& text, base::PathStyle style)
{
    return DropTrailingSeparator(text, RootLength(style, true), style);
}

QString FolderForDisplay(const QString& folder, base::PathStyle style)
{
    return DropTrailingSeparator(folder, RootLength(style, false), style);
}

QString JoinPath(const QString& folder, const QString& name, base::PathStyle style)
{
    // Made in one piece of the exact size: the walk makes a path for every file it finds,
    // and the rows keep them all.
    const QChar separator = base::Separator(style);
    const bool separated = folder.endsWith(separator);
    QString path;
    path.reserve(folder.size() + (separated ? 0 : 1) + name.size());
    path.append(folder);
    if (!separated)
        path.append(separator);
    path.append(name);
    return path;
}

bool FolderExistsOnDisk(const QString& path)
{
    return base::IsFolderOnDisk(path);
}

}  // namespace search
