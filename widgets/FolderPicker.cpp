/*
 * Lets the user pick a folder through Qt's own save dialog. MakeFolderPicker builds the dialog,
 * and PickQtPath runs it and yields a path in Qt's form. FolderOfPick then turns that path into
 * the host's folder, dropping the file name.
 */
#include "widgets/FolderPicker.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "widgets/WindowKeys.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace widgets {

namespace {

// Answers from the directory flag and the name, never from a file's contents.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    [[nodiscard]] QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    [[nodiscard]] QIcon icon(const QFileInfo& info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    [[nodiscard]] QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        // MatchExtension goes by the name's pattern alone; the default mode may open the file.
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

}  // namespace

void TypesByNameOnly(QFileDialog& dialog)
{
    // One for the run: the dialogs keep a pointer to it.
    static NameOnlyIconProvider provider;
    dialog.setIconProvider(&provider);
}

QFileDialog* MakeFolderPicker(QWidget* parent)
{
    auto* picker = new QFileDialog(parent, QStringLiteral("Ordner auswählen"));
    // The icon provider set below works only in Qt's own dialog, not in a native one.
    picker->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    picker->setAcceptMode(QFileDialog::AcceptSave);
    picker->setFileMode(QFileDialog::AnyFile);
    picker->setSizeGripEnabled(true);
    TypesByNameOnly(*picker);
    return picker;
}

std::optional<QString> PickQtPath(QFileDialog& picker, const QString& startFolder)
{
    picker.setDirectory(base::PathForQt(startFolder));
    // A save dialog accepts only with a name filled in, so one is preset.
    picker.selectFile(QStringLiteral("Dateiname ist egal"));
    if (ExecModal(picker) != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return std::nullopt;
    return picker.selectedFiles().first();
}

std::optional<QString> FolderOfPick(const QString& qtPath)
{
    const std::optional<QString> path = base::PathFromQt(qtPath);
    if (!path)
        return std::nullopt;
    return base::SplitFolderAndName(base::ToHostPath(*path)).Folder;
}

}  // namespace widgets
