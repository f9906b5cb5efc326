/*
 * Runs the copying, moving and list clean-up of marked images against disks held in memory. The
 * transfer tests hand TransferMarked a set of hooks backed by one of three fakes: FakeDisk for
 * plain results, IdentityDisk for files swapped under a name, StagedDisk for files that overlap on
 * several threads. Planned replies sit in a queue that the question hook empties, and the
 * questions are recorded, so a run that asks too often or too seldom fails. The remaining tests
 * check the message texts and RemoveMarked directly, without a transfer.
 */
#include "fileops/Transfer.h"

#include "support/QStringPrint.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

using fileops::ConflictAnswer;
using fileops::ConflictReply;
using imagelist::ImageEntry;

namespace {

const QString Src = QStringLiteral("/src/");
const QString Dst = QStringLiteral("/dst/");

// A disk of whole files in memory: path -> content.
struct FakeDisk {
    std::map<QString, QString> Files;
    bool TargetReachable = true;

    // Fails when the source is missing or the target folder is switched off; otherwise it replaces
    // whatever stands under `to` without a word, so keeping an old file is up to the caller.
    bool Copy(const QString& from, const QString& to)
    {
        if (!Files.contains(from) || (!TargetReachable && to.startsWith(Dst)))
            return false;
        Files[to] = Files[from];
        return true;
    }
    bool Move(const QString& from, const QString& to)
    {
        if (!Copy(from, to))
            return false;
        // Moved onto itself, the file must stay: erasing `from` would delete the only entry there
        // is.
        if (from != to)
            Files.erase(from);
        return true;
    }
};

struct MarkedName {
    const char* Name;
    bool Selected;
};

struct Case {
    const char* What;
    std::vector<MarkedName> Images;  // all in Src unless InTargetFolder
    std::vector<const char*> InTarget;
    std::vector<ConflictReply> Replies;
    // The rows fill these by position: move, unreachable, in the target folder, then the two
    // counts.
    bool Move = false;
    bool Unreachable = false;
    bool InTargetFolder = false;
    int Done = 0;
    int Failed = 0;
    QStringList Asked;                   // "index:name" per dialog shown
    std::map<QString, QString> WantDst;  // name in Dst -> content afterwards
    QStringList WantPaths;               // full paths of the entries afterwards; empty: unchanged
};

// Without `overwrite` the reply is just a name, and a name that is already taken leads to the next
// question.
ConflictReply Use(const char* name, bool overwrite = false)
{
    return {ConflictAnswer::UseName, QString::fromUtf8(name), overwrite};
}
const ConflictReply Skip{ConflictAnswer::Skip, {}, false};
const ConflictReply Cancel{ConflictAnswer::Cancel, {}, false};

// The content tells where a file came from: /dst/a-2.jpg holding "content of /src/a.jpg" proves
// both the new name and the right source.
QString Content(const QString& path)
{
    return u"content of "_qs + path;
}

}  // namespace

