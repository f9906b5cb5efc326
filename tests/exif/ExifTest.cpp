/*
 * Checks the EXIF reader from raw bytes to the text shown for each value. Most tests build the
 * start of a JPEG with a Blob, run it through Parse and compare what the callback reported;
 * ReadExif is tested with real files. They fix the value texts, the entries that are left out, the
 * decoding of texts, the tag names, the places where the block is looked for and the limits up to
 * which directories are read. Many run once per byte order, because the same value is stored
 * differently in each.
 */
#include "exif/EXIF.h"

#include "ExifBlob.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using exiftest::Blob;
using exiftest::BlobEntry;
using exiftest::Bytes;

namespace {

// Keeps the arguments of one callback call, so that a test can compare them after parsing has
// ended.
struct Reported {
    int Tag;
    // The stored value as a number. When the values lie behind the directory it is the first of
    // them and not their offset.
    std::int32_t ValueNumber;
    QString Name;
    QString Text;
};

struct ParseResult {
    // Tells whether a block was found, not whether it gave entries: a block can be found and
    // report nothing.
    bool Found = false;
    std::vector<Reported> Entries;

    // The tags in the order they were reported, for tests that care about which entries were read
    // and not about their texts.
    [[nodiscard]] std::vector<int> Tags() const
    {
        std::vector<int> tags;
        for (const Reported& r : Entries)
            tags.push_back(r.Tag);
        return tags;
    }
};

ParseResult Parse(const Bytes& data)
{
    ParseResult result;
    // The callback writes into a local variable by reference, so it may run only until ParseExif
    // returns.
    result.Found = exif::ParseExif(data, [&](int tag, std::int32_t number, const QString& name, const QString& text) {
        result.Entries.push_back({tag, number, name, text});
    });
    return result;
}

// The value text of one entry standing alone in the first directory; nothing when the entry
// is not reported.
std::optional<QString> ValueText(const BlobEntry& entry, bool bigEndian)
{
    // The entry must come from a Blob of the same byte order as the one used here, or header and
    // value would disagree.
    const ParseResult result = Parse(exiftest::JpegWithExif(Blob(bigEndian).Tiff({entry})));
    // An entry that is left out does not make the block count as missing, so this holds for the
    // nullopt results too.
    EXPECT_TRUE(result.Found);
    if (result.Entries.empty())
        return std::nullopt;
    EXPECT_EQ(result.Entries.size(), 1u);
    return result.Entries.front().Text;
}

// The bytes of a literal without its closing zero. The tests for unterminated texts depend on
// that; a text that needs the zero has to bring it along.
Bytes Text(const char* text)
{
    return Bytes(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// Each case puts one entry into a block and compares its text. For exposure times, 10/600 becomes
// 1/60 s. ShutterSpeedValue is an exponent: 6 gives 1/2^6 = 1/64 s, 5.906 gives about 1/59.97 and
// so 1/60 s, and -1 gives 2 s. An exponent whose power of two leaves the range of a double, such
// as 1074, falls back to quotient and fraction.
TEST(FormatExifValue, ShowsTheValueTableTexts)
{
    struct Case {
        const char* what;
        // A plain function pointer, which a lambda without captures converts to. It is called anew
        // for each byte order with the matching Blob.
        BlobEntry (*make)(const Blob&);
        // Flash 0x59 and 0x41 read as if bit 0x40 were not set, but an unknown value is shown as
        // stored, so 0x23 stays 0x23. The focal length 17/4 is exactly 4.25 in binary, a true tie,
        // and rounds to the even digit: 4.2. The SHORT with two values is laid out so that the
        // first one is 2 in either order.
        const char16_t* want;
        // False for bytes written out by hand, whose meaning depends on the order; the case then
        // runs in one order only.
        bool bothOrders = true;
        // Read only when bothOrders is false: it picks big-endian instead of little-endian.
        bool bigEndianOnly = false;
    };
    // Built per byte order, since the stored bytes depend on it.
    // clang-format off
    const Case cases[] = {
        {"ExposureTime 10/600", [](const Blob& b) { return b.Rational(0x829A, 10, 600); }, u"1/60 s"},
        {"ExposureTime 1/1", [](const Blob& b) { return b.Rational(0x829A, 1, 1); }, u"1.0 s"},
        {"ExposureTime 13/10", [](const Blob& b) { return b.Rational(0x829A, 13, 10); }, u"1.3 s"},
        {"ShutterSpeedValue 6/1", [](const Blob& b) { return b.Rational(0x9201, 6, 1, 10); }, u"1/64 s"},
        {"ShutterSpeedValue 5906/1000", [](const Blob& b) { return b.Rational(0x9201, 5906, 1000, 10); }, u"1/60 s"},
        {"ShutterSpeedValue -1/1", [](const Blob& b) { return b.Rational(0x9201, -1, 1, 10); }, u"2.0 s"},
        {"ShutterSpeedValue 0/1", [](const Blob& b) { return b.Rational(0x9201, 0, 1, 10); }, u"1.0 s"},
        {"FNumber 28/10", [](const Blob& b) { return b.Rational(0x829D, 28, 10); }, u"F2.8"},
        {"FocalLength 58/10", [](const Blob& b) { return b.Rational(0x920A, 58, 10); }, u"5.8 mm"},
        {"XResolution 72/1", [](const Blob& b) { return b.Rational(0x011A, 72, 1); }, u"72.00 (72/1)"},
        {"ExposureBiasValue -1/3", [](const Blob& b) { return b.Rational(0x9204, -1, 3, 10); }, u"-0.33 (-1/3)"},
        {"ApertureValue 297/100", [](const Blob& b) { return b.Rational(0x9202, 297, 100); }, u"2.97 (297/100)"},
        {"an exact tie rounds as snprintf does", [](const Blob& b) { return b.Rational(0x920A, 17, 4); }, u"4.2 mm"},
        {"Flash 0x59", [](const Blob& b) { return b.Short(0x9209, 0x59); }, u"auto fired"},
        {"Flash 0x41", [](const Blob& b) { return b.Short(0x9209, 0x41); }, u"fired"},
        {"Flash 0x20", [](const Blob& b) { return b.Short(0x9209, 0x20); }, u"no"},
        {"Flash 3", [](const Blob& b) { return b.Short(0x9209, 3); }, u"Unknown (0x00000003)"},
        {"Flash 0x23 keeps the unmasked value", [](const Blob& b) { return b.Short(0x9209, 0x23); }, u"Unknown (0x00000023)"},
        {"Orientation 9", [](const Blob& b) { return b.Short(0x0112, 9); }, u"Unknown (0x00000009)"},
        {"LightSource 0", [](const Blob& b) { return b.Short(0x9208, 0); }, u"Unknown (0x00000000)"},
        {"ResolutionUnit 1", [](const Blob& b) { return b.Short(0x0128, 1); }, u"Unknown (0x00000001)"},
        {"Orientation as a LONG 6", [](const Blob& b) { return b.Long(0x0112, 6); }, u"Portrait"},
        {"ExposureProgram 8", [](const Blob& b) { return b.Short(0x8822, 8); },
         u"Landscape mode (for landscape photos with the background in focus)"},
        {"unit of tag 0x9210", [](const Blob& b) { return b.Short(0x9210, 5); }, u"\u00B5m"},
        {"FocalPlaneResolutionUnit 0xA210 is a plain number", [](const Blob& b) { return b.Short(0xA210, 5); }, u"5"},
        {"SceneType as UNDEFINED", [](const Blob&) { return Blob::Raw(0xA301, 7, 1, {1, 0, 0, 0}); },
         u"Directly Photographed Scene"},
        {"ComponentsConfiguration little-endian",
         [](const Blob&) { return Blob::Raw(0x9101, 7, 4, {1, 2, 3, 0}); }, u"0x00030201", false},
        {"ComponentsConfiguration big-endian", [](const Blob&) { return Blob::Raw(0x9101, 7, 4, {1, 2, 3, 0}); },
         u"0x01020300", false, true},
        {"ExifVersion", [](const Blob&) { return Blob::Raw(0x9000, 7, 4, Text("0220")); }, u"0220"},
        {"a LONG of 0xFFFFFFFF", [](const Blob& b) { return b.Long(0x0100, 0xFFFFFFFF); }, u"-1"},
        {"an SLONG", [](const Blob& b) { return b.Long(0x0100, std::uint32_t(-5), 9); }, u"-5"},
        {"a SHORT with two values", [](const Blob& b) { return b.Long(0x0212, b.BigEndian ? 0x00020001 : 0x00010002, 3); }, u"2"},
        {"an SSHORT", [](const Blob&) { return BlobEntry{0x0100, 8, 1, std::nullopt, 0x0000FFFF, {}, {}}; },
         u"Unknown (0x0000FFFF)"},
        {"a BYTE", [](const Blob&) { return Blob::Raw(0x0100, 1, 1, {200, 1, 2, 3}); }, u"200"},
        {"a short text in the value field", [](const Blob& b) { return b.Ascii(0x010F, "abc"); }, u"abc"},
        {"an empty text", [](const Blob& b) { return b.Ascii(0x010F, ""); }, u""},
        {"a text behind the directory", [](const Blob& b) { return b.Ascii(0x0110, "Canon EOS 40D"); }, u"Canon EOS 40D"},
        {"a text in Windows-1252", [](const Blob& b) { return b.Ascii(0x0110, "Caf\xE9 \x95"); }, u"Caf\u00E9 \u2022"},
        {"a text in UTF-8", [](const Blob& b) { return b.Ascii(0x0110, "Caf\xC3\xA9"); }, u"Caf\u00E9"},
        {"a denominator of 0", [](const Blob& b) { return b.Rational(0x011A, 5, 0); }, u"5/0"},
        {"FNumber 0/0", [](const Blob& b) { return b.Rational(0x829D, 0, 0); }, u"0/0"},
        {"ExposureTime of 0 seconds", [](const Blob& b) { return b.Rational(0x829A, 0, 1); }, u"0.00 (0/1)"},
        {"ShutterSpeedValue far too short", [](const Blob& b) { return b.Rational(0x9201, 2147483647, 1, 10); },
         u"2147483647.00 (2147483647/1)"},
        {"ShutterSpeedValue far too long", [](const Blob& b) { return b.Rational(0x9201, -2147483647 - 1, 1, 10); },
         u"-2147483648.00 (-2147483648/1)"},
        {"ShutterSpeedValue of 1/2^1074 s", [](const Blob& b) { return b.Rational(0x9201, 1074, 1, 10); },
         u"1074.00 (1074/1)"},
        {"the largest quotient", [](const Blob& b) { return b.Rational(0x011A, -2147483647 - 1, -1); },
         u"2147483648.00 (-2147483648/-1)"},
        {"an unknown tag by its type", [](const Blob& b) { return b.Short(0x0001, 7); }, u"7"},
        {"type 0", [](const Blob&) { return BlobEntry{0x0100, 0, 1, std::nullopt, 0x1234, {}, {}}; },
         u"Unknown (0x00001234)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            // ComponentsConfiguration has the same four bytes twice in the table, once as
            // 0x00030201 for little-endian and once as 0x01020300 for big-endian. Each case must
            // skip the other order.
            if (!c.bothOrders && bigEndian != c.bigEndianOnly)
                continue;
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big-endian" : ", little-endian"));
            const Blob blob(bigEndian);
            EXPECT_EQ(ValueText(c.make(blob), bigEndian), QStringView(c.want).toString());
        }
    }
}

// An entry whose value cannot be read completely is dropped in silence, while the block itself
// still counts as found.
TEST(FormatExifValue, LeavesOutEntriesWithoutAUsableValue)
{
    struct Case {
        const char* what;
        // A text needs its zero within its count: "abcd" with count 3 has none. The count 2^31
        // would be negative as a signed 32-bit number. For the rational at 0xFFFFFFF0, the TIFF
        // start of 12 and the size of 8 bytes add up to 0x100000004, which wraps to 4 in 32 bits,
        // so a bounds check on wrapped numbers would let it through.
        BlobEntry (*make)(const Blob&);
    };
    // clang-format off
    const Case cases[] = {
        {"text without its zero byte in the value field", [](const Blob&) { return Blob::Raw(0x010F, 2, 3, Text("abcd")); }},
        {"text without its zero byte behind the directory",
         [](const Blob&) { return BlobEntry{0x010F, 2, 5, std::nullopt, std::nullopt, Text("hello!"), {}}; }},
        {"text count of 2^31", [](const Blob&) { return Blob::Raw(0x010F, 2, 0x80000000u, {0, 0, 0, 0}); }},
        {"text outside the data", [](const Blob&) { return BlobEntry{0x010F, 2, 20, std::nullopt, std::nullopt, {}, 5000u}; }},
        {"text running off the end of the data",
         [](const Blob&) { return BlobEntry{0x010F, 2, 20, std::nullopt, std::nullopt, Text("abc"), {}}; }},
        {"rational outside the data", [](const Blob&) { return BlobEntry{0x829D, 5, 1, std::nullopt, std::nullopt, {}, 0xFFFFFFF0u}; }},
        {"rational half inside the data",
         [](const Blob& b) { return BlobEntry{0x829D, 5, 1, std::nullopt, std::nullopt, b.U32(28), {}}; }},
        {"three SHORTs stored outside the data",
         [](const Blob&) { return BlobEntry{0x0102, 3, 3, std::nullopt, std::nullopt, {}, 0x10000u}; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", big-endian" : ", little-endian"));
            // No entry at all is expected, not one with an empty text; an empty but terminated
            // text is reported as such.
            EXPECT_EQ(ValueText(c.make(Blob(bigEndian)), bigEndian), std::nullopt);
        }
    }
}

TEST(FormatExifValue, ShowsTheFirstOfSeveralStoredValues)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const Blob b(bigEndian);
        // Three SHORTs take 6 bytes and do not fit the 4-byte value field, so the field holds an
        // offset and the values lie behind the directory.
        Bytes shorts = b.U16(8);
        Blob::Append(shorts, b.U16(8));
        Blob::Append(shorts, b.U16(8));
        Bytes metering = b.U16(5);
        // Fills up to three SHORTs: 5, 0, 0. Only the first one may decide the text.
        metering.resize(6, 0);
        // Two LONGs take 8 bytes and are stored behind the directory as well.
        Bytes longs = b.U32(300);
        Blob::Append(longs, b.U32(400));
        const ParseResult result = Parse(exiftest::JpegWithExif(b.Tiff({
            BlobEntry{0x0102, 3, 3, std::nullopt, std::nullopt, shorts, {}},
            BlobEntry{0x0111, 4, 2, std::nullopt, std::nullopt, longs, {}},
            BlobEntry{0x9207, 3, 3, std::nullopt, std::nullopt, metering, {}},
        })));
        // ASSERT, because the lines below index into the entries.
        ASSERT_EQ(result.Entries.size(), 3u);
        EXPECT_EQ(result.Entries[0].Text, u"8");
        EXPECT_EQ(result.Entries[1].Text, u"300");
        EXPECT_EQ(result.Entries[2].Text, u"Pattern");
        // Proves that the number is read from the stored values too; the offset in the value field
        // would give something else.
        EXPECT_EQ(result.Entries[2].ValueNumber, 5);
    }
}

