/*
 * Changes the list and emits the matching signal last, so directly connected slots read the
 * finished state. A sorted replacement passes through ReplaceList to Install, which sets entries,
 * index and count text together. Erase repeats the last two steps itself; the mark writers touch
 * neither.
 */
#include "imagelist/TImageList.h"

#include "imagelist/ImageList.h"

#include <algorithm>

namespace imagelist {

TImageList::TImageList(QObject* parent) : QObject(parent), CountLabel(imagelist::CountText(0)) {}

bool TImageList::AnyMarked() const
{
    return std::any_of(Images.begin(), Images.end(), [](const ImageEntry& e) { return e.Selected; });
}

int TImageList::Clamped(int index) const
{
    // For an empty list the upper bound would be -1, below the lower, which std::clamp does not
    // allow.
    return Images.empty() ? 0 : std::clamp(index, 0, Count() - 1);
}

void TImageList::Install(std::vector<ImageEntry> entries, int currentIndex)
{
    Images = std::move(entries);
    // Clamped reads the size of Images, so the new entries must be in place first.
    Current = Clamped(currentIndex);
    CountLabel = imagelist::CountText(Count());
}

void TImageList::ReplaceList(std::vector<ImageEntry> entries, int currentIndex)
{
    Install(std::move(entries), currentIndex);
    emit Replaced();
}

void TImageList::ReplaceListSorted(std::vector<ImageEntry> entries, int wantedRow)
{
    const bool haveWanted = wantedRow >= 0 && wantedRow < int(entries.size());
    // Copied because sorting moves the entries, after which wantedRow no longer identifies this
    // one.
    const ImageEntry wanted = haveWanted ? entries[size_t(wantedRow)] : ImageEntry{};
    SortByName(entries);
    const int index = haveWanted ? int(std::find(entries.begin(), entries.end(), wanted) - entries.begin()) : 0;
    ReplaceList(std::move(entries), index);
}

void TImageList::Erase(int index)
{
    if (!Contains(index))
        return;
    Images.erase(Images.begin() + index);
    // With 3 current, erasing 1 gives 2; erasing the current last row 4 leaves 4, clamped to 3.
    if (index < Current)
        --Current;
    Current = Clamped(Current);
    CountLabel = imagelist::CountText(Count());
    emit RowErased(index);
}

void TImageList::SetCurrentIndex(int index)
{
    Current = Clamped(index);
    emit CurrentChanged(Current);
}

void TImageList::ToggleMark(int index)
{
    if (!Contains(index))
        return;
    Images[size_t(index)].Selected = !Images[size_t(index)].Selected;
    emit MarksChanged();
}

void TImageList::Mark(int index)
{
    if (!Contains(index) || Images[size_t(index)].Selected)
        return;
    Images[size_t(index)].Selected = true;
    emit MarksChanged();
}

void TImageList::ModifySelection(bool keepMarked, bool markUnmarked)
{
    imagelist::ModifySelection(Images, keepMarked, markUnmarked);
    emit MarksChanged();
}

}  // namespace imagelist