TEST(TransferMarked, SettlesEveryMarkedFile)
{
    // Has to match the text given to the InTarget files in the loop below.
    const QString old = QStringLiteral("old");
    // clang-format off
    const Case cases[] = {
        {"nothing marked", {{"a.jpg", false}, {"b.jpg", false}}, {}, {}, false, false, false, 0, 0, {}, {}, {}},
        {"one marked", {{"a.jpg", false}, {"b.jpg", true}}, {}, {}, false, false, false, 1, 0, {},
         {{"b.jpg", Content(Src + "b.jpg")}}, {}},
        {"several marked",
         {{"a.jpg", true}, {"b.jpg", false}, {"c.jpg", true}, {"d.jpg", true}},
         {}, {}, false, false, false, 3, 0, {},
         {{"a.jpg", Content(Src + "a.jpg")}, {"c.jpg", Content(Src + "c.jpg")}, {"d.jpg", Content(Src + "d.jpg")}},
         {}},
        {"conflict skipped",
         {{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", true}},
         {"b.jpg"}, {Skip}, false, false, false, 2, 0, {"1:b.jpg"},
         {{"a.jpg", Content(Src + "a.jpg")}, {"b.jpg", old}, {"c.jpg", Content(Src + "c.jpg")}},
         {}},
        {"cancel at the second of two",
         {{"a.jpg", true}, {"b.jpg", true}},
         {"b.jpg"}, {Cancel}, false, false, false, 1, 0, {"1:b.jpg"},
         {{"a.jpg", Content(Src + "a.jpg")}, {"b.jpg", old}}, {}},
        {"target unreachable", {{"a.jpg", true}, {"b.jpg", true}}, {}, {}, false, true, false, 0, 2, {}, {}, {}},
        {"target is the source", {{"a.jpg", true}, {"b.jpg", true}}, {}, {}, false, false, true, 0, 0, {},
         {{"a.jpg", Content(Dst + "a.jpg")}, {"b.jpg", Content(Dst + "b.jpg")}}, {}},
        {"overwrite chosen", {{"a.jpg", true}}, {"a.jpg"}, {Use("a.jpg", true)}, false, false, false, 1, 0,
         {"0:a.jpg"}, {{"a.jpg", Content(Src + "a.jpg")}}, {}},
        {"generated name exists too",
         {{"a.jpg", true}},
         {"a.jpg", "a-1.jpg"}, {Use("a-1.jpg"), Use("a-2.jpg")}, false, false, false, 1, 0,
         {"0:a.jpg", "0:a-1.jpg"},
         {{"a.jpg", old}, {"a-1.jpg", old}, {"a-2.jpg", Content(Src + "a.jpg")}}, {}},
        {"same name without choosing overwrite asks again",
         {{"a.jpg", true}},
         {"a.jpg"}, {Use("a.jpg"), Skip}, false, false, false, 0, 0, {"0:a.jpg", "0:a.jpg"},
         {{"a.jpg", old}}, {}},
        {"overwrite only for the name it was chosen for",
         {{"a.jpg", true}},
         {"a.jpg", "b.jpg"}, {Use("b.jpg", true), Use("b.jpg", true)}, false, false, false, 1, 0,
         {"0:a.jpg", "0:b.jpg"},
         {{"a.jpg", old}, {"b.jpg", Content(Src + "a.jpg")}}, {}},
        {"unusable names ask again",
         {{"a.jpg", true}},
         {"a.jpg"}, {Use(""), Use("../a.jpg"), Use(".."), Skip}, false, false, false, 0, 0,
         {"0:a.jpg", "0:a.jpg", "0:a.jpg", "0:a.jpg"}, {{"a.jpg", old}}, {}},
        {"move: entries follow their files",
         {{"a.jpg", true}, {"b.jpg", false}, {"c.jpg", true}},
         {"c.jpg"}, {Use("c-7.jpg")}, true, false, false, 2, 0, {"2:c.jpg"},
         {{"a.jpg", Content(Src + "a.jpg")}, {"c.jpg", old}, {"c-7.jpg", Content(Src + "c.jpg")}},
         {"/dst/a.jpg", "/src/b.jpg", "/dst/c-7.jpg"}},
        {"move that fails leaves the entry", {{"a.jpg", true}}, {}, {}, true, true, false, 0, 1, {}, {}, {}},
        {"move onto itself", {{"a.jpg", true}}, {}, {}, true, false, true, 0, 0, {},
         {{"a.jpg", Content(Dst + "a.jpg")}}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FakeDisk disk;
        disk.TargetReachable = !c.Unreachable;
        std::vector<ImageEntry> images;
        for (const MarkedName& m : c.Images) {
            images.push_back({c.InTargetFolder ? Dst : Src, QString::fromUtf8(m.Name), m.Selected});
            disk.Files[images.back().FullPath()] = Content(images.back().FullPath());
        }
        for (const char* name : c.InTarget)
            disk.Files[Dst + QString::fromUtf8(name)] = QStringLiteral("old");
        // A move rewrites folder and name of the entries, so the old paths and marks are kept for
        // the checks after the run.
        const std::vector<ImageEntry> before = images;

        std::deque<ConflictReply> replies(c.Replies.begin(), c.Replies.end());
        QStringList asked;
        fileops::TransferHooks hooks;
        hooks.FileExists = [&](const QString& p) { return disk.Files.contains(p); };
        // Equal paths stand for the same file here. Images that already lie in Dst are expected to
        // be neither counted nor asked about, although their names are taken.
        hooks.SameFile = [&](const QString& a, const QString& b) { return a == b && disk.Files.contains(a); };
        // The name rule is not looked at and an existing file would be overwritten, so these rows
        // hold only if a known conflict is asked about before the copy.
        hooks.Copy = [&](const QString& f, const QString& t, const base::NameRule&) {
            return disk.Copy(f, t) ? fileops::Arrival::Done : fileops::Arrival::Failed;
        };
        hooks.Move = [&](const QString& f, const QString& t, const base::NameRule&) {
            return disk.Move(f, t) ? fileops::Arrival::Done : fileops::Arrival::Failed;
        };
        // The index is the place in the whole list, not among the marked entries: c.jpg in the
        // first move row is asked about as 2, though b.jpg before it is unmarked.
        hooks.AskOnConflict = [&](int index, const QString& name) {
            asked << QStringLiteral("%1:%2").arg(index).arg(name);
            if (replies.empty())
                return Cancel;  // a test that asks more often than planned stops here
            const ConflictReply r = replies.front();
            replies.pop_front();
            return r;
        };

        const fileops::TransferResult result = fileops::TransferMarked(images, Dst, c.Move, hooks);

        EXPECT_EQ(result.Done, c.Done);
        EXPECT_EQ(result.Failed, c.Failed);
        EXPECT_EQ(asked, c.Asked);
        EXPECT_TRUE(replies.empty());
        // Names are cut free of the folder and the whole map is compared, so an extra or a missing
        // file in the target fails as well.
        std::map<QString, QString> dst;
        for (const auto& [path, content] : disk.Files)
            if (path.startsWith(Dst))
                dst[path.mid(Dst.size())] = content;
        EXPECT_EQ(dst, c.WantDst);
        QStringList paths, wantPaths = c.WantPaths;
        for (const ImageEntry& e : images)
            paths << e.FullPath();
        if (wantPaths.isEmpty())
            for (const ImageEntry& e : before)
                wantPaths << e.FullPath();
        EXPECT_EQ(paths, wantPaths);
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(images[i].Selected, before[i].Selected);
        // A move takes the file away from its old place; a copy leaves every source alone.
        for (const ImageEntry& e : before) {
            // A source has to be there still if the run copied, if the entry was unmarked or if
            // nothing was done. The last part covers the move that fails and the move onto itself,
            // both with Done 0.
            if (!c.Move || !e.Selected || result.Done == 0) {
                EXPECT_TRUE(disk.Files.contains(e.FullPath())) << e.Name.toStdString();
            }
        }
    }
}

namespace {

// A target folder whose files have identities (a number that a file put in the place of
// another does not share), for the rules of what a new name may replace.
struct IdentityDisk {
    struct File {
        QString Content;
        std::uint64_t Inode = 0;
    };
    std::map<QString, File> Files;  // name in Dst -> file
    std::set<QString> Folders;      // names in Dst that are folders
    std::uint64_t NextInode = 1;

    // A file put under a taken name gets a new number, so the newcomer differs from the file it
    // replaced although the name is the same.
    void Put(const QString& name, const QString& content) { Files[name] = {content, NextInode++}; }
    // Applies the rule at the moment of placing. A free name is taken whatever the rule says; a
    // taken one is refused for Nothing, for a folder, and for Only when the number is not the one
    // given in the rule.
    fileops::Arrival Place(const QString& to, const base::NameRule& rule)
    {
        const QString name = to.mid(Dst.size());
        const auto there = Files.find(name);
        const bool taken = Folders.contains(name) || there != Files.end();
        using Replace = base::NameRule::Replace;
        // The folder test has to come before the number is read: a name held just by a folder has
        // no entry in Files, and `there` would be the end iterator.
        if (taken
            && (rule.What == Replace::Nothing || Folders.contains(name)
                || (rule.What == Replace::Only && there->second.Inode != rule.Only.Inode)))
            return fileops::Arrival::NameTaken;
        Put(name, u"copied"_qs);
        return fileops::Arrival::Done;
    }
};

}  // namespace

// The third row in numbers: old has Inode 1, the user allows its replacement, and newcomer takes
// the name with Inode 2 just before the copy. A rule that gives Inode 1 makes Place refuse, so a
// second question follows, and Skip leaves newcomer standing.
TEST(TransferMarked, AFileThatAppearsUnderTheNameIsAskedAboutAndNeverReplacedUnasked)
{
    // What another program does to the target folder: before the copy takes the name, or
    // while the user is asked.
    enum class When { BeforeCopy, WhileAsked };
    enum class Newcomer { File, Folder, None };
    struct Case {
        const char* What;
        bool OldAtStart;  // "old" stands under the name from the start
        When At;          // when the newcomer takes the name (the first time only)
        Newcomer Comes;
        std::vector<ConflictReply> Replies;
        QStringList Asked;
        int Done, Failed;
        QString WantContent;  // under the name afterwards
    };
    // clang-format off
    const Case cases[] = {
        {"a file appears under a free name; skipped", false, When::BeforeCopy, Newcomer::File, {Skip}, {"0:a.jpg"},
         0, 0, u"newcomer"_qs},
        {"a file appears under a free name; replaced once asked", false, When::BeforeCopy, Newcomer::File,
         {Use("a.jpg", true)}, {"0:a.jpg"}, 1, 0, u"copied"_qs},
        {"the file asked about is replaced before the copy", true, When::BeforeCopy, Newcomer::File,
         {Use("a.jpg", true), Skip}, {"0:a.jpg", "0:a.jpg"}, 0, 0, u"newcomer"_qs},
        {"the file asked about is replaced while the question is open", true, When::WhileAsked, Newcomer::File,
         {Use("a.jpg", true), Use("a.jpg", true)}, {"0:a.jpg", "0:a.jpg"}, 1, 0, u"copied"_qs},
        {"the file asked about stays: it is replaced", true, When::WhileAsked, Newcomer::None, {Use("a.jpg", true)},
         {"0:a.jpg"}, 1, 0, u"copied"_qs},
        {"a folder appears under the name: the file fails", false, When::BeforeCopy, Newcomer::Folder, {}, {}, 0, 1,
         QString()},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        IdentityDisk disk;
        if (c.OldAtStart)
            disk.Put(u"a.jpg"_qs, u"old"_qs);
        bool appeared = false;
        // std::exchange returns the old flag, so just the first call changes the disk. If each
        // call did, every retry would meet a file with a new number and the questions would not
        // settle.
        const auto appear = [&] {
            if (std::exchange(appeared, true))
                return;
            if (c.Comes == Newcomer::Folder)
                disk.Folders.insert(u"a.jpg"_qs);
            else if (c.Comes == Newcomer::File)
                disk.Put(u"a.jpg"_qs, u"newcomer"_qs);
        };
        std::vector<ImageEntry> images{{Src, u"a.jpg"_qs, true}};
        std::deque<ConflictReply> replies(c.Replies.begin(), c.Replies.end());
        QStringList asked;
        fileops::TransferHooks hooks;
        // Folders are not reported here. In the last row the name thus looks free while Place
        // refuses it, and the file is expected to fail without a question.
        hooks.FileExists = [&](const QString& p) { return disk.Files.contains(p.mid(Dst.size())); };
        hooks.SameFile = [](const QString&, const QString&) { return false; };
        // Gives no identity for a name without a file. The first number is the same for all files,
        // so Inode alone tells them apart.
        hooks.Identify = [&](const QString& p) -> std::optional<base::FileIdentity> {
            const auto there = disk.Files.find(p.mid(Dst.size()));
            if (there == disk.Files.end())
                return std::nullopt;
            return base::FileIdentity{1, there->second.Inode};
        };
        hooks.AskOnConflict = [&](int index, const QString& name) {
            asked << QStringLiteral("%1:%2").arg(index).arg(name);
            // The change comes after the question is opened and before the answer is returned. In
            // the fourth row the answer therefore still speaks of Inode 1 while Inode 2 holds the
            // name, and a second question is due.
            if (c.At == When::WhileAsked)
                appear();
            if (replies.empty())
                return Cancel;
            const ConflictReply r = replies.front();
            replies.pop_front();
            return r;
        };
        hooks.Copy = [&](const QString&, const QString& to, const base::NameRule& rule) {
            if (c.At == When::BeforeCopy)
                appear();
            return disk.Place(to, rule);
        };
        const fileops::TransferResult result = fileops::TransferMarked(images, Dst, false, hooks);
        EXPECT_EQ(asked, c.Asked);
        EXPECT_TRUE(replies.empty());
        EXPECT_EQ(result.Done, c.Done);
        EXPECT_EQ(result.Failed, c.Failed);
        const auto there = disk.Files.find(u"a.jpg"_qs);
        EXPECT_EQ(there == disk.Files.end() ? QString() : there->second.Content, c.WantContent);
    }
}

namespace {

// A target folder whose files arrive in steps (TransferHooks::BeginCopy), synced and named on
// the run's threads: every step is logged ("begin a.jpg", "sync a.jpg", "name a.jpg", and
// "drop a.jpg" for a file given up without its name), and so are the questions ("ask 0:a.jpg")
// and what the run tells (Written: "written 0", "unwritten 0").
struct StagedDisk {
    // Guards Names, Log and Cancelled, which the run's thread and the files' threads share. It is
    // a plain mutex, so code that holds it must not call Add, Logged, WaitFor or Taken, which lock
    // it themselves.
    std::mutex Lock;
    std::condition_variable Changed;
    std::set<QString> Names;  // in Dst
    QStringList Log;
    bool Cancelled = false;
    // Runs on the file's thread before its name is given; `first` on its first try.
    std::function<void(const QString& name, bool first)> BeforeName;
    // Runs on the run's thread when the file has been read and written.
    std::function<void(const QString& name)> AfterBegin;

    void Add(const QString& entry)
    {
        const std::lock_guard guard(Lock);
        Log << entry;
        Changed.notify_all();
    }
    bool Logged(const QString& entry)
    {
        const std::lock_guard guard(Lock);
        return Log.contains(entry);
    }
    // Waits (at most 10 s) until `entry` is logged.
    bool WaitFor(const QString& entry)
    {
        // The whole log is searched, so an entry written before the wait counts. After the time
        // limit the result is false, which lets a test fail rather than hang.
        std::unique_lock guard(Lock);
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return Log.contains(entry); });
    }
    QStringList Taken()
    {
        const std::lock_guard guard(Lock);
        return Log;
    }

    // Lives as long as the callable that gives the name. Going away with Named still false means
    // the file was given up, and the destructor logs that.
    struct Given {
        StagedDisk* Disk = nullptr;
        QString Name;
        bool Named = false;
        ~Given()
        {
            // Add locks, so the last owner must not go while the same thread holds Lock.
            if (!Named)
                Disk->Add("drop " + Name);
        }
    };
    // Plays one file's arrival. The part up to the return runs on the calling thread; the returned
    // pair syncs and names the file later. The name is checked in the second callable, not here,
    // because it may be taken after the file was begun.
    fileops::StagedArrival Begin(const QString& to, const base::NameRule& rule)
    {
        const QString name = to.mid(Dst.size());
        // Has to be read before the next line logs the entry, or it would be false even on the
        // first try.
        const bool first = !Logged("begin " + name);
        Add("begin " + name);
        if (AfterBegin)
            AfterBegin(name);
        // Shared, so that copies of the callable own one Given together and "drop" is logged once,
        // when the last copy goes.
        const auto given = std::make_shared<Given>();
        given->Disk = this;
        given->Name = name;
        return {[this, name] { Add("sync " + name); },
                [this, name, rule, given, first] {
                    // Called without the lock, since the tests wait on the disk or lock it in
                    // there.
                    if (BeforeName)
                        BeforeName(name, first);
                    const std::lock_guard guard(Lock);
                    // Checked under the same lock that is held when Cancelled is set, so no name
                    // is given after the run was cancelled.
                    if (Cancelled)
                        return fileops::Arrival::Failed;
                    if (Names.contains(name) && rule.What == base::NameRule::Replace::Nothing)
                        return fileops::Arrival::NameTaken;
                    Names.insert(name);
                    // Written straight to Log because Lock is held and Add would lock it a second
                    // time.
                    Log << "name " + name;
                    given->Named = true;
                    Changed.notify_all();
                    return fileops::Arrival::Done;
                }};
    }

    // The hooks hold `this` and a reference to `replies`, so both must outlive the run.
    fileops::TransferHooks Hooks(std::deque<ConflictReply>& replies)
    {
        fileops::TransferHooks hooks;
        hooks.FileExists = [this](const QString& p) {
            const std::lock_guard guard(Lock);
            return Names.contains(p.mid(Dst.size()));
        };
        hooks.SameFile = [](const QString&, const QString&) { return false; };
        hooks.AskOnConflict = [this, &replies](int index, const QString& name) {
            Add(QStringLiteral("ask %1:%2").arg(index).arg(name));
            if (replies.empty())
                return Cancel;
            const ConflictReply r = replies.front();
            replies.pop_front();
            return r;
        };
        // Whole-file copies fail on this disk, so a run that did not go through BeginCopy would
        // show up in the failed count.
        hooks.Copy = [](const QString&, const QString&, const base::NameRule&) { return fileops::Arrival::Failed; };
        hooks.Move = hooks.Copy;
        hooks.BeginCopy = [this](const QString&, const QString& to, const base::NameRule& rule) {
            return Begin(to, rule);
        };
        hooks.Written = [this](int index, bool written) {
            Add(QStringLiteral("%1 %2").arg(written ? "written" : "unwritten").arg(index));
        };
        hooks.Cancelled = [this] {
            const std::lock_guard guard(Lock);
            return Cancelled;
        };
        hooks.Finished = [this](int index, fileops::FileOutcome outcome, const QString& name) {
            Add(QStringLiteral("finished %1 %2 %3").arg(index).arg(int(outcome)).arg(name));
        };
        return hooks;
    }
};

// The entries of `log` that start with one of `kinds`, in their order.
QStringList Only(const QStringList& log, const QStringList& kinds)
{
    // The space after the kind makes it match whole first words, so "name" would not pick up an
    // entry starting with "named".
    QStringList kept;
    for (const QString& entry : log)
        if (std::any_of(kinds.begin(), kinds.end(), [&](const QString& k) { return entry.startsWith(k + u' '); }))
            kept << entry;
    return kept;
}

std::vector<ImageEntry> AllMarked(std::initializer_list<const char*> names)
{
    std::vector<ImageEntry> images;
    for (const char* name : names)
        images.push_back({Src, QString::fromUtf8(name), true});
    return images;
}

const int DoneOutcome = int(fileops::FileOutcome::Done);

}  // namespace

// The files of a run overlap: the next one is begun (read and written) while the ones before
// are synced and named. Still each file is synced before its name, the names are given in list
// order, a question comes only once every file before it has arrived, and the files finish in
// list order.
TEST(TransferMarked, OverlappedFilesKeepTheOrderOfNamesQuestionsAndResults)
{
    StagedDisk disk;
    disk.Names.insert(u"c.jpg"_qs);
    // a.jpg takes its name only once b.jpg is begun: without the overlap this would wait in vain.
    bool overlapped = false;
    disk.BeforeName = [&](const QString& name, bool) {
        if (name == u"a.jpg")
            overlapped = disk.WaitFor(u"begin b.jpg"_qs);
    };
    std::deque<ConflictReply> replies{Use("c-1.jpg")};
    std::vector<ImageEntry> images = AllMarked({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    const fileops::TransferResult result = fileops::TransferMarked(images, Dst, false, disk.Hooks(replies));
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(result.Done, 5);
    EXPECT_EQ(result.Failed, 0);
    const QStringList log = disk.Taken();
    EXPECT_EQ(Only(log, {"name"}),
              QStringList({"name a.jpg", "name b.jpg", "name c-1.jpg", "name d.jpg", "name e.jpg"}));
    EXPECT_EQ(Only(log, {"finished"}), QStringList({QStringLiteral("finished 0 %1 a.jpg").arg(DoneOutcome),
                                                    QStringLiteral("finished 1 %1 b.jpg").arg(DoneOutcome),
                                                    QStringLiteral("finished 2 %1 c-1.jpg").arg(DoneOutcome),
                                                    QStringLiteral("finished 3 %1 d.jpg").arg(DoneOutcome),
                                                    QStringLiteral("finished 4 %1 e.jpg").arg(DoneOutcome)}));
    for (const char* name : {"a.jpg", "b.jpg", "c-1.jpg", "d.jpg", "e.jpg"}) {
        const QString n = QString::fromUtf8(name);
        // indexOf gives -1 for a missing entry. A missing "sync" would pass this line and fail the
        // next one, so the two checks belong together.
        EXPECT_LT(log.indexOf("sync " + n), log.indexOf("name " + n)) << name;
        EXPECT_LT(log.indexOf("begin " + n), log.indexOf("sync " + n)) << name;
    }
    // The question about c.jpg waits until a.jpg and b.jpg have their names.
    EXPECT_LT(log.indexOf("name b.jpg"), log.indexOf("ask 2:c.jpg"));
    // The new name has to be settled before the file is read: c.jpg itself is not begun, and
    // nothing has to be given up.
    EXPECT_LT(log.indexOf("ask 2:c.jpg"), log.indexOf("begin c-1.jpg"));
    EXPECT_FALSE(log.join(u'|').contains(u"drop"));
    EXPECT_EQ(Only(log, {"written", "unwritten"}),
              QStringList({"written 0", "written 1", "written 2", "written 3", "written 4"}));
}

// A file whose name was taken meanwhile is asked about again before any file after it takes a
// name; Abbrechen in that question ends the run, and the file begun after it is given up.
TEST(TransferMarked, ANameTakenMeanwhileHoldsTheFilesAfterIt)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled in the question" : "a new name");
        StagedDisk disk;
        // Forces the order of events: a.jpg is begun while its name is free, b.jpg gets as far as
        // its sync, and then a.jpg is taken just before its own name step. `first` keeps this to
        // the first try.
        disk.BeforeName = [&](const QString& name, bool first) {
            if (name != u"a.jpg" || !first)
                return;
            // b.jpg is on its way when another program takes a.jpg.
            EXPECT_TRUE(disk.WaitFor(u"sync b.jpg"_qs));
            const std::lock_guard guard(disk.Lock);
            disk.Names.insert(u"a.jpg"_qs);
        };
        std::deque<ConflictReply> replies{cancel ? Cancel : Use("a-1.jpg")};
        std::vector<ImageEntry> images = AllMarked({"a.jpg", "b.jpg"});
        const fileops::TransferResult result = fileops::TransferMarked(images, Dst, false, disk.Hooks(replies));
        const QStringList log = disk.Taken();
        EXPECT_TRUE(replies.empty());
        EXPECT_EQ(Only(log, {"ask"}), QStringList({"ask 0:a.jpg"}));
        if (cancel) {
            EXPECT_EQ(result.Done, 0);
            // a.jpg went when its name was found taken, b.jpg when the run ended.
            EXPECT_EQ(Only(log, {"name", "finished", "drop"}), QStringList({"drop a.jpg", "drop b.jpg"}));
            // Both files had been written when the question came, and neither keeps that report:
            // a.jpg loses it with its name, b.jpg with the run.
            EXPECT_EQ(Only(log, {"written", "unwritten"}),
                      QStringList({"written 0", "written 1", "unwritten 0", "unwritten 1"}));
        } else {
            EXPECT_EQ(result.Done, 2);
            // b.jpg was synced before a.jpg even tried for its name, yet it is named after
            // a-1.jpg, which keeps the list order.
            EXPECT_EQ(Only(log, {"name"}), QStringList({"name a-1.jpg", "name b.jpg"}));
            EXPECT_EQ(Only(log, {"finished"}), QStringList({QStringLiteral("finished 0 %1 a-1.jpg").arg(DoneOutcome),
                                                            QStringLiteral("finished 1 %1 b.jpg").arg(DoneOutcome)}));
            // Index 0 is written twice, as a.jpg and again as a-1.jpg, with the first report taken
            // back in between. Index 1 appears once: b.jpg waits with its content and is not begun
            // anew.
            EXPECT_EQ(Only(log, {"written", "unwritten"}),
                      QStringList({"written 0", "written 1", "unwritten 0", "written 0"}));
        }
    }
}

// Once the run is cancelled no file is begun any more, and the files on their way without a
// name are given up: here Abbrechen comes once a.jpg has its name, while c.jpg is written.
TEST(TransferMarked, ACancelledRunBeginsNothingMoreAndNamesNothingMore)
{
    StagedDisk disk;
    // Runs on the run's thread, so c.jpg is still being begun when Cancelled is set. Waiting for
    // a.jpg's name first fixes what the run may count: one file done.
    disk.AfterBegin = [&](const QString& name) {
        if (name != u"c.jpg")
            return;
        EXPECT_TRUE(disk.WaitFor(u"name a.jpg"_qs));
        const std::lock_guard guard(disk.Lock);
        disk.Cancelled = true;
        disk.Changed.notify_all();
    };
    // b.jpg would take its name only after the Abbrechen.
    disk.BeforeName = [&](const QString& name, bool) {
        // wait_for gives the lock up while it waits, so the hook above can set Cancelled. The lock
        // is free again when this hook returns, before the name step takes it.
        std::unique_lock guard(disk.Lock);
        if (name == u"b.jpg")
            disk.Changed.wait_for(guard, std::chrono::seconds(10), [&] { return disk.Cancelled; });
    };
    std::deque<ConflictReply> replies;
    std::vector<ImageEntry> images = AllMarked({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    const fileops::TransferResult result = fileops::TransferMarked(images, Dst, false, disk.Hooks(replies));
    const QStringList log = disk.Taken();
    EXPECT_EQ(result.Done, 1);
    // The name step returns Failed once Cancelled is set, but a file stopped that way must not be
    // counted as failed.
    EXPECT_EQ(result.Failed, 0);
    EXPECT_EQ(Only(log, {"name", "finished"}),
              QStringList({"name a.jpg", QStringLiteral("finished 0 %1 a.jpg").arg(DoneOutcome)}));
    EXPECT_EQ(Only(log, {"begin"}), QStringList({"begin a.jpg", "begin b.jpg", "begin c.jpg"}));
    // Each file on its way is given up where it is when the run ends: in no fixed order.
    QStringList dropped = Only(log, {"drop"});
    dropped.sort();
    EXPECT_EQ(dropped, QStringList({"drop b.jpg", "drop c.jpg"}));
    EXPECT_EQ(Only(log, {"written", "unwritten"}),
              QStringList({"written 0", "written 1", "written 2", "unwritten 1", "unwritten 2"}));
}

// The pair is Done and Failed, the flag tells a move from a copy. The part about failures appears
// only when there are some, and the plural stays for a count of 1.
TEST(TransferMessage, CountsArrivedAndFailedFiles)
{
    EXPECT_EQ(fileops::TransferMessage({3, 0}, false), u"3 Dateien kopiert"_qs);
    EXPECT_EQ(fileops::TransferMessage({1, 0}, true), u"1 Dateien verschoben"_qs);
    EXPECT_EQ(fileops::TransferMessage({2, 1}, false), u"2 Dateien kopiert, 1 fehlgeschlagen"_qs);
    EXPECT_EQ(fileops::TransferMessage({0, 2}, true), u"0 Dateien verschoben, 2 fehlgeschlagen"_qs);
    EXPECT_EQ(fileops::DeleteMessage(4), u"4 Dateien gelöscht"_qs);
}

TEST(ConfirmationText, NamesTheMarkedOrCurrentEntryOrGivesTheCount)
{
    struct Row {
        const char* What;
        std::vector<bool> Marks;
        // Matters only while nothing is marked, and is then brought back into the list: 7 with
        // three entries names entry 2.
        int Current;
        const char* Verb;
        const char* Want;
        int Named;
    };
    // clang-format off
    const Row rows[] = {
        {"nothing marked: the current one", {false, false, false}, 1, "kopiert",
         "Soll die Datei\n  /src/1.jpg\nkopiert werden?", 1},
        {"one marked, not current", {false, false, true}, 0, "verschoben",
         "Soll die Datei\n  /src/2.jpg\nverschoben werden?", 2},
        {"two marked", {true, false, true}, 1, "gelöscht", "Sollen die 2 ausgewählten Dateien gelöscht werden?", -1},
        {"all marked", {true, true, true}, 1, "aus der Liste gelöscht",
         "Sollen die 3 ausgewählten Dateien aus der Liste gelöscht werden?", -1},
        {"current past the end", {false, false, false}, 7, "kopiert",
         "Soll die Datei\n  /src/2.jpg\nkopiert werden?", 2},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        std::vector<ImageEntry> images;
        for (size_t i = 0; i < r.Marks.size(); ++i)
            images.push_back({Src, QStringLiteral("%1.jpg").arg(i), r.Marks[i]});
        const fileops::Confirmation c = fileops::ConfirmationText(QString::fromUtf8(r.Verb), images, r.Current);
        EXPECT_EQ(c.Question, QString::fromUtf8(r.Want));
        EXPECT_EQ(c.NamedIndex, r.Named);
    }
}

TEST(RemoveMarked, DropsMarkedEntriesAndKeepsTheCurrentImage)
{
    struct Row {
        const char* What;
        const char* Marks;  // one letter per entry a..e: 'x' marked
        int Current;
        bool Delete;
        // Full path whose deletion is made to fail. In that row a, b and d are tried, which gives
        // Deleted 2 and Failed 1.
        QString Undeletable;
        QString WantNames;
        // The old index less the marked entries in front of it, held to the new last entry: 3 with
        // two removed in front gives 1, 4 as the removed last of five gives 3, and an emptied list
        // gives 0.
        int WantCurrent;
        int Deleted;
        int Failed;
    };
    // clang-format off
    const Row rows[] = {
        {"nothing marked", ".....", 2, false, {}, "abcde", 2, 0, 0},
        {"in front of the current one", "xx...", 3, false, {}, "cde", 1, 0, 0},
        {"behind the current one", "...xx", 1, false, {}, "abc", 1, 0, 0},
        {"the current one: the next one follows", "..x..", 2, false, {}, "abde", 2, 0, 0},
        {"the current last one: the new last one", "....x", 4, false, {}, "abcd", 3, 0, 0},
        {"all", "xxxxx", 3, false, {}, "", 0, 0, 0},
        {"deleting files", ".x.x.", 4, true, {}, "ace", 2, 2, 0},
        {"a file that cannot be deleted leaves the list too", "xx.x.", 0, true, "/src/b.jpg", "ce", 0, 2, 1},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        std::vector<ImageEntry> images;
        for (int i = 0; i < 5; ++i)
            images.push_back({Src, QString(QChar(u'a' + i)) + QStringLiteral(".jpg"), r.Marks[i] == 'x'});
        QStringList deletedPaths;
        // Stays empty in the rows that just clear the list; RemoveMarked must then drop the
        // entries without calling it and report 0 deleted.
        std::function<bool(const QString&)> deleteFile;
        if (r.Delete)
            deleteFile = [&](const QString& path) {
                deletedPaths << path;
                return path != r.Undeletable;
            };
        const fileops::RemoveResult result = fileops::RemoveMarked(images, r.Current, deleteFile);
        QString names;
        for (const ImageEntry& e : result.Images) {
            names += e.Name.left(1);
            EXPECT_FALSE(e.Selected);
        }
        EXPECT_EQ(names, r.WantNames);
        EXPECT_EQ(result.CurrentIndex, r.WantCurrent);
        EXPECT_EQ(result.Deleted, r.Deleted);
        EXPECT_EQ(result.Failed, r.Failed);
        // One call per marked entry, three for "xx.x." even though one of them fails.
        EXPECT_EQ(deletedPaths.size(), r.Delete ? QString::fromUtf8(r.Marks).count(u'x') : 0);
    }
}
