#include "fileops/Job.h"
#include "fileops/FileSystem.h"

#include "base/DiskNames.h"
#include "support/QStringPrint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using fileops::ConflictAnswer;
using fileops::ConflictReply;
using fileops::FileJob;
using imagelist::ImageEntry;

namespace {

// The files of these tests are a few KiB, copied in pieces of one KiB: a job sees as many
// pieces as with photos of a few MB in pieces of a MiB, without writing megabytes.
constexpr qint64 KiB = 1024;
constexpr qint64 FileBytes = 5 * KiB / 2;

base::DiskSteps SmallPieces(base::DiskSteps steps = base::RealDiskSteps())
{
    steps.CopyChunk = KiB;
    return steps;
}

struct Marked {
    const char* Name;
    bool Selected;
};

// One reply of the window to a question of the job; CancelJob is Abbrechen in the progress
// window while the question is open.
struct Reply {
    ConflictReply Answer;
    bool CancelJob = false;
};
const Reply Skip{{ConflictAnswer::Skip, {}, false}};
const Reply CancelDialog{{ConflictAnswer::Cancel, {}, false}};
const Reply CancelJob{{}, true};
Reply Use(const char* name, bool overwrite = false)
{
    return {{ConflictAnswer::UseName, QString::fromUtf8(name), overwrite}};
}

struct Case {
    const char* What;
    bool Move;
    std::vector<Marked> Images;         // in the source folder, each 2.5 KiB of its own bytes
    std::vector<const char*> InTarget;  // names already in the target folder ("old")
    std::vector<Reply> Replies;
    qint64 CancelAtByte;  // Abbrechen once this many bytes went through; -1: never
    int Done, Failed;
    std::vector<std::pair<const char*, const char*>> WantNew;  // target name <- the source it holds
    std::vector<const char*> SourcesLeft;
};

QByteArray Bytes(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    bytes.resize(FileBytes, 'x');
    return bytes;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plays the window: answers the job's questions in turn until the job is finished.
void Follow(FileJob& job, std::deque<Reply> replies, QStringList& asked)
{
    while (!job.WaitFinished(std::chrono::milliseconds(2))) {
        const std::optional<FileJob::Question> question = job.PendingQuestion();
        if (!question)
            continue;
        asked << QStringLiteral("%1:%2").arg(question->Index).arg(question->Name);
        // The worker read the details the dialog shows: the old file in the target folder and
        // the source, each 2.5 KiB.
        EXPECT_EQ(question->DestInfo, QStringLiteral("(3 Bytes)"));
        EXPECT_EQ(question->SourceInfo, QStringLiteral("(2.560 Bytes)"));
        ASSERT_FALSE(replies.empty()) << "an unexpected question";
        const Reply reply = replies.front();
        replies.pop_front();
        if (reply.CancelJob)
            job.Cancel();
        else
            job.Answer(reply.Answer);
    }
}

}  // namespace

TEST(FileJobs, TransferAnswersConflictsCancelsAndCountsHonestly)
{
    // clang-format off
    const Case cases[] = {
        {"copy without conflicts", false, {{"a.jpg", true}, {"b.jpg", false}, {"c.jpg", true}}, {}, {}, -1, 2, 0,
         {{"a.jpg", "a.jpg"}, {"c.jpg", "c.jpg"}}, {"a.jpg", "b.jpg", "c.jpg"}},
        {"conflict skipped", false, {{"a.jpg", true}, {"b.jpg", true}}, {"a.jpg"}, {Skip}, -1, 1, 0,
         {{"b.jpg", "b.jpg"}}, {"a.jpg", "b.jpg"}},
        {"conflict settled with a new name", false, {{"a.jpg", true}}, {"a.jpg"}, {Use("a-01.jpg")}, -1, 1, 0,
         {{"a-01.jpg", "a.jpg"}}, {"a.jpg"}},
        {"conflict settled by overwriting", true, {{"a.jpg", true}}, {"a.jpg"}, {Use("a.jpg", true)}, -1, 1, 0,
         {{"a.jpg", "a.jpg"}}, {}},
        {"conflict dialog cancelled", true, {{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", true}}, {"b.jpg"},
         {CancelDialog}, -1, 1, 0, {{"a.jpg", "a.jpg"}}, {"b.jpg", "c.jpg"}},
        {"job cancelled while a question is open", false, {{"a.jpg", true}, {"b.jpg", true}}, {"a.jpg"},
         {CancelJob}, -1, 0, 0, {}, {"a.jpg", "b.jpg"}},
        {"copy cancelled in the second file", false, {{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", true}}, {}, {},
         FileBytes + 1, 1, 0, {{"a.jpg", "a.jpg"}}, {"a.jpg", "b.jpg", "c.jpg"}},
        {"move cancelled in the first file", true, {{"a.jpg", true}, {"b.jpg", true}}, {}, {}, 1, 0, 0, {},
         {"a.jpg", "b.jpg"}},
        {"a vanished source fails, the others go on", false, {{"gone.jpg", true}, {"b.jpg", true}}, {}, {}, -1,
         1, 1, {{"b.jpg", "b.jpg"}}, {"b.jpg"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString src = dir.path() + QStringLiteral("/src/");
        const QString dst = dir.path() + QStringLiteral("/dst/");
        ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(dst));
        std::vector<ImageEntry> images;
        for (const Marked& m : c.Images) {
            const QString name = QString::fromUtf8(m.Name);
            if (name != u"gone.jpg")
                Write(src + name, Bytes(name));
            images.push_back(ImageEntry{src, name, m.Selected});
        }
        for (const char* name : c.InTarget)
            Write(dst + QString::fromUtf8(name), "old");

        const auto job = std::make_shared<FileJob>(2, fileops::MarkedBytes(images));
        const base::DiskSteps real = base::RealDiskSteps();
        base::DiskSteps steps = SmallPieces(real);
        if (c.CancelAtByte >= 0) {
            // Abbrechen pressed once the copy has reached that byte, as the window would: seen
            // between two pieces, and the next piece is refused. The files that are to arrive
            // have their names by then (the job syncs and names them while it reads on).
            QStringList before;
            for (const auto& [name, from] : c.WantNew)
                before << dst + QString::fromUtf8(name);
            steps.Cancelled = [job = job.get(), at = c.CancelAtByte, before] {
                if (job->Progress().BytesDone < at || job->Cancelled())
                    return false;
                for (int waited = 0; waited < 10000; ++waited) {
                    if (std::all_of(before.begin(), before.end(), [](const QString& p) { return QFile::exists(p); }))
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                job->Cancel();
                return false;
            };
            // Across file systems a move is such a copy.
            steps.Rename = [real](const base::DiskFolder& fromFolder, const QString& fromName,
                                  const base::DiskFolder& toFolder, const QString& toName, bool replace) {
                return fromName == toName ? EXDEV : real.Rename(fromFolder, fromName, toFolder, toName, replace);
            };
        }
        const fileops::TransferHooks hooks = fileops::RealJobTransferHooks(*job, dst, steps);
        fileops::StartDetached(job, [=](FileJob& j) { fileops::RunTransfer(j, images, dst, c.Move, hooks); });
        QStringList asked;
        Follow(*job, {c.Replies.begin(), c.Replies.end()}, asked);
        EXPECT_EQ(asked.size(), qsizetype(c.Replies.size()));

        const fileops::TransferResult result = fileops::CountRecords(job->Records());
        EXPECT_EQ(result.Done, c.Done);
        EXPECT_EQ(result.Failed, c.Failed);
        QStringList wantTarget;
        for (const char* name : c.InTarget)
            wantTarget << QString::fromUtf8(name);
        for (const auto& [name, from] : c.WantNew) {
            if (!wantTarget.contains(QString::fromUtf8(name)))
                wantTarget << QString::fromUtf8(name);
        }
        wantTarget.sort();
        // Nothing partial is left behind: exactly the old files and the complete new ones.
        EXPECT_EQ(QDir(dst).entryList(QDir::Files | QDir::Hidden), wantTarget);
        for (const auto& [name, from] : c.WantNew)
            EXPECT_EQ(Read(dst + QString::fromUtf8(name)), Bytes(QString::fromUtf8(from))) << name;
        QStringList wantSources;
        for (const char* name : c.SourcesLeft)
            wantSources << QString::fromUtf8(name);
        EXPECT_EQ(QDir(src).entryList(QDir::Files | QDir::Hidden), wantSources);
        for (const QString& name : wantSources)
            EXPECT_EQ(Read(src + name), Bytes(name)) << name.toStdString();
        const fileops::JobProgress progress = job->Progress();
        EXPECT_EQ(progress.FilesDone, int(job->Records().size()));
        EXPECT_LE(progress.BytesDone, progress.BytesTotal);
    }
}

TEST(FileJobs, ByteProgressReachesTheTotal)
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/");
    std::vector<ImageEntry> images;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        Write(src + QString::fromUtf8(name), Bytes(QString::fromUtf8(name)));
        images.push_back(ImageEntry{src, QString::fromUtf8(name), true});
    }
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("t")));
    const auto job = std::make_shared<FileJob>(2, fileops::MarkedBytes(images));
    EXPECT_EQ(job->Progress().BytesTotal, 2 * FileBytes);
    fileops::RunTransfer(*job, images, src + QStringLiteral("t/"), false,
                         fileops::RealJobTransferHooks(*job, src + QStringLiteral("t/"), SmallPieces()));
    EXPECT_EQ(job->Progress().BytesDone, 2 * FileBytes);
    EXPECT_EQ(job->Progress().FilesDone, 2);
}

// A copy's name must be on the disk by the time the job reports, not before the next file: the
// target folder is synced once, after the last file (a round trip less per file on a share).
TEST(FileJobs, ACopyJobSyncsItsTargetFolderOnceAtTheEnd)
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/");
    std::vector<ImageEntry> images;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        Write(src + QString::fromUtf8(name), QByteArray(name));
        images.push_back(ImageEntry{src, QString::fromUtf8(name), true});
    }
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("t")));
    // The files are synced on threads of their own.
    std::mutex lock;
    std::vector<QString> steps;
    base::DiskSteps counted = base::RealDiskSteps();
    counted.SyncData = [&, sync = counted.SyncData](QFileDevice& file) {
        const std::lock_guard guard(lock);
        steps.push_back(QStringLiteral("data"));
        return sync(file);
    };
    counted.SyncFolder = [&, sync = counted.SyncFolder](const base::DiskFolder& folder) {
        const std::lock_guard guard(lock);
        steps.push_back(QStringLiteral("folder ") + folder.Path());
        return sync(folder);
    };
    FileJob job(3, 0);
    const QString target = src + QStringLiteral("t/");
    fileops::RunTransfer(job, images, target, false, fileops::RealJobTransferHooks(job, target, counted));
    EXPECT_EQ(steps, (std::vector<QString>{QStringLiteral("data"), QStringLiteral("data"), QStringLiteral("data"),
                                           QStringLiteral("folder ") + target}));
    EXPECT_EQ(fileops::CountRecords(job.Records()).Done, 3);
    EXPECT_TRUE(QFile::exists(src + QStringLiteral("t/c.jpg")));
}

