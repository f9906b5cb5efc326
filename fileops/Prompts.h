#pragma once

#include "fileops/Transfer.h"

#include <QString>

#include <functional>
#include <optional>

// The questions the main window's file commands put to the user. An empty member means the
// real dialog; a test can answer in its place.
namespace fileops {

struct Prompts {
    // Yes (true) or No to a confirmation question.
    std::function<bool(const QString& question)> Confirm;
    // The path picked in the folder picker that starts in `startFolder`; nothing when cancelled.
    std::function<std::optional<QString>(const QString& startFolder)> PickPath;
    // How a conflict was settled. The source is sourceFolder + sourceName; fileName is the name
    // that exists in the target folder.
    std::function<ConflictReply(const QString& sourceFolder, const QString& sourceName, const QString& fileName)>
        Conflict;
};

}  // namespace fileops
