#pragma once

#include "imagelist/ImageEntry.h"

#include <QObject>
#include <QString>

#include <vector>

namespace imagelist {

// The image list of the run: its entries, the current index and the count text. Only the
// writers below change it, and each leaves the same state: the current index lies in the
// list (0 when the list is empty) and the count text matches the number of entries. The
// windows that show the list learn of every change through the signals, which are emitted
// once the list is in its new state.
class TImageList : public QObject {
    Q_OBJECT

public:
    explicit TImageList(QObject* parent = nullptr);

    [[nodiscard]] const std::vector<ImageEntry>& Entries() const { return Images; }
    [[nodiscard]] int Count() const { return int(Images.size()); }
    [[nodiscard]] bool IsEmpty() const { return Images.empty(); }
    [[nodiscard]] bool Contains(int index) const { return index >= 0 && index < Count(); }
    // The entry at `index`, which must lie in the list.
    [[nodiscard]] const ImageEntry& At(int index) const { return Images[size_t(index)]; }
    [[nodiscard]] int CurrentIndex() const { return Current; }
    // "/5] " for five entries; see imagelist::CountText.
    [[nodiscard]] const QString& CountText() const { return CountLabel; }
    [[nodiscard]] bool AnyMarked() const;

    // Makes `entries` the list as they stand, with the clamped `currentIndex` current.
    // Emits Replaced.
    void ReplaceList(std::vector<ImageEntry> entries, int currentIndex);
    // Makes `entries` the list sorted by name, with the entry that stood at `wantedRow` (the
    // first when negative or outside) current. Emits Replaced.
    void ReplaceListSorted(std::vector<ImageEntry> entries, int wantedRow);
    // Drops entry `index` (nothing when it is outside). The current entry stays current; if it
    // was the one dropped, the one after it, or the new last one, is. Emits RowErased.
    void Erase(int index);
    // Makes the clamped `index` current. Emits CurrentChanged also when it stays, so that a
    // view that moved its selection on its own is put back on the current row.
    void SetCurrentIndex(int index);
    // Marks or unmarks entry `index` (nothing when it is outside). Emits MarksChanged.
    void ToggleMark(int index);
    // Marks entry `index` (nothing when it is outside or marked already). Emits MarksChanged
    // when the mark is new.
    void Mark(int index);
    // new mark = (old and keepMarked) or (markUnmarked and not old); see
    // imagelist::ModifySelection. Emits MarksChanged.
    void ModifySelection(bool keepMarked, bool markUnmarked);

signals:
    // The whole list was replaced: rows are rebuilt from it.
    void Replaced();
    // Entry `row` left the list; the rows after it moved up by one.
    void RowErased(int row);
    // Entry `index` became current (or was made current again).
    void CurrentChanged(int index);
    // One or more marks changed; the entries stayed.
    void MarksChanged();

private:
    void Install(std::vector<ImageEntry> entries, int currentIndex);
    [[nodiscard]] int Clamped(int index) const;

    std::vector<ImageEntry> Images;
    int Current = 0;
    QString CountLabel;
};

}  // namespace imagelist
