/*
 * Checks how a text list of photo paths becomes image entries, and how marked entries become such
 * a text again. The reading tests cover single lines with a look-up function passed in, then raw
 * bytes, then a device with limits, and finally files on disk. The writing tests compare the
 * produced lines, then save into a temporary folder and read the result back. For failures they
 * bring in a file size limit, a cancel flag or replaced DiskSteps, and check that the old list
 * keeps its bytes and no temporary file stays behind.
 */
#include "imagelist/ListFile.h"

#include "base/DiskNames.h"

#include "support/ByteNames.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string_view>

using base::PathStyle;
using imagelist::ImageEntry;

namespace {

// Stands in for the disk look-up. The set is moved into the returned function, which therefore
// owns it and can outlive the caller's list. Paths must match exactly, including letter case and
// separators.
std::function<bool(const QString&)> OnDisk(QSet<QString> files)
{
    return [files = std::move(files)](const QString& path) { return files.contains(path); };
}

// Lets this process write files of at most `bytes` bytes while it lives; a larger write fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges. The limit holds for the whole process, so the object should
    // live only around the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Saved);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Saved); }
    // A copy would put the old limit back when it dies, while the original is still meant to hold
    // the low one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit Saved{};
};

// A file that cannot be opened gives the same empty result as an empty file. The callers compare
// with non-empty content, so a missing file still shows as a failure.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ResolveListLine, WindowsLinesResolveAgainstTheListFolder)
{
    // ".JPG" and "IMG.JPEG" are present on purpose: their lines must be refused by the rules for a
    // line, not because the look-up fails.
    const auto exists = OnDisk({
        u"C:\\Listen\\Urlaub\\IMG_0001.JPG"_qs,
        u"C:\\Listen\\IMG_0002.jpg"_qs,
        u"IMG_0003.JPG"_qs,
        u"C:\\Bilder\\IMG_0004.JPG"_qs,
        u"C:\\Listen\\Urlaub\\A.JPG"_qs,
        u"C:\\Listen\\Urlaub\\.JPG"_qs,
        u"C:\\Listen\\Urlaub\\IMG.JPEG"_qs,
        u"C:\\Listen\\Urlaub\\Tag2\\B.jpg"_qs,
        u"C:\\Listen\\Urlaub\\a#b.jpg"_qs,
    });
    struct Case {
        const char* line;
        std::optional<QString> want;
    };
    // clang-format off
    const Case cases[] = {
        {"IMG_0001.JPG", u"C:\\Listen\\Urlaub\\IMG_0001.JPG"_qs},
        {"..\\IMG_0002.jpg", u"C:\\Listen\\IMG_0002.jpg"_qs},
        {"..\\..\\..\\IMG_0003.JPG", u"IMG_0003.JPG"_qs},
        {"C:\\Bilder\\IMG_0004.JPG\t# remark", u"C:\\Bilder\\IMG_0004.JPG"_qs},
        {"C:\\Bilder\\IMG_0004.JPG\t#", u"C:\\Bilder\\IMG_0004.JPG"_qs},
        {"  \t IMG_0001.JPG \t\r", u"C:\\Listen\\Urlaub\\IMG_0001.JPG"_qs},
        {"Tag2\\B.jpg", u"C:\\Listen\\Urlaub\\Tag2\\B.jpg"_qs},
        {"a#b.jpg", u"C:\\Listen\\Urlaub\\a#b.jpg"_qs},  // "#" without a TAB is a character
        {"A.JPG", u"C:\\Listen\\Urlaub\\A.JPG"_qs},        // five characters are enough
        {".JPG", std::nullopt},                            // four are not
        {"IMG.JPEG", std::nullopt},
        {"# Kommentar", std::nullopt},
        {"\t# IMG_0001.JPG", std::nullopt},
        {"", std::nullopt},
        {"c:\\Bilder\\IMG_0004.JPG", std::nullopt},  // lower-case drive: relative, does not exist
        {"\\\\server\\IMG_0001.JPG", std::nullopt},  // network path: relative too
        {"IMG_0009.JPG", std::nullopt},              // missing file
        {"IMG_0001.JPG # remark", std::nullopt},     // blank, not TAB, before "#"
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(imagelist::ResolveListLine(QString::fromUtf8(c.line), u"C:\\Listen\\Urlaub\\"_qs,
                                             base::PathStyle::Windows, exists),
                  c.want);
    }
}

TEST(ResolveListLine, LowerCaseDriveLineIsLookedUpInsideTheListFolder)
{
    // A result of nullopt alone would not say which path was tried, so the look-up records its
    // questions and always answers no. The list must hold exactly one path, with the whole line
    // appended to the list's folder.
    QStringList asked;
    const auto record = [&asked](const QString& path) {
        asked.append(path);
        return false;
    };
    EXPECT_EQ(imagelist::ResolveListLine(u"c:\\Bilder\\IMG_0004.JPG"_qs, u"C:\\Listen\\Urlaub\\"_qs,
                                         base::PathStyle::Windows, record),
              std::nullopt);
    EXPECT_EQ(asked, QStringList{u"C:\\Listen\\Urlaub\\c:\\Bilder\\IMG_0004.JPG"_qs});
}

