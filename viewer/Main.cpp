#include "viewer/Main.h"

#include "base/Detached.h"
#include "base/DiskNames.h"
#include "base/Paths.h"
#include "decoder/ScreenPicture.h"
#include "fileops/Job.h"
#include "fileops/JobWindow.h"
#include "imagelist/ImageList.h"
#include "imagelist/ListFile.h"
#include "viewer/PictureQueue.h"
#include "viewer/Prefetch.h"
#include "viewer/ScreenLayout.h"
#include "viewer/StatusText.h"
#include "widgets/FolderPicker.h"
#include "widgets/Font.h"
#include "widgets/WindowKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// A folder on a local disk is listed long before this, even on a busy machine; the window
// stays with what it shows until a slow one is.
constexpr int WaitForListMs = 300;

// What TMainForm::BeginBeforeWindows began, until a main window takes it.
struct EarlyStart {
    QString Location;
    QSize Screen;
    std::mutex Guard;
    std::condition_variable Read;
    std::optional<TListedLocation> Listed;
    // The worker's until Listed is set, then the taker's.
    viewer::Prefetcher Render;
};

std::shared_ptr<EarlyStart>& PendingEarlyStart()
{
    static auto* pending = new std::shared_ptr<EarlyStart>;
    return *pending;
}

}  // namespace

void TMainForm::BeginBeforeWindows(const QString& location, QSize screen)
{
    auto early = std::make_shared<EarlyStart>();
    early->Location = location;
    early->Screen = screen;
    // The render makes Qt objects on its threads, and Qt takes the first thread that asks for
    // its thread data for the program's main thread: this one must ask first.
    (void)QThread::currentThread();
    const bool started = base::RunDetached([early] {
        TListedLocation listed = ReadLocation(early->Location);
        if (!listed.ListUnreadable && !listed.Images.empty()) {
            const auto index = size_t(std::clamp(listed.CurrentIndex, 0, int(listed.Images.size()) - 1));
            // With the settings every run starts with.
            early->Render.Start(listed.Images[index].FullPath(), decoder::DecodeMode::Fast, true, QImage(),
                                early->Screen);
        }
        const std::lock_guard lock(early->Guard);
        early->Listed = std::move(listed);
        early->Read.notify_all();
    });
    if (started)
        PendingEarlyStart() = std::move(early);
}

std::optional<TListedLocation> TMainForm::TakeEarlyStart(const QString& location, int waitMs)
{
    const std::shared_ptr<EarlyStart> early = std::exchange(PendingEarlyStart(), nullptr);
    if (!early || early->Location != location)
        return std::nullopt;
    std::unique_lock lock(early->Guard);
    if (!early->Read.wait_for(lock, std::chrono::milliseconds(waitMs), [&early] { return early->Listed.has_value(); }))
        return std::nullopt;
    // A picture for another screen size is dropped with the rest.
    if (early->Screen == QSize(ScreenWidth, ScreenHeight))
        Pictures->TakeOver(early->Render);
    return std::move(early->Listed);
}

TMainForm::TMainForm(const QString& location, QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Orvalune"));
    // Every paint covers the whole window with BackBuffer: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    Pictures = new viewer::TPictureQueue(
        {[this](int index) { return index >= 0 && index < List.Count() ? List.At(index).FullPath() : QString(); },
         [this](int index) { return imagelist::StepIndex(List.Entries(), index, StepDirection, SelectedOnly); },
         [this] { return PictureSettingsNow(); }},
        this, viewer::QueueParts::WithKeysOf(this));
    connect(Pictures, &viewer::TPictureQueue::PictureReady, this, &TMainForm::TakePicture);
    LocationReader = std::make_unique<base::THandBack<TListedLocation>>(this);
    FolderCheck = std::make_unique<base::THandBack<QString>>(this);
    BuildMenu();
    FormCreate(location);
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate(const QString& location)
{
    // No seed to set: the suffix generator draws from QRandomGenerator::global(), which the
    // system seeds once per run.
    // Qt adopts the user's locale at start; the EXIF value texts need "." as decimal point.
    std::setlocale(LC_NUMERIC, "C");

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    PixelRatio = screen ? screen->devicePixelRatio() : 1.0;
    // The picture's size first, for the render; the rest of the layout once logo and font are there.
    const QSize picture = viewer::PictureSize(geometry.size(), PixelRatio);
    ScreenWidth = picture.width();
    ScreenHeight = picture.height();
    setGeometry(geometry);
    // The geometry alone is only a wish: window managers keep their panels above such a window
    // and Wayland compositors place it themselves. The full-screen state covers any panel.
    setWindowState(windowState() | Qt::WindowFullScreen);

    // The list comes before the screen picture, the logo and the font: the first picture then
    // renders in the background while the image plugins and the font system start up and the
    // screen-sized buffer is cleared (its fresh pages alone cost tens of milliseconds on some
    // machines). None of them depends on another; a render that ends in the logo gets it when
    // it is shown.
    // The folder or list is read on a worker: the window comes at once even when listing a
    // share takes seconds, and shows the list when it arrives.
    TargetFolder = base::WorkingFolder();
    QElapsedTimer waited;
    waited.start();
    std::optional<TListedLocation> listed = TakeEarlyStart(location, WaitForListMs);
    if (!listed)
        listed = StartReadingLocation(location, std::nullopt, std::max(0, WaitForListMs - int(waited.elapsed())));
    if (listed)
        InstallLocation(std::move(*listed));
    if (!List.IsEmpty())
        Pictures->Prefetch(std::clamp(List.CurrentIndex(), 0, List.Count() - 1));

    // No screen-sized buffer of its own yet: the first picture brings one, and only the logo or a
    // picture that is late needs it (EnsureBackBuffer).

    Logo = QImage(QStringLiteral(":/ORLOGO.png")).convertToFormat(QImage::Format_RGB32);

    setFont(widgets::ProgramFont());
    UseLayout(viewer::LayoutFor(geometry.size(), PixelRatio, Logo.width(), QFontMetrics(font()).height()));

    ZoomToScreen = true;
    ShowStatus = true;
    NiceText = true;
    FullPath = false;
    SelectedOnly = false;
    HighQuality = false;
    StatusMessage.clear();
    if (List.IsEmpty()) {
        GoToImage(List.CurrentIndex());
        return;
    }
    // The entry is current at once, so the later windows read it while they are made; its picture
    // is waited for only by the first paint, while it renders on beside the other windows' making.
    List.SetCurrentIndex(std::clamp(List.CurrentIndex(), 0, List.Count() - 1));
    CurrentFile = List.At(List.CurrentIndex()).FullPath();
    FirstPictureDue = true;
}

