#pragma once

#include "viewer/ScreenLayout.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class QScreen;
class QWidget;

// Keeps the main window on the screen it is on: it covers the primary screen at first, and
// from its first show on hears that it moved to another screen, or that its screen changed
// size or scale, and covers that screen. It holds the layout in use (viewer::LayoutFor) and
// says when it changes; the window then renders its picture anew for it.
class TScreenFollower : public QObject {
    Q_OBJECT

public:
    explicit TScreenFollower(QWidget& window);

    // The window covers the primary screen; the layout has the picture's size already, for the
    // first render, and the rest once SettleLayout knows the logo's width and the window's font.
    void CoverPrimaryScreen();
    void SettleLayout(int logoWidth);
    // From the window's first show on: it may come up on another screen than the one it was
    // sized for.
    void Follow();
    [[nodiscard]] const viewer::ScreenLayout& Layout() const { return InUse; }

signals:
    // The layout in use changed: the window covers its screen anew.
    void LayoutChanged();

private:
    void ScreenChanged();
    // Takes on a screen of `geometry` (logical pixels) at `pixelRatio`: the window covers it.
    // Nothing happens while the layout is the one in use.
    void FitToScreen(const QRect& geometry, qreal pixelRatio);
    [[nodiscard]] int LineHeight() const;

    QWidget& Window;
    QPointer<QScreen> FollowedScreen;  // the screen whose changes ScreenChanged hears
    QRect PrimaryGeometry;
    int LogoWidth = 0;
    viewer::ScreenLayout InUse;
};