TEST(ResolveListLine, PosixLinesResolveAgainstTheListFolder)
{
    const auto exists = OnDisk({
        u"/lists/trip/a.jpg"_qs,
        u"/lists/b.JPG"_qs,
        u"/photos/c.jpg"_qs,
        u"/lists/trip/day2/d.jpg"_qs,
        u"e.jpg"_qs,
    });
    struct Case {
        const char* line;
        // The drive line must not find /photos/c.jpg, although that file exists here: a drive
        // letter is not simply dropped under Posix rules.
        std::optional<QString> want;
    };
    // clang-format off
    const Case cases[] = {
        {"a.jpg", u"/lists/trip/a.jpg"_qs},
        {"../b.JPG", u"/lists/b.JPG"_qs},
        {"..\\b.JPG", u"/lists/b.JPG"_qs},  // written on Windows
        {"day2\\d.jpg", u"/lists/trip/day2/d.jpg"_qs},
        {"/photos/c.jpg\t# remark", u"/photos/c.jpg"_qs},
        {" /photos/c.jpg ", u"/photos/c.jpg"_qs},
        {"../../../c.jpg", std::nullopt},  // climbing stops at "/": "/c.jpg" does not exist
        {"C:\\photos\\c.jpg", std::nullopt},
        {"a.jpeg", std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(
            imagelist::ResolveListLine(QString::fromUtf8(c.line), u"/lists/trip/"_qs, base::PathStyle::Posix, exists),
            c.want);
    }
    // Without a list folder there is nothing to climb out of, so the ".." disappears and the bare
    // name is looked up.
    EXPECT_EQ(imagelist::ResolveListLine(u"../e.jpg"_qs, QString(), base::PathStyle::Posix, exists), u"e.jpg"_qs);
}

TEST(DecodeListLines, SplitsAtLineEndsAndStopsAtCtrlZ)
{
    struct Case {
        const char* name;
        // Some literals are split in two because a hex escape takes in as many hex digits as
        // follow: "\x1ab" would be one escape, not Ctrl+Z and "b".
        QByteArray bytes;
        // A line end closes a line and opens no new one, so "a.jpg\r\nb.jpg\r\n" gives two lines
        // and empty input none. Blank lines in between stay as empty strings. Ctrl+Z at the start
        // of a line adds nothing, while inside a line it leaves the part before it.
        QStringList want;
    };
    // clang-format off
    const Case cases[] = {
        {"crlf", "a.jpg\r\nb.jpg\r\n", {u"a.jpg"_qs, u"b.jpg"_qs}},
        {"bare lf and no final end", "a.jpg\nb.jpg", {u"a.jpg"_qs, u"b.jpg"_qs}},
        {"blank lines kept", "a.jpg\r\n\r\n\nb.jpg", {u"a.jpg"_qs, QString(), QString(), u"b.jpg"_qs}},
        {"ctrl+z ends the file", "a.jpg\r\n\x1a" "b.jpg\r\n", {u"a.jpg"_qs}},
        {"ctrl+z inside a line", "a.j\x1apg\r\n", {u"a.j"_qs}},
        {"utf-8", "\xc3\x84pfel.jpg\n", {u"Äpfel.jpg"_qs}},
        // No UTF-8: the bytes as they are, each as an escape (the Windows-1252 reading comes as
        // ListLine::Legacy).
        {"windows-1252", "\xc4pfel \x95 \x80.jpg\n", {u"\xDCC4pfel \xDC95 \xDC80.jpg"_qs}},
        {"each line on its own", "\xc3\x84.jpg\n\xc4.jpg\n", {u"Ä.jpg"_qs, u"\xDCC4.jpg"_qs}},
        {"blanks and remark gone", "  a b.jpg \t# note\r\n\t# only a remark\n", {u"a b.jpg"_qs, QString()}},
        {"utf-8 byte-order mark", "\xef\xbb\xbf" "a.jpg\r\n", {u"a.jpg"_qs}},
        {"empty", "", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imagelist::DecodeListLines(c.bytes), c.want);
    }
}

TEST(ForEachListLine, BytesThatAreNoUtf8AlsoComeAsWindows1252)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        // Stays empty when the bytes are valid UTF-8, so a reader has a second spelling to try
        // only where the first holds escapes. In the last case byte 0xC4 is U+DCC4 in Text and "Ä"
        // in Legacy, and 0x95 is U+DC95 and "•".
        QString legacy;
    };
    // clang-format off
    const Case cases[] = {
        {"utf-8", "\xc3\x84pfel.jpg", u"Äpfel.jpg"_qs, QString()},
        {"ascii", "a.jpg", u"a.jpg"_qs, QString()},
        {"windows-1252", "\xc4pfel \x95.jpg", u"\xDCC4pfel \xDC95.jpg"_qs, u"Äpfel •.jpg"_qs},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer device;
        // QBuffer ignores setData while it is open, so the bytes have to go in first.
        device.setData(c.bytes + "\r\n");
        device.open(QIODevice::ReadOnly);
        std::vector<imagelist::ListLine> lines;
        EXPECT_TRUE(imagelist::ForEachListLine(device, [&](const imagelist::ListLine& line) {
            lines.push_back(line);
            return true;
        }));
        // Must be an ASSERT: the checks below index the first line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Text, c.text);
        EXPECT_EQ(lines[0].Legacy, c.legacy);
    }
}

