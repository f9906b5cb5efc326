#include "viewer/Main.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "fileops/FileSystem.h"
#include "fileops/Job.h"
#include "fileops/JobWindow.h"
#include "fileops/ListAfterJob.h"
#include "fileops/Overwrite.h"
#include "fileops/Prompts.h"
#include "fileops/Transfer.h"
#include "imagelist/ListFile.h"
#include "viewer/LocationReader.h"
#include "widgets/FolderPicker.h"
#include "widgets/WindowKeys.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>

#include <memory>

namespace {

void ShowError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    ExecModal(box);
}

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

// ---- Image list ----

void TMainForm::OpenLocation(const QString& path)
{
    InstallLocation(viewer::ReadLocation(path));
}

void TMainForm::InstallLocation(viewer::TListedLocation listed)
{
    if (listed.ListUnreadable) {
        // The list stays as it was, as a list file that cannot be read replaces nothing.
        StatusMessage = QStringLiteral("Konnte Bilderliste nicht öffnen!");
        List.ReplaceList(List.Entries(), 0);
    } else {
        List.ReplaceList(std::move(listed.Images), listed.CurrentIndex);
    }
}

void TMainForm::ListArrived(viewer::TListedLocation listed)
{
    InstallLocation(std::move(listed));
    GoToImage(List.CurrentIndex());
}

bool TMainForm::ListLoading() const
{
    return Parts.Reader->Loading();
}

void TMainForm::ReplaceList(std::vector<imagelist::ImageEntry> images, int currentIndex)
{
    List.ReplaceList(std::move(images), currentIndex);
}

void TMainForm::ReplaceListSorted(std::vector<imagelist::ImageEntry> entries, int wantedRow)
{
    List.ReplaceListSorted(std::move(entries), wantedRow);
}

void TMainForm::EraseEntry(int index)
{
    List.Erase(index);
}

void TMainForm::ModifySelection(bool keepMarked, bool markUnmarked)
{
    List.ModifySelection(keepMarked, markUnmarked);
    RequestRepaint();
}

void TMainForm::MSelectClick()
{
    if (List.IsEmpty() || List.CurrentIndex() < 0 || List.CurrentIndex() >= List.Count())
        return;
    List.ToggleMark(List.CurrentIndex());
    RequestRepaint();
}

void TMainForm::MSelectAllClick()
{
    ModifySelection(true, true);
}

void TMainForm::MSelectNoneClick()
{
    ModifySelection(false, false);
}

void TMainForm::MSelectInvertClick()
{
    ModifySelection(false, true);
}

void TMainForm::MReOpenClick()
{
    if (!OpenDialog) {
        OpenDialog = new QFileDialog(this, QStringLiteral("Datei oder Ordner auswählen"));
        OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog->setOption(QFileDialog::HideNameFilterDetails);
        OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        // The path must exist, the file need not: a name that does not exist opens the folder.
        OpenDialog->setFileMode(QFileDialog::AnyFile);
        // The last group in parentheses is the pattern; the caption before it is what is shown.
        OpenDialog->setNameFilters({QStringLiteral("JPEG-Bilder und -Listen (*.jpg,*.il) (*.jpg *.il)"),
                                    QStringLiteral("JPEG-Dateien (*.jpg) (*.jpg)"),
                                    QStringLiteral("Bilderliste (*.il) (*.il)"), QStringLiteral("Alle Dateien (*)")});
        OpenDialog->setDefaultSuffix(QStringLiteral("jpg"));
        widgets::TypesByNameOnly(*OpenDialog);
    }
    OpenDialog->selectNameFilter(OpenDialog->nameFilters().first());
    if (!List.IsEmpty()) {
        const imagelist::ImageEntry& entry = List.At(std::clamp(List.CurrentIndex(), 0, List.Count() - 1));
        OpenDialog->setDirectory(base::PathForQt(entry.Folder));
        OpenDialog->selectFile(base::PathForQt(entry.FullPath()));
    } else {
        OpenDialog->setDirectory(QDir::currentPath());
        OpenDialog->selectFile(QString());
    }
    const bool chosen = ExecModal(*OpenDialog) == QDialog::Accepted && !OpenDialog->selectedFiles().isEmpty();
    if (!chosen)
        return;
    // The working folder follows the dialog, as the fall-back folder for names that do not exist.
    Parts.Reader->Read(OpenDialog->selectedFiles().first(), OpenDialog->directory().absolutePath(), true);
}