TEST(FormatExifValue, UsesAPointWhateverTheLocale)
{
    // Copied into a string at once, since the text setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const auto switchToComma = [] {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
            // A locale that can be set is not enough: C.UTF-8, for one, uses a point. The loop
            // goes on until the decimal sign really is a comma. Names tried in vain may leave
            // their locale set, which the restoring call at the end undoes.
            if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',')
                return true;
        }
        return false;
    };
    bool switched = switchToComma();
    if (!switched) {
        // Most machines have generated no such locale; where the locale sources are installed,
        // one made for this test alone stands in (setlocale reads LOCPATH on every call).
        const std::string folder = testing::TempDir() + "orvalune-locale";
        // The output is thrown away, since a machine without localedef or its sources only leads
        // to a skipped test.
        const std::string make =
            "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        // LOCPATH points at the new folder just for the second try and is removed right after it.
        if (std::system(make.c_str()) == 0 && ::setenv("LOCPATH", folder.c_str(), 1) == 0) {
            switched = switchToComma();
            ::unsetenv("LOCPATH");
        }
    }
    if (switched) {
        // 2.8 printed under a comma locale would become "F2,8" if the number went through the
        // locale.
        EXPECT_EQ(ValueText(Blob(false).Rational(0x829D, 28, 10), false), u"F2.8");
    }
    // Comes before the skip, because GTEST_SKIP leaves the function and the tests that follow
    // would keep the comma.
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!switched)
        GTEST_SKIP() << "no locale with a decimal comma installed";
}

