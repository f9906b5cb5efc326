/*
 * Checks an image list's contents, current index, marks, count text and signals after each
 * operation on it. Most checks are rows of a table: one parameterised test fills a list from a
 * row, attaches a signal recorder, runs the row's operation and compares the outcome with the
 * row's expected values. Lists are written as space-separated strings, which one helper turns into
 * entries and another turns back into text, with marks shown as a star. Two plain tests cover what
 * the table does not: a freshly built list, and the state a slot sees while a signal is being
 * delivered.
 */
#include "imagelist/TImageList.h"
#include "support/QStringPrint.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using imagelist::ImageEntry;
using imagelist::TImageList;

namespace {

// Builds entries in the order of the names, all with the same path. An entry is marked when its
// name occurs anywhere in the marked string, which is a substring test: with "ab" marked, an entry
// "a" would be marked too. Rows that use marks therefore keep to one-letter names.
std::vector<ImageEntry> Entries(const QString& names, const QString& marked = {})
{
    std::vector<ImageEntry> entries;
    // Skipping empty parts makes an empty string give no entries; a plain split would give one
    // entry with an empty name.
    for (const QString& name : names.split(u' ', Qt::SkipEmptyParts))
        entries.push_back({u"/p/"_qs, name, marked.contains(name)});
    return entries;
}

// The inverse of Entries for names and marks: "a b" with b marked becomes "a *b". The path is left
// out, so the comparisons do not cover it.
QString Names(const TImageList& list)
{
    QStringList names;
    for (const ImageEntry& e : list.Entries())
        names << (e.Selected ? u'*' + e.Name : e.Name);
    return names.join(u' ');
}

// Every signal the list emitted, in order, as text.
struct SignalLog {
    // The lambdas capture this and the connections have no context object, so they last as long as
    // the list. The log must stay at the same address and be alive whenever the list emits.
    explicit SignalLog(TImageList& list)
    {
        QObject::connect(&list, &TImageList::Replaced, [this] { Seen << u"replaced"_qs; });
        QObject::connect(&list, &TImageList::RowErased, [this](int row) { Seen << u"erased %1"_qs.arg(row); });
        QObject::connect(&list, &TImageList::CurrentChanged,
                         [this](int index) { Seen << u"current %1"_qs.arg(index); });
        QObject::connect(&list, &TImageList::MarksChanged, [this] { Seen << u"marks"_qs; });
    }
    QStringList Seen;
};

struct Case {
    std::string Title;
    QString Start;   // names of the list before; "" for empty
    QString Marked;  // names marked before
    // Goes through ReplaceList during setup, so it is subject to the same clamping as the rows
    // that test it.
    int StartCurrent;
    std::function<void(TImageList&)> Operation;
    QString Names;  // after; marked names start with '*'
    int Current;
    QString Count;
    // The complete expected sequence, in SignalLog's wording; empty means the operation must emit
    // nothing.
    QStringList Signals;
};

class ListOperation : public testing::TestWithParam<Case> {};

TEST_P(ListOperation, LeavesTheDocumentedStateAndSaysWhatChanged)
{
    const Case& c = GetParam();
    TImageList list;
    list.ReplaceList(Entries(c.Start, c.Marked), c.StartCurrent);
    // Attached only after the list is filled, otherwise the setup's own "replaced" would head
    // every log.
    SignalLog log(list);
    c.Operation(list);
    EXPECT_EQ(Names(list), c.Names);
    EXPECT_EQ(list.CurrentIndex(), c.Current);
    EXPECT_EQ(list.CountText(), c.Count);
    EXPECT_EQ(log.Seen, c.Signals);
}

// Indices count from zero. In SortedFollowsTheWantedEntry, index 0 names c.jpg in the unsorted
// input, and sorting moves it to 2, so 2 becomes current. The ModifySelection rows fix what its
// two flags mean together: true, true marks all, false, false clears all, and false, true inverts.
const Case Cases[] = {
    {"ReplaceKeepsOrderAndClampsCurrent",
     u"a b"_qs,
     {},
     0,
     [](TImageList& l) { l.ReplaceList(Entries(u"c b a"_qs), 7); },
     u"c b a"_qs,
     2,
     u"/3] "_qs,
     {u"replaced"_qs}},
    {"ReplaceNegativeCurrentIsFirst",
     u"a"_qs,
     {},
     0,
     [](TImageList& l) { l.ReplaceList(Entries(u"a b"_qs), -3); },
     u"a b"_qs,
     0,
     u"/2] "_qs,
     {u"replaced"_qs}},
    {"ReplaceWithNothing",
     u"a b"_qs,
     {},
     1,
     [](TImageList& l) { l.ReplaceList({}, 1); },
     {},
     0,
     u"/0] "_qs,
     {u"replaced"_qs}},
    {"SortedFollowsTheWantedEntry",
     u""_qs,
     {},
     0,
     [](TImageList& l) { l.ReplaceListSorted(Entries(u"c.jpg A.jpg b.jpg"_qs), 0); },
     u"A.jpg b.jpg c.jpg"_qs,
     2,
     u"/3] "_qs,
     {u"replaced"_qs}},
    {"SortedWithoutWantedStartsAtFirst",
     u""_qs,
     {},
     0,
     [](TImageList& l) { l.ReplaceListSorted(Entries(u"c b a"_qs), -1); },
     u"a b c"_qs,
     0,
     u"/3] "_qs,
     {u"replaced"_qs}},
    {"SortedWantedOutsideStartsAtFirst",
     u""_qs,
     {},
     0,
     [](TImageList& l) { l.ReplaceListSorted(Entries(u"c b a"_qs), 9); },
     u"a b c"_qs,
     0,
     u"/3] "_qs,
     {u"replaced"_qs}},
    {"EraseBeforeCurrentKeepsItsEntry",
     u"a b c d"_qs,
     {},
     2,
     [](TImageList& l) { l.Erase(0); },
     u"b c d"_qs,
     1,
     u"/3] "_qs,
     {u"erased 0"_qs}},
    {"EraseAfterCurrent",
     u"a b c d"_qs,
     {},
     1,
     [](TImageList& l) { l.Erase(3); },
     u"a b c"_qs,
     1,
     u"/3] "_qs,
     {u"erased 3"_qs}},
    {"EraseCurrentTakesTheNext",
     u"a b c d"_qs,
     {},
     1,
     [](TImageList& l) { l.Erase(1); },
     u"a c d"_qs,
     1,
     u"/3] "_qs,
     {u"erased 1"_qs}},
    {"EraseCurrentLastTakesTheNewLast",
     u"a b c"_qs,
     {},
     2,
     [](TImageList& l) { l.Erase(2); },
     u"a b"_qs,
     1,
     u"/2] "_qs,
     {u"erased 2"_qs}},
    {"EraseTheOnlyEntry", u"a"_qs, {}, 0, [](TImageList& l) { l.Erase(0); }, {}, 0, u"/0] "_qs, {u"erased 0"_qs}},
    {"EraseOutsideDoesNothing",
     u"a b"_qs,
     {},
     1,
     [](TImageList& l) {
         // With two entries, 2 is the first index past the end and -1 lies before the start;
         // neither may change the list or emit.
         l.Erase(2);
         l.Erase(-1);
     },
     u"a b"_qs,
     1,
     u"/2] "_qs,
     {}},
    {"CurrentIsClamped",
     u"a b c"_qs,
     {},
     0,
     [](TImageList& l) {
         // With three entries, 5 becomes 2 and -2 becomes 0. The signals carry the clamped index,
         // not the requested one.
         l.SetCurrentIndex(5);
         l.SetCurrentIndex(-2);
     },
     u"a b c"_qs,
     0,
     u"/3] "_qs,
     {u"current 2"_qs, u"current 0"_qs}},
    {"CurrentSetAgainStillSays",
     u"a b"_qs,
     {},
     1,
     [](TImageList& l) { l.SetCurrentIndex(1); },
     u"a b"_qs,
     1,
     u"/2] "_qs,
     {u"current 1"_qs}},
    {"CurrentOfEmptyListIsZero",
     u""_qs,
     {},
     0,
     [](TImageList& l) { l.SetCurrentIndex(3); },
     {},
     0,
     u"/0] "_qs,
     {u"current 0"_qs}},
    {"ToggleMarkTwiceUnmarks",
     u"a b"_qs,
     {},
     0,
     [](TImageList& l) {
         // Index 1 is toggled once and stays marked, while index 0 goes on and off again. Each
         // toggle emits, hence three signals.
         l.ToggleMark(1);
         l.ToggleMark(0);
         l.ToggleMark(0);
     },
     u"a *b"_qs,
     0,
     u"/2] "_qs,
     {u"marks"_qs, u"marks"_qs, u"marks"_qs}},
    {"ToggleMarkOutsideDoesNothing",
     u"a"_qs,
     {},
     0,
     [](TImageList& l) { l.ToggleMark(1); },
     u"a"_qs,
     0,
     u"/1] "_qs,
     {}},
    {"MarkSaysOnlyWhenNew",
     u"a b"_qs,
     u"b"_qs,
     0,
     [](TImageList& l) {
         // b is already marked, so this call is silent; the single "marks" comes from marking a.
         l.Mark(1);
         l.Mark(0);
     },
     u"*a *b"_qs,
     0,
     u"/2] "_qs,
     {u"marks"_qs}},
    {"MarkAll",
     u"a b c"_qs,
     u"b"_qs,
     0,
     [](TImageList& l) { l.ModifySelection(true, true); },
     u"*a *b *c"_qs,
     0,
     u"/3] "_qs,
     {u"marks"_qs}},
    {"MarkNone",
     u"a b c"_qs,
     u"a c"_qs,
     0,
     [](TImageList& l) { l.ModifySelection(false, false); },
     u"a b c"_qs,
     0,
     u"/3] "_qs,
     {u"marks"_qs}},
    {"MarkInverted",
     u"a b c"_qs,
     u"a c"_qs,
     0,
     [](TImageList& l) { l.ModifySelection(false, true); },
     u"a *b c"_qs,
     0,
     u"/3] "_qs,
     {u"marks"_qs}},
};

// The title becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(TImageList, ListOperation, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.Title; });

TEST(TImageList, StartsEmptyWithItsCountText)
{
    const TImageList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(list.CountText(), u"/0] "_qs);
    EXPECT_FALSE(list.AnyMarked());
}

// A slot may query the list while handling RowErased, so the row must be gone and the current
// index adjusted before the signal goes out.
TEST(TImageList, SignalsComeOnceTheListIsInItsNewState)
{
    TImageList list;
    list.ReplaceList(Entries(u"a b c"_qs), 2);
    // No count or clamped index can be -1, so a slot that never ran would fail the checks.
    int countSeen = -1;
    int currentSeen = -1;
    QObject::connect(&list, &TImageList::RowErased, [&](int) {
        countSeen = list.Count();
        currentSeen = list.CurrentIndex();
    });
    // Erases the current, last entry of three: the slot must see two entries and current index 1,
    // not 3 and 2.
    list.Erase(2);
    EXPECT_EQ(countSeen, 2);
    EXPECT_EQ(currentSeen, 1);
    EXPECT_FALSE(list.AnyMarked());
    list.Mark(0);
    EXPECT_TRUE(list.AnyMarked());
}

}  // namespace
