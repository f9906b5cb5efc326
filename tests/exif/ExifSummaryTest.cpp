/*
 * Checks how EXIF values become the date, camera and settings lines of a photo and its list of
 * tags. Two tests feed a collector by hand through Collect and need no image. The other two write
 * JPEG files into a temporary folder and go the whole way through SummarizeExif and ExifDumpText,
 * so they also cover the file name, the sorting and the messages for missing data.
 */
#include "exif/ExifSummary.h"

#include "exif/EXIF.h"
#include "exif/ExifDump.h"

#include "ExifBlob.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using exiftest::Blob;
using exiftest::BlobEntry;
using exiftest::Bytes;

namespace {

// Feeds entries to a collector as the reader would, one per (tag, value number, value text).
struct Fed {
    int Tag;
    // The text and rational tags in these tests pass 0 here; ISO, flash and orientation entries
    // carry their stored value.
    std::int32_t Number;
    // Must end with a zero, because QString::fromUtf16 gets no length and reads up to it.
    const char16_t* Text;
};

// Looks the name up from the tag, so a test gives only tag, number and text. The order of the list
// is the order of arrival, which matters where a later entry meets an earlier one, as with two
// flash values.
exif::ExifCollector Collect(std::initializer_list<Fed> entries, bool hideUnknown = true)
{
    exif::ExifCollector collected(hideUnknown);
    for (const Fed& e : entries)
        collected.AddExifEntry(e.Tag, e.Number, exif::ExifTagName(std::uint16_t(e.Tag)), QString::fromUtf16(e.Text));
    return collected;
}

// Writes a JPEG whose first bytes are exifStart and whose image is a real 8 x 8 one, and returns
// its path.
QString WriteBlob(const QTemporaryDir& dir, const QString& name, const Bytes& exifStart)
{
    QByteArray bytes(reinterpret_cast<const char*>(exifStart.data()), qsizetype(exifStart.size()));
    const QByteArray jpeg = testsupport::MakeSolidJpeg(8, 8, Qt::blue);
    // exifStart already begins with the two bytes FF D8, so the same marker of the real JPEG is
    // cut off; otherwise the file would hold two starts of image.
    bytes += jpeg.mid(2);
    const QString path = dir.filePath(name);
    // EXPECT and not ASSERT, since an ASSERT can only leave a function that returns void.
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
}

}  // namespace

