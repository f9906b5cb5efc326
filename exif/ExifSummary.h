#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// What the EXIF window shows for one file: three header lines and the list lines, computed
// without a window so the command-line dump shows exactly the same.
namespace exif {

struct ExifListLine {
    QString Name;  // the tag name, measured by the window for its name column
    QString Text;  // name + "=" + value text
};

struct ExifSummary {
    QString DateTimeLine;  // LDateTime: "IMG_1.jpg: 24.12.2004 18:30:05"
    QString CameraLine;    // LCamera: the Model text
    QString SettingsLine;  // LSettings: "F2.8, 1/60 s, 5.8 mm, ISO 100, Auto-Blitz"
    std::vector<ExifListLine> Lines;
};

// Collects the header texts and list lines from the entries the reader reports, in reading order.
class ExifCollector {
public:
    explicit ExifCollector(bool hideUnknown) : HideUnknown(hideUnknown) {}

    // The reader's handler: takes the header texts from the known tags and adds the list line,
    // unless the tag is outside the dictionary and unknown tags are hidden.
    void AddExifEntry(int tag, std::int32_t valueNumber, const QString& name, const QString& valueText);

    bool HideUnknown = true;
    QString CameraText;
    QString DateText;
    QString FNumberText;
    QString ExposureText;
    QString FocalLengthText;
    QString ISOText;
    QString FlashText;
    std::vector<ExifListLine> Lines;
};

// "IMG_1.jpg" and "2004:12:24 18:30:05" -> "IMG_1.jpg: 24.12.2004 18:30:05"; a shorter date
// loses what it lacks ("2004:12:24" -> "24.12.2004"); an empty date adds nothing.
[[nodiscard]] QString DateTimeLine(const QString& fileName, const QString& dateText);

// The present texts of the five settings joined by ", ".
[[nodiscard]] QString SettingsLine(const ExifCollector& collected);

// The text behind the path's last separator; "" for "".
[[nodiscard]] QString FileNamePart(const QString& path);

// Reads `path` (empty: no current file) and builds everything the window shows. With `sorted`
// the lines are ordered by their whole text, ignoring case; else they keep reading order.
[[nodiscard]] ExifSummary SummarizeExif(const QString& path, bool hideUnknown, bool sorted);

}  // namespace exif
