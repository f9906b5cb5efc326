#pragma once

#include "base/HandBack.h"
#include "fileops/Prompts.h"
#include "imagelist/ImageEntry.h"
#include "imagelist/ImageHost.h"
#include "imagelist/TImageList.h"
#include "viewer/Location.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QFileDialog;
class QPainter;
class TLocationReader;
class TMainMenu;
class TOverwriteForm;
class TScreenFollower;
namespace decoder {
enum class DecodeMode;
}
namespace viewer {
class TEarlyStart;
class TPictureQueue;
struct PictureSettings;
struct ScreenRender;
}  // namespace viewer

// The parts of the main window that CreateWindows makes and links: its menu, the reading of a
// location and the following of the screen it is on.
struct TMainParts {
    TMainMenu* Menu = nullptr;
    TLocationReader* Reader = nullptr;
    TScreenFollower* Screen = nullptr;
};

// The full-screen main window: owns the image list, the view flags and the screen-sized
// picture that every paint copies, paints it with the status line and the message, and routes
// the keys to its commands. The tool windows see it only as a TImageHost and hear from it only
// through its signals, which CreateWindows connects.
class TMainForm : public QWidget, public TImageHost {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;
    // What creating the window did first: takes its parts and reads `location`, the
    // command-line argument (a folder, a JPEG file, a list file or empty), or takes over what
    // `early` began for it before the windows.
    void Start(const QString& location, TMainParts parts, std::shared_ptr<viewer::TEarlyStart> early);

    // The screen the window is on, as its TScreenFollower lays it out: the picture in device
    // pixels, the logo's place, the message line's top in logical pixels.
    [[nodiscard]] int ScreenWidth() const;
    [[nodiscard]] int ScreenHeight() const;
    [[nodiscard]] int LogoLeft() const;
    [[nodiscard]] int LogoTop() const;
    [[nodiscard]] int MessageTop() const;
    [[nodiscard]] TMainMenu& Menu() const { return *Parts.Menu; }

    QImage BackBuffer;  // ScreenWidth x ScreenHeight, the picture without any text
    QImage Logo;
    QString TargetFolder;

    bool ZoomToScreen = true;
    bool ShowStatus = true;
    bool NiceText = true;
    bool FullPath = false;
    bool SelectedOnly = false;
    bool HighQuality = false;

    QString StatusMessage;
    // The image list. This window is the only code that changes it on the user's behalf;
    // the tool windows read it through ImageList() and observe its signals.
    imagelist::TImageList List;
    QString SizeText;
    QString CurrentFile;

    [[nodiscard]] int MarkedCount() const;

    // The windows this one shows and checks; handed over by CreateWindows, null in tests
    // that build the main window alone.
    QWidget* ListWindow = nullptr;
    QWidget* EXIFWindow = nullptr;
    QDialog* SearchWindow = nullptr;
    // The name-conflict dialog of the copy and move commands; without it a conflicting file
    // is skipped, never replaced.
    TOverwriteForm* OverwriteWindow = nullptr;
    // The answers a test gives in place of the dialogs; empty members ask the user.
    fileops::Prompts Prompts;

    [[nodiscard]] const imagelist::TImageList& ImageList() const override { return List; }
    [[nodiscard]] QString RenderedFile() const override { return CurrentFile; }
    [[nodiscard]] bool ShowsFullPath() const override { return FullPath; }
    [[nodiscard]] QString CopyTarget() const override { return TargetFolder; }

    // Makes the entry at the clamped index current, renders it and repaints at once.
    void GoToImage(int index) override;
    // What a navigation key does: makes the step at once, but shows the picture only once it
    // is rendered, in the background, after the keys already waiting have made their steps.
    // A picture rendered ahead shows at once. While the keys keep coming, one picture renders
    // at a time and each is shown when done, then the newest step's: the screen keeps up with
    // held keys about once per render.
    void StepToImage(int index);
    // True while a stepped-to picture is being rendered; the screen keeps the one before.
    [[nodiscard]] bool PictureWaiting() const;
    // How many pictures were rendered in the background so far.
    [[nodiscard]] int BackgroundRenders() const;
    void RenderImage(const QString& path);
    // Puts the picture of `path`, the current entry's, into BackBuffer and sets SizeText: the
    // one rendered ahead for it when there is one, else rendered now on a worker. One that
    // takes long comes later, through TakePicture; the screen keeps what it shows meanwhile.
    void DrawPicture(const QString& path);
    void DrawLogo();
    // The screen's layout changed (TScreenFollower): the picture on screen renders anew for its
    // size in the background, and the status line and the message stand inside it.
    void Refit();

