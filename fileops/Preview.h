#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

namespace base {
template <typename Result>
class THandBack;
}

// Shows one JPEG file at its natural size, unscaled; a click into it closes it. Opened
// modally by the name-conflict dialog to show the file that would be replaced. The file is
// read on a worker: one that takes longer than a local disk does comes into the window
// once read.
class TPreviewForm : public QDialog {
    Q_OBJECT

public:
    explicit TPreviewForm(QWidget* parent);
    ~TPreviewForm() override;

    QImage PreviewImage;  // held only while the window is shown
    QString PreviewPath;  // set by the caller before showing
    // How long showing waits for the read before the window comes empty.
    static constexpr int WaitForPreviewMs = 300;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void FormPaint();
    void FormClick();
    void FormHide();
    // Shows the picture read (the logo for an unreadable file), at its size.
    void TakeImage(const QImage& image);
    // Sizes the window to `size` and puts it where the picture is best seen.
    void Place(QSize size);

    std::unique_ptr<base::THandBack<QImage>> Reader;
    bool Pressed = false;
};
