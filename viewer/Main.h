#pragma once

#include "base/HandBack.h"
#include "fileops/Prompts.h"
#include "imagelist/ImageEntry.h"
#include "imagelist/ImageHost.h"
#include "imagelist/TImageList.h"

#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDialog;
class QFileDialog;
class QMenu;
class QPainter;
class QScreen;
class QTimer;
class TOverwriteForm;
namespace decoder {
enum class DecodeMode;
}
namespace viewer {
class TPictureQueue;
struct ScreenLayout;
struct PictureSettings;
struct ScreenRender;
}  // namespace viewer

// A folder's pictures or a list file's entries, read away from the GUI thread.
struct TListedLocation {
    std::vector<imagelist::ImageEntry> Images;
    int CurrentIndex = 0;
    bool ListUnreadable = false;  // a list file that could not be read
};

// The full-screen main window: owns the image list, the view flags and the screen-sized
// picture that every paint copies. The tool windows see it only as a TImageHost and hear
// from it only through its signals, which CreateWindows connects.
class TMainForm : public QWidget, public TImageHost {
    Q_OBJECT

public:
    // `location` is the command-line argument: a folder, a JPEG file, a list file or empty.
    explicit TMainForm(const QString& location, QWidget* parent = nullptr);
    ~TMainForm() override;

    int ScreenWidth = 0;  // device pixels of the screen the window is on
    int ScreenHeight = 0;
    QImage BackBuffer;  // ScreenWidth x ScreenHeight, the picture without any text
    QImage Logo;
    int LogoLeft = 0;
    int LogoTop = 0;
    int MessageTop = 0;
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
    // Takes on a screen of `geometry` (logical pixels) at `pixelRatio`: the window covers it,
    // the picture on screen renders anew for its size in the background and the status line
    // and the message stand inside it. Nothing happens while the size is the one in use.
    void FitToScreen(const QRect& geometry, qreal pixelRatio);
    // The sizes and places of the picture, the logo and the message line for the screen.
    void UseLayout(const viewer::ScreenLayout& layout);

    // The images of a location and the index to start at; reads the user's files, so it runs
    // on a worker.
    [[nodiscard]] static TListedLocation ReadLocation(const QString& path);
    // Begins what creating the main window does first, before any window (and perhaps the
    // QApplication) exists: reads `location` and renders its current picture for a screen of
    // `screen` device pixels, on a worker. The next main window made for that location takes
    // the list over, and the picture when its screen has that size; otherwise both are dropped.
    static void BeginBeforeWindows(const QString& location, QSize screen);
    // Replaces the list with the images of a location and picks the current index, reading
    // them on the calling thread; does not display anything (callers follow with
    // GoToImage).
    void OpenLocation(const QString& path);
    // Makes a location's images the list; does not display anything.
    void InstallLocation(TListedLocation listed);
    // Reads a location on a worker, after changing the working folder to `workingFolder`,
    // and shows its first picture once the list arrives. A read that takes long shows the
    // progress window; Abbrechen there keeps the list and the picture on screen. With
    // `namesFromQt` both paths are as Qt's file dialog gave them, and are turned back into
    // the names on the disk on the worker as well.
    void ShowLocation(const QString& path, const std::optional<QString>& workingFolder, bool namesFromQt = false);
    // True while a location is being read.
    [[nodiscard]] bool ListLoading() const { return ListPending; }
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
    void PopupPopup();