    // Replaces the list with the images of a location and picks the current index, reading
    // them on the calling thread; does not display anything (callers follow with
    // GoToImage).
    void OpenLocation(const QString& path);
    // Makes a location's images the list; does not display anything.
    void InstallLocation(viewer::TListedLocation listed);
    // A location read on a worker (TLocationReader) arrives: it becomes the list, its current
    // picture is shown.
    void ListArrived(viewer::TListedLocation listed);
    // True while a location is being read.
    [[nodiscard]] bool ListLoading() const;
    // A command's answer for the message line, and its repaint.
    void Say(const QString& message);
    // A command's repaint, later or at once: it takes the message on screen away.
    void RequestRepaint();
    void RepaintNow();
    void ReplaceList(std::vector<imagelist::ImageEntry> images, int currentIndex) override;
    void ReplaceListSorted(std::vector<imagelist::ImageEntry> entries, int wantedRow) override;
    void EraseEntry(int index) override;

    bool ConfirmOperation(const QString& verb);
    void TransferSelection(bool move);
    void RemoveSelected(bool deleteFiles);
    void ModifySelection(bool keepMarked, bool markUnmarked);

    // Menu handlers, one per item.
    void MPrevImageClick();
    void MNextImageClick();
    void MListClick();
    void MShowEXIFClick();
    void MReOpenClick();
    void MSearchClick();
    void MSelectClick() override;
    void MRemoveClick();
    void MSelectAllClick();
    void MSelectNoneClick();
    void MSelectInvertClick();
    void MSelDeleteClick();
    void MSelCopyClick();
    void MSelMoveClick();
    void MSetFolderClick();
    void MSelSaveClick();
    void MZoomClick();
    void MShowStatusClick();
    void MNiceTextClick();
    void MFullPathClick() override;
    void MSelectedOnlyClick();
    void MQualityClick();
    void MRedrawClick();
    void MQuitClick();

signals:
    // Names or full paths: the overview repaints its rows.
    void PathDisplayChanged();
    // CurrentFile changed: the EXIF window reads it anew.
    void RenderedFileChanged();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void FormCreate(const QString& location, const std::shared_ptr<viewer::TEarlyStart>& early);
    // The first paint waits for the picture FormCreate left rendering, and starts the render ahead
    // once that paint is done.
    void TakeFirstPicture();
    // BackBuffer screen-sized (black when it was not): a paint or the logo before any picture.
    void EnsureBackBuffer();
    void FormPaint();
    void DrawStatusText(QPainter& painter, int x, int y, const QString& text);
    void FormDropFiles(const QString& path);
    void FormClose();
    [[nodiscard]] decoder::DecodeMode DecodeModeNow() const;
    [[nodiscard]] viewer::PictureSettings PictureSettingsNow() const;
    // A picture the queue rendered in the background comes on screen.
    void TakePicture(int index, const viewer::ScreenRender& render);

    // The target folder becomes `folder`, which was found to exist.
    void TargetFolderChosen(const QString& folder);

    TMainParts Parts;
    // Whether a folder picked as the target exists, asked on a worker. While its answer is
    // still out (Pending), a copy or move started meanwhile waits for it on its worker, so it
    // goes where the user last pointed.
    std::unique_ptr<base::THandBack<QString>> FolderCheck;
    // The reopen dialog and the save dialog of the list file live for the run, so they keep
    // what the user chose last.
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveListDlg = nullptr;
    // The path the list was saved to last in this run; the save dialog starts there.
    QString SavedListPath;
    viewer::TPictureQueue* Pictures = nullptr;  // decides which picture renders when
    int StepDirection = +1;                     // the direction of the last step: where the user is heading
    QString ShownStatusLine;                    // the status line of the picture on screen
    // The message on screen: every paint draws it, until a command repaints.
    QString ShownMessage;
    bool CommandPaintDue = false;
    bool FirstPictureDue = false;  // FormCreate's picture is taken at the first paint
};
