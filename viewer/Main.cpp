#include "viewer/Main.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "decoder/ScreenPicture.h"
#include "imagelist/ImageList.h"
#include "viewer/EarlyStart.h"
#include "viewer/LocationReader.h"
#include "viewer/MainMenu.h"
#include "viewer/PictureQueue.h"
#include "viewer/Prefetch.h"
#include "viewer/ScreenFollower.h"
#include "viewer/StatusText.h"
#include "widgets/Font.h"
#include "widgets/WindowKeys.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <clocale>
#include <utility>

namespace {

// A folder on a local disk is listed long before this, even on a busy machine; the window
// stays with what it shows until a slow one is.
constexpr int WaitForListMs = 300;

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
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
    FolderCheck = std::make_unique<base::THandBack<QString>>(this);
}

TMainForm::~TMainForm() = default;

void TMainForm::Start(const QString& location, TMainParts parts, std::shared_ptr<viewer::TEarlyStart> early)
{
    Parts = parts;
    FormCreate(location, early);
}

void TMainForm::FormCreate(const QString& location, const std::shared_ptr<viewer::TEarlyStart>& early)
{
    // No seed to set: the suffix generator draws from QRandomGenerator::global(), which the
    // system seeds once per run.
    // Qt adopts the user's locale at start; the EXIF value texts need "." as decimal point.
    std::setlocale(LC_NUMERIC, "C");

    // The picture's size first, for the render; the rest of the layout once logo and font are there.
    Parts.Screen->CoverPrimaryScreen();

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
    std::optional<viewer::TListedLocation> listed =
        early ? early->Take(location, QSize(ScreenWidth(), ScreenHeight()), *Pictures, WaitForListMs) : std::nullopt;
    if (!listed)
        listed = Parts.Reader->ReadAtStart(location, std::max(0, WaitForListMs - int(waited.elapsed())));
    if (listed)
        InstallLocation(std::move(*listed));
    if (!List.IsEmpty())
        Pictures->Prefetch(std::clamp(List.CurrentIndex(), 0, List.Count() - 1));

    // No screen-sized buffer of its own yet: the first picture brings one, and only the logo or a
    // picture that is late needs it (EnsureBackBuffer).

    Logo = QImage(QStringLiteral(":/ORLOGO.png")).convertToFormat(QImage::Format_RGB32);

    setFont(widgets::ProgramFont());
    Parts.Screen->SettleLayout(Logo.width());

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
    if (BackBuffer.size() == QSize(ScreenWidth(), ScreenHeight()))
        return;
    BackBuffer = decoder::NewScreenBuffer({ScreenWidth(), ScreenHeight()});
    BackBuffer.fill(Qt::black);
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
    return {DecodeModeNow(), ZoomToScreen, QSize(ScreenWidth(), ScreenHeight()), Logo};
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
    decoder::DrawLogo(BackBuffer, Logo, {LogoLeft(), LogoTop()});
    SizeText.clear();
}

void TMainForm::Refit()
{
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

int TMainForm::ScreenWidth() const
{
    return Parts.Screen->Layout().Picture.width();
}

int TMainForm::ScreenHeight() const
{
    return Parts.Screen->Layout().Picture.height();
}

int TMainForm::LogoLeft() const
{
    return Parts.Screen->Layout().LogoAt.x();
}

int TMainForm::LogoTop() const
{
    return Parts.Screen->Layout().LogoAt.y();
}

int TMainForm::MessageTop() const
{
    return Parts.Screen->Layout().MessageTop;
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
    const qreal pixelRatio = Parts.Screen->Layout().PixelRatio;
    painter.drawImage(QRectF(0, 0, ScreenWidth() / pixelRatio, ScreenHeight() / pixelRatio), BackBuffer);
    if (ShowStatus) {
        if (List.IsEmpty() && ListLoading()) {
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
        DrawStatusText(painter, 5, MessageTop(), ShownMessage);
}

void TMainForm::Say(const QString& message)
{
    StatusMessage = message;
    RequestRepaint();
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
    Parts.Screen->Follow();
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
    Parts.Reader->Read(path, std::nullopt, false);
}

bool TMainForm::event(QEvent* e)
{
    // Arrives before a key is matched to a shortcut, so a disabled item's key does nothing.
    if (e->type() == QEvent::ShortcutOverride)
        Menu().PopupPopup();
    return QWidget::event(e);
}

void TMainForm::contextMenuEvent(QContextMenuEvent* e)
{
    Menu().Popup->exec(e->globalPos());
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

void TMainForm::MSearchClick()
{
    if (SearchWindow)
        ExecModal(*SearchWindow);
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