    QMenu* Popup = nullptr;
    QAction* MPrevImage = nullptr;
    QAction* MNextImage = nullptr;
    QAction* MList = nullptr;
    QAction* MShowEXIF = nullptr;
    QAction* N5 = nullptr;
    QAction* MReOpen = nullptr;
    QAction* MSearch = nullptr;
    QAction* N2 = nullptr;
    QAction* MSelect = nullptr;
    QAction* MRemove = nullptr;
    QMenu* MSelectModify = nullptr;
    QAction* MSelectAll = nullptr;
    QAction* MSelectNone = nullptr;
    QAction* MSelectInvert = nullptr;
    QMenu* MOperations = nullptr;
    QAction* MSelDelete = nullptr;
    QAction* MSelCopy = nullptr;
    QAction* MSelMove = nullptr;
    QAction* N4 = nullptr;
    QAction* MSetFolder = nullptr;
    QAction* MSelSave = nullptr;
    QAction* N1 = nullptr;
    QAction* MZoom = nullptr;
    QAction* MShowStatus = nullptr;
    QAction* MNiceText = nullptr;
    QAction* MFullPath = nullptr;
    QAction* MSelectedOnly = nullptr;
    QAction* MQuality = nullptr;
    QAction* MRedraw = nullptr;
    QAction* N3 = nullptr;
    QAction* MQuit = nullptr;

    // The reopen dialog and the save dialog of the list file live for the run, so they keep
    // what the user chose last.
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveListDlg = nullptr;

signals:
    // Names or full paths: the overview repaints its rows.
    void PathDisplayChanged();
    // CurrentFile changed: the EXIF window reads it anew.
    void RenderedFileChanged();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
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
    void FormCreate(const QString& location);
    // The first paint waits for the picture FormCreate left rendering, and starts the render ahead
    // once that paint is done.
    void TakeFirstPicture();
    // BackBuffer screen-sized (black when it was not): a paint or the logo before any picture.
    void EnsureBackBuffer();
    void FormPaint();
    void DrawStatusText(QPainter& painter, int x, int y, const QString& text);
    // A command's repaint, later or at once: it takes the message on screen away.
    void RequestRepaint();
    void RepaintNow();
    void FormDropFiles(const QString& path);
    void FormClose();
    void BuildMenu();
    QAction* AddItem(QMenu* menu, const QString& caption, const QString& shownKey, const QList<QKeySequence>& keys,
                     void (TMainForm::*onClick)());
    [[nodiscard]] decoder::DecodeMode DecodeModeNow() const;
    [[nodiscard]] viewer::PictureSettings PictureSettingsNow() const;
    // A picture the queue rendered in the background comes on screen.
    void TakePicture(int index, const viewer::ScreenRender& render);

    // Device pixels per logical pixel of the screen; texts are placed in logical pixels.
    qreal PixelRatio = 1.0;
    // The window moved to another screen, or its screen changed size or scale.
    void ScreenChanged();
    QPointer<QScreen> FollowedScreen;  // the screen whose changes ScreenChanged hears
    // What BeginBeforeWindows began for `location`, once read (waiting at most `waitMs`); its
    // picture goes to the queue when it was rendered for this screen. Nothing for another
    // location or when nothing was begun.
    std::optional<TListedLocation> TakeEarlyStart(const QString& location, int waitMs);
    std::optional<TListedLocation> StartReadingLocation(const QString& path,
                                                        const std::optional<QString>& workingFolder, int waitMs);
    void ListArrived(TListedLocation listed);
    // The target folder becomes `folder`, which was found to exist.
    void TargetFolderChosen(const QString& folder);

    std::unique_ptr<base::THandBack<TListedLocation>> LocationReader;
    // Whether a folder picked as the target exists, asked on a worker.
    std::unique_ptr<base::THandBack<QString>> FolderCheck;
    // The answer of that check while it is still out: a copy or move started meanwhile waits
    // for it on its worker, so it goes where the user last pointed.
    struct TargetAnswer;
    std::shared_ptr<TargetAnswer> PendingTarget;
    // The path the list was saved to last in this run; the save dialog starts there.
    QString SavedListPath;
    bool ListPending = false;
    viewer::TPictureQueue* Pictures = nullptr;  // decides which picture renders when
    int StepDirection = +1;                     // the direction of the last step: where the user is heading
    QString ShownStatusLine;                    // the status line of the picture on screen
    // The message on screen: every paint draws it, until a command repaints.
    QString ShownMessage;
    bool CommandPaintDue = false;
    bool FirstPictureDue = false;  // FormCreate's picture is taken at the first paint
};