TEST(ExifSummary, BuildsTheHeaderLines)
{
    // Both exposure tags are fed with different times. The settings line below shows 1/60 s, so
    // ExposureTime wins although ShutterSpeedValue arrives after it.
    const exif::ExifCollector photo = Collect({
        {0x0110, 0, u"PowerShot A80"},
        {0x0132, 0, u"2004:12:24 18:30:05"},
        {0x829D, 0, u"F2.8"},
        {0x829A, 0, u"1/60 s"},
        {0x9201, 0, u"1/64 s"},
        {0x920A, 0, u"5.8 mm"},
        {0x8827, 100, u"100"},
        {0x9209, 0x19, u"auto fired"},
    });
    EXPECT_EQ(photo.CameraText, u"PowerShot A80");
    // The date is turned round from 2004:12:24 to 24.12.2004, while the time is kept as it is.
    EXPECT_EQ(exif::DateTimeLine(u"IMG_0001.JPG"_qs, photo.DateText), u"IMG_0001.JPG: 24.12.2004 18:30:05");
    EXPECT_EQ(exif::SettingsLine(photo), u"F2.8, 1/60 s, 5.8 mm, ISO 100, Auto-Blitz");

    struct Case {
        const char* what;
        exif::ExifCollector collected;
        // Without a date this is the bare file name. A date cut down to "2004" gives "..2004":
        // month and day are empty, but their points stay.
        const char16_t* dateLine;
        // Empty when no usable setting arrived. Flash 0x41 gives "Blitz" and 0x1F "Auto-Blitz",
        // while 0x10 and 0x18 give no word. Once a fired flash has set the word, a later "off"
        // does not take it away.
        const char16_t* settings;
    };
    // clang-format off
    const Case cases[] = {
        {"no entries", Collect({}), u"a.jpg", u""},
        {"trimmed date", Collect({{0x0132, 0, u" 2004:12:24 18:30:05  \t"}}), u"a.jpg: 24.12.2004 18:30:05", u""},
        {"date without time", Collect({{0x0132, 0, u"2004:12:24"}}), u"a.jpg: 24.12.2004", u""},
        {"short date", Collect({{0x0132, 0, u"2004"}}), u"a.jpg: ..2004", u""},
        {"DateTimeOriginal as fallback", Collect({{0x9003, 0, u"2005:01:02 03:04:05"}}), u"a.jpg: 02.01.2005 03:04:05", u""},
        {"DateTime wins", Collect({{0x0132, 0, u"2004:12:24 18:30:05"}, {0x9003, 0, u"2005:01:02 03:04:05"}}),
         u"a.jpg: 24.12.2004 18:30:05", u""},
        {"ShutterSpeedValue as fallback", Collect({{0x9201, 0, u"1/64 s"}}), u"a.jpg", u"1/64 s"},
        {"ISO 0 is left out", Collect({{0x8827, 0, u"0"}}), u"a.jpg", u""},
        {"negative ISO is left out", Collect({{0x8827, -1, u"-1"}}), u"a.jpg", u""},
        {"flash fired", Collect({{0x9209, 0x41, u"fired"}}), u"a.jpg", u"Blitz"},
        {"fill flash", Collect({{0x9209, 0x0F, u"fill fired, return sensed"}}), u"a.jpg", u"Blitz"},
        {"flash off", Collect({{0x9209, 0x10, u"off"}}), u"a.jpg", u""},
        {"flash auto off", Collect({{0x9209, 0x18, u"auto off"}}), u"a.jpg", u""},
        {"flash auto fired", Collect({{0x9209, 0x1F, u"auto fired, return sensed"}}), u"a.jpg", u"Auto-Blitz"},
        {"later flash off keeps the word", Collect({{0x9209, 0x01, u"fired"}, {0x9209, 0x10, u"off"}}), u"a.jpg", u"Blitz"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exif::DateTimeLine(u"a.jpg"_qs, c.collected.DateText), QString::fromUtf16(c.dateLine));
        EXPECT_EQ(exif::SettingsLine(c.collected), QString::fromUtf16(c.settings));
    }
}

TEST(ExifSummary, ListsNamedTagsAndHidesUnknownOnes)
{
    // The list keeps its elements alive as long as the variable itself, so both calls can read it.
    const auto feed = {Fed{0x0112, 1, u"Landscape"}, Fed{0x1234, 3, u"3"}, Fed{0x9209, 0x10, u"off"}};
    const exif::ExifCollector hidden = Collect(feed, true);
    const exif::ExifCollector all = Collect(feed, false);
    std::vector<QString> hiddenLines, allLines;
    for (const auto& line : hidden.Lines)
        hiddenLines.push_back(line.Text);
    for (const auto& line : all.Lines)
        allLines.push_back(line.Text);
    EXPECT_EQ(hiddenLines, (std::vector<QString>{u"Orientation=Landscape"_qs, u"Flash=off"_qs}));
    // The unnamed tag stands where it arrived, between the two named ones, and is not moved to the
    // end.
    EXPECT_EQ(allLines, (std::vector<QString>{u"Orientation=Landscape"_qs, u"Tag0x1234=3"_qs, u"Flash=off"_qs}));
    EXPECT_EQ(all.Lines[1].Name, u"Tag0x1234");
}

