#include "imagelist/ImageList.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "imagelist/FolderListing.h"

#include <utility>

namespace imagelist {

QString CountText(int imageCount)
{
    return (QStringLiteral("/") + QString::number(imageCount) + QStringLiteral("] ")).left(CountTextLength);
}

namespace {

// Quicksort with the middle element as pivot. Both scans stop at keys equal to the pivot,
// so equal keys get exchanged: the resulting order of equal names is part of the contract.
void Sort(std::vector<int>& order, const std::vector<QByteArray>& keys, int lo, int hi)
{
    int i = lo;
    int j = hi;
    const QByteArray pivot = keys[order[(lo + hi) / 2]];
    do {
        while (keys[order[i]] < pivot)
            ++i;
        while (keys[order[j]] > pivot)
            --j;
        if (i <= j) {
            std::swap(order[i], order[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j)
        Sort(order, keys, lo, j);
    if (i < hi)
        Sort(order, keys, i, hi);
}

}  // namespace

void SortByName(std::vector<ImageEntry>& entries)
{
    const int n = int(entries.size());
    if (n < 2)
        return;
    std::vector<int> order(n);
    // Compared as the bytes of the upper-cased name, so a name the disk gave as invalid UTF-8
    // sorts by its bytes like every other.
    std::vector<QByteArray> keys(n);
    for (int i = 0; i < n; ++i) {
        order[i] = i;
        keys[i] = base::NameToDisk(base::AsciiUpper(entries[i].Name));
    }
    Sort(order, keys, 0, n - 1);
    std::vector<ImageEntry> sorted;
    sorted.reserve(n);
    for (int k = 0; k < n; ++k)
        sorted.push_back(std::move(entries[order[k]]));
    entries = std::move(sorted);
}

std::vector<ImageEntry> ListJpegFiles(const QString& folder)
{
    std::vector<ImageEntry> entries;
    // No sorting here: the program's own order is applied afterwards. System files count too.
    const QString listed = folder.isEmpty() ? QStringLiteral(".") : folder;
    for (const FolderEntry& entry : ListFolderOnDisk(listed, true)) {
        if (entry.Kind == EntryKind::File && IsJpegName(entry.Name))
            entries.push_back({folder, entry.Name, false});
    }
    return entries;
}

Location ResolveLocation(const QString& path)
{
    Location location;
    const base::DiskStat stat = base::StatOnDisk(path);
    if (path.isEmpty()) {
        location.Folder = base::WorkingFolder();
        if (base::IsFileOnDisk(location.Folder + QStringLiteral("DEFAULT.IL")))
            location.Wanted = QStringLiteral("DEFAULT.IL");
    } else if (stat.Kind == base::DiskKind::None) {
        location.Folder = base::WorkingFolder();
    } else if (stat.Kind == base::DiskKind::Folder) {
        // Absolute, so the entries stay valid when the working folder changes later.
        location.Folder = base::WithTrailingSeparator(base::AbsolutePathOnDisk(path));
    } else {
        const base::SplitPath split = base::SplitFolderAndName(base::AbsolutePathOnDisk(path));
        location.Folder = split.Folder;
        location.Wanted = base::AsciiUpper(split.Name);
    }
    // Anything but a folder named like a list is opened as one: a pipe or device under such a
    // name is refused by the reader (which opens regular files only, without blocking) and
    // so replaces nothing, as any list that cannot be read.
    const bool listCandidate = path.isEmpty() || stat.Kind != base::DiskKind::Folder;
    if (listCandidate && location.Wanted.size() > 3 && location.Wanted.endsWith(QStringLiteral(".IL"))) {
        location.ListFileName = location.Wanted;
        // The list file's own name as it is on disk, not upper-cased, for case-sensitive file systems.
        if (!path.isEmpty())
            location.ListFileName = base::SplitFolderAndName(base::AbsolutePathOnDisk(path)).Name;
    } else if (stat.Kind == base::DiskKind::File) {
        for (const QLatin1String ending : {QLatin1String(".JPEG"), QLatin1String(".JPE"), QLatin1String(".JFIF")}) {
            if (location.Wanted.size() > ending.size() && location.Wanted.endsWith(ending))
                location.OpenedOtherJpeg = base::SplitFolderAndName(base::AbsolutePathOnDisk(path)).Name;
        }
    }
    return location;
}

ListedFolder ListLocationFolder(const Location& location)
{
    ListedFolder listed;
    listed.Images = ListJpegFiles(location.Folder);
    if (!location.OpenedOtherJpeg.isEmpty())
        listed.Images.push_back({location.Folder, location.OpenedOtherJpeg, false});
    SortByName(listed.Images);
    listed.CurrentIndex = IndexOfWanted(listed.Images, location.Wanted);
    return listed;
}

int IndexOfWanted(const std::vector<ImageEntry>& images, const QString& wanted)
{
    int index = 0;
    if (wanted.isEmpty())
        return index;
    for (int i = 0; i < std::ssize(images); ++i) {
        if (base::AsciiUpper(images[i].Name) == wanted)
            index = i;  // a name can occur twice only in theory; the last one wins
    }
    return index;
}

std::optional<int> StepIndex(const std::vector<ImageEntry>& images, int current, int step, bool selectedOnly)
{
    const int count = int(std::ssize(images));
    for (int i = current + step; i >= 0 && i < count; i += step) {
        if (!selectedOnly || images[i].Selected)
            return i;
    }
    return std::nullopt;
}

void ModifySelection(std::vector<ImageEntry>& images, bool keepMarked, bool markUnmarked)
{
    for (ImageEntry& entry : images)
        entry.Selected = (entry.Selected && keepMarked) || (markUnmarked && !entry.Selected);
}

}  // namespace imagelist
