/*
 * Tests the folder search from its name and path rules up to whole walks. The walk reaches folders
 * only through hooks, so the same code runs over an in-memory tree or a temporary folder. The
 * hooks write entered folders and found files into one event list, and comparing that list exactly
 * checks order, content and stopping at once. This needs listings in a fixed order: the map gives
 * them as written, the disk tests sort them.
 */
#include "search/Walk.h"

#include "support/QStringPrint.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using base::PathStyle;
using search::EntryKind;
using search::FolderEntry;

namespace {

// With atStart the pattern must begin the name, otherwise it may occur at any position. In
// "aaab.jpg" the pattern "AAB" matches at index 1, after the try at index 0 has already agreed on
// two letters.
TEST(NameMatches, ComparesTheWholeNameWithAsciiLettersFolded)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool atStart;
        bool want;
    };
    // clang-format off
    const Case cases[] = {
        {"IMG_0001.jpg", "IMG", true, true},
        {"xIMG_0001.jpg", "IMG", true, false},
        {"xIMG_0001.jpg", "IMG", false, true},
        {"urlaub.jpg", "LAUB", false, true},
        {"img_0001.JPG", "IMG_0001.JPG", true, true},  // the extension is part of the name
        {"a.jpg", "JPG", false, true},
        {"a.jpg", ".", false, true},
        {"a.jpg", "A.JPGX", true, false},  // longer than the name
        {"a.jpg", "A.JPGX", false, false},
        {"a.jpg", "", true, true},  // an empty name begins every name
        {"a.jpg", "", false, false},  // and occurs nowhere
        {"bär.jpg", "BäR", true, true},  // only a to z are folded
        {"bär.jpg", "BÄR", true, false},
        {"BÄR.jpg", "BäR", false, false},
        {"café.jpg", "CAFÉ", false, false},
        {"aaab.jpg", "AAB", false, true},  // a first partial hit must not hide a later one
    };
    // clang-format on
    for (const Case& c : cases) {
        // The std::string around the first part makes the + signs join text; the bare char
        // pointers could not be added.
        SCOPED_TRACE(std::string(c.name) + " / " + c.pattern + (c.atStart ? " at start" : " anywhere"));
        EXPECT_EQ(search::NameMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern), c.atStart), c.want);
    }
}

// Only the last four characters count, dot included: ".jpg" alone passes, "ajpg" lacks the dot,
// and "a.jpg.txt" ends in something else.
TEST(IsJpegName, WantsTheJpgEndingInAnyCase)
{
    // clang-format off
    const std::pair<const char*, bool> cases[] = {
        {"a.jpg", true}, {"a.JPG", true}, {"a.jPg", true},   {".jpg", true},
        {"a.jpeg", false}, {"a.jpg.txt", false}, {"ajpg", false}, {"a.jpgx", false},
    };
    // clang-format on
    for (const auto& [name, want] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(search::IsJpegName(QString::fromUtf8(name)), want);
    }
}

// The walk and the display differ for a Windows drive: "C:\" is walked as "C:" but shown with its
// backslash. The walk can drop it because JoinPath supplies the separator.
TEST(FolderTexts, DropTheTrailingSeparatorExceptFromRoots)
{
    struct Case {
        QString text;
        base::PathStyle style;
        QString walk;
        QString display;
    };
    // clang-format off
    const Case cases[] = {
        {u"/bilder/"_qs, base::PathStyle::Posix, u"/bilder"_qs, u"/bilder"_qs},
        {u"/bilder"_qs, base::PathStyle::Posix, u"/bilder"_qs, u"/bilder"_qs},
        {u"/a/"_qs, base::PathStyle::Posix, u"/a"_qs, u"/a"_qs},
        {u"/"_qs, base::PathStyle::Posix, u"/"_qs, u"/"_qs},
        {u""_qs, base::PathStyle::Posix, u""_qs, u""_qs},
        {u"C:\\Bilder\\"_qs, base::PathStyle::Windows, u"C:\\Bilder"_qs, u"C:\\Bilder"_qs},
        {u"C:\\"_qs, base::PathStyle::Windows, u"C:"_qs, u"C:\\"_qs},
        {u"C:"_qs, base::PathStyle::Windows, u"C:"_qs, u"C:"_qs},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(search::WalkStartFolder(c.text, c.style), c.walk);
        EXPECT_EQ(search::FolderForDisplay(c.text, c.style), c.display);
    }
    // The Posix root already ends in the separator, so none is added; "/b" and "C:" each get one.
    EXPECT_EQ(search::JoinPath(u"/"_qs, u"a.jpg"_qs, base::PathStyle::Posix), u"/a.jpg"_qs);
    EXPECT_EQ(search::JoinPath(u"/b"_qs, u"a.jpg"_qs, base::PathStyle::Posix), u"/b/a.jpg"_qs);
    EXPECT_EQ(search::JoinPath(u"C:"_qs, u"a.jpg"_qs, base::PathStyle::Windows), u"C:\\a.jpg"_qs);
}

