#include "base/DiskNames.h"

#include "imagelist/ImageList.h"
#include "imagelist/ListFile.h"
#include "support/ByteNames.h"
#include "support/QStringPrint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <random>

using base::NameFromDisk;
using base::NameToDisk;
using imagelist::ImageEntry;

namespace {

bool ExistsBytes(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// A folder holding three names that Qt's decoding makes one: two Latin-1 umlauts and a
// valid U+FFFD. Each file holds its own name as content.
struct TrioFolder {
    QTemporaryDir Dir;
    QByteArray Root = QFile::encodeName(Dir.path()) + '/';
    const QByteArrayList Names{"a\xe9.jpg", "a\xe8.jpg", "a\xef\xbf\xbd.jpg"};

    TrioFolder()
    {
        for (const QByteArray& name : Names)
            EXPECT_TRUE(testsupport::WriteBytes(Root + name, name));
    }
};

}  // namespace

TEST(NameFromDisk, KeepsEveryByteAndDecodesValidUtf8)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // clang-format off
    const Case cases[] = {
        {"ascii", "IMG_0001.JPG", u"IMG_0001.JPG"_qs},
        {"utf-8", "caf\xc3\xa9.jpg", u"café.jpg"_qs},
        {"latin-1", "caf\xe9.jpg", u"caf\xDCE9.jpg"_qs},
        {"valid U+FFFD", "a\xef\xbf\xbd.jpg", u"a\uFFFD.jpg"_qs},
        {"byte-order mark", "\xef\xbb\xbf" "a.jpg", u"\uFEFFa.jpg"_qs},
        {"four bytes", "\xf0\x9f\x93\xb7.jpg", u"\U0001F4F7.jpg"_qs},
        {"cut sequence", "a\xe2\x82", u"a\xDCE2\xDC82"_qs},
        {"overlong slash", "\xc0\xaf", u"\xDCC0\xDCAF"_qs},
        {"encoded surrogate", "\xed\xb3\xa9", u"\xDCED\xDCB3\xDCA9"_qs},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"_qs},
        {"escape after a pair", "\xf0\x9f\x93\xb7\xe9", u"\U0001F4F7\xDCE9"_qs},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base::NameFromDisk(c.bytes), c.text);
        EXPECT_EQ(base::NameToDisk(base::NameFromDisk(c.bytes)), c.bytes);
    }
}

TEST(NameFromDisk, EveryShortByteStringComesBackExactly)
{
    // All strings of one and two bytes, and three-byte ones around the UTF-8 boundaries.
    const auto check = [](const QByteArray& bytes) {
        ASSERT_EQ(base::NameToDisk(base::NameFromDisk(bytes)), bytes) << bytes.toHex().toStdString();
    };
    for (int a = 1; a < 256; ++a) {
        check(QByteArray(1, char(a)));
        for (int b = 1; b < 256; ++b)
            check(QByteArray(1, char(a)) + char(b));
    }
    for (const int lead : {0xE0, 0xED, 0xEF, 0xF0, 0xF4})
        for (int b = 0x70; b < 0xD0; ++b)
            check(QByteArray(1, char(lead)) + char(b) + char(0x80));
}

