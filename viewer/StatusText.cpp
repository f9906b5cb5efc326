#include "viewer/StatusText.h"

#include "imagelist/DiskNames.h"

namespace viewer {

QString SizeText(int width, int height)
{
    return QStringLiteral(" (%1x%2)").arg(width).arg(height).left(SizeTextLength);
}

QString StatusLine(const imagelist::ImageEntry& entry, int currentIndex, const QString& countText, bool fullPath,
                   const QString& sizeText)
{
    QString prefix = QStringLiteral("[") + QString::number(currentIndex + 1) + countText;
    if (entry.Selected)
        prefix += QStringLiteral("\u2022 ");
    if (fullPath)
        prefix += imagelist::ShownName(entry.Folder);
    return prefix.left(StatusPrefixLength) + imagelist::ShownName(entry.Name) + sizeText;
}

}  // namespace viewer