// What a walk reported, in order: "D <folder>" on entering, "F <file>" per match.
struct Recorded {
    // Filled from the walk's return value. While the hooks run it still holds its defaults, so a
    // stop condition can go by Events only.
    search::WalkResult Result;
    QStringList Events;
};

// An in-memory tree: folder path -> its entries in listing order. Folders missing from
// the map do not exist.
using FakeTree = std::map<QString, std::vector<FolderEntry>>;

// Runs one walk over the tree and records it. The style is a parameter so that Windows paths can
// be tested on any platform. The hooks refer to local variables and must not outlive this call.
Recorded WalkFake(const FakeTree& tree, const search::WalkParams& params, base::PathStyle style)
{
    Recorded out;
    search::WalkHooks hooks;
    hooks.FolderExists = [&](const QString& path) { return tree.contains(path); };
    hooks.ListFolder = [&](const QString& path) {
        // A folder missing from the map lists as empty instead of failing; the test with the
        // locked folder relies on this.
        const auto it = tree.find(path);
        return it == tree.end() ? std::vector<FolderEntry>{} : it->second;
    };
    hooks.FolderEntered = [&](const QString& path) { out.Events << u"D "_qs + path; };
    hooks.FileFound = [&](const QString& path) { out.Events << u"F "_qs + path; };
    hooks.StopRequested = [] { return false; };
    out.Result = search::Walk(params, hooks, style);
    return out;
}

// The map keys are the folder texts the walk asks for: "/" stays, while the start "C:\" is looked
// up as "C:". Joining must then give "/IMG_0001.JPG" and "C:\IMG_0001.JPG", with neither a doubled
// nor a missing separator.
TEST(WalkFake, RootsGiveOneSeparatorInTheResults)
{
    const FakeTree posix = {{u"/"_qs, {{u"IMG_0001.JPG"_qs, EntryKind::File}}}};
    const Recorded p = WalkFake(posix, {u"/"_qs, u""_qs, true, true}, base::PathStyle::Posix);
    EXPECT_EQ(p.Events, (QStringList{u"D /"_qs, u"F /IMG_0001.JPG"_qs}));

    const FakeTree windows = {{u"C:"_qs, {{u"IMG_0001.JPG"_qs, EntryKind::File}}}};
    const Recorded w = WalkFake(windows, {u"C:\\"_qs, u""_qs, true, true}, base::PathStyle::Windows);
    EXPECT_EQ(w.Events, (QStringList{u"D C:"_qs, u"F C:\\IMG_0001.JPG"_qs}));
    EXPECT_TRUE(w.Result.Completed);
}

