/*
 * Splits and completes paths by searching their text for the style's separator, so that a folder
 * and a name join by mere concatenation.
 */
#include "imagelist/Paths.h"

#include <QDir>

namespace imagelist {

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
    // Without a separator k is -1: left(0) is empty and mid(0) the whole path.
    return {path.left(k + 1), path.mid(k + 1)};
}

QString ToHostPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString WorkingFolder()
{
    return WithTrailingSeparator(ToHostPath(QDir::currentPath()));
}

}  // namespace imagelist