void TMainForm::TakeFirstPicture()
{
    FirstPictureDue = false;
    const int shown = List.CurrentIndex();
    DrawPicture(CurrentFile);
    if (Pictures->Waiting())
        return;
    // The render ahead starts once this paint is on screen, not beside it.
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
            if (List.CurrentIndex() == shown && !Pictures->Waiting())
                Pictures->PrefetchAfter(shown);
        },
        Qt::QueuedConnection);
}

void TMainForm::EnsureBackBuffer()
{
    if (BackBuffer.size() == QSize(ScreenWidth, ScreenHeight))
        return;
    BackBuffer = decoder::NewScreenBuffer({ScreenWidth, ScreenHeight});
    BackBuffer.fill(Qt::black);
}

QAction* TMainForm::AddItem(QMenu* menu, const QString& caption, const QString& shownKey,
                            const QList<QKeySequence>& keys, void (TMainForm::*onClick)())
{
    // The key column shows the German key names; the tab makes the style draw them there.
    QAction* item = menu->addAction(shownKey.isEmpty() ? caption : caption + u'\t' + shownKey);
    item->setShortcuts(keys);
    // Not Qt::WindowShortcut: Qt lets those fire while a tool window of ours is active, so
    // Esc there would end the program and F8 ask to delete a file.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(item, &QAction::triggered, this, onClick);
    addAction(item);  // the key works while the menu is closed
    return item;
}