namespace {

// The lossless form of DiskNames.h spelt out the slow way, byte by byte, as the reference
// for its faster paths: a valid sequence is its character, every other byte U+DC80 + byte.
QString ReferenceFromDisk(const QByteArray& bytes)
{
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        const auto byte = [&](qsizetype i) { return char32_t(static_cast<unsigned char>(bytes[at + i])); };
        const char32_t lead = byte(0);
        qsizetype length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        if (length > 1 && at + length <= bytes.size()) {
            for (qsizetype i = 1; i < length && length > 0; ++i) {
                if ((byte(i) & 0xC0) != 0x80)
                    length = 0;
                else
                    code = (code << 6) | (byte(i) & 0x3F);
            }
            const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (length > 0 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
                length = 0;
        } else if (length > 1) {
            length = 0;
        }
        if (length == 0) {
            text += QChar(char16_t(0xDC00 + lead));
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        at += length;
    }
    return text;
}

// Random bytes with many UTF-8 lead and continuation bytes among them, so that valid and
// broken sequences both come often.
QByteArray RandomName(std::mt19937& random)
{
    static const unsigned char kinds[] = {'a',  '.',  0x7F, 0x80, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2,
                                          0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x8F, 0xBB};
    QByteArray bytes;
    const int length = int(random() % 12) + 1;
    for (int i = 0; i < length; ++i) {
        if (random() % 3 == 0)
            bytes += char(kinds[random() % std::size(kinds)]);
        else if (random() % 2 == 0)
            bytes += char(0x80 + random() % 0x40);  // a continuation byte
        else
            bytes += char(1 + random() % 255);
    }
    return bytes;
}

}  // namespace

// NameFromDisk reads a name that is valid UTF-8 throughout with Qt's decoder: every
// character, in every position, comes out as the byte-by-byte reading gives it.
TEST(NameFromDisk, ValidUtf8GivesEveryCharacterAsItIs)
{
    for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        QByteArray utf8;  // by hand: Qt's own conversions drop U+FEFF as a byte-order mark
        if (code < 0x800) {
            utf8 += char(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            utf8 += char(0xE0 | (code >> 12));
            utf8 += char(0x80 | ((code >> 6) & 0x3F));
        } else {
            utf8 += char(0xF0 | (code >> 18));
            utf8 += char(0x80 | ((code >> 12) & 0x3F));
            utf8 += char(0x80 | ((code >> 6) & 0x3F));
        }
        utf8 += char(0x80 | (code & 0x3F));
        QString character;
        if (code >= 0x10000) {
            character += QChar(QChar::highSurrogate(code));
            character += QChar(QChar::lowSurrogate(code));
        } else {
            character += QChar(char16_t(code));
        }
        // In the middle, at the start and alone: U+FEFF at the start is no byte-order mark here.
        ASSERT_EQ(NameFromDisk("a" + utf8 + ".jpg"), "a" + character + ".jpg") << int(code);
        ASSERT_EQ(NameFromDisk(utf8 + utf8), character + character) << int(code);
        ASSERT_EQ(NameToDisk(character), utf8) << int(code);
    }
}

// Names of random bytes, valid or not: the text is the byte-by-byte reading, and the bytes come
// back exactly; texts with escaped bytes and lone surrogates turn into bytes as before.
TEST(NameFromDisk, RandomNamesMatchTheByteByByteReading)
{
    std::mt19937 random(20261218);
    for (int i = 0; i < 200000; ++i) {
        const QByteArray bytes = RandomName(random);
        const QString text = NameFromDisk(bytes);
        ASSERT_EQ(text, ReferenceFromDisk(bytes)) << bytes.toHex().toStdString();
        ASSERT_EQ(NameToDisk(text), bytes) << bytes.toHex().toStdString();
    }
    // A text no name read from the disk gives: a lone surrogate that is no escape is U+FFFD.
    EXPECT_EQ(NameToDisk(u"a"_qs + QChar(0xD83D) + u"b"_qs), "a\xef\xbf\xbd"
                                                             "b");
    EXPECT_EQ(NameToDisk(QChar(0xDC7F) + u"x"_qs), "\xef\xbf\xbd"
                                                   "x");
    EXPECT_EQ(NameToDisk(u"Größe \U0001F4F7.jpg"_qs), "Gr\xc3\xb6\xc3\x9f"
                                                      "e \xf0\x9f\x93\xb7.jpg");
}

TEST(ShownName, MarksEscapedBytesAndControlsReadably)
{
    EXPECT_EQ(base::ShownName(base::NameFromDisk("a\xe9.jpg")), u"a\\xE9.jpg"_qs);
    EXPECT_EQ(base::ShownName(base::NameFromDisk("a\xe8.jpg")), u"a\\xE8.jpg"_qs);
    EXPECT_EQ(base::ShownName(base::NameFromDisk("a\xef\xbf\xbd.jpg")), u"a\uFFFD.jpg"_qs);
    EXPECT_EQ(base::ShownName(u"new\nline.jpg"_qs), u"new\\x0Aline.jpg"_qs);
    EXPECT_EQ(base::ShownName(u"café \U0001F4F7.jpg"_qs), u"café \U0001F4F7.jpg"_qs);
}

TEST(DiskNames, EachOfThreeLookAlikeNamesReachesItsOwnFile)
{
    TrioFolder trio;
    const QString folder = base::NameFromDisk(trio.Root);
    std::vector<ImageEntry> entries = imagelist::ListJpegFiles(folder);
    ASSERT_EQ(entries.size(), 3u);
    imagelist::SortByName(entries);
    // Sorted by bytes: 0xE8 < 0xE9 < 0xEF.
    ASSERT_EQ(base::NameToDisk(entries[0].Name), trio.Names[1]);
    ASSERT_EQ(base::NameToDisk(entries[1].Name), trio.Names[0]);
    ASSERT_EQ(base::NameToDisk(entries[2].Name), trio.Names[2]);
    for (const ImageEntry& entry : entries) {
        SCOPED_TRACE(base::ShownName(entry.Name).toStdString());
        EXPECT_EQ(testsupport::ReadBytes(base::NameToDisk(entry.FullPath())), base::NameToDisk(entry.Name));
        EXPECT_TRUE(base::IsFileOnDisk(entry.FullPath()));
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = 0; j < entries.size(); ++j)
            EXPECT_EQ(base::SameFileOnDisk(entries[i].FullPath(), entries[j].FullPath()), i == j);
    // Deleting the two look-alikes leaves exactly the third.
    EXPECT_TRUE(base::RemoveFileOnDisk(entries[0].FullPath()));
    EXPECT_TRUE(base::RemoveFileOnDisk(entries[1].FullPath()));
    EXPECT_FALSE(ExistsBytes(trio.Root + trio.Names[0]));
    EXPECT_FALSE(ExistsBytes(trio.Root + trio.Names[1]));
    EXPECT_TRUE(ExistsBytes(trio.Root + trio.Names[2]));
}

TEST(DiskNames, AFolderWithSuchAByteOpensAsTheFolderItIs)
{
    TrioFolder trio;
    const QByteArray inside = trio.Root + "Ordner\xe9";
    ASSERT_EQ(::mkdir(inside.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((trio.Root + "Ordner\xef\xbf\xbd").constData(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteBytes(inside + "/b\xe4.jpg", "b"));
    const imagelist::Location location = imagelist::ResolveLocation(base::NameFromDisk(inside));
    EXPECT_EQ(base::NameToDisk(location.Folder), inside + '/');
    const std::vector<ImageEntry> entries = imagelist::ListJpegFiles(location.Folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(testsupport::ReadBytes(base::NameToDisk(entries[0].FullPath())), "b");

    // A file of that folder starts the list at itself.
    const imagelist::Location file = imagelist::ResolveLocation(base::NameFromDisk(inside + "/b\xe4.jpg"));
    EXPECT_EQ(base::NameToDisk(file.Folder), inside + '/');
    EXPECT_EQ(base::NameToDisk(file.Wanted), "B\xe4.JPG");
}

TEST(DiskNames, TheWorkingFolderKeepsItsBytes)
{
    TrioFolder trio;
    const QByteArray inside = trio.Root + "Ziel\xe9";
    ASSERT_EQ(::mkdir(inside.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((trio.Root + "Ziel\xef\xbf\xbd").constData(), 0755), 0);
    char before[4096];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    ASSERT_EQ(::chdir(inside.constData()), 0);
    const QString working = base::WorkingFolder();
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(base::NameToDisk(working), inside + '/');
}

TEST(OpenRegularFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    ASSERT_EQ(::mkfifo((root + "pipe.jpg").constData(), 0644), 0);
    ASSERT_EQ(::mkdir((root + "folder.jpg").constData(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteBytes(root + "photo.jpg", "x"));
    ASSERT_EQ(::symlink("pipe.jpg", (root + "link.jpg").constData()), 0);
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {
        {"pipe.jpg", false}, {"folder.jpg", false}, {"link.jpg", false}, {"missing.jpg", false}, {"photo.jpg", true},
    };
    QElapsedTimer timer;
    timer.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file;
        EXPECT_EQ(base::OpenRegularFile(base::NameFromDisk(root + c.name), file), c.opens);
        if (c.opens) {
            EXPECT_EQ(file.readAll(), "x");  // reading blocks as usual again
        }
    }
    EXPECT_LT(timer.elapsed(), 5000);  // only a hang would come near this
    // The list reader refuses a pipe named like a list just the same.
    ASSERT_EQ(::mkfifo((root + "pipe.il").constData(), 0644), 0);
    EXPECT_FALSE(imagelist::ReadListFile(base::NameFromDisk(root + "pipe.il")).has_value());
}

TEST(PathFromQt, FindsThePickedNameUnlessALookAlikeMakesItAmbiguous)
{
    TrioFolder trio;
    const QByteArray alone = trio.Root + "Ziel\xe9";
    ASSERT_EQ(::mkdir(alone.constData(), 0755), 0);
    // What Qt's dialog returns for it: the byte as U+FFFD.
    const QString shownByQt = QFile::decodeName(alone + "/Dateiname ist egal");
    EXPECT_EQ(base::PathForQt(base::NameFromDisk(alone + "/Dateiname ist egal")), shownByQt);
    EXPECT_EQ(base::NameToDisk(base::PathFromQt(shownByQt).value_or(QString())), alone + "/Dateiname ist egal");
    EXPECT_EQ(base::PathFromQt(u"/tmp/ganz normal"_qs), u"/tmp/ganz normal"_qs);

    ASSERT_EQ(::mkdir((trio.Root + "Ziel\xef\xbf\xbd").constData(), 0755), 0);
    EXPECT_EQ(base::PathFromQt(shownByQt), std::nullopt);
    // The three photos of the folder show alike too.
    EXPECT_EQ(base::PathFromQt(QFile::decodeName(trio.Root + "a\xe9.jpg")), std::nullopt);
}

TEST(PathFromUrl, KeepsPercentEncodedBytes)
{
    EXPECT_EQ(base::NameToDisk(base::PathFromUrl(QUrl(u"file:///bilder/caf%E9%20x.jpg"_qs))), "/bilder/caf\xe9 x.jpg");
    EXPECT_EQ(base::PathFromUrl(QUrl::fromLocalFile(u"/bilder/café.jpg"_qs)), u"/bilder/café.jpg"_qs);
    EXPECT_EQ(base::PathFromUrl(QUrl(u"https://example.org/a.jpg"_qs)), QString());
}

// A render compares the file before and after it read it: the read itself, which may move the
// access time, must not make the file look changed; a write must.
TEST(StatOnDisk, AFileReadBetweenTwoLooksIsUnchangedAndOneWrittenIsNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.jpg"_qs);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("photo"), 5);
    }
    // An access time before the modification time: a read moves it even under relatime.
    const struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const base::DiskStat before = base::StatOnDisk(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "photo");
    }
    const base::DiskStat read = base::StatOnDisk(path);
    EXPECT_TRUE(read == before);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write("!"), 1);
    }
    EXPECT_FALSE(base::StatOnDisk(path) == before);
}
