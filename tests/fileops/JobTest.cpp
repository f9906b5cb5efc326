#include "fileops/Job.h"
#include "fileops/FileSystem.h"

#include "base/DiskNames.h"
#include "support/QStringPrint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <deque>
#include <optional>

using fileops::ConflictAnswer;
using fileops::ConflictReply;
using fileops::FileJob;
using imagelist::ImageEntry;

namespace {

constexpr qint64 MiB = qint64(1) << 20;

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
    std::vector<Marked> Images;         // in the source folder, each 2.5 MiB of its own bytes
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
    bytes.resize(5 * MiB / 2, 'x');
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
        // the source, each 2.5 MiB.
        EXPECT_EQ(question->DestInfo, QStringLiteral("(3 Bytes)"));
        EXPECT_EQ(question->SourceInfo, QStringLiteral("(2.621.440 Bytes)"));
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
         5 * MiB / 2 + 1, 1, 0, {{"a.jpg", "a.jpg"}}, {"a.jpg", "b.jpg", "c.jpg"}},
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
        fileops::TransferHooks hooks = fileops::RealJobTransferHooks(*job, dst);
        if (c.CancelAtByte >= 0) {
            // Abbrechen pressed once the copy has reached that byte, as the window would.
            const auto counted = [job, at = c.CancelAtByte](qint64 bytes) {
                job->AddBytes(bytes);
                if (job->Progress().BytesDone >= at)
                    job->Cancel();
                return !job->Cancelled();
            };
            hooks.Copy = [counted](const QString& from, const QString& to, const base::NameRule& rule) {
                const base::DiskFolder folder(base::FolderOfPath(to));
                return fileops::ArrivalOf(fileops::CopyIntoFolder(from, folder, QFileInfo(to).fileName(), rule,
                                                                  base::RealDiskSteps(), counted));
            };
            // Across file systems a move is such a copy; the rename cannot be seen here.
            hooks.Move = [counted](const QString& from, const QString& to, const base::NameRule& rule) {
                const base::DiskSteps real = base::RealDiskSteps();
                base::DiskSteps steps = real;
                steps.Rename = [real](const base::DiskFolder& fromFolder, const QString& fromName,
                                      const base::DiskFolder& toFolder, const QString& toName, bool replace) {
                    return fromName == toName ? EXDEV : real.Rename(fromFolder, fromName, toFolder, toName, replace);
                };
                const base::DiskFolder folder(base::FolderOfPath(to));
                return fileops::ArrivalOf(
                    fileops::MoveIntoFolder(from, folder, QFileInfo(to).fileName(), rule, steps, counted));
            };
        }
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
    EXPECT_EQ(job->Progress().BytesTotal, 5 * MiB);
    fileops::RunTransfer(*job, images, src + QStringLiteral("t/"), false,
                         fileops::RealJobTransferHooks(*job, src + QStringLiteral("t/")));
    EXPECT_EQ(job->Progress().BytesDone, 5 * MiB);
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
    std::vector<QString> steps;
    base::DiskSteps counted = base::RealDiskSteps();
    counted.SyncData = [&steps, sync = counted.SyncData](QFileDevice& file) {
        steps.push_back(QStringLiteral("data"));
        return sync(file);
    };
    counted.SyncFolder = [&steps, sync = counted.SyncFolder](const base::DiskFolder& folder) {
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
        bool swapped = false;
        const auto swap = [&] {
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
    base::DiskSteps steps = real;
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
        FileJob job(1, 5 * MiB / 2);
        const fileops::TransferHooks hooks = fileops::RealJobTransferHooks(job, target, steps);
        const base::NameRule free{base::NameRule::Replace::Nothing, {}};
        const auto transfer = move ? hooks.Move : hooks.Copy;
        EXPECT_EQ(transfer(src + u"a.jpg"_qs, target + u"a.jpg"_qs, free), fileops::Arrival::NameTaken);
        EXPECT_EQ(job.Progress().BytesDone, 0);
        EXPECT_EQ(Read(target + u"a.jpg"_qs), QByteArray("newcomer"));
        EXPECT_EQ(Read(src + u"a.jpg"_qs), Bytes(u"a.jpg"_qs));
    }
}