TEST(DecodeListLines, LinesLongerThanAnyPathAreSkipped)
{
    // Four characters are taken off for ".jpg", so both names below have exactly the permitted
    // length.
    const qsizetype max = imagelist::MaxListLineLength;
    const QString longest = QString(max - 4, u'x') + u".jpg"_qs;
    // In UTF-8 this takes 2 * (max - 4) + 4 bytes. A limit counted in bytes would refuse it,
    // although it has no more characters than the plain name.
    const QString umlauts = QString(max - 4, u'ä') + u".jpg"_qs;  // twice as many bytes as characters
    struct Case {
        const char* name;
        QByteArray line;
        bool kept;
    };
    // clang-format off
    const Case cases[] = {
        {"32 Ki characters", longest.toUtf8(), true},
        {"32 Ki umlauts", umlauts.toUtf8(), true},
        {"one character more", "y" + longest.toUtf8(), false},
        {"one umlaut more", "\xc3\xa4" + umlauts.toUtf8(), false},
        {"one Windows-1252 umlaut more", "\xe4" + longest.toLatin1(), false},
        {"a megabyte", QByteArray(1 << 20, 'z') + ".jpg", false},
        {"a megabyte at the end without line end", QByteArray(1 << 20, 'z'), false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList want{u"a.jpg"_qs};
        // A path longer than any can be comes as an empty line, never cut to a shorter path.
        want.append(c.kept ? QString::fromUtf8(c.line) : QString());
        // The name of the case also selects its input: this one ends right after the long line, so
        // no b.jpg follows and two lines are expected instead of three.
        const bool last = std::string_view(c.name).ends_with("without line end");
        if (!last)
            want.append(u"b.jpg"_qs);
        EXPECT_EQ(imagelist::DecodeListLines("a.jpg\r\n" + c.line + (last ? "" : "\r\nb.jpg")), want);
    }
}

TEST(DecodeListLines, LongRemarksAndPaddingCostTheirPathNothing)
{
    const QByteArray megabyte(1 << 20, ' ');
    // Exactly as long as permitted, so a single blank of padding counted as part of the path would
    // make it too long.
    const QByteArray path = QByteArray(imagelist::MaxListLineLength - 4, 'x') + ".jpg";
    EXPECT_EQ(imagelist::DecodeListLines("a.jpg\t# " + QByteArray(1 << 20, 'r') + "\r\nb.jpg"),
              QStringList({u"a.jpg"_qs, u"b.jpg"_qs}));
    // More than three megabytes in one line, of which only the path counts: the blanks around it
    // and the remark must neither use up the limit nor push the path out.
    EXPECT_EQ(imagelist::DecodeListLines(megabyte + "\t" + path + megabyte + "\t#" + megabyte + "\r\n"),
              QStringList{QString::fromLatin1(path)});
    // Blanks inside a path count as its characters.
    EXPECT_EQ(imagelist::DecodeListLines("a" + megabyte + ".jpg\n"), QStringList{QString()});
}

// Works on real files in a temporary folder that is deleted with the fixture. The list usually
// lies in lists/trip, with photos beside it, below it, above it and in the unrelated photos
// folder, so relative and full paths both have something to name.
class ListFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path() + u'/';
        ASSERT_TRUE(QDir(Root).mkpath(u"lists/trip/day2"_qs));
        ASSERT_TRUE(QDir(Root).mkpath(u"photos"_qs));
    }

    void Touch(const QString& relative) const
    {
        // The parent folder must exist already; SetUp makes the ones used here. Failure ends only
        // this helper, not the test that called it.
        ASSERT_TRUE(testsupport::WriteFile(Root + relative, testsupport::MakeSolidJpeg(4, 4, Qt::red)));
    }

    QTemporaryDir Dir;
    // Ends with a slash, so relative paths can be appended directly.
    QString Root;
};

TEST_F(ListFileOnDisk, ReadsLinesInFileOrderAndDropsWhatDoesNotExist)
{
    Touch(u"lists/trip/a.jpg"_qs);
    Touch(u"lists/trip/day2/b.JPG"_qs);
    Touch(u"lists/c.jpg"_qs);
    Touch(u"photos/Äpfel.jpg"_qs);
    Touch(u"photos/Café.jpg"_qs);
    // Has the right extension and exists, so only a check for a regular file keeps it out of the
    // result.
    ASSERT_TRUE(QDir(Root).mkpath(u"lists/trip/folder.jpg"_qs));

    QByteArray text;
    text += "a.jpg\t# first\r\n";
    text += "# comment only\r\n";
    text += "\r\n";
    text += "day2\\b.JPG\n";  // bare LF, Windows separator
    text += "  ../c.jpg  \r\n";
    text += "missing.jpg\r\n";
    text += "folder.jpg\r\n";                                     // a folder, not a file
    text += (Root + u"photos/Äpfel.jpg"_qs).toUtf8() + "\r\n";    // UTF-8
    // The file on disk has a UTF-8 name, but the line spells "é" as the single byte 0xE9. Read as
    // raw bytes it names no file; only the Windows-1252 reading finds it, and the entry then
    // carries the name "Café.jpg".
    text += (Root + u"photos/Caf"_qs).toUtf8() + "\xe9.jpg\r\n";  // Windows-1252
    text += "a.jpg\r\n";                                          // named twice
    // The line behind the Ctrl+Z names an existing photo, so its absence from the result can only
    // come from the stop.
    text += "\x1a"
            "day2/b.JPG\r\n";  // after Ctrl+Z
    const QString listPath = Root + u"lists/trip/auswahl.il"_qs;
    ASSERT_TRUE(testsupport::WriteFile(listPath, text));

    const auto entries = imagelist::ReadListFile(listPath);
    ASSERT_TRUE(entries.has_value());
    const QString trip = Root + u"lists/trip/"_qs;
    // File order, not sorted, and a.jpg appears twice because it is listed twice. The folder is
    // already resolved: "../c.jpg" seen from lists/trip/ has the folder lists/.
    const std::vector<ImageEntry> want = {
        {trip, u"a.jpg"_qs, false},
        {trip + u"day2/"_qs, u"b.JPG"_qs, false},
        {Root + u"lists/"_qs, u"c.jpg"_qs, false},
        {Root + u"photos/"_qs, u"Äpfel.jpg"_qs, false},
        {Root + u"photos/"_qs, u"Café.jpg"_qs, false},
        {trip, u"a.jpg"_qs, false},
    };
    // The loop indexes both vectors by the same number, so unequal sizes must end the test here.
    ASSERT_EQ(entries->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*entries)[i].Folder, want[i].Folder);
        EXPECT_EQ((*entries)[i].Name, want[i].Name);
        EXPECT_FALSE((*entries)[i].Selected);
    }
}

