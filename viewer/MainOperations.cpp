#include "viewer/Main.h"

#include "fileops/FileSystem.h"
#include "fileops/Overwrite.h"
#include "fileops/Prompts.h"
#include "fileops/Transfer.h"
#include "imagelist/DiskNames.h"
#include "imagelist/Paths.h"
#include "widgets/FolderPicker.h"
#include "widgets/WindowKeys.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>

#include <memory>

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

std::optional<QString> PickPath(QWidget* parent, const fileops::Prompts& prompts, const QString& startFolder)
{
    if (prompts.PickPath)
        return prompts.PickPath(startFolder);
    const std::unique_ptr<QFileDialog> picker(widgets::MakeFolderPicker(parent));
    return widgets::PickFolderPath(*picker, startFolder);
}

fileops::ConflictReply AskOnConflict(const fileops::Prompts& prompts, TOverwriteForm* dialog,
                                     const QString& sourceFolder, const QString& sourceName, const QString& fileName)
{
    if (prompts.Conflict)
        return prompts.Conflict(sourceFolder, sourceName, fileName);
    if (!dialog)
        return {fileops::ConflictAnswer::Skip, {}, false};  // never replace a file without asking
    dialog->SourceFolder = sourceFolder;
    dialog->SourceName = sourceName;
    dialog->FileName = fileName;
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

void TMainForm::TransferSelection(bool move)
{
    fileops::TransferHooks hooks = fileops::RealTransferHooks();
    hooks.AskOnConflict = [this](int index, const QString& name) {
        // The image in question stays on screen behind the dialog.
        GoToImage(index);
        const imagelist::ImageEntry& entry = List.At(index);
        return AskOnConflict(Prompts, OverwriteWindow, entry.Folder, entry.Name, name);
    };
    std::vector<imagelist::ImageEntry> images = List.Entries();
    const fileops::TransferResult result = fileops::TransferMarked(images, TargetFolder, move, hooks);
    // Moved entries now name their new place.
    if (move && result.Done > 0)
        List.ReplaceList(std::move(images), List.CurrentIndex());
    StatusMessage = fileops::TransferMessage(result, move);
    RequestRepaint();
}

void TMainForm::RemoveSelected(bool deleteFiles)
{
    std::function<bool(const QString&)> deleteFile;
    if (deleteFiles)
        deleteFile = fileops::DeleteOneFile;
    fileops::RemoveResult result = fileops::RemoveMarked(List.Entries(), List.CurrentIndex(), deleteFile);
    List.ReplaceList(std::move(result.Images), result.CurrentIndex);
    if (deleteFiles)
        StatusMessage = fileops::DeleteMessage(result.Deleted);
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
    // Only the folder counts; whatever name was typed or picked is thrown away.
    const QString folder = imagelist::SplitFolderAndName(*path).Folder;
    if (!imagelist::IsFolderOnDisk(folder))
        return;
    TargetFolder = folder;
    StatusMessage = QStringLiteral("Zielordner auf »%1« geändert").arg(imagelist::ShownName(TargetFolder));
    RequestRepaint();
}