// The choice is made for the text as a whole. One invalid sequence is enough for all bytes to be
// read as Windows-1252: ED A0 80 is no valid UTF-8 and becomes three characters, the last one the
// euro sign for 80.
TEST(TextFromFileBytes, TakesUtf8WhenValidElseWindows1252)
{
    struct Case {
        // Ends at the first zero, as Text measures the length itself.
        const char* bytes;
        // Byte 81 has no character in Windows-1252 and comes out as U+0081 instead of being
        // dropped or replaced.
        const char16_t* want;
    };
    // clang-format off
    const Case cases[] = {
        {"Canon", u"Canon"},
        {"Olympus \xCE\xBC Digital", u"Olympus \u03BC Digital"},
        {"\xB5m", u"\u00B5m"},
        {"\x80 \x85 \x95 \x81 \x9F", u"\u20AC \u2026 \u2022 \u0081 \u0178"},
        {"\xC0\xAF", u"\u00C0\u00AF"},          // overlong UTF-8 is not valid
        {"ab\xC3", u"ab\u00C3"},                // cut sequence
        {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},  // a surrogate in UTF-8
        {"\xEF\xBB\xBFx", u"\uFEFFx"},           // a BOM stays a character
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = Text(c.bytes);
        EXPECT_EQ(exif::TextFromFileBytes(bytes), QStringView(c.want).toString());
    }
}