TEST_F(ListFileOnDisk, KeepsLongNamesWhole)
{
    const QString longName = QString(70, u'x') + u".jpg"_qs;
    Touch(longName);
    // The file consists of this one name without a line end, so the last line must count even when
    // nothing closes it.
    ASSERT_TRUE(testsupport::WriteFile(Root + u"long.il"_qs, longName.toUtf8()));
    const auto entries = imagelist::ReadListFile(Root + u"long.il"_qs);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().Name, longName);
}

TEST_F(ListFileOnDisk, SkipsALineOfFiftyMegabytes)
{
    Touch(u"a.jpg"_qs);
    QFile list(Root + u"huge.il"_qs);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("a.jpg\r\n");
    const QByteArray block(1 << 20, 'x');
    // Written block by block, so the test builds the fifty megabytes without holding them in one
    // array.
    for (int i = 0; i < 50; ++i)
        list.write(block);
    // The long line gets a proper extension, so nothing but its length rules it out. The a.jpg
    // after it shows that reading goes on at the next line.
    list.write(".jpg\r\na.jpg\r\n");
    // Writes out what QFile still buffers; without it the reader could see a list that ends early.
    list.close();
    const auto entries = imagelist::ReadListFile(list.fileName());
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->back().Name, u"a.jpg"_qs);
}

TEST_F(ListFileOnDisk, AFileLargerThanAnyListIsRefusedUnread)
{
    // Sparse: two gigabytes of size that cost no disk, and that the reader must not read.
    const QString path = Root + u"huge.il"_qs;
    // The first line is a good one, so a reader that started on the text would find an entry
    // instead of refusing.
    ASSERT_TRUE(testsupport::WriteFile(path, "a.jpg\r\n"));
    // Lengthens the file with a hole. The cast comes before the shift because 2 << 30 does not fit
    // a 32-bit int, while off_t holds 2147483648.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(2) << 30), 0);
    int lookUps = 0;
    EXPECT_EQ(imagelist::ReadListFile(path, base::HostStyle,
                                      [&lookUps](const QString&) {
                                          ++lookUps;
                                          return true;
                                      }),
              std::nullopt);
    // The look-up would have said yes to any path, so zero calls show that no line got as far as
    // being resolved.
    EXPECT_EQ(lookUps, 0);
}

TEST_F(ListFileOnDisk, UnopenableListGivesNothing)
{
    // nullopt means that the list could not be read. A readable list with no usable line gives an
    // empty vector instead, as the next test checks.
    EXPECT_EQ(imagelist::ReadListFile(Root + u"none.il"_qs), std::nullopt);
    EXPECT_EQ(imagelist::ReadListFile(Root + u"lists"_qs), std::nullopt);  // a folder
}

TEST_F(ListFileOnDisk, ListWithoutUsableLinesIsEmpty)
{
    ASSERT_TRUE(testsupport::WriteFile(Root + u"empty.il"_qs, "\r\nnothing.jpg\r\n"));
    const auto entries = imagelist::ReadListFile(Root + u"empty.il"_qs);
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());
}

namespace {

// A device without a size, as a pipe or a file still being written: only what comes counts.
class SequentialBuffer : public QBuffer {
public:
    [[nodiscard]] bool isSequential() const override { return true; }
};

}  // namespace