// A folder's own files come before its subfolders: "z" is listed first in "/r", yet b.jpg and
// a.jpg are reported ahead of it. Then "z" is finished before "a" begins, both in listing order
// and not by name.
TEST(WalkFake, KeepsTheListingOrderAndGoesDepthFirst)
{
    const FakeTree tree = {
        {u"/r"_qs,
         {{u"z"_qs, EntryKind::Folder},
          {u"b.jpg"_qs, EntryKind::File},
          {u"a"_qs, EntryKind::Folder},
          {u"a.jpg"_qs, EntryKind::File},
          {u"notes.txt"_qs, EntryKind::File}}},
        {u"/r/z"_qs, {{u"z2.jpg"_qs, EntryKind::File}, {u"z1.jpg"_qs, EntryKind::File}}},
        {u"/r/a"_qs, {{u"deep"_qs, EntryKind::Folder}, {u"a1.jpg"_qs, EntryKind::File}}},
        {u"/r/a/deep"_qs, {{u"d.jpg"_qs, EntryKind::File}}},
    };
    const Recorded r = WalkFake(tree, {u"/r"_qs, u""_qs, true, true}, base::PathStyle::Posix);
    const QStringList want = {
        u"D /r"_qs,          u"F /r/b.jpg"_qs, u"F /r/a.jpg"_qs,    u"D /r/z"_qs,      u"F /r/z/z2.jpg"_qs,
        u"F /r/z/z1.jpg"_qs, u"D /r/a"_qs,     u"F /r/a/a1.jpg"_qs, u"D /r/a/deep"_qs, u"F /r/a/deep/d.jpg"_qs,
    };
    EXPECT_EQ(r.Events, want);
    EXPECT_TRUE(r.Result.Completed);
    // The folders are /r, /r/z, /r/a and /r/a/deep, so the start counts too. The six files leave
    // out notes.txt.
    EXPECT_EQ(r.Result.FoldersSearched, 4);
    EXPECT_EQ(r.Result.FilesFound, 6);
}

// FolderExists would answer false for "/r/locked", yet the folder is entered and counted: a
// subfolder is taken from its parent's listing.
TEST(WalkFake, UnreadableFolderIsCountedAndTheWalkGoesOn)
{
    // "/r/locked" exists for its parent's listing but yields no entries of its own.
    const FakeTree tree = {
        {u"/r"_qs, {{u"locked"_qs, EntryKind::Folder}, {u"open"_qs, EntryKind::Folder}}},
        {u"/r/open"_qs, {{u"o.jpg"_qs, EntryKind::File}}},
    };
    const Recorded r = WalkFake(tree, {u"/r"_qs, u""_qs, true, true}, base::PathStyle::Posix);
    EXPECT_EQ(r.Events, (QStringList{u"D /r"_qs, u"D /r/locked"_qs, u"D /r/open"_qs, u"F /r/open/o.jpg"_qs}));
    EXPECT_TRUE(r.Result.Completed);
    EXPECT_EQ(r.Result.FoldersSearched, 3);
}

// The walk has to remember the stop itself. If a deep level merely returned, its parent would ask
// again, hear false and go on with the next folder.
TEST(WalkFake, AStopAnsweredOnceEndsTheWalkAtEveryDepth)
{
    // The stop hook answers true once only; the walk must not need to hear it again on
    // its way back up through the folders.
    const FakeTree tree = {
        {u"/r"_qs, {{u"a.jpg"_qs, EntryKind::File}, {u"one"_qs, EntryKind::Folder}, {u"two"_qs, EntryKind::Folder}}},
        {u"/r/one"_qs, {{u"c.jpg"_qs, EntryKind::File}, {u"deep"_qs, EntryKind::Folder}}},
        {u"/r/one/deep"_qs, {{u"d.jpg"_qs, EntryKind::File}, {u"e.jpg"_qs, EntryKind::File}}},
        {u"/r/two"_qs, {{u"t.jpg"_qs, EntryKind::File}}},
    };
    const QStringList full = {
        u"D /r"_qs,
        u"F /r/a.jpg"_qs,
        u"D /r/one"_qs,
        u"F /r/one/c.jpg"_qs,
        u"D /r/one/deep"_qs,
        u"F /r/one/deep/d.jpg"_qs,
        u"F /r/one/deep/e.jpg"_qs,
        u"D /r/two"_qs,
        u"F /r/two/t.jpg"_qs,
    };
    // n is the number of events before the stop. The last event is left out, since a stop there
    // would cut nothing off.
    for (int n = 1; n < full.size(); ++n) {
        // Event n has index n - 1. Only stops right after a found file are tried, here n = 2, 4, 6
        // and 7.
        if (!full[n - 1].startsWith(u'F'))
            continue;
        SCOPED_TRACE(n);
        Recorded out;
        bool answered = false;
        search::WalkHooks hooks;
        hooks.FolderExists = [&](const QString& path) { return tree.contains(path); };
        hooks.ListFolder = [&](const QString& path) {
            const auto it = tree.find(path);
            return it == tree.end() ? std::vector<FolderEntry>{} : it->second;
        };
        hooks.FolderEntered = [&](const QString& path) { out.Events << u"D "_qs + path; };
        hooks.FileFound = [&](const QString& path) { out.Events << u"F "_qs + path; };
        // Says true at the first question after event n and false from then on. With n = 7 the
        // stop falls in "/r/one/deep", and "/r/two", two levels further up, must not be entered.
        hooks.StopRequested = [&] {
            if (answered || out.Events.size() < n)
                return false;
            answered = true;
            return true;
        };
        out.Result = search::Walk({u"/r"_qs, u""_qs, true, true}, hooks, base::PathStyle::Posix);
        EXPECT_EQ(out.Events, full.mid(0, n));
        EXPECT_FALSE(out.Result.Completed);
        // Shows that the hook really was asked; otherwise the walk would have ended for another
        // reason.
        EXPECT_TRUE(answered);
    }
}