void TMainForm::BuildMenu()
{
    Popup = new QMenu(this);
    connect(Popup, &QMenu::aboutToShow, this, &TMainForm::PopupPopup);
    MPrevImage = AddItem(Popup, QStringLiteral("&Vorheriges Bild"), QStringLiteral("BildAuf"), {Qt::Key_PageUp},
                         &TMainForm::MPrevImageClick);
    MNextImage = AddItem(Popup, QStringLiteral("&Nächstes Bild"), QStringLiteral("BildAb"), {Qt::Key_PageDown},
                         &TMainForm::MNextImageClick);
    MList = AddItem(Popup, QStringLiteral("Übersichts&fenster"), QStringLiteral("Enter"),
                    {Qt::Key_Return, QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)}, &TMainForm::MListClick);
    MShowEXIF = AddItem(Popup, QStringLiteral("&EXIF-Informationen ..."), QStringLiteral("E"), {Qt::Key_E},
                        &TMainForm::MShowEXIFClick);
    N5 = Popup->addSeparator();
    MReOpen = AddItem(Popup, QStringLiteral("Bild oder Ordner &öffnen"), QStringLiteral("Rück"), {Qt::Key_Backspace},
                      &TMainForm::MReOpenClick);
    MSearch = AddItem(Popup, QStringLiteral("Bilddateien suchen ..."), QStringLiteral("Tab"), {Qt::Key_Tab},
                      &TMainForm::MSearchClick);
    N2 = Popup->addSeparator();
    MSelect = AddItem(Popup, QStringLiteral("Au&sgewählt"), QStringLiteral("Leerzeichen"), {Qt::Key_Space},
                      &TMainForm::MSelectClick);
    MSelect->setCheckable(true);
    MRemove = AddItem(Popup, QStringLiteral("Aus Liste &löschen"), QStringLiteral("Entf"), {Qt::Key_Delete},
                      &TMainForm::MRemoveClick);
    MSelectModify = Popup->addMenu(QStringLiteral("Auswahl &modifizieren"));
    MSelectAll = AddItem(MSelectModify, QStringLiteral("&Alle auswählen"), QStringLiteral("Strg+A"),
                         {QKeySequence(Qt::CTRL | Qt::Key_A)}, &TMainForm::MSelectAllClick);
    MSelectNone = AddItem(MSelectModify, QStringLiteral("&Nichts auswählen"), QStringLiteral("Strg+D"),
                          {QKeySequence(Qt::CTRL | Qt::Key_D)}, &TMainForm::MSelectNoneClick);
    MSelectInvert = AddItem(MSelectModify, QStringLiteral("Auswahl &umkehren"), QStringLiteral("Umsch+Strg+I"),
                            {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_I)}, &TMainForm::MSelectInvertClick);
    MOperations = Popup->addMenu(QStringLiteral("Auswahl-&Operationen"));
    MSelDelete = AddItem(MOperations, QStringLiteral("&Löschen"), QStringLiteral("F8"), {Qt::Key_F8},
                         &TMainForm::MSelDeleteClick);
    MSelCopy = AddItem(MOperations, QStringLiteral("In Ordner &kopieren"), QStringLiteral("F5"), {Qt::Key_F5},
                       &TMainForm::MSelCopyClick);
    MSelMove = AddItem(MOperations, QStringLiteral("In Ordner &verschieben"), QStringLiteral("F6"), {Qt::Key_F6},
                       &TMainForm::MSelMoveClick);
    N4 = MOperations->addSeparator();
    MSetFolder = AddItem(MOperations, QStringLiteral("&Ordner auswählen ..."), QStringLiteral("F7"), {Qt::Key_F7},
                         &TMainForm::MSetFolderClick);
    MSelSave = AddItem(MOperations, QStringLiteral("Als Liste &speichern .."), QStringLiteral("F2"), {Qt::Key_F2},
                       &TMainForm::MSelSaveClick);
    N1 = Popup->addSeparator();
    MZoom = AddItem(Popup, QStringLiteral("Auf Bildschirm &zoomen"), QStringLiteral("Z"), {Qt::Key_Z},
                    &TMainForm::MZoomClick);
    MShowStatus = AddItem(Popup, QStringLiteral("S&tatus anzeigen"), QStringLiteral("S"), {Qt::Key_S},
                          &TMainForm::MShowStatusClick);
    MNiceText = AddItem(Popup, QStringLiteral("Status t&ransparent anzeigen"), QStringLiteral("T"), {Qt::Key_T},
                        &TMainForm::MNiceTextClick);
    MFullPath = AddItem(Popup, QStringLiteral("Vollständigen &Pfad anzeigen"), QStringLiteral("P"), {Qt::Key_P},
                        &TMainForm::MFullPathClick);
    MSelectedOnly = AddItem(Popup, QStringLiteral("Nur &ausgewählte Bilder anzeigen"), QStringLiteral("O"), {Qt::Key_O},
                            &TMainForm::MSelectedOnlyClick);
    MQuality =
        AddItem(Popup, QStringLiteral("Hohe &Qualität"), QStringLiteral("Q"), {Qt::Key_Q}, &TMainForm::MQualityClick);
    MRedraw =
        AddItem(Popup, QStringLiteral("Neu&zeichnen"), QStringLiteral("R"), {Qt::Key_R}, &TMainForm::MRedrawClick);
    N3 = Popup->addSeparator();
    MQuit = AddItem(Popup, QStringLiteral("&Beenden"), QStringLiteral("Esc"), {Qt::Key_Escape}, &TMainForm::MQuitClick);
    for (QAction* item : {MList, MShowEXIF, MZoom, MShowStatus, MNiceText, MFullPath, MSelectedOnly, MQuality})
        item->setCheckable(true);
    for (QMenu* menu : {Popup, MSelectModify, MOperations})
        menu->installEventFilter(this);
}

namespace {

// Whether `key` is the access letter of an item of `menu` ("s" for "Au&sgewählt"), which the
// open menu answers itself: it picks the item and closes.
bool IsAccessLetter(const QMenu& menu, const QKeyEvent& key)
{
    const Qt::KeyboardModifiers chordKeys = Qt::ControlModifier | Qt::MetaModifier;
    if ((key.modifiers() & chordKeys) || key.text().size() != 1 || !key.text().at(0).isLetterOrNumber())
        return false;
    const QChar letter = key.text().at(0).toUpper();
    const QList<QAction*> items = menu.actions();
    return std::any_of(items.begin(), items.end(), [letter](const QAction* item) {
        const QKeySequence access = QKeySequence::mnemonic(item->text());
        return item->isVisible() && !access.isEmpty() && access[0].key() == Qt::Key(letter.unicode());
    });
}

}  // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // The window's keys work while its menu is open (its shortcuts count the menu as part of
    // the window), but a letter that picks an item of the open menu is the menu's: without
    // this, S there would switch the status line instead of picking "Au&sgewählt".
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && IsAccessLetter(*menu, *static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TMainForm::event(QEvent* e)
{
    // Arrives before a key is matched to a shortcut, so a disabled item's key does nothing.
    if (e->type() == QEvent::ShortcutOverride)
        PopupPopup();
    return QWidget::event(e);
}

void TMainForm::PopupPopup()
{
    MList->setChecked(ListWindow && ListWindow->isVisible());
    MShowEXIF->setChecked(EXIFWindow && EXIFWindow->isVisible());
    const bool any = List.Count() > 0;
    MSelect->setEnabled(any);
    MSelect->setChecked(any && List.At(List.CurrentIndex()).Selected);
    MZoom->setChecked(ZoomToScreen);
    MShowStatus->setChecked(ShowStatus);
    MNiceText->setChecked(NiceText);
    MFullPath->setChecked(FullPath);
    MSelectedOnly->setChecked(SelectedOnly);
    MQuality->setChecked(HighQuality);
}

namespace {

void ShowError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    ExecModal(box);
}

}  // namespace

