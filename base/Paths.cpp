#include "base/Paths.h"

#include "base/DiskNames.h"

#include <QDir>

#include <algorithm>

namespace base {

QString WithTrailingSeparator(const QString& folder, PathStyle style)
{
    if (folder.isEmpty() || folder.endsWith(Separator(style)))
        return folder;
    return folder + Separator(style);
}

qsizetype LastSeparator(const QString& path, PathStyle style)
{
    return path.lastIndexOf(Separator(style));
}

SplitPath SplitFolderAndName(const QString& path, PathStyle style)
{
    const qsizetype k = LastSeparator(path, style);
    return {path.left(k + 1), path.mid(k + 1)};
}

QString ToHostPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString WorkingFolder()
{
    return WithTrailingSeparator(WorkingFolderOnDisk());
}

namespace {

[[nodiscard]] char16_t UpperAsciiLetter(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

}  // namespace

bool IsAbsoluteListLine(const QString& line, PathStyle style)
{
    if (style == PathStyle::Posix)
        return line.startsWith(u'/');
    return line.size() >= 3 && line[0] >= u'A' && line[0] <= u'Z' && line[1] == u':' && line[2] == u'\\';
}

QString JoinRelativeListLine(const QString& line, const QString& base, PathStyle style)
{
    const QChar separator = Separator(style);
    QString rest = line;
    if (style == PathStyle::Posix)
        rest.replace(u'\\', u'/');
    const QString up = QStringLiteral("..") + separator;
    // "./" in front keeps a name's leading blanks from being trimmed; it names the folder itself.
    if (const QString here = QStringLiteral(".") + separator; rest.startsWith(here))
        rest.remove(0, here.size());

    // keep: how many characters of base survive the climbing; it may drop below zero once the
    // climb has passed the first folder, and further "..\" then do nothing.
    qsizetype keep = base.size();
    while (rest.startsWith(up)) {
        rest.remove(0, up.size());
        --keep;
        while (keep > 0 && base[keep - 1] != separator)
            --keep;
    }
    if (style == PathStyle::Posix && base.startsWith(u'/'))
        keep = std::max<qsizetype>(keep, 1);  // "/.." is "/" on Posix
    return (keep > 0 ? base.left(keep) : QString()) + rest;
}

bool SameFolderText(const QString& a, const QString& b, PathStyle style)
{
    if (style == PathStyle::Posix)
        return a == b;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (UpperAsciiLetter(a[i].unicode()) != UpperAsciiLetter(b[i].unicode()))
            return false;
    }
    return true;
}

}  // namespace base