TEST(ReadListEntries, ListsLongerThanAnyoneKeepsAreRefused)
{
    // 7 + 15 + 7 = 29 bytes and three paths, of which two exist. The limits in the cases are set
    // right at these numbers or one below.
    const QByteArray three = "a.jpg\r\nnot-there.jpg\r\nb.jpg\r\n";  // three paths
    struct Case {
        const char* name;
        QByteArray bytes;
        // Paths first, then bytes. The path limit counts lines that name something, found or not:
        // with {2, 1000} the missing not-there.jpg makes the third path and the list is refused,
        // while blank lines, remarks and text after Ctrl+Z cost nothing.
        imagelist::ListLimits limits;
        // For a pipe the size cannot be checked beforehand, so the byte limit has to take effect
        // during the read and still come before the first look-up.
        bool sequential;
        std::optional<qsizetype> entries;  // nullopt: refused
    };
    // clang-format off
    const Case cases[] = {
        {"as many paths as allowed", three, {3, 1000}, false, 2},
        {"a line naming no file still costs a look-up", three, {2, 1000}, false, std::nullopt},
        {"blank lines and remarks are no paths", three + "\r\n   \r\n\t# nur ein Kommentar\r\n", {3, 1000}, false, 2},
        {"as many bytes as allowed", three, {3, three.size()}, false, 2},
        {"one byte more", three, {3, three.size() - 1}, false, std::nullopt},
        {"one byte more, read from a pipe", three, {3, three.size() - 1}, true, std::nullopt},
        {"a path after Ctrl+Z is not read", three + "\x1a" "c.jpg\r\n", {3, 1000}, false, 2},
        {"a last line without its line end", three + "c.jpg", {3, 1000}, false, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequentialBuffer pipe;
        QBuffer file;
        // A reference, not a copy, so that the virtual isSequential of the derived buffer still
        // answers through it.
        QBuffer& device = c.sequential ? pipe : file;
        device.setData(c.bytes);
        device.open(QIODevice::ReadOnly);
        int lookUps = 0;
        // c.jpg exists as well, so a path wrongly read behind Ctrl+Z would raise the count from 2
        // to 3.
        const auto onDisk = OnDisk({u"/l/a.jpg"_qs, u"/l/b.jpg"_qs, u"/l/c.jpg"_qs});
        const auto entries = imagelist::ReadListEntries(
            device, u"/l/"_qs, base::PathStyle::Posix,
            [&](const QString& path) {
                ++lookUps;
                return onDisk(path);
            },
            c.limits);
        // Stops here on a mismatch, so the expected count is read below only when there is one.
        ASSERT_EQ(entries.has_value(), c.entries.has_value());
        if (entries) {
            EXPECT_EQ(qsizetype(entries->size()), *c.entries);
        } else {
            EXPECT_EQ(lookUps, 0);  // refused before the first look-up
        }
    }
}

TEST(ReadListEntries, EntriesOfOneFolderShareItsText)
{
    QBuffer device;
    // Index 1 follows its folder mate directly, index 3 comes after another folder, and index 4
    // writes the same folder as a full path.
    device.setData("x/1.jpg\r\nx/2.jpg\r\ny/3.jpg\r\nx/4.jpg\r\n/l/x/5.jpg\r\n");
    device.open(QIODevice::ReadOnly);
    const auto entries =
        imagelist::ReadListEntries(device, u"/l/"_qs, base::PathStyle::Posix, [](const QString&) { return true; });
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 5u);
    const QString& x = entries->front().Folder;
    EXPECT_EQ(x, u"/l/x/"_qs);
    EXPECT_EQ((*entries)[2].Folder, u"/l/y/"_qs);
    // The same text, not an equal copy: one folder costs its memory once, whether its entries
    // follow each other, come between others or are written as full paths.
    for (const std::size_t i : {1u, 3u, 4u}) {
        SCOPED_TRACE(i);
        // QString shares its buffer between copies, so equal pointers mean one buffer. Two strings
        // built separately would be equal in text but fail here; constData does not detach and so
        // leaves the sharing as it is.
        EXPECT_EQ((*entries)[i].Folder.constData(), x.constData());
    }
}

TEST(ListFileLines, RelativeOnlyWhenEveryMarkedImageLiesInOrBelowTheListFolder)
{
    const ImageEntry a{u"C:\\Listen\\Urlaub\\"_qs, u"A.JPG"_qs, true};
    const ImageEntry b{u"C:\\Listen\\Urlaub\\Tag2\\"_qs, u"B.JPG"_qs, true};
    const ImageEntry c{u"D:\\X\\"_qs, u"C.JPG"_qs, true};
    // Lies on a drive of its own. In the first case it stands between two marked images and the
    // lines stay relative, so unmarked images must not take part in the choice.
    const ImageEntry unmarked{u"E:\\"_qs, u"U.JPG"_qs, false};
    struct Case {
        const char* name;
        std::vector<ImageEntry> images;
        QString listPath;
        // One marked image outside the list's folder turns all lines into full paths, even for
        // images that could be relative. In the subfolder case B.JPG lies right beside the list,
        // yet A.JPG one level up makes both lines full.
        QStringList want;
    };
    // clang-format off
    const Case cases[] = {
        {"same folder and subfolder", {a, unmarked, b}, u"C:\\Listen\\Urlaub\\auswahl.il"_qs,
         {u"A.JPG"_qs, u"Tag2\\B.JPG"_qs}},
        {"list in the parent folder", {a, b}, u"C:\\Listen\\auswahl.il"_qs,
         {u"Urlaub\\A.JPG"_qs, u"Urlaub\\Tag2\\B.JPG"_qs}},
        {"list in a subfolder", {a, b}, u"C:\\Listen\\Urlaub\\Tag2\\x.il"_qs,
         {u"C:\\Listen\\Urlaub\\A.JPG"_qs, u"C:\\Listen\\Urlaub\\Tag2\\B.JPG"_qs}},
        {"another drive forces full paths", {a, b, c}, u"C:\\Listen\\Urlaub\\auswahl.il"_qs,
         {u"C:\\Listen\\Urlaub\\A.JPG"_qs, u"C:\\Listen\\Urlaub\\Tag2\\B.JPG"_qs, u"D:\\X\\C.JPG"_qs}},
        {"folder test ignores letter case", {a, b}, u"c:\\listen\\urlaub\\x.il"_qs,
         {u"A.JPG"_qs, u"Tag2\\B.JPG"_qs}},
        {"similar folder name is no parent", {a}, u"C:\\Listen\\Urlau\\x.il"_qs,
         {u"C:\\Listen\\Urlaub\\A.JPG"_qs}},
        {"nothing marked", {unmarked}, u"C:\\x.il"_qs, {}},
    };
    // clang-format on
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(imagelist::ListFileLines(test.images, test.listPath, base::PathStyle::Windows), test.want);
    }
}