// ---- Image list ----

TListedLocation TMainForm::ReadLocation(const QString& path)
{
    TListedLocation listed;
    const imagelist::Location location = imagelist::ResolveLocation(path);
    if (!location.ListFileName.isEmpty()) {
        std::optional<std::vector<imagelist::ImageEntry>> entries =
            imagelist::ReadListFile(location.Folder + location.ListFileName);
        if (entries)
            listed.Images = std::move(*entries);
        else
            listed.ListUnreadable = true;
    } else {
        imagelist::ListedFolder folder = imagelist::ListLocationFolder(location);
        listed.Images = std::move(folder.Images);
        listed.CurrentIndex = folder.CurrentIndex;
    }
    return listed;
}

void TMainForm::OpenLocation(const QString& path)
{
    InstallLocation(ReadLocation(path));
}

void TMainForm::InstallLocation(TListedLocation listed)
{
    if (listed.ListUnreadable) {
        // The list stays as it was, as a list file that cannot be read replaces nothing.
        StatusMessage = QStringLiteral("Konnte Bilderliste nicht öffnen!");
        List.ReplaceList(List.Entries(), 0);
    } else {
        List.ReplaceList(std::move(listed.Images), listed.CurrentIndex);
    }
}

std::optional<TListedLocation> TMainForm::StartReadingLocation(const QString& path,
                                                               const std::optional<QString>& workingFolder, int waitMs)
{
    ListPending = true;
    // The job only carries the read's name and end to a progress window.
    const auto job = std::make_shared<fileops::FileJob>(1, 0);
    job->StartFile(base::SplitFolderAndName(path).Name);
    std::optional<TListedLocation> listed = LocationReader->Run(
        [path, workingFolder, job] {
            if (workingFolder)
                base::ChangeWorkingFolder(*workingFolder);
            TListedLocation read = ReadLocation(path);
            job->Finish();
            return read;
        },
        [this](TListedLocation later) { ListArrived(std::move(later)); }, waitMs);
    if (listed) {
        ListPending = false;
        return listed;
    }
    // A read that outlasts the wait gets the progress window once the windows are up, as a read
    // picked later does: the user sees that something is read and may call it off, and the
    // screen then stays as it is.
    // The wait counts as the window's delay.
    QTimer::singleShot(0, this, [this, job, delayMs = std::max(0, fileops::JobWindowDelayMs - waitMs)] {
        if (!ListPending)
            return;
        (void)fileops::FollowJob(this, *job, QStringLiteral("Lesen"), {}, {}, delayMs);
        if (job->Cancelled() && ListPending) {
            LocationReader = std::make_unique<base::THandBack<TListedLocation>>(this);
            ListPending = false;
            RequestRepaint();
        }
    });
    return listed;
}

void TMainForm::ShowLocation(const QString& path, const std::optional<QString>& workingFolder, bool namesFromQt)
{
    // Read as a file job: a folder or list on a share that takes long gets the progress
    // window, whose Abbrechen (Esc) leaves the list and the picture as they were.
    const auto listed = std::make_shared<std::optional<TListedLocation>>();
    const auto ambiguous = std::make_shared<std::atomic<bool>>(false);
    const auto job = std::make_shared<fileops::FileJob>(1, 0);
    fileops::StartDetached(job, [listed, ambiguous, path, workingFolder, namesFromQt](fileops::FileJob& j) {
        j.StartFile(base::SplitFolderAndName(path).Name);
        // A pick Qt cannot tell from a look-alike name opens nothing rather than the wrong one.
        const std::optional<QString> location = namesFromQt ? base::PathFromQt(path) : path;
        if (!location) {
            *ambiguous = true;
            return;
        }
        const std::optional<QString> working =
            namesFromQt && workingFolder ? base::PathFromQt(*workingFolder) : workingFolder;
        if (working)
            base::ChangeWorkingFolder(*working);
        *listed = ReadLocation(namesFromQt ? base::ToHostPath(*location) : *location);
    });
    const fileops::JobEnd end = fileops::FollowJob(this, *job, QStringLiteral("Lesen"), {});
    if (end == fileops::JobEnd::Abandoned || job->Cancelled())
        return;
    if (*ambiguous) {
        StatusMessage = QStringLiteral("Name nicht eindeutig: mehrere Dateien sehen gleich aus, nichts geöffnet.");
        RequestRepaint();
        return;
    }
    if (!*listed)
        return;
    // A read of the start location still on its way must not replace this one later.
    LocationReader = std::make_unique<base::THandBack<TListedLocation>>(this);
    ListArrived(std::move(**listed));
}

