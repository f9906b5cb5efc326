// The sample collection the build draws for a first run: photos of every kind the viewer
// handles, EXIF blocks that fill the EXIF window's header lines, and a DEFAULT.IL that the
// start-up rules pick up.

#include "decoder/JpegDecoder.h"
#include "exif/ExifSummary.h"
#include "imagelist/ImageList.h"
#include "imagelist/ListFile.h"

#include "support/QStringPrint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

namespace {

// The build passes the folder in as a macro; it has to be a string literal, since QStringLiteral
// takes nothing else.
const QString SamplesDir = QStringLiteral(ORVALUNE_SAMPLES_DIR);

// Sorted because QDirIterator promises no order. Its name filter ignores case unless told
// otherwise, so "*.jpg" takes in "Dünen.JPG" as well.
QStringList SamplePhotos()
{
    QStringList paths;
    QDirIterator it(SamplesDir, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    return paths;
}

// The defaults are also the answer for a file that cannot be opened, so look at Read before
// trusting the other two.
struct Header {
    bool Read = false;
    int Components = 0;
    bool Progressive = false;
};

// Pub has to stay the first member: libjpeg keeps only a pointer to it, and ErrorExit casts that
// pointer back to the whole struct to reach JumpBack.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. The
// jump makes a broken file an ordinary failed read.
void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack, 1);
}

// A function of its own because the jump target is valid only while the frame that called setjmp
// is active. The frame holds no objects with destructors, which a longjmp would skip, and leaves
// cleaning up to ReadHeader.
bool ReadHeaderInto(jpeg_decompress_struct* cinfo, ErrorManager* err, std::FILE* file, Header* header)
{
    // setjmp gives 0 on the direct call and 1 when ErrorExit jumps here, so an error in either
    // call below ends in false.
    if (setjmp(err->JumpBack))
        return false;
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    header->Components = cinfo->num_components;
    header->Progressive = cinfo->progressive_mode;
    return true;
}

// What the file's header says about its colour components and scans.
Header ReadHeader(const QString& path)
{
    Header header;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return header;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    // jpeg_std_error fills in every handler and returns the address of Pub, so ErrorExit has to be
    // put in afterwards.
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = ErrorExit;
    jpeg_create_decompress(&cinfo);
    header.Read = ReadHeaderInto(&cinfo, &err, file, &header);
    // Reached after success and failure alike, as ReadHeaderInto returns normally in both cases.
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return header;
}

}  // namespace

// One photo may count for several kinds, a large progressive landscape for three; a square one is
// neither landscape nor portrait.
TEST(SampleCollection, HoldsAPhotoOfEveryKindAndTheViewerDecodesThemAll)
{
    const QStringList photos = SamplePhotos();
    ASSERT_GE(photos.size(), 12) << SamplesDir.toStdString();
    int landscape = 0, portrait = 0, gray = 0, progressive = 0, large = 0, inSubfolder = 0;
    for (const QString& path : photos) {
        SCOPED_TRACE(path.toStdString());
        QImage screen(320, 200, QImage::Format_RGB32);
        const decoder::RenderResult shown = decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, screen);
        EXPECT_TRUE(shown.Decoded);
        const Header header = ReadHeader(path);
        EXPECT_TRUE(header.Read);
        landscape += shown.Width > shown.Height;
        portrait += shown.Height > shown.Width;
        // Widened before multiplying so that the product cannot overflow an int. 6000 x 4000 is
        // exactly 24,000,000 and counts; the screen's own 320 x 200 would give 64,000.
        large += qint64(shown.Width) * shown.Height >= 24'000'000;
        gray += header.Components == 1;
        progressive += header.Progressive;
        // Both sides are made absolute, so the comparison also holds for a relative samples
        // folder.
        inSubfolder += QFileInfo(path).absolutePath() != QFileInfo(SamplesDir).absoluteFilePath();
    }
    EXPECT_GE(landscape, 1);
    EXPECT_GE(portrait, 1);
    EXPECT_GE(gray, 1);
    EXPECT_GE(progressive, 1);
    EXPECT_GE(large, 1);
    EXPECT_GE(inSubfolder, 2);
}