TEST(ExifTagName, NamesTheDictionaryAndTheRest)
{
    EXPECT_EQ(exif::ExifTagName(0x0110), u"Model");
    EXPECT_EQ(exif::ExifTagName(0x00FE), u"NewSubFileType");
    EXPECT_EQ(exif::ExifTagName(0xA301), u"SceneType");
    EXPECT_EQ(exif::ExifTagName(0xA210), u"FocalPlaneResolutionUnit");
    EXPECT_EQ(exif::ExifTagName(0x0001), u"Tag0x0001");
    // This tag has no name although FormatExifValue gives it a text of its own, so names and value
    // texts do not cover the same tags.
    EXPECT_EQ(exif::ExifTagName(0x9210), u"Tag0x9210");
    EXPECT_EQ(exif::ExifTagName(0xFFFF), u"Tag0xFFFF");
    int named = 0;
    // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and the loop would
    // not end.
    for (int tag = 0; tag <= 0xFFFF; ++tag)
        named += exif::ExifTagName(std::uint16_t(tag)).startsWith(u"Tag0x") ? 0 : 1;
    // A name added to or taken from the dictionary changes this count, so an accidental loss shows
    // here.
    EXPECT_EQ(named, 91);
}

// The block is accepted directly behind the start of image or behind one APP0 segment. There is no
// search further on: a second APP0, an APP2 or another kind of APP1 in front ends the attempt.
TEST(ParseExif, FindsTheBlockOnlyWhereItLooks)
{
    const Blob b(false);
    const Bytes tiff = b.Tiff({b.Short(0x0112, 1)});
    const Bytes plain = exiftest::JpegWithExif(tiff);
    const Bytes withApp0 = exiftest::JpegWithExif(tiff, true);
    // A start of image and an APP0 segment of length 4, which counts its own two bytes and two
    // bytes of content. The rest of the other file follows without its start of image.
    Bytes app0Twice{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0};
    app0Twice.insert(app0Twice.end(), withApp0.begin() + 2, withApp0.end());
    Bytes app2First{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x04, 0, 0};
    app2First.insert(app2First.end(), plain.begin() + 2, plain.end());
    Bytes xmpFirst = exiftest::JpegWithExif(tiff);
    // Two bytes of start marker, two of segment marker and two of length come first, so position 6
    // holds the first letter of the EXIF identifier.
    xmpFirst[6] = 'h';
    Bytes badWord = exiftest::JpegWithExif(tiff);
    // The TIFF header starts at 12 with two bytes for the order, so the word 42 stands at 14. In
    // little-endian its low byte comes first, and 43 makes it unknown.
    badWord[12 + 2] = 43;
    Bytes bigEndianWordOnly = exiftest::JpegWithExif(tiff);  // 'II' with 00 2A still reads big-endian
    bigEndianWordOnly[12 + 2] = 0x00;
    bigEndianWordOnly[12 + 3] = 0x2A;

    struct Case {
        const char* what;
        // Holds the first bytes of a file. The word at 14 and 15 needs 16 bytes: cut at 15 the
        // block is not found, cut at 16 it is, even though no directory follows.
        Bytes data;
        bool found;
    };
    // clang-format off
    const Case cases[] = {
        {"APP1 directly behind the start of image", plain, true},
        {"APP1 behind a JFIF APP0 segment", withApp0, true},
        {"two APP0 segments first", app0Twice, false},
        {"an APP2 segment first", app2First, false},
        {"a first APP1 segment that is not EXIF", xmpFirst, false},
        {"an unknown TIFF word", badWord, false},
        {"the big-endian word", bigEndianWordOnly, true},
        {"only the start of image", {0xFF, 0xD8}, false},
        {"an empty file", {}, false},
        {"not a JPEG", Text("GIF89a, not a photo at all"), false},
        {"cut inside the APP0 length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, false},
        {"cut before the TIFF word", Bytes(plain.begin(), plain.begin() + 15), false},
        {"cut behind the TIFF word", Bytes(plain.begin(), plain.begin() + 16), true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.data).Found, c.found);
    }
}