void TMainForm::ListArrived(TListedLocation listed)
{
    ListPending = false;
    InstallLocation(std::move(listed));
    GoToImage(List.CurrentIndex());
}

void TMainForm::ReplaceList(std::vector<imagelist::ImageEntry> images, int currentIndex)
{
    List.ReplaceList(std::move(images), currentIndex);
}

void TMainForm::ReplaceListSorted(std::vector<imagelist::ImageEntry> entries, int wantedRow)
{
    List.ReplaceListSorted(std::move(entries), wantedRow);
}

void TMainForm::EraseEntry(int index)
{
    List.Erase(index);
}

void TMainForm::ModifySelection(bool keepMarked, bool markUnmarked)
{
    List.ModifySelection(keepMarked, markUnmarked);
    RequestRepaint();
}

// ---- Rendering ----

void TMainForm::GoToImage(int index)
{
    FirstPictureDue = false;
    if (List.IsEmpty()) {
        Pictures->ShowNone();
        RenderImage(QString());
        RepaintNow();
        return;
    }
    const int target = std::clamp(index, 0, List.Count() - 1);
    // The index first: the picture is drawn for the current entry.
    List.SetCurrentIndex(target);
    RenderImage(List.At(target).FullPath());
    RepaintNow();
    if (!Pictures->Waiting())
        Pictures->PrefetchAfter(target);
}

int TMainForm::BackgroundRenders() const
{
    return Pictures->RendersStarted();
}

bool TMainForm::PictureWaiting() const
{
    return Pictures->Waiting();
}

decoder::DecodeMode TMainForm::DecodeModeNow() const
{
    return HighQuality ? decoder::DecodeMode::Quality : decoder::DecodeMode::Fast;
}

viewer::PictureSettings TMainForm::PictureSettingsNow() const
{
    return {DecodeModeNow(), ZoomToScreen, QSize(ScreenWidth, ScreenHeight), Logo};
}

void TMainForm::StepToImage(int index)
{
    if (List.IsEmpty()) {
        GoToImage(index);
        return;
    }
    FirstPictureDue = false;
    const int target = std::clamp(index, 0, List.Count() - 1);
    const viewer::TPictureQueue::StepOutcome outcome = Pictures->Step(target);
    if (outcome == viewer::TPictureQueue::StepOutcome::Ready) {
        GoToImage(target);
        return;
    }
    // The step as GoToImage makes it; only the picture follows later.
    CurrentFile = List.At(target).FullPath();
    emit RenderedFileChanged();
    List.SetCurrentIndex(target);
    if (outcome == viewer::TPictureQueue::StepOutcome::OnScreen)
        RepaintNow();
}

void TMainForm::TakePicture(int index, const viewer::ScreenRender& render)
{
    FirstPictureDue = false;
    // An empty size text means the file showed the logo, which a render started before the
    // logo was loaded could not draw.
    if (render.SizeText.isEmpty()) {
        DrawLogo();
    } else {
        BackBuffer = render.Buffer;
        SizeText = render.SizeText;
    }
    // A picture on the way to the stepped-to one keeps its own status line.
    if (index != List.CurrentIndex() && index >= 0 && index < List.Count())
        ShownStatusLine = viewer::StatusLine(List.At(index), index, List.CountText(), FullPath, SizeText);
    RepaintNow();
}

void TMainForm::RenderImage(const QString& path)
{
    CurrentFile = path;
    emit RenderedFileChanged();
    if (path.isEmpty()) {
        DrawLogo();
        return;
    }
    DrawPicture(path);
}

void TMainForm::DrawPicture(const QString& path)
{
    // The render runs on a worker; a picture that takes longer than this (a huge file, a slow
    // or dead share) comes once done, and the screen keeps what it shows meanwhile.
    constexpr int WaitForPictureMs = 300;
    const int index = List.CurrentIndex() < List.Count() && List.At(List.CurrentIndex()).FullPath() == path
                          ? List.CurrentIndex()
                          : -1;
    if (index < 0)
        return;
    if (std::optional<viewer::ScreenRender> render = Pictures->Show(index, WaitForPictureMs)) {
        if (render->SizeText.isEmpty()) {
            DrawLogo();
            return;
        }
        BackBuffer = std::move(render->Buffer);
        SizeText = render->SizeText;
    }
}

void TMainForm::DrawLogo()
{
    EnsureBackBuffer();
    decoder::DrawLogo(BackBuffer, Logo, {LogoLeft, LogoTop});
    SizeText.clear();
}

void TMainForm::UseLayout(const viewer::ScreenLayout& layout)
{
    ScreenWidth = layout.Picture.width();
    ScreenHeight = layout.Picture.height();
    PixelRatio = layout.PixelRatio;
    LogoLeft = layout.LogoAt.x();
    LogoTop = layout.LogoAt.y();
    MessageTop = layout.MessageTop;
}