TEST(FileJobs, DeleteStopsBeforeTheNextFileOnceCancelled)
{
    std::vector<ImageEntry> images{{QStringLiteral("/x/"), QStringLiteral("a.jpg"), true},
                                   {QStringLiteral("/x/"), QStringLiteral("b.jpg"), false},
                                   {QStringLiteral("/x/"), QStringLiteral("c.jpg"), true},
                                   {QStringLiteral("/x/"), QStringLiteral("d.jpg"), true}};
    FileJob job(3, 0);
    QStringList deleted;
    fileops::RunDelete(job, images, [&](const QString& path) {
        deleted << path;
        if (path.endsWith(u"c.jpg"))
            job.Cancel();  // Abbrechen while c.jpg is deleted: it still finishes
        return !path.endsWith(u"a.jpg");
    });
    EXPECT_EQ(deleted, QStringList({QStringLiteral("/x/a.jpg"), QStringLiteral("/x/c.jpg")}));
    const fileops::TransferResult counts = fileops::CountRecords(job.Records());
    EXPECT_EQ(counts.Done, 1);
    EXPECT_EQ(counts.Failed, 1);
}

TEST(FileJobs, ACancelledListSaveLeavesTheOldList)
{
    QTemporaryDir dir;
    const QString list = dir.path() + QStringLiteral("/l.il");
    Write(list, "old list\r\n");
    const std::vector<ImageEntry> images{{dir.path() + QStringLiteral("/"), QStringLiteral("a.jpg"), true}};
    for (const bool cancel : {true, false}) {
        FileJob job(1, 0);
        if (cancel)
            job.Cancel();
        const imagelist::ListWriteResult written = fileops::SaveListJob(job, list, images);
        EXPECT_EQ(bool(written), !cancel);
        EXPECT_EQ(Read(list) == "old list\r\n", cancel);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("l.il")});
    }
}

