#include "viewer/Main.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "fileops/FileSystem.h"
#include "fileops/Job.h"
#include "fileops/JobWindow.h"
#include "fileops/Overwrite.h"
#include "fileops/Prompts.h"
#include "fileops/Transfer.h"
#include "widgets/FolderPicker.h"
#include "widgets/WindowKeys.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct TMainForm::TargetAnswer {
    std::mutex Guard;
    std::condition_variable Given;
    std::optional<QString> Folder;  // empty text: the pick named no folder

    void Give(const QString& folder)
    {
        const std::lock_guard lock(Guard);
        Folder = folder;
        Given.notify_all();
    }
    // The folder the check found, once it answers; nothing when the job is cancelled first.
    std::optional<QString> Await(const fileops::FileJob& job)
    {
        std::unique_lock lock(Guard);
        // The job's Abbrechen is a flag without a signal: looked at a few times a second.
        while (!Given.wait_for(lock, std::chrono::milliseconds(50), [this] { return Folder.has_value(); })) {
            if (job.Cancelled())
                return std::nullopt;
        }
        return Folder;
    }
};

namespace {

bool AskYesNo(QWidget* parent, const fileops::Prompts& prompts, const QString& question)
{
    if (prompts.Confirm)
        return prompts.Confirm(question);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return ExecModal(box) == QMessageBox::Yes;
}

// The path as the dialog gives it; ChosenFolder makes it the folder's own name.
std::optional<QString> PickPath(QWidget* parent, const fileops::Prompts& prompts, const QString& startFolder)
{
    if (prompts.PickPath)
        return prompts.PickPath(startFolder);
    const std::unique_ptr<QFileDialog> picker(widgets::MakeFolderPicker(parent));
    return widgets::PickQtPath(*picker, startFolder);
}

// The folder of a picked path, by its own name, when it exists; else empty.
QString ChosenFolder(const QString& picked)
{
    const std::optional<QString> folder = widgets::FolderOfPick(picked);
    return folder && base::IsFolderOnDisk(*folder) ? *folder : QString();
}

fileops::ConflictReply AskOnConflict(const fileops::Prompts& prompts, TOverwriteForm* dialog,
                                     const QString& sourceFolder, const QString& sourceName,
                                     const fileops::FileJob::Question& question)
{
    if (prompts.Conflict)
        return prompts.Conflict(sourceFolder, sourceName, question.Name);
    if (!dialog)
        return {fileops::ConflictAnswer::Skip, {}, false};  // never replace a file without asking
    dialog->SourceFolder = sourceFolder;
    dialog->SourceName = sourceName;
    dialog->FileName = question.Name;
    dialog->DestInfo = question.DestInfo;
    dialog->SourceInfo = question.SourceInfo;
    dialog->TargetFolder = question.TargetFolder;
    switch (OverwriteResult(ExecModal(*dialog))) {
    case OverwriteResult::Yes:
        return {fileops::ConflictAnswer::UseName, dialog->FileName, dialog->MOverwrite->isChecked()};
    case OverwriteResult::No:
        return {fileops::ConflictAnswer::Skip, {}, false};
    case OverwriteResult::Cancel:
        break;
    }
    return {fileops::ConflictAnswer::Cancel, {}, false};
}

}  // namespace

bool TMainForm::ConfirmOperation(const QString& verb)
{
    if (List.IsEmpty())
        return false;
    const fileops::Confirmation confirmation = fileops::ConfirmationText(verb, List.Entries(), List.CurrentIndex());
    if (!AskYesNo(this, Prompts, confirmation.Question))
        return false;
    if (confirmation.NamedIndex >= 0 && !List.At(confirmation.NamedIndex).Selected) {
        // With nothing marked, the named image becomes the marked one the command works on.
        List.Mark(confirmation.NamedIndex);
        RequestRepaint();
    }
    return true;
}

int TMainForm::MarkedCount() const
{
    const std::vector<imagelist::ImageEntry>& images = List.Entries();
    return int(std::count_if(images.begin(), images.end(), [](const auto& e) { return e.Selected; }));
}