void TMainForm::FitToScreen(const QRect& geometry, qreal pixelRatio)
{
    const viewer::ScreenLayout layout =
        viewer::LayoutFor(geometry.size(), pixelRatio, Logo.width(), QFontMetrics(font()).height());
    if (layout == viewer::ScreenLayout{QSize(ScreenWidth, ScreenHeight), PixelRatio, {LogoLeft, LogoTop}, MessageTop})
        return;
    // A window manager takes a full-screen window to another monitor whole, but where none
    // runs, nobody fits the window to a screen that changed size. Only for a new size: a
    // window that has just been placed is left where the window manager put it.
    if (this->geometry() != geometry) {
        const bool fullScreen = windowState().testFlag(Qt::WindowFullScreen);
        setGeometry(geometry);
        // A window manager may take a new geometry of a full-screen window, as when its monitor
        // went away, as leaving the state (xfwm4 does): asked for again, the window covers the
        // monitor it is on now, over the panels.
        if (fullScreen) {
            setWindowState(windowState() & ~Qt::WindowFullScreen);
            setWindowState(windowState() | Qt::WindowFullScreen);
        }
    }
    UseLayout(layout);
    // Black until the picture comes: the old one would stand in a corner, cut off.
    BackBuffer = QImage();
    EnsureBackBuffer();
    // The picture on screen renders anew as GoToImage has it rendered; the queue hands over no
    // render made for the old size, and one that takes long comes through TakePicture.
    if (List.IsEmpty())
        DrawLogo();
    else
        DrawPicture(List.At(std::clamp(List.CurrentIndex(), 0, List.Count() - 1)).FullPath());
    // No command's repaint: the message on screen stays, now inside the new bottom edge.
    update();
    if (!List.IsEmpty() && !Pictures->Waiting())
        Pictures->PrefetchAfter(List.CurrentIndex());
}

void TMainForm::paintEvent(QPaintEvent*)
{
    if (FirstPictureDue) {
        // The window's own buffer is as fresh as the picture's was: its first touch costs a page
        // fault per 4 KiB, a good part of a render. Made present here, in one call where the system
        // can, that cost runs while the picture still renders instead of after it; the black of
        // the fall-back never reaches the screen.
        const QPaintDevice* device = backingStore() ? backingStore()->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image
            || !decoder::PrefaultPicture(*static_cast<const QImage*>(device)))
            QPainter(this).fillRect(rect(), Qt::black);
        TakeFirstPicture();
    }
    // A picture still on its way (a huge file, a slow share) has black before it.
    EnsureBackBuffer();
    FormPaint();
}

void TMainForm::FormPaint()
{
    // A message stays on screen until a command repaints: the paints of focus and activation
    // changes, of exposure and of pictures on the way show it as it stands, or the answer to a
    // dialog would vanish the moment the window got the keys back.
    if (CommandPaintDue) {
        CommandPaintDue = false;
        ShownMessage.clear();
    }
    // A message waits for the picture it belongs under.
    const bool waiting = Pictures->Waiting();
    if (!StatusMessage.isEmpty() && !waiting)
        ShownMessage = std::exchange(StatusMessage, QString());
    QPainter painter(this);
    // One copy of the whole picture, 1:1 on the device pixels.
    painter.drawImage(QRectF(0, 0, ScreenWidth / PixelRatio, ScreenHeight / PixelRatio), BackBuffer);
    if (ShowStatus) {
        if (List.IsEmpty() && ListPending) {
            // The logo alone until the list arrives: it may yet hold pictures.
        } else if (List.IsEmpty()) {
            DrawStatusText(painter, 5, 3, QStringLiteral("Keine Bilder verfügbar"));
        } else if (waiting) {
            // The picture on screen is not yet the stepped-to one: its line stays.
            DrawStatusText(painter, 5, 3, ShownStatusLine);
        } else if (List.CurrentIndex() >= 0 && List.CurrentIndex() < List.Count()) {
            ShownStatusLine = viewer::StatusLine(List.At(List.CurrentIndex()), List.CurrentIndex(), List.CountText(),
                                                 FullPath, SizeText);
            DrawStatusText(painter, 5, 3, ShownStatusLine);
        }
    }
    if (!ShownMessage.isEmpty())
        DrawStatusText(painter, 5, MessageTop, ShownMessage);
}

void TMainForm::RequestRepaint()
{
    CommandPaintDue = true;
    update();
}

void TMainForm::RepaintNow()
{
    CommandPaintDue = true;
    repaint();
}

void TMainForm::DrawStatusText(QPainter& painter, int x, int y, const QString& text)
{
    const QFontMetrics metrics(font());
    const int baseline = y + metrics.ascent();
    painter.setFont(font());
    if (NiceText) {
        painter.setPen(Qt::black);
        painter.drawText(x + 1, baseline, text);
        painter.drawText(x, baseline + 1, text);
        painter.drawText(x + 1, baseline + 1, text);
    } else {
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), Qt::black);
    }
    painter.setPen(Qt::white);
    painter.drawText(x, baseline, text);
}

// ---- Window events ----

