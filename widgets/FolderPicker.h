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

// Runs `picker` modally in `startFolder` with the placeholder name; the chosen path as Qt gives
// it, or nothing when the user cancelled. Its names are Qt's: base::PathFromQt turns them
// into the folder's own, which lists a folder where a name is not valid UTF-8.
[[nodiscard]] std::optional<QString> PickQtPath(QFileDialog& picker, const QString& startFolder);

// The folder of a path the picker gave, by the folder's own name and in the host's form; the
// name after it was a placeholder. Nothing for a folder whose name Qt shows just like another's.
// May list a folder, so it runs on a worker.
[[nodiscard]] std::optional<QString> FolderOfPick(const QString& qtPath);

}  // namespace widgets
