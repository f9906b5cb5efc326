#include "fileops/Job.h"

#include "base/Detached.h"
#include "base/DiskNames.h"
#include "base/Paths.h"
#include "fileops/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

namespace fileops {

FileJob::FileJob(int filesTotal, qint64 bytesTotal)
{
    State.FilesTotal = filesTotal;
    State.BytesTotal = bytesTotal;
}

void FileJob::SetBytesTotal(qint64 bytes)
{
    const std::lock_guard guard(Lock);
    State.BytesTotal = bytes;
}

void FileJob::StartFile(const QString& name)
{
    const std::lock_guard guard(Lock);
    State.CurrentName = name;
}

bool FileJob::AddBytes(qint64 bytes)
{
    {
        const std::lock_guard guard(Lock);
        State.BytesDone += bytes;
    }
    return !Cancelled();
}

void FileJob::Written(int index, bool written)
{
    const std::lock_guard guard(Lock);
    if (!written) {
        WrittenAhead.erase(index);
        return;
    }
    WrittenAhead.insert(index);
    State.CurrentName.clear();
}

void FileJob::Record(const FileRecord& record)
{
    const std::lock_guard guard(Lock);
    Done.push_back(record);
    WrittenAhead.erase(record.Index);
    ++State.FilesDone;
    State.CurrentName.clear();
}

ConflictReply FileJob::Ask(const Question& question)
{
    std::unique_lock guard(Lock);
    Reply.reset();
    Asked = question;
    Changed.wait(guard, [this] { return Reply.has_value() || Cancelled(); });
    Asked.reset();
    if (!Reply)
        return {ConflictAnswer::Cancel, {}, false};
    return *std::exchange(Reply, std::nullopt);
}

void FileJob::Finish()
{
    const std::lock_guard guard(Lock);
    Finished = true;
    State.CurrentName.clear();
    Changed.notify_all();
}

void FileJob::Cancel()
{
    const std::lock_guard guard(Lock);
    CancelFlag = true;
    Changed.notify_all();
}

bool FileJob::IsFinished() const
{
    const std::lock_guard guard(Lock);
    return Finished;
}

bool FileJob::WaitFinished(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(Lock);
    return Changed.wait_for(guard, timeout, [this] { return Finished; });
}

JobProgress FileJob::Progress() const
{
    const std::lock_guard guard(Lock);
    JobProgress progress = State;
    progress.FilesDone += int(WrittenAhead.size());
    return progress;
}

std::vector<FileRecord> FileJob::Records() const
{
    const std::lock_guard guard(Lock);
    return Done;
}

std::optional<FileJob::Question> FileJob::PendingQuestion() const
{
    const std::lock_guard guard(Lock);
    // A cancelled job asks nothing more, also before its worker has seen the cancel.
    return Reply || Cancelled() ? std::nullopt : Asked;
}

void FileJob::Answer(const ConflictReply& reply)
{
    const std::lock_guard guard(Lock);
    if (!Asked)
        return;
    Reply = reply;
    Changed.notify_all();
}

void StartDetached(const std::shared_ptr<FileJob>& job, std::function<void(FileJob&)> work)
{
    // The worker keeps its job (and what the work captured) alive itself. Without a thread the
    // job ends at once, having done nothing.
    if (!base::RunDetached([job, work = std::move(work)] {
            work(*job);
            job->Finish();
        }))
        job->Finish();
}

TransferResult CountRecords(const std::vector<FileRecord>& records)
{
    TransferResult result;
    for (const FileRecord& record : records) {
        if (record.Outcome == FileOutcome::Done)
            ++result.Done;
        else if (record.Outcome == FileOutcome::Failed)
            ++result.Failed;
    }
    return result;
}

void RunTransfer(FileJob& job, std::vector<imagelist::ImageEntry> images, const QString& targetFolder, bool move,
                 TransferHooks fileSystem)
{
    const auto inFlight = [&job](auto call) {
        return [&job, call](const QString& from, const QString& to, const base::NameRule& rule) {
            job.StartFile(base::SplitFolderAndName(from).Name);
            return call(from, to, rule);
        };
    };
    fileSystem.Copy = inFlight(fileSystem.Copy);
    fileSystem.Move = inFlight(fileSystem.Move);
    if (fileSystem.BeginCopy)
        fileSystem.BeginCopy = inFlight(fileSystem.BeginCopy);
    if (fileSystem.BeginMove)
        fileSystem.BeginMove = inFlight(fileSystem.BeginMove);
    fileSystem.Written = [&job](int index, bool written) { job.Written(index, written); };
    // The details are read here, on the worker: a share that never answers holds the job,
    // which can be cancelled, and not the window.
    fileSystem.AskOnConflict = [&job, &images, &targetFolder](int index, const QString& name) {
        return job.Ask({index, name, FileInfoText(targetFolder + name), FileInfoText(images[size_t(index)].FullPath()),
                        targetFolder});
    };
    fileSystem.Cancelled = [&job] { return job.Cancelled(); };
    fileSystem.Finished = [&job, &targetFolder, move](int index, FileOutcome outcome, const QString& name) {
        FileRecord record{index, outcome, {}, {}};
        if (move && outcome == FileOutcome::Done) {
            record.NewFolder = targetFolder;
            record.NewName = name;
        }
        job.Record(record);
    };
    (void)TransferMarked(images, targetFolder, move, fileSystem);
}

void RunDelete(FileJob& job, const std::vector<imagelist::ImageEntry>& images,
               const std::function<bool(const QString& path)>& deleteFile)
{
    for (int i = 0; i < std::ssize(images); ++i) {
        if (!images[size_t(i)].Selected)
            continue;
        if (job.Cancelled())
            return;
        job.StartFile(images[size_t(i)].Name);
        const bool deleted = deleteFile(images[size_t(i)].FullPath());
        job.Record({i, deleted ? FileOutcome::Done : FileOutcome::Failed, {}, {}});
    }
}

qint64 MarkedBytes(const std::vector<imagelist::ImageEntry>& images)
{
    qint64 total = 0;
    for (const imagelist::ImageEntry& entry : images) {
        if (!entry.Selected)
            continue;
        const base::DiskStat stat = base::StatOnDisk(entry.FullPath());
        if (stat.Kind == base::DiskKind::File && stat.Size > 0)
            total += stat.Size;
    }
    return total;
}

namespace {

// Once the job is cancelled no new name appears: the rename that would give the copy (or the
// moved file) its name is the last moment to give up.
base::DiskSteps GuardedSteps(FileJob& job, const base::DiskSteps& steps)
{
    base::DiskSteps guarded = steps;
    guarded.Rename = [&job, rename = steps.Rename](const base::DiskFolder& from, const QString& fromName,
                                                   const base::DiskFolder& to, const QString& toName, bool replace) {
        return job.Cancelled() ? ECANCELED : rename(from, fromName, to, toName, replace);
    };
    return guarded;
}

// The name of `path` in `folder` (a folder path ending in the separator); empty when the path
// lies elsewhere.
QString NameIn(const QString& folder, const QString& path)
{
    return path.startsWith(folder) ? path.mid(folder.size()) : QString();
}

StagedArrival FailedArrival()
{
    return {{}, [] { return Arrival::Failed; }};
}

Arrival RunStaged(const StagedArrival& staged)
{
    if (staged.Sync)
        staged.Sync();
    return staged.Name();
}

}  // namespace

base::RenameResult CopyWithProgress(const QString& from, const base::DiskFolder& folder, const QString& name,
                                    const base::NameRule& rule, FileJob& job, const base::DiskSteps& steps)
{
    return CopyIntoFolder(from, folder, name, rule, GuardedSteps(job, steps),
                          [&job](qint64 bytes) { return job.AddBytes(bytes); });
}

base::RenameResult MoveWithProgress(const QString& from, const base::DiskFolder& folder, const QString& name,
                                    const base::NameRule& rule, FileJob& job, const base::DiskSteps& steps)
{
    return MoveIntoFolder(from, folder, name, rule, GuardedSteps(job, steps),
                          [&job](qint64 bytes) { return job.AddBytes(bytes); });
}

TransferHooks RealJobTransferHooks(FileJob& job, const QString& targetFolder, const base::DiskSteps& steps)
{
    TransferHooks hooks = RealTransferHooks();
    const auto folder = std::make_shared<const base::DiskFolder>(targetFolder);
    // What stands under a name is looked at in the held folder too, so that the question, the
    // identity of the file asked about and the rename all concern one folder.
    hooks.FileExists = [folder, targetFolder](const QString& path) {
        const QString name = NameIn(targetFolder, path);
        return name.isEmpty() ? FileExists(path) : base::StatInFolder(*folder, name).Kind == base::DiskKind::File;
    };
    hooks.Identify = [folder, targetFolder](const QString& path) -> std::optional<base::FileIdentity> {
        const QString name = NameIn(targetFolder, path);
        if (name.isEmpty())
            return base::IdentityOnDisk(path);
        const base::DiskStat stat = base::StatInFolder(*folder, name, false);
        if (stat.Kind == base::DiskKind::None)
            return std::nullopt;
        return base::IdentityOf(stat);
    };
    // Named by the files' own threads, one after the other, synced by the run's at the end.
    const auto owed = std::make_shared<std::atomic<bool>>(false);
    base::DiskSteps later = steps;
    later.SyncFolder = [owed](const base::DiskFolder&) {
        *owed = true;
        return true;
    };
    const auto begin = [&job, folder, targetFolder](bool move, const base::DiskSteps& diskSteps) {
        return [&job, folder, targetFolder, move, guarded = GuardedSteps(job, diskSteps)](
                   const QString& from, const QString& to, const base::NameRule& rule) {
            const QString name = NameIn(targetFolder, to);
            if (name.isEmpty())
                return FailedArrival();
            // The bytes of this file: a copy that found its name taken is made again once the
            // user has settled the conflict, and the bytes of the first try do not count, or
            // the bar would be full before the job is.
            const auto bytes = std::make_shared<qint64>(0);
            const ByteCounter counted = [&job, bytes](qint64 piece) {
                *bytes += piece;
                return job.AddBytes(piece);
            };
            const StagedRename staged = move ? BeginMoveIntoFolder(from, *folder, name, rule, guarded, counted)
                                             : BeginCopyIntoFolder(from, *folder, name, rule, guarded, counted);
            // The held folder lives as long as the file's steps.
            return StagedArrival{staged.Sync, [&job, folder, bytes, nameIt = staged.Name] {
                                     const base::RenameResult result = nameIt();
                                     if (result == base::RenameResult::NameTaken)
                                         (void)job.AddBytes(-std::exchange(*bytes, 0));
                                     return ArrivalOf(result);
                                 }};
        };
    };
    hooks.BeginCopy = begin(false, later);
    hooks.BeginMove = begin(true, steps);
    hooks.Copy = [beginCopy = hooks.BeginCopy](const QString& from, const QString& to, const base::NameRule& rule) {
        return RunStaged(beginCopy(from, to, rule));
    };
    hooks.Move = [beginMove = hooks.BeginMove](const QString& from, const QString& to, const base::NameRule& rule) {
        return RunStaged(beginMove(from, to, rule));
    };
    hooks.AfterAll = [owed, folder, sync = steps.SyncFolder] {
        if (owed->exchange(false))
            (void)sync(*folder);
    };
    return hooks;
}

imagelist::ListWriteResult SaveListJob(FileJob& job, const QString& listPath,
                                       const std::vector<imagelist::ImageEntry>& images, const base::DiskSteps& steps)
{
    job.StartFile(base::SplitFolderAndName(listPath).Name);
    return imagelist::WriteListFile(listPath, images, base::HostStyle, GuardedSteps(job, steps));
}

}  // namespace fileops