TEST(ParseExif, WalksTheFirstAndTheExifDirectoryInBothOrders)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const Blob b(bigEndian);
        const ParseResult result =
            Parse(exiftest::JpegWithExif(b.Tiff({b.Ascii(0x010F, "Canon"), b.Short(0x0112, 6), b.Long(0x0100, 70000)},
                                                {b.Rational(0x829A, 1, 60), b.Short(0x8827, 100), b.Short(0x1234, 3)}),
                                         true));
        EXPECT_TRUE(result.Found);
        // The tags come in stored order, not sorted, with the Exif directory behind the first one.
        // The pointer that leads there is not reported itself.
        EXPECT_EQ(result.Tags(), (std::vector<int>{0x010F, 0x0112, 0x0100, 0x829A, 0x8827, 0x1234}));
        ASSERT_EQ(result.Entries.size(), 6u);
        EXPECT_EQ(result.Entries[1].ValueNumber, 6);
        EXPECT_EQ(result.Entries[1].Text, u"Portrait");
        // 70000 does not fit into 16 bits, so the value was read as a whole LONG.
        EXPECT_EQ(result.Entries[2].ValueNumber, 70000);
        EXPECT_EQ(result.Entries[2].Text, u"70000");
        EXPECT_EQ(result.Entries[3].Name, u"ExposureTime");
        EXPECT_EQ(result.Entries[3].Text, u"1/60 s");
        EXPECT_EQ(result.Entries[5].Name, u"Tag0x1234");
    }
}

