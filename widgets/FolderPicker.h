#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace widgets {

// Makes `dialog` name and draw the files it lists by their names alone. Qt otherwise reads
// the start of each file to tell its type, on the GUI thread, and a file on a share that never
// answers would hold the whole program there.
void TypesByNameOnly(QFileDialog& dialog);

// The folder picker, "Ordner auswählen": a save dialog in which the user opens the folder and
// confirms any name, which is then thrown away. So it never asks whether to replace a file.
[[nodiscard]] QFileDialog* MakeFolderPicker(QWidget* parent);

// Runs `picker` modally in `startFolder` with the placeholder name; the chosen path in the
// host's form, or nothing when the user cancelled or picked a folder whose name Qt shows
// just like another's (imagelist::PathFromQt).
[[nodiscard]] std::optional<QString> PickFolderPath(QFileDialog& picker, const QString& startFolder);

}  // namespace widgets