// The picture looks the same with the focus and without, yet a focus change must still paint
// a frame: a Wayland compositor takes a new activation state as applied only with the window's
// next frame. Without one, weston never saw the window lose the activation to a tool window
// and so, once that window closed, gave the keys back to no one. The paint keeps the message.
void TMainForm::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
}

void TMainForm::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
}

void TMainForm::showEvent(QShowEvent* e)
{
    setAcceptDrops(true);
    QWidget::showEvent(e);
    // The window may come up on another screen than the primary one it was sized for.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TMainForm::ScreenChanged, Qt::UniqueConnection);
    ScreenChanged();
}

void TMainForm::ScreenChanged()
{
    const QWindow* window = windowHandle();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    if (screen != FollowedScreen) {
        if (FollowedScreen)
            disconnect(FollowedScreen, nullptr, this, nullptr);
        FollowedScreen = screen;
        // A new resolution, or a new scale: the device pixel ratio changes with the dpi.
        connect(screen, &QScreen::geometryChanged, this, &TMainForm::ScreenChanged);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TMainForm::ScreenChanged);
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, &TMainForm::ScreenChanged);
    }
    FitToScreen(screen->geometry(), screen->devicePixelRatio());
}

void TMainForm::hideEvent(QHideEvent* e)
{
    setAcceptDrops(false);
    QWidget::hideEvent(e);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    // Only the first dropped item counts.
    FormDropFiles(urls.isEmpty() ? QString() : base::PathFromUrl(urls.first()));
    e->acceptProposedAction();
}

void TMainForm::FormDropFiles(const QString& path)
{
    if (path.isEmpty())
        return;
    ShowLocation(path, std::nullopt);
}

void TMainForm::contextMenuEvent(QContextMenuEvent* e)
{
    Popup->exec(e->globalPos());
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Whatever the background render is decoding, the program must not wait for it.
    Pictures->Abandon();
    FormClose();
    e->accept();
    // The tool windows must not keep the program alive.
    QCoreApplication::quit();
}

void TMainForm::FormClose()
{
    // The picture would otherwise cover the whole desktop for as long as the run takes to tear
    // down the tool windows and the background render; a caption-sized window gives the
    // desktop back at once.
    resize(116, 27);
}

// ---- Commands ----

void TMainForm::MPrevImageClick()
{
    StepDirection = -1;
    if (auto previous = imagelist::StepIndex(List.Entries(), List.CurrentIndex(), -1, SelectedOnly)) {
        StepToImage(*previous);
    } else {
        StatusMessage = QStringLiteral("Keine weiteren Bilder.");
        RequestRepaint();
    }
}

void TMainForm::MNextImageClick()
{
    StepDirection = +1;
    if (auto next = imagelist::StepIndex(List.Entries(), List.CurrentIndex(), +1, SelectedOnly)) {
        StepToImage(*next);
    } else {
        StatusMessage = QStringLiteral("Keine weiteren Bilder.");
        RequestRepaint();
    }
}

void TMainForm::MListClick()
{
    if (ListWindow)
        ListWindow->setVisible(!ListWindow->isVisible());
}

void TMainForm::MShowEXIFClick()
{
    if (EXIFWindow)
        EXIFWindow->setVisible(!EXIFWindow->isVisible());
}

void TMainForm::MReOpenClick()
{
    if (!OpenDialog) {
        OpenDialog = new QFileDialog(this, QStringLiteral("Datei oder Ordner auswählen"));
        OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog->setOption(QFileDialog::HideNameFilterDetails);
        OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        // The path must exist, the file need not: a name that does not exist opens the folder.
        OpenDialog->setFileMode(QFileDialog::AnyFile);
        // The last group in parentheses is the pattern; the caption before it is what is shown.
        OpenDialog->setNameFilters({QStringLiteral("JPEG-Bilder und -Listen (*.jpg,*.il) (*.jpg *.il)"),
                                    QStringLiteral("JPEG-Dateien (*.jpg) (*.jpg)"),
                                    QStringLiteral("Bilderliste (*.il) (*.il)"), QStringLiteral("Alle Dateien (*)")});
        OpenDialog->setDefaultSuffix(QStringLiteral("jpg"));
        widgets::TypesByNameOnly(*OpenDialog);
    }
    OpenDialog->selectNameFilter(OpenDialog->nameFilters().first());
    if (!List.IsEmpty()) {
        const imagelist::ImageEntry& entry = List.At(std::clamp(List.CurrentIndex(), 0, List.Count() - 1));
        OpenDialog->setDirectory(base::PathForQt(entry.Folder));
        OpenDialog->selectFile(base::PathForQt(entry.FullPath()));
    } else {
        OpenDialog->setDirectory(QDir::currentPath());
        OpenDialog->selectFile(QString());
    }
    const bool chosen = ExecModal(*OpenDialog) == QDialog::Accepted && !OpenDialog->selectedFiles().isEmpty();
    if (!chosen)
        return;
    // The working folder follows the dialog, as the fall-back folder for names that do not exist.
    ShowLocation(OpenDialog->selectedFiles().first(), OpenDialog->directory().absolutePath(), true);
}