// The first directory is read for at most eleven entries, and the pointer to the Exif directory
// ends it early.
TEST(ParseExif, ReadsElevenSlotsAndNothingBehindTheExifPointer)
{
    const Blob b(false);
    std::vector<BlobEntry> eleven;
    for (std::uint16_t k = 0; k < 11; ++k)
        eleven.push_back(b.Short(std::uint16_t(0x0100 + k), k));
    const BlobEntry inExif = b.Short(0x8827, 200);

    std::vector<BlobEntry> pointerTwelfth = eleven;
    // In twelfth place the pointer is not reached, so the ISO value behind it must be absent from
    // the eleven entries.
    pointerTwelfth.push_back(Blob::ExifPointer());
    const ParseResult twelfth = Parse(exiftest::JpegWithExif(b.Tiff(pointerTwelfth, {inExif})));
    EXPECT_TRUE(twelfth.Found);
    EXPECT_EQ(twelfth.Entries.size(), 11u);

    // The pointer is second here. Reading moves on to the Exif directory and does not come back
    // for 0x8825 and 0x0128.
    const ParseResult behind = Parse(exiftest::JpegWithExif(
        b.Tiff({b.Short(0x0112, 1), Blob::ExifPointer(), b.Long(0x8825, 500), b.Short(0x0128, 2)}, {inExif})));
    EXPECT_EQ(behind.Tags(), (std::vector<int>{0x0112, 0x8827}));

    // Without a pointer only the stored entries are read, not the bytes behind the directory.
    const ParseResult noPointer = Parse(exiftest::JpegWithExif(b.Tiff({b.Short(0x0112, 1), b.Short(0x0128, 2)})));
    EXPECT_EQ(noPointer.Tags(), (std::vector<int>{0x0112, 0x0128}));
    std::vector<BlobEntry> twelve = eleven;
    twelve.push_back(b.Short(0x0213, 1));
    // Without a pointer the limit is the same: the twelfth entry is dropped.
    EXPECT_EQ(Parse(exiftest::JpegWithExif(b.Tiff(twelve))).Entries.size(), 11u);
}

