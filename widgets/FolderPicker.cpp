#include "widgets/FolderPicker.h"

#include "imagelist/DiskNames.h"
#include "imagelist/Paths.h"
#include "widgets/WindowKeys.h"

#include <QFileDialog>

namespace widgets {

QFileDialog* MakeFolderPicker(QWidget* parent)
{
    auto* picker = new QFileDialog(parent, QStringLiteral("Ordner auswählen"));
    picker->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    picker->setAcceptMode(QFileDialog::AcceptSave);
    picker->setFileMode(QFileDialog::AnyFile);
    picker->setSizeGripEnabled(true);
    return picker;
}

std::optional<QString> PickFolderPath(QFileDialog& picker, const QString& startFolder)
{
    picker.setDirectory(imagelist::PathForQt(startFolder));
    picker.selectFile(QStringLiteral("Dateiname ist egal"));
    if (ExecModal(picker) != QDialog::Accepted || picker.selectedFiles().isEmpty())
        return std::nullopt;
    // A folder whose name Qt cannot tell from another's is no pick: nothing changes.
    const std::optional<QString> picked = imagelist::PathFromQt(picker.selectedFiles().first());
    if (!picked)
        return std::nullopt;
    return imagelist::ToHostPath(*picked);
}

}  // namespace widgets