void TMainForm::TransferSelection(bool move)
{
    // The worker has a list of its own: one abandoned on a dead share never touches ours.
    const auto job = std::make_shared<fileops::FileJob>(MarkedCount(), 0);
    fileops::StartDetached(job, [images = List.Entries(), target = TargetFolder, pending = PendingTarget,
                                 move](fileops::FileJob& j) mutable {
        if (pending) {
            const std::optional<QString> chosen = pending->Await(j);
            if (!chosen)
                return;
            if (!chosen->isEmpty())
                target = *chosen;
        }
        j.SetBytesTotal(fileops::MarkedBytes(images));
        fileops::RunTransfer(j, images, target, move, fileops::RealJobTransferHooks(j, target));
    });
    const auto ask = [this](const fileops::FileJob::Question& question) {
        // The image in question stays on screen behind the dialog.
        GoToImage(question.Index);
        const imagelist::ImageEntry& entry = List.At(question.Index);
        return AskOnConflict(Prompts, OverwriteWindow, entry.Folder, entry.Name, question);
    };
    (void)fileops::FollowJob(this, *job, move ? QStringLiteral("Verschieben") : QStringLiteral("Kopieren"), ask);
    // What the worker recorded is what happened, also when it was abandoned in a file.
    const std::vector<fileops::FileRecord> records = job->Records();
    std::vector<imagelist::ImageEntry> images = List.Entries();
    bool anyMoved = false;
    for (const fileops::FileRecord& record : records) {
        if (record.NewName.isEmpty() || record.Index < 0 || record.Index >= std::ssize(images))
            continue;
        // Moved entries now name their new place.
        images[size_t(record.Index)].Folder = record.NewFolder;
        images[size_t(record.Index)].Name = record.NewName;
        anyMoved = true;
    }
    if (anyMoved)
        List.ReplaceList(std::move(images), List.CurrentIndex());
    StatusMessage = fileops::TransferMessage(fileops::CountRecords(records), move);
    RequestRepaint();
}

void TMainForm::RemoveSelected(bool deleteFiles)
{
    std::vector<imagelist::ImageEntry> images = List.Entries();
    // The marks of the entries that stay, in order: a cancelled delete keeps the entries whose
    // files it never reached, still marked.
    std::vector<bool> keptMarks;
    if (deleteFiles) {
        const auto job = std::make_shared<fileops::FileJob>(MarkedCount(), 0);
        fileops::StartDetached(
            job, [images](fileops::FileJob& j) { fileops::RunDelete(j, images, fileops::DeleteOneFile); });
        (void)fileops::FollowJob(this, *job, QStringLiteral("Löschen"), {});
        std::vector<bool> reached(images.size(), false);
        for (const fileops::FileRecord& record : job->Records()) {
            if (record.Index >= 0 && record.Index < std::ssize(images))
                reached[size_t(record.Index)] = true;
        }
        for (size_t i = 0; i < images.size(); ++i) {
            if (images[i].Selected && !reached[i]) {
                images[i].Selected = false;
                keptMarks.push_back(true);
            } else if (!images[i].Selected) {
                keptMarks.push_back(false);
            }
        }
        StatusMessage = fileops::DeleteMessage(fileops::CountRecords(job->Records()).Done);
    }
    fileops::RemoveResult result = fileops::RemoveMarked(std::move(images), List.CurrentIndex(), {});
    for (size_t i = 0; i < keptMarks.size() && i < result.Images.size(); ++i)
        result.Images[i].Selected = keptMarks[i];
    List.ReplaceList(std::move(result.Images), result.CurrentIndex);
    GoToImage(List.CurrentIndex());
}

void TMainForm::MSelDeleteClick()
{
    if (ConfirmOperation(QStringLiteral("gelöscht")))
        RemoveSelected(true);
}

void TMainForm::MSelCopyClick()
{
    if (ConfirmOperation(QStringLiteral("kopiert")))
        TransferSelection(false);
}

void TMainForm::MSelMoveClick()
{
    if (ConfirmOperation(QStringLiteral("verschoben")))
        TransferSelection(true);
}

void TMainForm::MRemoveClick()
{
    if (ConfirmOperation(QStringLiteral("aus der Liste gelöscht")))
        RemoveSelected(false);
}

void TMainForm::MSetFolderClick()
{
    const std::optional<QString> path = PickPath(this, Prompts, TargetFolder);
    if (!path)
        return;
    // Found on a worker, as the folder may sit on a share that takes long or never answers (and
    // a name Qt cannot show lists its folder): a later answer still makes it the target.
    constexpr int WaitForFolderMs = 300;
    auto answer = std::make_shared<TargetAnswer>();
    const std::optional<QString> folder = FolderCheck->Run(
        [picked = *path, answer] {
            QString chosen = ChosenFolder(picked);
            answer->Give(chosen);
            return chosen;
        },
        [this, answer](const QString& later) {
            if (PendingTarget == answer)
                PendingTarget.reset();
            if (!later.isEmpty())
                TargetFolderChosen(later);
        },
        WaitForFolderMs);
    if (!folder) {
        PendingTarget = std::move(answer);
        return;
    }
    PendingTarget.reset();
    if (!folder->isEmpty())
        TargetFolderChosen(*folder);
}

void TMainForm::TargetFolderChosen(const QString& folder)
{
    TargetFolder = folder;
    StatusMessage = QStringLiteral("Zielordner auf »%1« geändert").arg(base::ShownName(TargetFolder));
    RequestRepaint();
}