TEST(ListFileLines, PosixFolderTestRespectsLetterCase)
{
    // Under Posix rules /bilder and /Bilder are two folders, so the image lies outside the first
    // and needs its full path. The Windows table above expects the opposite for a folder spelt in
    // another case.
    const std::vector<ImageEntry> images = {{u"/Bilder/"_qs, u"a.jpg"_qs, true}};
    EXPECT_EQ(imagelist::ListFileLines(images, u"/bilder/x.il"_qs, base::PathStyle::Posix),
              QStringList{u"/Bilder/a.jpg"_qs});
    EXPECT_EQ(imagelist::ListFileLines(images, u"/Bilder/x.il"_qs, base::PathStyle::Posix), QStringList{u"a.jpg"_qs});
}

TEST_F(ListFileOnDisk, WritesUtf8WithCrLfAndReadsBackTheMarkedImages)
{
    Touch(u"lists/trip/a.jpg"_qs);
    Touch(u"lists/trip/day2/Äpfel.jpg"_qs);
    Touch(u"photos/c.jpg"_qs);
    const QString trip = Root + u"lists/trip/"_qs;
    // The order is deliberately not alphabetical, and an unmarked photo stands in the middle: the
    // file must keep the given order and skip that one.
    const std::vector<ImageEntry> images = {
        {trip + u"day2/"_qs, u"Äpfel.jpg"_qs, true},
        {Root + u"photos/"_qs, u"c.jpg"_qs, false},
        {trip, u"a.jpg"_qs, true},
    };
    const QString listPath = trip + u"auswahl.il"_qs;
    ASSERT_TRUE(imagelist::WriteListFile(listPath, images));
    EXPECT_EQ(ReadAll(listPath), QByteArray("day2/\xc3\x84pfel.jpg\r\na.jpg\r\n"));

    const auto back = imagelist::ReadListFile(listPath);
    ASSERT_TRUE(back.has_value());
    // The marks are gone: a list stores paths only, and entries read from it start unmarked.
    const std::vector<ImageEntry> want = {{trip + u"day2/"_qs, u"Äpfel.jpg"_qs, false}, {trip, u"a.jpg"_qs, false}};
    EXPECT_EQ(*back, want);

    // Full paths read back just as well.
    const QString elsewhere = Root + u"photos/other.il"_qs;
    // The marked photos lie outside this list's folder, so the lines come out as full paths, yet
    // reading them must give the same entries.
    ASSERT_TRUE(imagelist::WriteListFile(elsewhere, images));
    const auto absolute = imagelist::ReadListFile(elsewhere);
    ASSERT_TRUE(absolute.has_value());
    EXPECT_EQ(*absolute, want);
}

