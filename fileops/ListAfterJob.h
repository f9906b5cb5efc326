#pragma once

#include "fileops/Job.h"
#include "fileops/Transfer.h"
#include "imagelist/ImageEntry.h"

#include <vector>

namespace fileops {

// What a finished (or called-off, or abandoned) file job does to the list it was given: the
// job records what became of each file, and the list follows the records only.

// After a copy or move: each entry whose file moved names its new place. False when none moved,
// and the list is as it was.
[[nodiscard]] bool FollowMoves(std::vector<imagelist::ImageEntry>& images, const std::vector<FileRecord>& records);

// After a delete of the marked entries: the entries whose files the job reached leave the list
// (deleted or not, as RemoveMarked has it); the marked ones it never reached, as after
// Abbrechen, stay and stay marked.
[[nodiscard]] RemoveResult ListAfterDelete(std::vector<imagelist::ImageEntry> images, int currentIndex,
                                           const std::vector<FileRecord>& records);

}  // namespace fileops