TEST(ParseExif, StopsTheExifDirectoryAtPosition4084)
{
    // APP1 at 2, TIFF start at 12; entries of the Exif directory at 4072 and 4084.
    const Blob b(false);
    const std::size_t tiffStart = 12;
    // The directory begins at 4070 in the file, counted here from the TIFF start. Its entry count
    // takes 2 bytes and each entry 12, which gives 4072 and 4084.
    const std::size_t directory = 4070 - tiffStart;
    Bytes data = exiftest::JpegWithExif(b.Tiff({}, {b.Short(0x8827, 100), b.Short(0x9207, 2)}, directory));
    // Guards the layout: two entries of 12 bytes and the 4-byte link behind them. If the Blob
    // placed them elsewhere, the test would pass or fail for the wrong reason.
    ASSERT_EQ(data.size(), 4072u + 24 + 4);
    // The second entry still lies wholly within the 4096 bytes, from 4084 to 4095. It is its
    // position that ends the reading, not missing data.
    data.resize(4096);
    const ParseResult result = Parse(data);
    EXPECT_TRUE(result.Found);
    EXPECT_EQ(result.Tags(), (std::vector<int>{0x8827}));
}

TEST(ParseExif, EndsTheExifDirectoryAtTheDataOrAtTagZero)
{
    const Blob b(true);
    Bytes data = exiftest::JpegWithExif(b.Tiff({}, {b.Short(0x8827, 100), b.Short(0x9207, 2)}));
    // Six bytes are the 4-byte link at the end and the last two of the entry.
    Bytes cut(data.begin(), data.end() - 6);  // the second entry loses its last bytes
    EXPECT_EQ(Parse(cut).Tags(), (std::vector<int>{0x8827}));

    // A pointer to the far end of the 32-bit range, where adding the TIFF start would wrap. The
    // block is found, but nothing is read from there.
    const ParseResult farAway =
        Parse(exiftest::JpegWithExif(b.Tiff({BlobEntry{0x8769, 4, 1, std::nullopt, 0xFFFFFFFF, {}, {}}})));
    EXPECT_TRUE(farAway.Found);
    EXPECT_TRUE(farAway.Entries.empty());
}

TEST(ReadExif, ReadsOnlyTheStartOfTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Blob b(false);
    // A text whose bytes lie behind the first 4096 bytes of the file is not reported.
    Bytes data = exiftest::JpegWithExif(
        b.Tiff({b.Ascii(0x010F, "Canon"), BlobEntry{0x0110, 2, 13, std::nullopt, std::nullopt, {}, 4200u}}));
    // Offset 4200 counts from the TIFF start at 12, so the text lies at 4212. Twelve letters and
    // the zero make it complete with its count of 13; only its place in the file keeps it out.
    data.resize(4212 + 12, 'x');
    data.push_back(0);
    const QByteArray jpeg = testsupport::MakeSolidJpeg(8, 8, Qt::red);
    data.insert(data.end(), jpeg.begin() + 2, jpeg.end());
    const QString path = dir.filePath(u"photo.jpg"_qs);
    ASSERT_TRUE(
        testsupport::WriteFile(path, QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()))));

    std::vector<QString> texts;
    EXPECT_TRUE(
        exif::ReadExif(path, [&](int, std::int32_t, const QString&, const QString& text) { texts.push_back(text); }));
    // The first text fits within the part that is read and is still reported, so the one out of
    // reach does not spoil the rest.
    EXPECT_EQ(texts, std::vector<QString>{u"Canon"_qs});

    const QString plain = dir.filePath(u"plain.jpg"_qs);
    ASSERT_TRUE(testsupport::WriteFile(plain, testsupport::MakeSolidJpeg(8, 8, Qt::red)));
    // An image without EXIF data, a path without a file and a folder all answer false without a
    // single call of the callback.
    for (const QString& p : {plain, dir.filePath(u"missing.jpg"_qs), dir.path()}) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_FALSE(exif::ReadExif(p, [](int, std::int32_t, const QString&, const QString&) { ADD_FAILURE(); }));
    }
}