TEST_F(ListFileOnDisk, FailedWriteLeavesTheOldFileAlone)
{
    const std::vector<ImageEntry> images = {{Root, u"a.jpg"_qs, true}};
    const QString listPath = Root + u"old.il"_qs;
    ASSERT_TRUE(testsupport::WriteFile(listPath, "old.jpg\r\n"));

    // A target that is a folder cannot be replaced; nothing of the new list may remain.
    ASSERT_TRUE(QDir(Root).mkdir(u"taken.il"_qs));
    // The bytes can be written, but a file cannot take the place of a folder, so the failure comes
    // late, when a temporary file may already exist.
    EXPECT_FALSE(imagelist::WriteListFile(Root + u"taken.il"_qs, images));
    EXPECT_TRUE(QFileInfo(Root + u"taken.il"_qs).isDir());

    EXPECT_FALSE(imagelist::WriteListFile(Root + u"no/such/folder/x.il"_qs, images));
    // A failed save must not leave behind folders it made on the way to the target.
    EXPECT_FALSE(QFileInfo::exists(Root + u"no"_qs));

    EXPECT_EQ(ReadAll(listPath), QByteArray("old.jpg\r\n"));

    // A write that breaks off half-way (here: the file size limit; disk full behaves alike)
    // must not have cut the old list short.
    std::vector<ImageEntry> many(100, ImageEntry{Root, u"a-rather-long-name-of-a-photograph.jpg"_qs, true});
    {
        // Each of the 100 lines takes 40 bytes, 38 for the name and 2 for the line end. The 4000
        // bytes together break the limit of 512 part-way. The block ends the limit before the
        // checks below.
        const FileSizeLimit limit(512);
        EXPECT_FALSE(imagelist::WriteListFile(listPath, many));
    }
    EXPECT_EQ(ReadAll(listPath), QByteArray("old.jpg\r\n"));

    // The hidden files are asked for because temporary names start with a dot and would otherwise
    // go unnoticed. The folder taken.il is no file and does not appear.
    EXPECT_EQ(QDir(Root).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.il"_qs});

    // The same list replaces the old file when the write can succeed.
    ASSERT_TRUE(imagelist::WriteListFile(listPath, images));
    EXPECT_EQ(ReadAll(listPath), QByteArray("a.jpg\r\n"));
}

TEST_F(ListFileOnDisk, ACancelledSaveStopsAtOnceAndLeavesTheOldFile)
{
    constexpr int Marked = 50;
    std::vector<ImageEntry> images;
    for (int i = 0; i < Marked; ++i)
        images.push_back({Root, u"IMG_%1.JPG"_qs.arg(i), true});
    struct Case {
        const char* name;
        // The flag is asked once for each of the 50 lines and again before the bytes go out. A yes
        // at ask 25 therefore falls among the lines, and one at ask 51 comes when the text is
        // complete but not yet written.
        int cancelAtAsk;  // the ask of the cancel flag that first says yes; 0: never
        bool unnamedTemp;
    };
    // clang-format off
    const Case cases[] = {
        {"before the first line", 1, true},
        {"half-way through the lines", Marked / 2, true},
        {"once the lines are made, before the bytes go out", Marked + 1, true},
        {"the same into a named temporary file", Marked + 1, false},
        {"never", 0, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString listPath = Root + u"auswahl.il"_qs;
        // Puts the same old list in place for each case, so no case depends on what the one before
        // it left.
        ASSERT_TRUE(testsupport::WriteFile(listPath, "alt.jpg\r\n"));
        int asks = 0;
        base::DiskSteps steps = base::RealDiskSteps();
        // A temporary file without a name vanishes when it is closed, but a named one has to be
        // removed on cancelling. Both ways must leave the folder as it was.
        steps.UnnamedTemp = c.unnamedTemp;
        // Once it has said yes it goes on saying yes, as a pressed cancel button would. With 0
        // neither half can be true, because asks is at least 1 when compared.
        steps.Cancelled = [&] { return ++asks == c.cancelAtAsk || (c.cancelAtAsk > 0 && asks > c.cancelAtAsk); };
        const imagelist::ListWriteResult written =
            imagelist::WriteListFile(listPath, images, base::PathStyle::Posix, steps);
        const bool cancel = c.cancelAtAsk > 0;
        EXPECT_EQ(written.Written, !cancel);
        EXPECT_EQ(written.Cancelled, cancel);
        if (cancel) {
            EXPECT_EQ(asks, c.cancelAtAsk);  // no line and no byte more once it said yes
            QFile old(listPath);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "alt.jpg\r\n");
        }
        EXPECT_EQ(QDir(Root).entryList(QDir::Files | QDir::Hidden), QStringList{u"auswahl.il"_qs});
    }
}

TEST_F(ListFileOnDisk, TheNewListIsOnTheDiskBeforeItReplacesTheOldOne)
{
    const QString listPath = Root + u"auswahl.il"_qs;
    ASSERT_TRUE(testsupport::WriteFile(listPath, "old.jpg\r\n"));
    const base::DiskSteps real = base::RealDiskSteps();
    QStringList log;
    bool folderSyncWorks = true;
    // Each step notes its call and then passes it on to the real one, so the log shows the order
    // while the file is really written. The functions refer to local variables of this test and
    // must not be kept beyond it.
    const base::DiskSteps recorded{
        [&](QFileDevice& file) {
            log.append(u"sync-data"_qs);
            return real.SyncData(file);
        },
        [&](const base::DiskFolder& from, const QString& fromName, const base::DiskFolder& to, const QString& toName,
            bool replace) {
            // The temporary name is short, whatever the target's: ".orvalune-1a2b3c4d.part".
            const bool temporary = fromName.contains(QRegularExpression(u"^\\.orvalune-[0-9a-f]{8}\\.part$"_qs));
            // The random part of the temporary name is replaced by a fixed word, so the log can be
            // compared as a whole. A name of another form would appear as it is and fail the
            // comparison.
            log.append(u"rename "_qs + (temporary ? u"temporary"_qs : fromName) + u" > "_qs + toName);
            return real.Rename(from, fromName, to, toName, replace);
        },
        [&](const base::DiskFolder& folder) {
            log.append(u"sync-folder "_qs
                       + (QFileInfo(folder.Path()).canonicalFilePath() + u'/' == Root ? u"root"_qs : folder.Path()));
            // With the flag off, the real sync is not called and failure is reported, as if the
            // disk had refused it.
            return folderSyncWorks && real.SyncFolder(folder);
        },
        real.Remove,
    };
    const std::vector<ImageEntry> images{{Root, u"a.jpg"_qs, true}};
    ASSERT_TRUE(imagelist::WriteListFile(listPath, images, base::HostStyle, recorded));
    // The order is the guarantee. If the rename came before the data sync, a power cut could leave
    // the list's name on bytes that never arrived; the folder sync comes last because it secures
    // the rename itself.
    EXPECT_EQ(log, QStringList({u"sync-data"_qs, u"rename temporary > auswahl.il"_qs, u"sync-folder root"_qs}));
    EXPECT_EQ(ReadAll(listPath), QByteArray("a.jpg\r\n"));

    // A name that may not have reached the disk is reported as a failed save.
    folderSyncWorks = false;
    // By now the rename has already run, so the failure concerns only whether the new name would
    // survive a power cut.
    EXPECT_FALSE(imagelist::WriteListFile(listPath, images, base::HostStyle, recorded));
}

TEST_F(ListFileOnDisk, EveryListableNameReadsBackAsItsOwnFileOrIsLeftOut)
{
    struct Case {
        const char* name;
        QByteArray bytes;  // folder part (relative to the list's folder) and name
        // A line break ends the line, TAB with "#" starts a remark and Ctrl+Z ends the whole list,
        // so no spelling of such a name could be read back. Leaving it out keeps the list from
        // naming a different file.
        bool leftOut;
        // Defaults to the value above and so must be declared after it. Only the backslash case
        // sets its own: a relative line would read the backslash as a separator, while a full path
        // keeps it as a character.
        bool leftOutOfFullPaths = leftOut;
    };
    // clang-format off
    const Case cases[] = {
        {"leading blank", " lead.jpg", false},
        {"leading TAB", "\tlead.jpg", false},
        {"byte-order mark", "\xef\xbb\xbf" "bom.jpg", false},
        {"no UTF-8, with a UTF-8 look-alike beside it", "a\xe9.jpg", false},
        {"valid U+FFFD", "a\xef\xbf\xbd.jpg", false},
        {"CR inside", "cr\rin.jpg", false},
        {"hash without TAB", "#hash.jpg", false},
        {"blank before the extension", "x .jpg", false},
        {"folder with a leading blank", " sp/x.jpg", false},
        {"folder that is no UTF-8", "sub\xe9/y.jpg", false},
        {"line break", "new\nline.jpg", true},
        {"TAB and hash", "tab\t#x.jpg", true},
        {"Ctrl+Z", "ctrl\x1az.jpg", true},
        {"backslash, a separator in relative lines", "back\\slash.jpg", true, false},
    };
    // clang-format on
    const QByteArray trip = QFile::encodeName(Root) + "lists/trip/";
    ASSERT_TRUE(QDir(Root).mkpath(u"lists/trip/ sp"_qs));
    // Made with the system call on raw bytes, because the name is no valid UTF-8 and has to reach
    // the disk unchanged.
    ASSERT_EQ(::mkdir((trip + "sub\xe9").constData(), 0755), 0);
    // With this file present, a reader that tried the Windows-1252 reading first would return the
    // wrong photo for the line with byte 0xE9.
    ASSERT_TRUE(
        testsupport::WriteBytes(trip + "a\xc3\xa9.jpg", "look-alike"));  // the Windows-1252 reading of a\xe9.jpg
    std::vector<ImageEntry> images;
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteBytes(trip + c.bytes, c.bytes)) << c.name;
        const base::SplitPath split = base::SplitFolderAndName(base::NameFromDisk(trip + c.bytes));
        // One image for each case in the same order; the loop below relies on images[i] belonging
        // to cases[i].
        images.push_back({split.Folder, split.Name, true});
    }
    // Relative lines in the photos' folder, full paths from elsewhere.
    for (const bool relative : {true, false}) {
        SCOPED_TRACE(relative ? "relative" : "full paths");
        const QByteArray listPath = relative ? trip + "auswahl.il" : QFile::encodeName(Root) + "photos/auswahl.il";
        const auto leftOut = [&](const Case& c) { return relative ? c.leftOut : c.leftOutOfFullPaths; };
        // Comes to 4 of the 14 names for relative lines and to 3 for full paths, where the
        // backslash name stays in.
        const int wantLeftOut = int(std::count_if(std::begin(cases), std::end(cases), leftOut));
        const imagelist::ListWriteResult written = imagelist::WriteListFile(base::NameFromDisk(listPath), images);
        // Names left out do not make the save a failure; they are only counted, so that the caller
        // can report them.
        ASSERT_TRUE(written);
        EXPECT_EQ(written.LeftOut, wantLeftOut);
        const auto back = imagelist::ReadListFile(base::NameFromDisk(listPath));
        ASSERT_TRUE(back.has_value());
        std::vector<ImageEntry> want;
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (!leftOut(cases[i]))
                want.push_back({images[i].Folder, images[i].Name, false});
        }
        // Compared in readable form first, because a failure would otherwise print escaped bytes
        // that cannot be told apart. The exact comparison of the entries follows.
        QStringList shownBack, shownWant;
        for (const ImageEntry& entry : *back)
            shownBack.append(base::ShownName(entry.FullPath()));
        for (const ImageEntry& entry : want)
            shownWant.append(base::ShownName(entry.FullPath()));
        EXPECT_EQ(shownBack, shownWant);
        EXPECT_EQ(*back, want);
    }
    // The "./" in front protects a leading blank or TAB, which the reader would otherwise trim
    // away as padding. The 15 bytes are "./ lead.jpg" with its line end (13) and the "./" of the
    // next line.
    EXPECT_EQ(ReadAll(Root + u"lists/trip/auswahl.il"_qs).left(15), QByteArray("./ lead.jpg\r\n./"));
}

TEST_F(ListFileOnDisk, LongNamesAndTheReplacedFilesPermissionsSurviveASave)
{
    // 251 + ".il" = 254 bytes: the temporary file beside it must not need more.
    const QString listPath = Root + QString(251, u'l') + u".il"_qs;
    // The photo's name has 255 bytes, the longest that common file systems take. It need not
    // exist, since writing a list does not look its images up.
    const std::vector<ImageEntry> images = {{Root, QString(251, u'n') + u".jpg"_qs, true}};
    ASSERT_TRUE(imagelist::WriteListFile(listPath, images));
    EXPECT_EQ(ReadAll(listPath), QString(251, u'n').toLatin1() + ".jpg\r\n");

    ASSERT_TRUE(QFile::setPermissions(listPath, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(imagelist::WriteListFile(listPath, images));
    // The save puts a new file in place of the old one, so the narrow permissions survive only if
    // they are carried over. Qt reports the rights of the current user beside those of the owner,
    // hence the two additional flags.
    EXPECT_EQ(QFile::permissions(listPath), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(Root).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(listPath).fileName()});
}
