/*
 * Builds the viewer's status line from an entry's position, mark, folder, name and size text.
 */
#include "viewer/StatusText.h"

#include "base/DiskNames.h"

namespace viewer {

QString StatusLine(const imagelist::ImageEntry& entry, int currentIndex, const QString& countText, bool fullPath,
                   const QString& sizeText)
{
    // The index counts from zero, so 6 gives "[7"; countText has to bring the closing bracket.
    QString prefix = QStringLiteral("[") + QString::number(currentIndex + 1) + countText;
    if (entry.Selected)
        prefix += QStringLiteral("\u2022 ");
    if (fullPath)
        prefix += base::ShownName(entry.Folder);
    return prefix.left(StatusPrefixLength) + base::ShownName(entry.Name) + sizeText;
}

}  // namespace viewer
