/*
 * Checks how an image list is brought up to date from the per-file records of a finished job, once
 * for moves and once for deletes. Both tests are tables: a row's records are applied to a list
 * built from a short text, and the resulting list is turned back into the same notation for
 * comparison. A mismatch therefore shows entries, folders and marks in one readable string.
 */
#include "fileops/ListAfterJob.h"

#include "support/QStringPrint.h"

#include <gtest/gtest.h>

using fileops::FileOutcome;
using fileops::FileRecord;
using imagelist::ImageEntry;

namespace {

// "a* b c*": the entries a, b and c in /bilder/, a and c marked.
std::vector<ImageEntry> Entries(const QString& text)
{
    std::vector<ImageEntry> images;
    // Taken by value because the trailing star is cut off the name below.
    for (QString name : text.split(u' ', Qt::SkipEmptyParts)) {
        const bool marked = name.endsWith(u'*');
        if (marked)
            name.chop(1);
        images.push_back({QStringLiteral("/bilder/"), name, marked});
    }
    return images;
}

// Reverses Entries: the folder is written only when it differs from /bilder/, so an entry that has
// not moved reads as its bare name.
QString Text(const std::vector<ImageEntry>& images)
{
    QStringList names;
    for (const ImageEntry& entry : images)
        names << (entry.Folder == QStringLiteral("/bilder/") ? QString() : entry.Folder) + entry.Name
                     + (entry.Selected ? QStringLiteral("*") : QString());
    return names.join(u' ');
}

}  // namespace

TEST(FollowMoves, MovedEntriesNameTheirNewPlace)
{
    struct Row {
        const char* Case;
        std::vector<FileRecord> Records;
        bool AnyMoved;
        const char16_t* Want;
    };
    const QString target = QStringLiteral("/ziel/");
    // Records refer to entries by list index. In the third row, 0 and 2 move a and c while b,
    // without a record, keeps its folder; 3 is just past the end of the three entries.
    const Row rows[] = {
        {"nothing recorded", {}, false, u"a* b c*"},
        {"copied or failed: no new place",
         {{0, FileOutcome::Done, {}, {}}, {2, FileOutcome::Failed, {}, {}}},
         false,
         u"a* b c*"},
        {"moved, one under a new name",
         {{0, FileOutcome::Done, target, QStringLiteral("a")}, {2, FileOutcome::Done, target, QStringLiteral("c_1")}},
         true,
         u"/ziel/a* b /ziel/c_1*"},
        {"a record outside the list is left out",
         {{3, FileOutcome::Done, target, QStringLiteral("d")}, {-1, FileOutcome::Done, target, QStringLiteral("e")}},
         false,
         u"a* b c*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // Built anew for each row, since FollowMoves changes the list in place.
        std::vector<ImageEntry> images = Entries(QStringLiteral("a* b c*"));
        EXPECT_EQ(fileops::FollowMoves(images, row.Records), row.AnyMoved);
        EXPECT_EQ(Text(images), QString::fromUtf16(row.Want));
    }
}

// A delete leaves out the entries whose files it reached, failed or not; the marked entries it
// never reached (called off, or abandoned in a file) stay marked, and the current entry is the
// one RemoveMarked picks.
TEST(ListAfterDelete, EntriesTheJobReachedLeaveTheOthersKeepTheirMarks)
{
    struct Row {
        const char* Case;
        std::vector<int> Reached;
        int Current;
        const char16_t* Want;
        // Counts in the shortened list: with 0 reached and 2 current, c stays current but slides
        // to 1; with 0 and 2 reached, 1 is d, the entry after the removed c.
        int WantCurrent;
    };
    // clang-format off
    const Row rows[] = {
        {"all reached", {0, 2, 3}, 1, u"b e", 0},
        {"none reached", {}, 1, u"a* b c* d* e", 1},
        {"called off after the first", {0}, 2, u"b c* d* e", 1},
        {"the current entry goes", {0, 2}, 2, u"b d* e", 1},
        {"a record outside the list", {7, -1}, 4, u"a* b c* d* e", 4},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        std::vector<FileRecord> records;
        // Entry c, index 2, is the one recorded as failed, so the rows that reach it show that it
        // leaves the list just as the done ones do.
        for (const int index : row.Reached)
            records.push_back({index, index == 2 ? FileOutcome::Failed : FileOutcome::Done, {}, {}});
        const fileops::RemoveResult result =
            fileops::ListAfterDelete(Entries(QStringLiteral("a* b c* d* e")), row.Current, records);
        EXPECT_EQ(Text(result.Images), QString::fromUtf16(row.Want));
        EXPECT_EQ(result.CurrentIndex, row.WantCurrent);
    }
}
