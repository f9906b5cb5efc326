#pragma once

#include <QString>

#include <memory>
#include <optional>

class TEXIFForm;
class TListForm;
class TMainForm;
class TOverwriteForm;
class TPreviewForm;
class TSearchForm;
namespace viewer {
class TEarlyStart;
}

// The six windows of the run. The main window owns the others: deleting it deletes them all.
struct Windows {
    TMainForm* Main = nullptr;
    TListForm* List = nullptr;
    TOverwriteForm* Overwrite = nullptr;
    TPreviewForm* Preview = nullptr;
    TSearchForm* Search = nullptr;
    TEXIFForm* EXIF = nullptr;

    // The main window to own, for a caller that ends with it (tests, benchmarks).
    [[nodiscard]] std::unique_ptr<TMainForm> Owner() const;
};

// Creates the six windows of the run in their fixed order, each parented as the program
// needs it, and makes every link between them: the main window first, built on `location`
// (folder, JPEG file, list file or empty), then the overview, the name-conflict dialog, the
// preview, the search window and the EXIF window, all owned by the main window. The main
// window takes over what `early` began for `location` before the windows (StartBeforeApplication)
// and gets its parts: its menu, the reading of a location and the following of its screen. The
// tool windows get the main window as their TImageHost and observe its image list; the main
// window gets the windows it shows; the name-conflict dialog gets its preview. Nothing is
// shown yet.
[[nodiscard]] Windows CreateWindows(const QString& location, std::shared_ptr<viewer::TEarlyStart> early = nullptr);

// Begins, before the caller makes its QApplication, what needs no window: reading the system's
// font configuration (the application's start waits on the display and a core is free meanwhile,
// while the first text drawn would otherwise wait for those tens of files) and, where the screen's
// size can be had from the window system ahead of Qt, reading `location` (when given) and
// rendering its first picture (viewer::TEarlyStart): it then renders while Qt starts. What it
// began goes to CreateWindows; nothing when it began none.
[[nodiscard]] std::shared_ptr<viewer::TEarlyStart> StartBeforeApplication(int argc, char** argv,
                                                                          const std::optional<QString>& location);

// Gives every window of the run the program's icon: X11 taskbars and window switchers show the
// icon a window carries.
void UseProgramIcon();