void TMainForm::MSelSaveClick()
{
    const bool anyMarked = List.AnyMarked();
    if (!anyMarked) {
        ShowError(this, QStringLiteral("Es sind gar keine Bilder ausgewählt!"));
        return;
    }
    if (!SaveListDlg) {
        SaveListDlg = new QFileDialog(this, QStringLiteral("Liste speichern unter"));
        SaveListDlg->setOption(QFileDialog::DontUseNativeDialog);
        SaveListDlg->setAcceptMode(QFileDialog::AcceptSave);
        SaveListDlg->setFileMode(QFileDialog::AnyFile);
        SaveListDlg->setNameFilters({QStringLiteral("Bilderlisten (*.il)")});
        SaveListDlg->setDefaultSuffix(QStringLiteral("il"));
        widgets::TypesByNameOnly(*SaveListDlg);
    }
    if (List.CurrentIndex() >= 0 && List.CurrentIndex() < List.Count()
        && !List.At(List.CurrentIndex()).Folder.isEmpty())
        SaveListDlg->setDirectory(base::PathForQt(List.At(List.CurrentIndex()).Folder));
    // A path chosen earlier in this run decides the folder the dialog opens in.
    if (!SavedListPath.isEmpty())
        SaveListDlg->selectFile(SavedListPath);
    if (ExecModal(*SaveListDlg) != QDialog::Accepted || SaveListDlg->selectedFiles().isEmpty())
        return;
    SavedListPath = SaveListDlg->selectedFiles().first();
    // Written on a worker. Abbrechen before the new list takes the name leaves the old file
    // as it was; a worker stuck on a dead share is left behind and the save counts as failed.
    // A path Qt cannot tell from a look-alike name writes nothing.
    const auto written = std::make_shared<imagelist::ListWriteResult>();
    const auto job = std::make_shared<fileops::FileJob>(1, 0);
    fileops::StartDetached(job, [written, chosen = SavedListPath, images = List.Entries()](fileops::FileJob& j) {
        // Abbrechen stops the writer between lines, long before the window would give up on it.
        base::DiskSteps steps = base::RealDiskSteps();
        steps.Cancelled = [&j] { return j.Cancelled(); };
        if (const std::optional<QString> listPath = base::PathFromQt(chosen))
            *written = fileops::SaveListJob(j, base::ToHostPath(*listPath), images, steps);
    });
    const fileops::JobEnd end = fileops::FollowJob(this, *job, QStringLiteral("Liste speichern"), {});
    // A save the user called off is no failure: the old file is as it was. Only a writer that
    // did not even stop (a dead share) leaves its outcome unknown.
    if (end == fileops::JobEnd::Finished && job->Cancelled() && !written->Written)
        return;
    if (end == fileops::JobEnd::Abandoned || !*written)
        ShowError(this, QStringLiteral("Fehler beim Schreiben der Listendatei!"));
    else if (written->LeftOut > 0)
        // A line of the list cannot hold a line break (or TAB "#", Ctrl+Z): such a name would
        // read back as another file, so it is left out, and the user must know.
        ShowError(this, QStringLiteral("%1 Bilder konnten nicht in die Liste aufgenommen werden: ihr Name enthält "
                                       "einen Zeilenumbruch oder andere Zeichen, die eine Listendatei nicht "
                                       "fassen kann.")
                            .arg(written->LeftOut));
}

// ---- File commands ----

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
    fileops::StartDetached(job, [images = List.Entries(), target = TargetFolder, pending = FolderCheck->Pending(),
                                 move](fileops::FileJob& j) mutable {
        // A folder picked with F7 whose check is still out: the job goes where the user last
        // pointed, once the check answers.
        if (pending) {
            const std::optional<QString> chosen = pending->Await([&j] { return j.Cancelled(); });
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
    if (fileops::FollowMoves(images, records))
        List.ReplaceList(std::move(images), List.CurrentIndex());
    StatusMessage = fileops::TransferMessage(fileops::CountRecords(records), move);
    RequestRepaint();
}

void TMainForm::RemoveSelected(bool deleteFiles)
{
    std::vector<imagelist::ImageEntry> images = List.Entries();
    fileops::RemoveResult result;
    if (deleteFiles) {
        const auto job = std::make_shared<fileops::FileJob>(MarkedCount(), 0);
        fileops::StartDetached(
            job, [images](fileops::FileJob& j) { fileops::RunDelete(j, images, fileops::DeleteOneFile); });
        (void)fileops::FollowJob(this, *job, QStringLiteral("Löschen"), {});
        // A cancelled delete keeps the entries whose files it never reached, still marked.
        const std::vector<fileops::FileRecord> records = job->Records();
        result = fileops::ListAfterDelete(std::move(images), List.CurrentIndex(), records);
        StatusMessage = fileops::DeleteMessage(fileops::CountRecords(records).Done);
    } else {
        result = fileops::RemoveMarked(std::move(images), List.CurrentIndex(), {});
    }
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
    // a name Qt cannot show lists its folder): a later answer still makes it the target, and a
    // copy or move started meanwhile waits for it (FolderCheck->Pending()).
    constexpr int WaitForFolderMs = 300;
    const std::optional<QString> folder = FolderCheck->Run([picked = *path] { return ChosenFolder(picked); },
                                                           [this](const QString& later) {
                                                               if (!later.isEmpty())
                                                                   TargetFolderChosen(later);
                                                           },
                                                           WaitForFolderMs);
    if (folder && !folder->isEmpty())
        TargetFolderChosen(*folder);
}

void TMainForm::TargetFolderChosen(const QString& folder)
{
    TargetFolder = folder;
    StatusMessage = QStringLiteral("Zielordner auf »%1« geändert").arg(base::ShownName(TargetFolder));
    RequestRepaint();
}
