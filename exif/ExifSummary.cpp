/*
 * Turns the EXIF entries of one file into the three header lines and the list lines the window
 * shows. SummarizeExif hands ReadExif a callback that feeds a local ExifCollector entry by entry,
 * and the header lines are put together only after reading ends, because a later tag can still
 * change which text wins.
 */
#include "exif/ExifSummary.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "exif/EXIF.h"
#include "exif/ExifTags.h"

#include <QStringList>

#include <algorithm>

namespace exif {

void ExifCollector::AddExifEntry(int tag, std::int32_t valueNumber, const QString& name, const QString& valueText)
{
    switch (tag) {
    case tags::Model:
        CameraText = valueText;
        break;
    // DateTime overwrites whatever stands here, while DateTimeOriginal only fills an empty text,
    // so a non-blank DateTime wins in either order.
    case tags::DateTime:
        DateText = base::TrimControls(valueText);
        break;
    case tags::DateTimeOriginal:
        if (DateText.isEmpty())
            DateText = valueText;
        break;
    case tags::FNumber:
        FNumberText = valueText;
        break;
    case tags::ExposureTime:
        ExposureText = valueText;
        break;
    case tags::ShutterSpeedValue:
        // ExposureTime comes first in every directory and wins.
        if (ExposureText.isEmpty())
            ExposureText = valueText;
        break;
    case tags::FocalLength:
        FocalLengthText = valueText;
        break;
    case tags::ISOSpeedRatings:
        // A zero or negative number adds no ISO text, so SettingsLine skips that part.
        if (valueNumber > 0)
            ISOText = QStringLiteral("ISO ") + valueText;
        break;
    // The mask keeps the low five bits, so higher flags don't matter: 0x59 & 0x1F is 25, which
    // gives "Auto-Blitz".
    case tags::Flash:
        // Only a flash that fired is worth a word; "off" and "no" leave the text as it is.
        switch (valueNumber & 0x1F) {
        case 1:
        case 5:
        case 7:
        case 9:
        case 13:
        case 15:
            FlashText = QStringLiteral("Blitz");
            break;
        case 25:
        case 29:
        case 31:
            FlashText = QStringLiteral("Auto-Blitz");
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }

    // This comes after the switch, so a hidden tag loses only its list line. Unknown tags are
    // recognised by the prefix of their name alone.
    if (HideUnknown && name.startsWith(u"Tag0x"))
        return;
    Lines.push_back({name, name + u'=' + valueText});
}

QString DateTimeLine(const QString& fileName, const QString& dateText)
{
    // mid(10, 9) starts at the blank between date and time, so it brings its own separator.
    if (dateText.isEmpty())
        return fileName;
    // "YYYY:MM:DD hh:mm:ss" -> "DD.MM.YYYY hh:mm:ss"; mid() gives "" for what the text lacks.
    return fileName + QStringLiteral(": ") + dateText.mid(8, 2) + u'.' + dateText.mid(5, 2) + u'.' + dateText.mid(0, 4)
           + dateText.mid(10, 9);
}

QString SettingsLine(const ExifCollector& collected)
{
    QStringList parts;
    // The order of this array fixes the order on screen, whatever order the tags were read in.
    // Empty texts are skipped so that no stray comma appears.
    for (const QString* text : {&collected.FNumberText, &collected.ExposureText, &collected.FocalLengthText,
                                &collected.ISOText, &collected.FlashText}) {
        if (!text->isEmpty())
            parts.append(*text);
    }
    return parts.join(QStringLiteral(", "));
}

QString FileNamePart(const QString& path)
{
    // A cut of -1 makes mid() start at 0 and keeps the whole path.
    qsizetype cut = base::LastSeparator(path);
    if constexpr (base::HostStyle == base::PathStyle::Windows)
        cut = std::max(cut, path.lastIndexOf(u':'));  // "C:bild.jpg"
    return base::ShownName(path.mid(cut + 1));
}

ExifSummary SummarizeExif(const QString& path, bool hideUnknown, bool sorted)
{
    ExifSummary summary;
    summary.DateTimeLine = FileNamePart(path);
    if (path.isEmpty()) {
        summary.DateTimeLine = QStringLiteral("Keine Datei");
        return summary;
    }

    ExifCollector collected(hideUnknown);
    const bool found =
        ReadExif(path, [&](int tag, std::int32_t valueNumber, const QString& name, const QString& valueText) {
            collected.AddExifEntry(tag, valueNumber, name, valueText);
        });
    // Without EXIF data the file name stays in front of the notice, and the other lines stay
    // empty.
    if (!found) {
        summary.DateTimeLine += QStringLiteral(": Keine EXIF-Informationen verfügbar");
        return summary;
    }

    // DateTimeLine holds the bare file name until here.
    summary.DateTimeLine = DateTimeLine(summary.DateTimeLine, collected.DateText);
    summary.CameraLine = collected.CameraText;
    summary.SettingsLine = SettingsLine(collected);
    summary.Lines = std::move(collected.Lines);
    if (sorted) {
        // Texts that differ only in case keep their reading order. Values compare as text, so
        // "X=10" comes before "X=9".
        std::stable_sort(summary.Lines.begin(), summary.Lines.end(), [](const ExifListLine& a, const ExifListLine& b) {
            return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
        });
    }
    return summary;
}

}  // namespace exif
