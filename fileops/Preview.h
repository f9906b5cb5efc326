#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

// Shows one JPEG file at its natural size, unscaled; a click into it closes it. Opened
// modally by the name-conflict dialog to show the file that would be replaced.
class TPreviewForm : public QDialog {
    Q_OBJECT

public:
    explicit TPreviewForm(QWidget* parent = nullptr);
    ~TPreviewForm() override;

    QImage PreviewImage;  // held only while the window is shown
    QString PreviewPath;  // set by the caller before showing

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

    bool Pressed = false;
};
