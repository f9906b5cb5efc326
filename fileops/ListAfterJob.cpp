/*
 * Carries a job's records over into the image list, matching them by index. Moves rewrite entries
 * in place; deletes go through RemoveMarked, after the marked entries the job never reached have
 * been spared.
 */
#include "fileops/ListAfterJob.h"

#include <utility>

namespace fileops {

bool FollowMoves(std::vector<imagelist::ImageEntry>& images, const std::vector<FileRecord>& records)
{
    bool anyMoved = false;
    for (const FileRecord& record : records) {
        // An empty NewName stands for a file that did not move; an index outside the list is
        // skipped.
        if (record.NewName.isEmpty() || record.Index < 0 || record.Index >= std::ssize(images))
            continue;
        images[size_t(record.Index)].Folder = record.NewFolder;
        images[size_t(record.Index)].Name = record.NewName;
        anyMoved = true;
    }
    return anyMoved;
}

RemoveResult ListAfterDelete(std::vector<imagelist::ImageEntry> images, int currentIndex,
                             const std::vector<FileRecord>& records)
{
    std::vector<bool> reached(images.size(), false);
    for (const FileRecord& record : records) {
        if (record.Index >= 0 && record.Index < std::ssize(images))
            reached[size_t(record.Index)] = true;
    }
    // The marks of the entries that stay, in order; an unreached marked entry is unmarked for
    // RemoveMarked to keep it, and gets its mark back after.
    std::vector<bool> keptMarks;
    // An entry both marked and reached gets no element, as it leaves. With A and B marked, C
    // unmarked and only A reached, keptMarks is {true, false}, for B and C.
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].Selected && !reached[i]) {
            images[i].Selected = false;
            keptMarks.push_back(true);
        } else if (!images[i].Selected) {
            keptMarks.push_back(false);
        }
    }
    RemoveResult result = RemoveMarked(std::move(images), currentIndex, {});
    for (size_t i = 0; i < keptMarks.size() && i < result.Images.size(); ++i)
        result.Images[i].Selected = keptMarks[i];
    return result;
}

}  // namespace fileops