TEST(ExifSummary, ReadsTheFileAndSortsOnRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Big-endian here; the test for empty results uses a little-endian block.
    const Blob b(true);
    // The second list goes into the Exif directory. ISO stands before ExposureTime in it, and
    // 0xABCD has no name, so order and hiding both show in the results.
    const QString path = WriteBlob(
        dir, u"IMG_0001.JPG"_qs,
        exiftest::JpegWithExif(
            b.Tiff({b.Ascii(0x0110, "PowerShot A80"), b.Ascii(0x0132, "2004:12:24 18:30:05")},
                   {b.Rational(0x829D, 28, 10), b.Short(0xABCD, 1), b.Short(0x8827, 100), b.Rational(0x829A, 1, 60)}),
            true));

    // The first flag hides unnamed tags, the second sorts the list.
    const exif::ExifSummary unsorted = exif::SummarizeExif(path, true, false);
    EXPECT_EQ(unsorted.DateTimeLine, u"IMG_0001.JPG: 24.12.2004 18:30:05");
    EXPECT_EQ(unsorted.CameraLine, u"PowerShot A80");
    // This line has an order of its own: exposure time comes before ISO, unlike in the file.
    EXPECT_EQ(unsorted.SettingsLine, u"F2.8, 1/60 s, ISO 100");
    std::vector<QString> lines;
    for (const auto& line : unsorted.Lines)
        lines.push_back(line.Text);
    EXPECT_EQ(lines, (std::vector<QString>{u"Model=PowerShot A80"_qs, u"DateTime=2004:12:24 18:30:05"_qs,
                                           u"FNumber=F2.8"_qs, u"ISOSpeedRatings=100"_qs, u"ExposureTime=1/60 s"_qs}));

    lines.clear();
    // The loop reads a member of a temporary summary; binding to that member keeps the whole
    // summary alive until the loop ends.
    for (const auto& line : exif::SummarizeExif(path, false, true).Lines)
        lines.push_back(line.Text);
    EXPECT_EQ(lines,
              (std::vector<QString>{u"DateTime=2004:12:24 18:30:05"_qs, u"ExposureTime=1/60 s"_qs, u"FNumber=F2.8"_qs,
                                    u"ISOSpeedRatings=100"_qs, u"Model=PowerShot A80"_qs, u"Tag0xABCD=1"_qs}));

    // The dump puts the three header lines first and then one line for each listed tag, here in
    // file order and without 0xABCD.
    EXPECT_EQ(exif::ExifDumpText(path, false),
              QByteArray("IMG_0001.JPG: 24.12.2004 18:30:05\nPowerShot A80\n"
                         "F2.8, 1/60 s, ISO 100\nModel=PowerShot A80\n"
                         "DateTime=2004:12:24 18:30:05\nFNumber=F2.8\nISOSpeedRatings=100\n"
                         "ExposureTime=1/60 s\n"));
}

TEST(ExifSummary, SaysWhenThereIsNothingToShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(u"Ohne.jpg"_qs);
    ASSERT_TRUE(testsupport::WriteFile(plain, testsupport::MakeSolidJpeg(8, 8, Qt::blue)));
    const Blob b(false);
    // A readable block whose single tag has no name. With unnamed tags hidden nothing is left to
    // list, yet the date line is the bare file name and not the message about missing EXIF data.
    const QString empty = WriteBlob(dir, u"Leer.jpg"_qs, exiftest::JpegWithExif(b.Tiff({b.Short(0x1111, 1)})));

    struct Case {
        QString path;
        const char16_t* dateLine;
    };
    // clang-format off
    const Case cases[] = {
        {QString(), u"Keine Datei"},
        {plain, u"Ohne.jpg: Keine EXIF-Informationen verf\u00FCgbar"},
        {dir.filePath(u"fehlt.jpg"_qs), u"fehlt.jpg: Keine EXIF-Informationen verf\u00FCgbar"},
        {empty, u"Leer.jpg"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const exif::ExifSummary summary = exif::SummarizeExif(c.path, true, false);
        EXPECT_EQ(summary.DateTimeLine, QString::fromUtf16(c.dateLine));
        EXPECT_TRUE(summary.CameraLine.isEmpty());
        EXPECT_TRUE(summary.SettingsLine.isEmpty());
        EXPECT_TRUE(summary.Lines.empty());
    }
    // The camera and settings lines are written even when empty, hence three line ends after one
    // text.
    EXPECT_EQ(exif::ExifDumpText(QString(), true), QByteArray("Keine Datei\n\n\n"));
}
