/*
 * Pins how a random suffix is drawn and where it goes in a file name. The source of random numbers
 * is a callback that gets a bound and returns an index below it, so a counting callback makes the
 * expected text exact. The table tests run their rows through one loop, with SCOPED_TRACE naming
 * the row that fails.
 */
#include "fileops/Suffix.h"

#include "support/QStringPrint.h"

#include <gtest/gtest.h>

#include <random>

using fileops::SuffixKind;

TEST(RandomSuffix, DrawsFromTheKindsAlphabet)
{
    struct Row {
        SuffixKind Kind;
        bool Capitals;
        const char* Want;  // every index drawn once, in order
    };
    // clang-format off
    const Row rows[] = {
        {SuffixKind::Numbers, true, "0123456789"},
        {SuffixKind::Hex, false, "0123456789abcdef"},
        {SuffixKind::Hex, true, "0123456789ABCDEF"},
        {SuffixKind::Letters, false, "abcdefghijklmnopqrstuvwxyz"},
        {SuffixKind::Letters, true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {SuffixKind::All, false, "0123456789abcdefghijklmnopqrstuvwxyz"},
        {SuffixKind::All, true, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Want);
        int next = 0;
        std::vector<int> bounds;
        // Returns 0, 1, 2 and so on, so a suffix as long as the alphabet spells it out once; a
        // wrong order or a missing character shows.
        const auto counting = [&](int bound) {
            bounds.push_back(bound);
            return next++;
        };
        const int n = int(strlen(r.Want));
        EXPECT_EQ(fileops::RandomSuffix(r.Kind, n, r.Capitals, counting), QString::fromUtf8(r.Want));
        // Each draw must be bounded by the alphabet's length, for example ten times 10 for
        // Numbers.
        EXPECT_EQ(bounds, std::vector<int>(size_t(n), n));
    }
}

TEST(RandomSuffix, GivesExactlyTheAskedNumberOfCharacters)
{
    std::mt19937 engine(20240611);
    const auto seeded = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(engine); };
    // Length 0 must not draw at all: the callback would throw.
    EXPECT_EQ(fileops::RandomSuffix(SuffixKind::All, 0, true, [](int) -> int { throw 1; }), QString());
    for (int round = 0; round < 20; ++round) {
        const QString s = fileops::RandomSuffix(SuffixKind::All, fileops::MaxSuffixLength, true, seeded);
        ASSERT_EQ(s.size(), 16);
        for (QChar c : s)
            EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) << s.toStdString();
    }
}

TEST(NameWithSuffix, PutsTheSuffixInFrontOfTheShortenedExtension)
{
    struct Row {
        const char* Name;
        // One past the last dot, so 5 for bild.jpg, and 0 when there is no dot. The extension
        // keeps four characters after it: x.abcdef becomes x-47.abcd.
        int DotPos;
        const char* Want;
    };
    // clang-format off
    const Row rows[] = {
        {"bild.jpg", 5, "bild-47.jpg"},
        {"a.b.jpg", 4, "a.b-47.jpg"},
        {"x.abcdef", 2, "x-47.abcd"},
        {"IMG_0001.JPEG", 9, "IMG_0001-47.JPEG"},
        {"README", 0, "README-47"},
        {".jpg", 1, "-47.jpg"},
        {"a.", 2, "a-47."},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        const QString name = QString::fromUtf8(r.Name);
        EXPECT_EQ(fileops::LastDotPos(name), r.DotPos);
        EXPECT_EQ(fileops::NameWithSuffix(name, r.DotPos, u"-47"_qs), QString::fromUtf8(r.Want));
    }
    // Nothing to add gives the conflicting name back.
    EXPECT_EQ(fileops::NameWithSuffix(u"bild.jpg"_qs, 5, QString()), u"bild.jpg"_qs);
}
