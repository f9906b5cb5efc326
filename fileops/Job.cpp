#include "fileops/Job.h"

#include "fileops/FileSystem.h"
#include "imagelist/Detached.h"
#include "imagelist/DiskNames.h"
#include "imagelist/Paths.h"

#include <algorithm>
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

void FileJob::Record(const FileRecord& record)
{
    const std::lock_guard guard(Lock);
    Done.push_back(record);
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
    return State;
}

std::vector<FileRecord> FileJob::Records() const
{
    const std::lock_guard guard(Lock);
    return Done;
}

std::optional<FileJob::Question> FileJob::PendingQuestion() const
{
    const std::lock_guard guard(Lock);
    return Reply ? std::nullopt : Asked;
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
    if (!imagelist::RunDetached([job, work = std::move(work)] {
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
        return [&job, call](const QString& from, const QString& to) {
            job.StartFile(imagelist::SplitFolderAndName(from).Name);
            return call(from, to);
        };
    };
    fileSystem.Copy = inFlight(fileSystem.Copy);
    fileSystem.Move = inFlight(fileSystem.Move);
    // The details are read here, on the worker: a share that never answers holds the job,
    // which can be cancelled, and not the window.
    fileSystem.AskOnConflict = [&job, &images, &targetFolder](int index, const QString& name) {
        return job.Ask(
            {index, name, FileInfoText(targetFolder + name), FileInfoText(images[size_t(index)].FullPath())});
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
        const imagelist::DiskStat stat = imagelist::StatOnDisk(entry.FullPath());
        if (stat.Kind == imagelist::DiskKind::File && stat.Size > 0)
            total += stat.Size;
    }
    return total;
}

namespace {

// Once the job is cancelled no new name appears: the rename that would give the copy (or the
// moved file) its name is the last moment to give up.
imagelist::DiskSteps GuardedSteps(FileJob& job, const imagelist::DiskSteps& steps)
{
    imagelist::DiskSteps guarded = steps;
    guarded.Rename = [&job, rename = steps.Rename](const QString& from, const QString& to) {
        return job.Cancelled() ? imagelist::RenameResult::Failed : rename(from, to);
    };
    return guarded;
}

}  // namespace

bool CopyWithProgress(const QString& from, const QString& to, FileJob& job, const imagelist::DiskSteps& steps)
{
    return CopyOneFile(from, to, GuardedSteps(job, steps), [&job](qint64 bytes) { return job.AddBytes(bytes); });
}

bool MoveWithProgress(const QString& from, const QString& to, FileJob& job, const imagelist::DiskSteps& steps)
{
    return MoveOneFile(from, to, GuardedSteps(job, steps), [&job](qint64 bytes) { return job.AddBytes(bytes); });
}

TransferHooks RealJobTransferHooks(FileJob& job, const imagelist::DiskSteps& steps)
{
    TransferHooks hooks = RealTransferHooks();
    auto unsynced = std::make_shared<std::vector<QString>>();
    imagelist::DiskSteps later = steps;
    later.SyncFolder = [unsynced](const QString& folder) {
        if (std::find(unsynced->begin(), unsynced->end(), folder) == unsynced->end())
            unsynced->push_back(folder);
        return true;
    };
    hooks.Copy = [&job, later](const QString& from, const QString& to) {
        return CopyWithProgress(from, to, job, later);
    };
    hooks.Move = [&job, steps](const QString& from, const QString& to) {
        return MoveWithProgress(from, to, job, steps);
    };
    hooks.AfterAll = [unsynced, sync = steps.SyncFolder] {
        for (const QString& folder : std::exchange(*unsynced, {}))
            (void)sync(folder);
    };
    return hooks;
}

imagelist::ListWriteResult SaveListJob(FileJob& job, const QString& listPath,
                                       const std::vector<imagelist::ImageEntry>& images,
                                       const imagelist::DiskSteps& steps)
{
    job.StartFile(imagelist::SplitFolderAndName(listPath).Name);
    return imagelist::WriteListFile(listPath, images, imagelist::HostStyle, GuardedSteps(job, steps));
}

}  // namespace fileops
