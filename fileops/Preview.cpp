/*
 * Decodes a picture each time the dialog is shown and draws it unscaled in a window made to fit.
 * Showing waits briefly for the decoding; a result within that time is used at once, a later one
 * comes through a callback. Both ways end in TakeImage, which sets the picture, the window size
 * and the position together. Hiding drops the picture again, so PreviewPath must be set before
 * each showing.
 */
#include "fileops/Preview.h"

#include "base/DiskNames.h"
#include "base/HandBack.h"
#include "decoder/JpegDecoder.h"
#include "fileops/PreviewPlacement.h"
#include "widgets/Font.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TPreviewForm::TPreviewForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Reader(std::make_unique<base::THandBack<QImage>>(this))
{
    widgets::TakeParentFont(*this);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void TPreviewForm::showEvent(QShowEvent* e)
{
    // Spontaneous events come from the window system, such as restoring a minimised window; those
    // must not start another decoding.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void TPreviewForm::hideEvent(QHideEvent* e)
{
    if (!e->spontaneous())
        FormHide();
    QDialog::hideEvent(e);
}

void TPreviewForm::paintEvent(QPaintEvent*)
{
    FormPaint();
}

void TPreviewForm::mousePressEvent(QMouseEvent* e)
{
    Pressed = e->button() == Qt::LeftButton;
}

void TPreviewForm::mouseReleaseEvent(QMouseEvent* e)
{
    // Press and release must both be the left button, and the release inside the window: dragging
    // out before letting go keeps it open.
    const bool click = Pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    Pressed = false;
    if (click)
        FormClick();
}

void TPreviewForm::keyPressEvent(QKeyEvent* e)
{
    // No keys of its own: a click or the caption bar's close button ends the showing.
    e->ignore();
}

void TPreviewForm::FormShow()
{
    setWindowTitle(base::ShownName(PreviewPath));
    // Decoded afresh every time: the file may have changed since the last look.
    std::optional<QImage> read =
        Reader->Run([path = PreviewPath] { return decoder::DecodeJpegFile(path, decoder::DecodeMode::Fast); },
                    [this](QImage late) {
                        // A picture that comes after closing is dropped, or the hidden window
                        // would hold it.
                        if (isVisible())
                            TakeImage(late);
                    },
                    WaitForPreviewMs);
    if (read) {
        TakeImage(*read);
    } else {
        // Empty until the picture comes; the window can be closed meanwhile.
        PreviewImage = QImage();
        Place(QSize(100, 100));
    }
}

void TPreviewForm::TakeImage(const QImage& image)
{
    PreviewImage = image.isNull() ? QImage(QStringLiteral(":/ORLOGO.png")) : image;  // unreadable, damaged or too large
    // If the logo cannot be loaded either, its size is empty, so a fixed size keeps the window
    // visible and clickable.
    Place(PreviewImage.isNull() ? QSize(100, 100) : PreviewImage.size());
    update();
}

void TPreviewForm::Place(QSize size)
{
    resize(size);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    // The placement counts from a screen corner at 0, 0, so the screen's own origin is added.
    move(area.topLeft() + fileops::PreviewPlacement(size, area.size()));
}

void TPreviewForm::FormPaint()
{
    QPainter painter(this);
    painter.drawImage(0, 0, PreviewImage);
}

void TPreviewForm::FormClick()
{
    accept();
}

void TPreviewForm::FormHide()
{
    PreviewImage = QImage();
}

// Defined here, where THandBack is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
TPreviewForm::~TPreviewForm() = default;