TEST(SampleCollection, EveryPhotoFillsTheThreeExifHeaderLines)
{
    // Matches "IMG_2.jpg: 05.07.2021 14:03:09". Ignoring case lets ".JPG" pass too.
    const QRegularExpression dateLine(QStringLiteral(R"(^.+\.jpg: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)"),
                                      QRegularExpression::CaseInsensitiveOption);
    const QStringList photos = SamplePhotos();
    ASSERT_FALSE(photos.isEmpty());
    for (const QString& path : photos) {
        SCOPED_TRACE(path.toStdString());
        const exif::ExifSummary shown = exif::SummarizeExif(path, true, false);
        EXPECT_TRUE(dateLine.match(shown.DateTimeLine).hasMatch()) << shown.DateTimeLine.toStdString();
        // Unlike the pattern, this comparison respects case: the name must appear as it is on
        // disk.
        EXPECT_TRUE(shown.DateTimeLine.startsWith(QFileInfo(path).fileName()));
        EXPECT_FALSE(shown.CameraLine.isEmpty());
        // Aperture, exposure, focal length and ISO at least: "F8.0, 1/125 s, 35.0 mm, ISO 200".
        EXPECT_GE(shown.SettingsLine.count(QStringLiteral(", ")), 3) << shown.SettingsLine.toStdString();
        EXPECT_GE(shown.Lines.size(), 10u);
    }
}

TEST(SampleCollection, NamesShowTheSortOrder)
{
    // Upper-cased and compared code by code: "IMG_10" before "IMG_2", "_" after "Z" and an
    // umlaut after everything else.
    std::vector<imagelist::ImageEntry> entries = imagelist::ListJpegFiles(SamplesDir + u'/');
    imagelist::SortByName(entries);
    QStringList names;
    for (const imagelist::ImageEntry& entry : entries)
        names.append(entry.Name);
    // Fatal, because the checks below index the last two names.
    ASSERT_GE(names.size(), 10);
    EXPECT_LT(names.indexOf(u"IMG_10.jpg"_qs), names.indexOf(u"IMG_2.jpg"_qs));
    EXPECT_TRUE(names.back().startsWith(u'Ä')) << names.back().toStdString();
    // "_" is U+005F, after "Z" at U+005A and before "Ä" at U+00C4, hence the place just before the
    // umlaut.
    EXPECT_TRUE(names[names.size() - 2].startsWith(u'_')) << names[names.size() - 2].toStdString();
    // The upper-casing serves the comparison only; the entries keep their spelling.
    EXPECT_TRUE(names.contains(u"alpenwiese.jpg"_qs));
    EXPECT_TRUE(names.contains(u"Dünen.JPG"_qs));
}

TEST(SampleCollection, DefaultListIsFoundAtStartAndNamesExistingPhotos)
{
    // The current folder belongs to the whole process, so it is put back right after the one call
    // that depends on it.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(SamplesDir));
    const imagelist::Location start = imagelist::ResolveLocation(QString());
    QDir::setCurrent(before);
    EXPECT_EQ(start.ListFileName, u"DEFAULT.IL"_qs);

    QFile file(SamplesDir + u"/DEFAULT.IL"_qs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The reader hands over only the path part of a line: a remark line comes empty.
    int pathLines = 0, commentLines = 0;
    // Remarks are counted in the raw bytes, since their text is gone once the lines are decoded.
    for (const QByteArray& line : bytes.split('\n'))
        commentLines += line.startsWith("\t#") ? 1 : 0;
    for (const QString& line : imagelist::DecodeListLines(bytes))
        pathLines += line.isEmpty() ? 0 : 1;
    EXPECT_GE(commentLines, 1);

    const auto entries = imagelist::ReadListFile(SamplesDir + u"/DEFAULT.IL"_qs);
    ASSERT_TRUE(entries.has_value());
    // Every line resolves: none is dropped for a missing file.
    EXPECT_EQ(std::ssize(*entries), pathLines);
    EXPECT_GE(pathLines, 5);
    bool fromSubfolder = false;
    for (const imagelist::ImageEntry& entry : *entries) {
        SCOPED_TRACE(entry.Name.toStdString());
        // Folder and Name are joined without a separator, so Folder has to end in one.
        EXPECT_TRUE(QFileInfo(entry.Folder + entry.Name).isFile());
        fromSubfolder |= QFileInfo(entry.Folder).absoluteFilePath() != QFileInfo(SamplesDir).absoluteFilePath();
    }
    EXPECT_TRUE(fromSubfolder);
}
