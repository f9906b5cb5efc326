#pragma once

#include "base/DurableFile.h"
#include "fileops/Transfer.h"
#include "imagelist/ImageEntry.h"
#include "imagelist/ListFile.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// File jobs (copy, move, delete, list save and list reading) run on a worker thread of their
// own, so that a slow or dead share never holds the windows. The window follows a job through
// its progress, answers its questions and may cancel it; a worker that is stuck in a call
// that never returns is abandoned, never waited for.
namespace fileops {

struct JobProgress {
    // Files finished, whatever came of them. A file of a copy or move counts from the moment
    // all its bytes are written, while it is still being synced and named.
    int FilesDone = 0;
    int FilesTotal = 0;
    QString CurrentName;  // the file in flight (lossless form), empty between files
    qint64 BytesDone = 0;
    qint64 BytesTotal = 0;
};

struct FileRecord {
    int Index = -1;  // the entry of the list the job was given
    FileOutcome Outcome = FileOutcome::Skipped;
    QString NewFolder, NewName;  // a move that arrived: the file's new place
};

// The state one job shares between its worker and the window. It lives as long as either
// holds it, so an abandoned worker that comes back one day writes into it harmlessly.
class FileJob {
public:
    FileJob(int filesTotal, qint64 bytesTotal);

    // ---- the worker's side
    void SetBytesTotal(qint64 bytes);
    void StartFile(const QString& name);
    // Adds bytes moved of the file in flight; false once the job is cancelled.
    bool AddBytes(qint64 bytes);
    // The file of the entry `index` has all its bytes written (true): it counts as finished
    // while it is synced and named, and no file is in flight until the next one starts. Or it
    // has not after all (false): it is written again, or given up.
    void Written(int index, bool written);
    void Record(const FileRecord& record);
    [[nodiscard]] bool Cancelled() const { return CancelFlag.load(); }
    // A name conflict put to the window: the marked entry `Index` whose `Name` exists in
    // the target folder, with the details the dialog shows of both files, read here on the
    // worker ("(1.234 Bytes)").
    struct Question {
        int Index = -1;
        QString Name;
        QString DestInfo;
        QString SourceInfo;
        QString TargetFolder;  // the folder the file goes into, as the job writes it
    };
    // Puts a name conflict to the window and waits for the answer; Cancel when the job is
    // cancelled meanwhile.
    ConflictReply Ask(const Question& question);
    void Finish();

    // ---- the window's side
    void Cancel();
    [[nodiscard]] bool IsFinished() const;
    // Waits at most `timeout` for the worker to end; true when it has.
    bool WaitFinished(std::chrono::milliseconds timeout) const;
    [[nodiscard]] JobProgress Progress() const;
    [[nodiscard]] std::vector<FileRecord> Records() const;
    [[nodiscard]] std::optional<Question> PendingQuestion() const;
    void Answer(const ConflictReply& reply);

private:
    std::atomic<bool> CancelFlag{false};
    mutable std::mutex Lock;
    mutable std::condition_variable Changed;
    JobProgress State;
    std::vector<FileRecord> Done;
    std::set<int> WrittenAhead;  // written, not yet recorded
    std::optional<Question> Asked;
    std::optional<ConflictReply> Reply;
    bool Finished = false;
};

// Starts `work` on a detached thread that holds the job until it ends, and marks the job
// finished then.
void StartDetached(const std::shared_ptr<FileJob>& job, std::function<void(FileJob&)> work);

// The counts of a transfer or delete job from what it recorded: files that were done or
// failed; a file the user cancelled in flight counts nowhere.
[[nodiscard]] TransferResult CountRecords(const std::vector<FileRecord>& records);

// The copy or move of the marked entries of `images` (the job's own copy) into targetFolder
// as TransferMarked does it, every file recorded and the conflicts asked through the job,
// each with the details of the file in the target folder and of the source.
// `fileSystem` is RealTransferHooks() but for tests; its Copy and Move are wrapped so that the
// job sees which file is in flight.
void RunTransfer(FileJob& job, std::vector<imagelist::ImageEntry> images, const QString& targetFolder, bool move,
                 TransferHooks fileSystem);

// Deletes the files of the marked entries, recording each; stops before the next file once
// cancelled.
void RunDelete(FileJob& job, const std::vector<imagelist::ImageEntry>& images,
               const std::function<bool(const QString& path)>& deleteFile);

// The bytes of all marked files that exist (for the progress bar); a file whose size cannot
// be read counts 0. Runs on the worker like every other call on the user's files.
[[nodiscard]] qint64 MarkedBytes(const std::vector<imagelist::ImageEntry>& images);

// CopyIntoFolder and MoveIntoFolder with the bytes reported to the job and the copy stopped
// (and its partial file removed) once the job is cancelled; a move's source then stays.
// Once the job is cancelled no new name appears.
[[nodiscard]] base::RenameResult CopyWithProgress(const QString& from, const base::DiskFolder& folder,
                                                  const QString& name, const base::NameRule& rule, FileJob& job,
                                                  const base::DiskSteps& steps = base::RealDiskSteps());
[[nodiscard]] base::RenameResult MoveWithProgress(const QString& from, const base::DiskFolder& folder,
                                                  const QString& name, const base::NameRule& rule, FileJob& job,
                                                  const base::DiskSteps& steps = base::RealDiskSteps());

// RealTransferHooks() with the calls above, on `steps`, for a job into `targetFolder` (ending
// in the separator). The folder is opened here, once, and held for the job: every file of the
// job is made, named and looked at in the folder the user chose, also when that folder is
// renamed or replaced by a link meanwhile. A copy's folder is synced once when the run ends
// instead of after each file (a round trip each on a share), before the job reports anything
// done. A move syncs at once: its source goes only once the new name is on the disk.
// BeginCopy and BeginMove let the files overlap (TransferMarked): the next file is read and
// written while the ones before are synced and named. Once the job is cancelled no file takes
// its name any more: every file without its name by then is given up, the one whose bytes
// are being read as well as those being synced or waiting for their turn, and a move's source
// stays. Copy and Move are the same steps one after the other.
[[nodiscard]] TransferHooks RealJobTransferHooks(FileJob& job, const QString& targetFolder,
                                                 const base::DiskSteps& steps = base::RealDiskSteps());

// The list file written as WriteListFile does it; a job cancelled before the new file takes
// the name leaves the old one as it was.
[[nodiscard]] imagelist::ListWriteResult SaveListJob(FileJob& job, const QString& listPath,
                                                     const std::vector<imagelist::ImageEntry>& images,
                                                     const base::DiskSteps& steps = base::RealDiskSteps());

}  // namespace fileops
