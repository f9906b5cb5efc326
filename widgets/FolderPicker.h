#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace widgets {

// The folder picker, "Ordner auswählen": a save dialog in which the user opens the folder and
// confirms any name, which is then thrown away. So it never asks whether to replace a file.
[[nodiscard]] QFileDialog* MakeFolderPicker(QWidget* parent);

// Runs `picker` modally in `startFolder` with the placeholder name; the chosen path in the
// host's form, or nothing when the user cancelled or picked a folder whose name Qt shows
// just like another's (imagelist::PathFromQt).
[[nodiscard]] std::optional<QString> PickFolderPath(QFileDialog& picker, const QString& startFolder);

}  // namespace widgets