TEST(FileJobs, AnAbandonedWorkerNeverHoldsTheWindow)
{
    // A worker stuck in a call that never returns: the window cancels and goes on; the job
    // outlives the window's hold on it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<FileJob> watch;
    {
        const auto job = std::make_shared<FileJob>(1, 0);
        watch = job;
        fileops::StartDetached(job, [release](FileJob&) {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        job->Cancel();
        EXPECT_FALSE(job->WaitFinished(std::chrono::milliseconds(50)));
    }
    EXPECT_FALSE(watch.expired());
    release->store(true);
    for (int i = 0; i < 1000 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watch.expired());
}

// The job writes into the folder the user chose, held open from its start: a folder renamed
// away meanwhile, or another put in its place through a link, changes nothing about where the
// files go, and no temporary file is left anywhere.
TEST(FileJobs, AJobWritesIntoTheFolderItBeganIn)
{
    enum class Kind { Copy, Move, MoveAcross };
    struct Case {
        const char* What;
        Kind How;
        bool Link;  // a link to another folder takes the folder's name
        bool UnnamedTemp;
    };
    // clang-format off
    const Case cases[] = {
        {"copy, folder renamed", Kind::Copy, false, true},
        {"copy, folder swapped for a link", Kind::Copy, true, true},
        {"copy through a named temporary file, folder swapped for a link", Kind::Copy, true, false},
        {"move, folder swapped for a link", Kind::Move, true, true},
        {"move across file systems, folder renamed", Kind::MoveAcross, false, false},
        {"move across file systems, folder swapped for a link", Kind::MoveAcross, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        ASSERT_TRUE(QDir().mkpath(root + u"src"_qs) && QDir().mkpath(root + u"in"_qs)
                    && QDir().mkpath(root + u"elsewhere"_qs));
        std::vector<ImageEntry> images;
        for (const char* name : {"a.jpg", "b.jpg"}) {
            Write(root + u"src/"_qs + QString::fromUtf8(name), name);
            images.push_back(ImageEntry{root + u"src/"_qs, QString::fromUtf8(name), true});
        }
        // Called on the threads that sync and name the files.
        std::mutex lock;
        bool swapped = false;
        const auto swap = [&] {
            const std::lock_guard guard(lock);
            if (std::exchange(swapped, true))
                return;
            ASSERT_TRUE(QDir(root).rename(u"in"_qs, u"moved"_qs));
            if (c.Link) {
                ASSERT_TRUE(QFile::link(root + u"elsewhere"_qs, root + u"in"_qs));
            }
        };
        // The other program acts while the first file is on its way: during its copy, or just
        // before its rename.
        const base::DiskSteps real = base::RealDiskSteps();
        base::DiskSteps steps = real;
        steps.UnnamedTemp = c.UnnamedTemp;
        steps.SyncData = [&](QFileDevice& file) {
            swap();
            return real.SyncData(file);
        };
        steps.Rename = [&](const base::DiskFolder& from, const QString& fromName, const base::DiskFolder& to,
                           const QString& toName, bool replace) {
            if (fromName == toName) {  // the source's own rename
                if (c.How == Kind::MoveAcross)
                    return EXDEV;
                swap();
            }
            return real.Rename(from, fromName, to, toName, replace);
        };
        FileJob job(2, 0);
        fileops::RunTransfer(job, images, root + u"in/"_qs, c.How != Kind::Copy,
                             fileops::RealJobTransferHooks(job, root + u"in/"_qs, steps));
        EXPECT_TRUE(swapped);
        EXPECT_EQ(fileops::CountRecords(job.Records()).Done, 2);
        const auto entries = [](const QString& folder) {
            return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        };
        EXPECT_EQ(entries(root + u"moved"_qs), QStringList({u"a.jpg"_qs, u"b.jpg"_qs}));
        EXPECT_EQ(entries(root + u"elsewhere"_qs), QStringList());
        EXPECT_EQ(Read(root + u"moved/b.jpg"_qs), QByteArray("b.jpg"));
        EXPECT_EQ(entries(root + u"src"_qs).size(), c.How == Kind::Copy ? 2 : 0);
    }
}

// A copy that finds its name taken just before it would take it is made again after the
// question: its first bytes leave the progress, which reaches the total once, at the end.
TEST(FileJobs, ACopyWhoseNameWasTakenGivesItsBytesBack)
{
    QTemporaryDir dir;
    const QString src = dir.path() + u"/"_qs;
    const QString target = src + u"t/"_qs;
    ASSERT_TRUE(QDir().mkpath(target));
    Write(src + u"a.jpg"_qs, Bytes(u"a.jpg"_qs));
    const base::DiskSteps real = base::RealDiskSteps();
    base::DiskSteps steps = SmallPieces(real);
    steps.SyncData = [&](QFileDevice& file) {
        Write(target + u"a.jpg"_qs, "newcomer");
        return real.SyncData(file);
    };
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move across file systems" : "copy");
        QFile::remove(target + u"a.jpg"_qs);
        if (move) {
            steps.Rename = [&](const base::DiskFolder& from, const QString& fromName, const base::DiskFolder& to,
                               const QString& toName, bool replace) {
                return fromName == toName ? EXDEV : real.Rename(from, fromName, to, toName, replace);
            };
        }
        FileJob job(1, FileBytes);
        const fileops::TransferHooks hooks = fileops::RealJobTransferHooks(job, target, steps);
        const base::NameRule free{base::NameRule::Replace::Nothing, {}};
        const auto transfer = move ? hooks.Move : hooks.Copy;
        EXPECT_EQ(transfer(src + u"a.jpg"_qs, target + u"a.jpg"_qs, free), fileops::Arrival::NameTaken);
        EXPECT_EQ(job.Progress().BytesDone, 0);
        EXPECT_EQ(Read(target + u"a.jpg"_qs), QByteArray("newcomer"));
        EXPECT_EQ(Read(src + u"a.jpg"_qs), Bytes(u"a.jpg"_qs));
    }
}

namespace {

// The real disk steps of a job, each logged as it happens, on whichever thread runs it:
// "sync-data a.jpg" (the file whose content is synced, by the name its content starts with),
// "rename .orvalune-1a2b3c4d.part > a.jpg", "sync-folder dst", "remove a.jpg". Before, when
// set, runs before each step with its entry; a step whose entry is in Refuse fails without
// touching the disk. Temporary files have names here, so that a test can see them.
struct JobSteps {
    std::mutex Lock;
    std::condition_variable Changed;
    QStringList Log;
    QStringList Refuse;
    std::function<void(const QString& entry)> Before;
    // Runs when the job asks before reading a piece, with the count of such asks (the first
    // file's are 1 to PiecesPerFile, and so on).
    std::function<void(int piece)> OnPiece;
    int Pieces = 0;

    bool Step(const QString& entry)
    {
        {
            const std::lock_guard guard(Lock);
            Log << entry;
            Changed.notify_all();
        }
        if (Before)
            Before(entry);
        const std::lock_guard guard(Lock);
        return !Refuse.contains(entry);
    }
    // Waits (at most 10 s) until the job has asked before more pieces than `than`.
    bool WaitForPieces(int than)
    {
        std::unique_lock guard(Lock);
        return Changed.wait_for(guard, std::chrono::seconds(10), [&] { return Pieces > than; });
    }
    int PiecesNow()
    {
        const std::lock_guard guard(Lock);
        return Pieces;
    }
    QStringList Taken()
    {
        const std::lock_guard guard(Lock);
        return Log;
    }

    base::DiskSteps Steps()
    {
        const base::DiskSteps real = SmallPieces();
        base::DiskSteps steps = real;
        steps.UnnamedTemp = false;
        steps.Cancelled = [this] {
            int piece = 0;
            {
                const std::lock_guard guard(Lock);
                piece = ++Pieces;
                Changed.notify_all();
            }
            if (OnPiece)
                OnPiece(piece);
            return false;
        };
        steps.SyncData = [this, real](QFileDevice& file) {
            return Step("sync-data " + ContentName(file)) && real.SyncData(file);
        };
        steps.Rename = [this, real](const base::DiskFolder& from, const QString& fromName, const base::DiskFolder& to,
                                    const QString& toName, bool replace) {
            return Step("rename " + fromName + " > " + toName) ? real.Rename(from, fromName, to, toName, replace) : EIO;
        };
        steps.SyncFolder = [this, real](const base::DiskFolder& folder) {
            return Step("sync-folder " + QFileInfo(QDir::cleanPath(folder.Path())).fileName())
                   && real.SyncFolder(folder);
        };
        steps.Remove = [this, real](const base::DiskFolder& folder, const QString& name) {
            return Step("remove " + name) ? real.Remove(folder, name) : EACCES;
        };
        return steps;
    }

    // The name the content of an open temporary file starts with (see Bytes).
    static QString ContentName(const QFileDevice& file)
    {
        const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(file.handle()));
        return QString::fromUtf8(Read(path).left(5));
    }
};

// How often a job asks before a piece of one file: before each of its three pieces and before
// it finds the end.
constexpr int PiecesPerFile = int((FileBytes + KiB - 1) / KiB) + 1;

// Where the files of a move come from: another file system than the temporary folder's where
// the system has one (/dev/shm), so that the move copies, as onto a share.
std::unique_ptr<QTemporaryDir> OtherFileSystem()
{
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/orvalune-test-XXXXXX"));
    QTemporaryDir here;
    if (!dir->isValid() || !here.isValid())
        return nullptr;
    const base::DiskFolder there(dir->path());
    const base::DiskFolder local(here.path());
    if (base::DeviceOfFolder(there) == base::DeviceOfFolder(local))
        return nullptr;
    return dir;
}

std::vector<ImageEntry> Sources(const QString& folder, std::initializer_list<const char*> names)
{
    std::vector<ImageEntry> images;
    for (const char* name : names) {
        Write(folder + QString::fromUtf8(name), Bytes(QString::fromUtf8(name)));
        images.push_back(ImageEntry{folder, QString::fromUtf8(name), true});
    }
    return images;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList Outcomes(const std::vector<fileops::FileRecord>& records)
{
    QStringList outcomes;
    for (const fileops::FileRecord& record : records)
        outcomes << QStringLiteral("%1:%2").arg(record.Index).arg(int(record.Outcome));
    return outcomes;
}

}  // namespace

// A job overlaps its files: the next file is read and written while the one before is synced
// (and named). Each file is still synced before it takes its name, and a move's target folder
// is synced before its source goes; the results come in list order.
TEST(FileJobs, OverlappedFilesAreEachSyncedBeforeTheirNames)
{
    enum class Kind { Copy, MoveAcross, MoveAcrossByRename };
    for (const Kind kind : {Kind::Copy, Kind::MoveAcross, Kind::MoveAcrossByRename}) {
        SCOPED_TRACE(kind == Kind::Copy ? "copy" : kind == Kind::MoveAcross ? "move across" : "move, rename refused");
        QTemporaryDir dir;
        std::unique_ptr<QTemporaryDir> other;
        if (kind == Kind::MoveAcross && !(other = OtherFileSystem())) {
            std::cout << "no second file system: the move across is not tried\n";
            continue;
        }
        const QString src = (other ? other->path() : dir.path()) + u"/src/"_qs;
        const QString dst = dir.path() + u"/dst/"_qs;
        ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(dst));
        const std::vector<ImageEntry> images = Sources(src, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        JobSteps disk;
        base::DiskSteps steps = disk.Steps();
        if (kind == Kind::MoveAcrossByRename) {
            // A file system that cannot rename across folders: the files are copied one by one.
            steps.Rename = [real = steps.Rename](const base::DiskFolder& from, const QString& fromName,
                                                 const base::DiskFolder& to, const QString& toName, bool replace) {
                return fromName == toName ? EXDEV : real(from, fromName, to, toName, replace);
            };
        }
        FileJob job(4, fileops::MarkedBytes(images));
        // While a.jpg is synced, b.jpg is read: the first sync waits for that, and would wait
        // in vain if the files came one after the other.
        bool overlapped = false;
        disk.Before = [&](const QString& entry) {
            if (entry == u"sync-data a.jpg" && kind != Kind::MoveAcrossByRename) {
                overlapped = disk.WaitForPieces(PiecesPerFile);
                EXPECT_GE(job.Progress().FilesDone, 1);  // a.jpg counts as done while it is synced
            }
        };
        fileops::RunTransfer(job, images, dst, kind != Kind::Copy, fileops::RealJobTransferHooks(job, dst, steps));
        EXPECT_EQ(overlapped, kind != Kind::MoveAcrossByRename);
        EXPECT_EQ(Outcomes(job.Records()), QStringList({"0:0", "1:0", "2:0", "3:0"}));
        EXPECT_EQ(job.Progress().FilesDone, 4);
        EXPECT_EQ(Entries(dst), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            EXPECT_EQ(Read(dst + QString::fromUtf8(name)), Bytes(QString::fromUtf8(name))) << name;
        EXPECT_EQ(Entries(src).size(), kind == Kind::Copy ? 4 : 0);

        const QStringList log = disk.Taken();
        QStringList named;
        for (int at = 0; at < log.size(); ++at) {
            const QString& entry = log[at];
            if (!entry.startsWith(u"rename .orvalune-"))
                continue;
            const QString name = entry.section(u" > "_qs, 1);
            named << name;
            // Synced before its name, with nothing else of it in between.
            EXPECT_LT(log.indexOf("sync-data " + name), at) << name.toStdString();
            if (kind == Kind::Copy)
                continue;
            // The new name on the disk before the source goes.
            const int folderSynced = log.indexOf(u"sync-folder dst"_qs, at);
            const int removed = log.indexOf("remove " + name, at);
            EXPECT_LT(at, folderSynced) << name.toStdString();
            EXPECT_LT(folderSynced, removed) << name.toStdString();
        }
        // The names are given in list order.
        EXPECT_EQ(named, QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
        // A copy's folder is synced once, at the end.
        if (kind == Kind::Copy) {
            EXPECT_EQ(log.filter(u"sync-folder"_qs), QStringList{u"sync-folder dst"_qs});
        }
    }
}

// Abbrechen while a.jpg has its name, b.jpg is synced and c.jpg read: no name is given any
// more. b.jpg and c.jpg are given up, nothing else is begun, a.jpg stays done, and no
// temporary file stays; a move's sources but a.jpg's stay.
TEST(FileJobs, AbbrechenInTheOverlapGivesUpEveryFileWithoutItsName)
{
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move across" : "copy");
        QTemporaryDir dir;
        std::unique_ptr<QTemporaryDir> other;
        if (move && !(other = OtherFileSystem())) {
            std::cout << "no second file system: the move across is not tried\n";
            continue;
        }
        const QString src = (other ? other->path() : dir.path()) + u"/src/"_qs;
        const QString dst = dir.path() + u"/dst/"_qs;
        ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(dst));
        const std::vector<ImageEntry> images = Sources(src, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        JobSteps disk;
        const auto job = std::make_shared<FileJob>(int(images.size()), fileops::MarkedBytes(images));
        disk.Before = [&](const QString& entry) {
            if (entry != u"sync-data b.jpg")
                return;
            EXPECT_TRUE(disk.WaitForPieces(2 * PiecesPerFile + 1));  // c.jpg is being read
            for (int waited = 0; waited < 10000 && !QFile::exists(dst + u"a.jpg"_qs); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job->Cancel();
        };
        // c.jpg goes on only once Abbrechen is pressed, in the middle of its bytes.
        disk.OnPiece = [&](int piece) {
            for (int waited = 0; piece == 2 * PiecesPerFile + 2 && !job->Cancelled() && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        fileops::RunTransfer(*job, images, dst, move, fileops::RealJobTransferHooks(*job, dst, disk.Steps()));
        EXPECT_EQ(Outcomes(job->Records()), QStringList({"0:0"}));
        EXPECT_EQ(job->Progress().FilesDone, 1);
        EXPECT_EQ(Entries(dst), QStringList({"a.jpg"}));
        EXPECT_EQ(Read(dst + u"a.jpg"_qs), Bytes(u"a.jpg"_qs));
        EXPECT_EQ(Entries(src),
                  move ? QStringList({"b.jpg", "c.jpg", "d.jpg"}) : QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
        for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
            EXPECT_EQ(Read(src + QString::fromUtf8(name)), Bytes(QString::fromUtf8(name))) << name;
        const QStringList log = disk.Taken();
        EXPECT_TRUE(log.filter(u"d.jpg"_qs).isEmpty()) << log.join(u'|').toStdString();
        EXPECT_TRUE(log.filter(QRegularExpression(u"^rename .* > [bc].jpg$"_qs)).isEmpty())
            << log.join(u'|').toStdString();
    }
}

// A sync or a rename that fails fails its own file: the files before and after it arrive, and
// every file is recorded in list order.
TEST(FileJobs, AFailedSyncOrNameFailsOnlyItsFile)
{
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move across" : "copy");
        QTemporaryDir dir;
        std::unique_ptr<QTemporaryDir> other;
        if (move && !(other = OtherFileSystem())) {
            std::cout << "no second file system: the move across is not tried\n";
            continue;
        }
        const QString src = (other ? other->path() : dir.path()) + u"/src/"_qs;
        const QString dst = dir.path() + u"/dst/"_qs;
        ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(dst));
        const std::vector<ImageEntry> images = Sources(src, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        JobSteps disk;
        disk.Before = [&](const QString& entry) {
            // The name of c.jpg's temporary file is known only now.
            if (entry.startsWith(u"rename ") && entry.endsWith(u" > c.jpg")) {
                const std::lock_guard guard(disk.Lock);
                disk.Refuse << entry;
            }
        };
        disk.Refuse << u"sync-data b.jpg"_qs;
        FileJob job(4, fileops::MarkedBytes(images));
        fileops::RunTransfer(job, images, dst, move, fileops::RealJobTransferHooks(job, dst, disk.Steps()));
        const int done = int(fileops::FileOutcome::Done);
        const int failed = int(fileops::FileOutcome::Failed);
        EXPECT_EQ(Outcomes(job.Records()),
                  QStringList({QStringLiteral("0:%1").arg(done), QStringLiteral("1:%1").arg(failed),
                               QStringLiteral("2:%1").arg(failed), QStringLiteral("3:%1").arg(done)}));
        EXPECT_EQ(Entries(dst), QStringList({"a.jpg", "d.jpg"}));
        EXPECT_EQ(Entries(src),
                  move ? QStringList({"b.jpg", "c.jpg"}) : QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
        EXPECT_EQ(job.Progress().FilesDone, 4);
    }
}
