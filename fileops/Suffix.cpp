/*
 * Builds a new file name by drawing random characters from an alphabet and inserting them before
 * the extension. Dot positions count from 1, so that 0 can mean no extension.
 */
#include "fileops/Suffix.h"

#include <algorithm>

namespace fileops {

QString SuffixAlphabet(SuffixKind kind)
{
    switch (kind) {
    case SuffixKind::Numbers:
        return QStringLiteral("0123456789");
    case SuffixKind::Hex:
        return QStringLiteral("0123456789abcdef");
    case SuffixKind::Letters:
        return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    case SuffixKind::All:
        break;
    }
    return QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
}

QString RandomSuffix(SuffixKind kind, int length, bool capitals, const RandomIndex& randomIndex)
{
    const QString alphabet = SuffixAlphabet(kind);
    QString suffix;
    for (int i = 0; i < length; ++i) {
        // An index out of range is pulled to the nearest end: 10 for Numbers gives "9".
        const int index = std::clamp(randomIndex(int(alphabet.size())), 0, int(alphabet.size()) - 1);
        const QChar c = alphabet[index];
        suffix += capitals ? c.toUpper() : c;  // the alphabets hold only digits and a to z
    }
    return suffix;
}

int LastDotPos(const QString& fileName)
{
    // lastIndexOf gives -1 without a dot, which becomes 0 here.
    return int(fileName.lastIndexOf(u'.')) + 1;
}

QString NameWithSuffix(const QString& fileName, int dotPos, const QString& suffix)
{
    if (dotPos <= 0 || dotPos > fileName.size())
        return fileName + suffix;
    // A leading dot leaves the front empty: (".profile", 1, "-1") gives "-1.prof".
    return fileName.left(dotPos - 1) + suffix + fileName.mid(dotPos - 1, ExtensionLength);
}

}  // namespace fileops