// Real trees in a temporary folder; listings sorted by name so the order is known.
class WalkDisk : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a temporary
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(Root.isValid()); }

    // Relative paths; a trailing "/" makes a folder, anything else an empty file.
    void Make(const QStringList& paths)
    {
        for (const QString& rel : paths) {
            const QString full = Root.path() + u'/' + rel;
            if (rel.endsWith(u'/')) {
                ASSERT_TRUE(QDir().mkpath(full)) << rel.toStdString();
            } else {
                // Parent folders are made on the way, so "one/deep/d.jpg" alone creates both "one"
                // and "deep".
                ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
                QFile file(full);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << rel.toStdString();
            }
        }
    }

    // Walks with the real file system; paths in the events are relative to the root
    // ("." for the root itself). `unreadable` folders list as empty.
    Recorded Run(const QString& pattern, bool atStart, bool subfolders = true, const QString& start = {},
                 std::function<bool(const Recorded&)> stopWhen = {})
    {
        Recorded out;
        const QString root = Root.path();
        // Cuts off the root and the separator after it, hence size() + 1. This keeps the random
        // name of the temporary folder out of the expected lists.
        const auto relative = [&](const QString& path) { return path == root ? u"."_qs : path.mid(root.size() + 1); };
        search::WalkHooks hooks;
        hooks.FolderExists = search::FolderExistsOnDisk;
        hooks.ListFolder = [&](const QString& path) {
            // The file system promises no order. Names compare by character code, so ".hidden.jpg"
            // comes before "sub".
            std::vector<FolderEntry> entries = search::ListFolderOnDisk(path);
            std::sort(entries.begin(), entries.end(),
                      [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
            return entries;
        };
        hooks.FolderEntered = [&](const QString& path) { out.Events << u"D "_qs + relative(path); };
        hooks.FileFound = [&](const QString& path) { out.Events << u"F "_qs + relative(path); };
        // Calling an empty std::function throws, so it is tested first; without a condition the
        // walk runs to its end.
        hooks.StopRequested = [&] { return stopWhen && stopWhen(out); };
        // isNull and not isEmpty: only a start left out means the root, while an empty text given
        // on purpose reaches the walk as it is.
        out.Result = search::Walk({start.isNull() ? root : start, pattern, atStart, subfolders}, hooks);
        return out;
    }

    // Removes the folder with its contents when destroyed. Each test gets a fixture of its own and
    // so starts with an empty root.
    QTemporaryDir Root;
};

// The empty folder is entered and counted like the others, which makes five with the root. Of the
// seven files c.txt and x.jpeg are left out, the latter because only ".jpg" counts as an ending.
TEST_F(WalkDisk, FindsDepthFirstAndCountsEveryFolder)
{
    Make({u"b.jpg"_qs, u"a.JPG"_qs, u"c.txt"_qs, u"x.jpeg"_qs, u"one/o.jpg"_qs, u"one/deep/d.jpg"_qs, u"two/t.jpg"_qs,
          u"empty/"_qs});
    const Recorded r = Run(u""_qs, true);
    const QStringList want = {
        u"D ."_qs,         u"F a.JPG"_qs,    u"F b.jpg"_qs,          u"D empty"_qs, u"D one"_qs,
        u"F one/o.jpg"_qs, u"D one/deep"_qs, u"F one/deep/d.jpg"_qs, u"D two"_qs,   u"F two/t.jpg"_qs,
    };
    EXPECT_EQ(r.Events, want);
    EXPECT_TRUE(r.Result.Completed);
    EXPECT_EQ(r.Result.FoldersSearched, 5);
    EXPECT_EQ(r.Result.FilesFound, 5);
}

TEST_F(WalkDisk, FoldersAndFilesWhoseNamesAreNoUtf8AreEnteredAndFound)
{
    // Made with POSIX calls on the bytes; beside each a look-alike with a valid U+FFFD.
    const QByteArray root = QFile::encodeName(Root.path()) + '/';
    // The byte E9 before the end of the name is not valid UTF-8, whereas EF BF BD is the proper
    // encoding of U+FFFD. A conversion that replaced bad bytes by U+FFFD would make the two
    // folders look the same.
    for (const QByteArray& folder : {QByteArray("sub\xe9"), QByteArray("sub\xef\xbf\xbd")})
        ASSERT_EQ(::mkdir((root + folder).constData(), 0755), 0);
    for (const QByteArray& file : {QByteArray("sub\xe9/s\xe4.jpg"), QByteArray("sub\xef\xbf\xbd/t.jpg")}) {
        // O_EXCL makes the call fail if the file is already there, so two names falling together
        // would show here.
        const int fd = ::open((root + file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // As the search must start in such a folder too: its own path is no UTF-8 either.
    for (const QString& start : {QString(), Root.path() + u"/sub\xDCE9"_qs}) {
        const Recorded r = Run(u""_qs, true, true, start);
        // A byte that is no UTF-8 is carried as the lone surrogate 0xDC00 plus the byte: E9
        // becomes U+DCE9 and E4 becomes U+DCE4. That keeps the name reversible.
        QStringList want = {u"D sub\xDCE9"_qs, u"F sub\xDCE9/s\xDCE4.jpg"_qs};
        // From the root both folders are found, U+DCE9 sorting before U+FFFD. Started inside the
        // first folder, the walk reports that one alone.
        if (start.isNull())
            want = QStringList{u"D ."_qs} + want + QStringList{u"D sub\uFFFD"_qs, u"F sub\uFFFD/t.jpg"_qs};
        EXPECT_EQ(r.Events, want);
    }
}

// The counterpart to the other tests, which pass an empty pattern with atStart set to get every
// photo. Here the pattern matches nothing, but both folders are still entered and counted.
TEST_F(WalkDisk, EmptyNameFindsNothingAnywhereButWalksEveryFolder)
{
    Make({u"a.jpg"_qs, u"one/o.jpg"_qs});
    const Recorded r = Run(u""_qs, false);
    EXPECT_EQ(r.Events, (QStringList{u"D ."_qs, u"D one"_qs}));
    EXPECT_TRUE(r.Result.Completed);
    EXPECT_EQ(r.Result.FoldersSearched, 2);
    EXPECT_EQ(r.Result.FilesFound, 0);
}

TEST_F(WalkDisk, FolderWithoutSubfoldersCountsItself)
{
    Make({u"a.jpg"_qs});
    const Recorded r = Run(u"A"_qs, true);
    EXPECT_EQ(r.Result.FoldersSearched, 1);
    EXPECT_EQ(r.Result.FilesFound, 1);
}

// The photo in "one" would match as well, so its absence shows that the folder was not entered; it
// is not counted either.
TEST_F(WalkDisk, SubfoldersOffSearchesOnlyTheStartFolder)
{
    Make({u"a.jpg"_qs, u"one/a.jpg"_qs});
    const Recorded r = Run(u"A"_qs, true, false);
    EXPECT_EQ(r.Events, (QStringList{u"D ."_qs, u"F a.jpg"_qs}));
    EXPECT_TRUE(r.Result.Completed);
    EXPECT_EQ(r.Result.FoldersSearched, 1);
}

TEST_F(WalkDisk, TrailingSeparatorGivesTheSameResults)
{
    Make({u"a.jpg"_qs, u"one/b.jpg"_qs});
    const Recorded plain = Run(u""_qs, true);
    const Recorded trailing = Run(u""_qs, true, true, Root.path() + u'/');
    EXPECT_EQ(trailing.Events, plain.Events);
    // Guards against two lists that agree only because both are empty: two folders and two files
    // make four events.
    EXPECT_EQ(trailing.Events.size(), 4);
}

// A missing folder, an empty text and a path to a file are all refused as a start. Nothing is
// entered, and Completed is false although no stop was requested.
TEST_F(WalkDisk, MissingStartFolderWalksNothing)
{
    Make({u"file.jpg"_qs});
    for (const QString& start : {Root.path() + u"/gone"_qs, u""_qs, Root.path() + u"/file.jpg"_qs}) {
        SCOPED_TRACE(start.toStdString());
        const Recorded r = Run(u""_qs, true, true, start);
        EXPECT_TRUE(r.Events.isEmpty());
        EXPECT_FALSE(r.Result.Completed);
        EXPECT_EQ(r.Result.FoldersSearched, 0);
    }
}

TEST_F(WalkDisk, HiddenEntriesCountLinksToFoldersAreNotFollowed)
{
    Make({u".hidden.jpg"_qs, u".secret/s.jpg"_qs, u"sub/x.jpg"_qs});
    // A link back to the root would make an endless tree; a link to a file is that file.
    ASSERT_EQ(symlink(Root.path().toUtf8().constData(), (Root.path() + u"/sub/back"_qs).toUtf8().constData()), 0);
    // A relative link target is resolved from the link's own folder, so this one means sub/x.jpg.
    ASSERT_EQ(symlink("x.jpg", (Root.path() + u"/sub/link.jpg"_qs).toUtf8().constData()), 0);
    // The target does not exist, so the link leads to no file and is missing from the expected
    // events.
    ASSERT_EQ(symlink("nowhere.jpg", (Root.path() + u"/sub/broken.jpg"_qs).toUtf8().constData()), 0);
    // Opening a pipe for reading would block the viewer.
    ASSERT_EQ(mkfifo((Root.path() + u"/pipe.jpg"_qs).toUtf8().constData(), 0600), 0);
    const Recorded r = Run(u""_qs, true);
    // Also absent are "sub/back", as a link to a folder, and "pipe.jpg", which has the right
    // ending but is no regular file.
    const QStringList want = {
        u"D ."_qs,   u"F .hidden.jpg"_qs,  u"D .secret"_qs,   u"F .secret/s.jpg"_qs,
        u"D sub"_qs, u"F sub/link.jpg"_qs, u"F sub/x.jpg"_qs,
    };
    EXPECT_EQ(r.Events, want);
    EXPECT_TRUE(r.Result.Completed);
}

// Unlike the stop in the in-memory test, this condition stays true once reached, and the walk runs
// on real folders.
TEST_F(WalkDisk, StopEndsTheWalkAfterTheEntryAtHand)
{
    Make({u"a.jpg"_qs, u"b.jpg"_qs, u"one/c.jpg"_qs, u"one/deep/d.jpg"_qs, u"two/e.jpg"_qs});
    // An undisturbed walk over the same tree is the reference; each stopped walk must give exactly
    // its first n events.
    const QStringList full = Run(u""_qs, true).Events;
    // Stopping right after the n-th event, a file found: nothing follows it, from any depth.
    for (int n = 1; n < full.size(); ++n) {
        if (!full[n - 1].startsWith(u'F'))
            continue;
        SCOPED_TRACE(n);
        const Recorded r = Run(u""_qs, true, true, {}, [n](const Recorded& so) { return so.Events.size() >= n; });
        EXPECT_EQ(r.Events, full.mid(0, n));
        EXPECT_FALSE(r.Result.Completed);
    }
}

}  // namespace