void TMainForm::MSearchClick()
{
    if (SearchWindow)
        ExecModal(*SearchWindow);
}

void TMainForm::MSelectClick()
{
    if (List.IsEmpty() || List.CurrentIndex() < 0 || List.CurrentIndex() >= List.Count())
        return;
    List.ToggleMark(List.CurrentIndex());
    RequestRepaint();
}

void TMainForm::MSelectAllClick()
{
    ModifySelection(true, true);
}

void TMainForm::MSelectNoneClick()
{
    ModifySelection(false, false);
}

void TMainForm::MSelectInvertClick()
{
    ModifySelection(false, true);
}

void TMainForm::MSelSaveClick()
{
    const bool anyMarked = List.AnyMarked();
    if (!anyMarked) {
        ShowError(this, QStringLiteral("Es sind gar keine Bilder ausgewählt!"));
        return;
    }
    if (!SaveListDlg) {
        SaveListDlg = new QFileDialog(this, QStringLiteral("Liste speichern unter"));
        SaveListDlg->setOption(QFileDialog::DontUseNativeDialog);
        SaveListDlg->setAcceptMode(QFileDialog::AcceptSave);
        SaveListDlg->setFileMode(QFileDialog::AnyFile);
        SaveListDlg->setNameFilters({QStringLiteral("Bilderlisten (*.il)")});
        SaveListDlg->setDefaultSuffix(QStringLiteral("il"));
        widgets::TypesByNameOnly(*SaveListDlg);
    }
    if (List.CurrentIndex() >= 0 && List.CurrentIndex() < List.Count()
        && !List.At(List.CurrentIndex()).Folder.isEmpty())
        SaveListDlg->setDirectory(base::PathForQt(List.At(List.CurrentIndex()).Folder));
    // A path chosen earlier in this run decides the folder the dialog opens in.
    if (!SavedListPath.isEmpty())
        SaveListDlg->selectFile(SavedListPath);
    if (ExecModal(*SaveListDlg) != QDialog::Accepted || SaveListDlg->selectedFiles().isEmpty())
        return;
    SavedListPath = SaveListDlg->selectedFiles().first();
    // Written on a worker. Abbrechen before the new list takes the name leaves the old file
    // as it was; a worker stuck on a dead share is left behind and the save counts as failed.
    // A path Qt cannot tell from a look-alike name writes nothing.
    const auto written = std::make_shared<imagelist::ListWriteResult>();
    const auto job = std::make_shared<fileops::FileJob>(1, 0);
    fileops::StartDetached(job, [written, chosen = SavedListPath, images = List.Entries()](fileops::FileJob& j) {
        // Abbrechen stops the writer between lines, long before the window would give up on it.
        base::DiskSteps steps = base::RealDiskSteps();
        steps.Cancelled = [&j] { return j.Cancelled(); };
        if (const std::optional<QString> listPath = base::PathFromQt(chosen))
            *written = fileops::SaveListJob(j, base::ToHostPath(*listPath), images, steps);
    });
    const fileops::JobEnd end = fileops::FollowJob(this, *job, QStringLiteral("Liste speichern"), {});
    // A save the user called off is no failure: the old file is as it was. Only a writer that
    // did not even stop (a dead share) leaves its outcome unknown.
    if (end == fileops::JobEnd::Finished && job->Cancelled() && !written->Written)
        return;
    if (end == fileops::JobEnd::Abandoned || !*written)
        ShowError(this, QStringLiteral("Fehler beim Schreiben der Listendatei!"));
    else if (written->LeftOut > 0)
        // A line of the list cannot hold a line break (or TAB "#", Ctrl+Z): such a name would
        // read back as another file, so it is left out, and the user must know.
        ShowError(this, QStringLiteral("%1 Bilder konnten nicht in die Liste aufgenommen werden: ihr Name enthält "
                                       "einen Zeilenumbruch oder andere Zeichen, die eine Listendatei nicht "
                                       "fassen kann.")
                            .arg(written->LeftOut));
}

void TMainForm::MZoomClick()
{
    ZoomToScreen = !ZoomToScreen;
    GoToImage(List.CurrentIndex());
}

void TMainForm::MShowStatusClick()
{
    ShowStatus = !ShowStatus;
    RequestRepaint();
}

void TMainForm::MNiceTextClick()
{
    NiceText = !NiceText;
    RequestRepaint();
}

void TMainForm::MFullPathClick()
{
    FullPath = !FullPath;
    RequestRepaint();
    emit PathDisplayChanged();
}

void TMainForm::MSelectedOnlyClick()
{
    SelectedOnly = !SelectedOnly;
}

void TMainForm::MQualityClick()
{
    HighQuality = !HighQuality;
    StatusMessage = HighQuality ? QStringLiteral("Bilddecoder: Hohe Qualität")
                                : QStringLiteral("Bilddecoder: Hohe Geschwindigkeit");
    GoToImage(List.CurrentIndex());
}

void TMainForm::MRedrawClick()
{
    RepaintNow();
}

void TMainForm::MQuitClick()
{
    close();
}
