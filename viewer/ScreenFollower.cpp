#include "viewer/ScreenFollower.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

TScreenFollower::TScreenFollower(QWidget& window) : QObject(&window), Window(window) {}

void TScreenFollower::CoverPrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    PrimaryGeometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    InUse.PixelRatio = screen ? screen->devicePixelRatio() : 1.0;
    InUse.Picture = viewer::PictureSize(PrimaryGeometry.size(), InUse.PixelRatio);
    Window.setGeometry(PrimaryGeometry);
    // The geometry alone is only a wish: window managers keep their panels above such a window
    // and Wayland compositors place it themselves. The full-screen state covers any panel.
    Window.setWindowState(Window.windowState() | Qt::WindowFullScreen);
}

void TScreenFollower::SettleLayout(int logoWidth)
{
    LogoWidth = logoWidth;
    InUse = viewer::LayoutFor(PrimaryGeometry.size(), InUse.PixelRatio, LogoWidth, LineHeight());
}

int TScreenFollower::LineHeight() const
{
    return QFontMetrics(Window.font()).height();
}

void TScreenFollower::Follow()
{
    if (QWindow* window = Window.windowHandle())
        connect(window, &QWindow::screenChanged, this, &TScreenFollower::ScreenChanged, Qt::UniqueConnection);
    ScreenChanged();
}

void TScreenFollower::ScreenChanged()
{
    const QWindow* window = Window.windowHandle();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    if (screen != FollowedScreen) {
        if (FollowedScreen)
            disconnect(FollowedScreen, nullptr, this, nullptr);
        FollowedScreen = screen;
        // A new resolution, or a new scale: the device pixel ratio changes with the dpi.
        connect(screen, &QScreen::geometryChanged, this, &TScreenFollower::ScreenChanged);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TScreenFollower::ScreenChanged);
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, &TScreenFollower::ScreenChanged);
    }
    FitToScreen(screen->geometry(), screen->devicePixelRatio());
}

void TScreenFollower::FitToScreen(const QRect& geometry, qreal pixelRatio)
{
    const viewer::ScreenLayout layout = viewer::LayoutFor(geometry.size(), pixelRatio, LogoWidth, LineHeight());
    if (layout == InUse)
        return;
    // A window manager takes a full-screen window to another monitor whole, but where none
    // runs, nobody fits the window to a screen that changed size. Only for a new size: a
    // window that has just been placed is left where the window manager put it.
    if (Window.geometry() != geometry) {
        const bool fullScreen = Window.windowState().testFlag(Qt::WindowFullScreen);
        Window.setGeometry(geometry);
        // A window manager may take a new geometry of a full-screen window, as when its monitor
        // went away, as leaving the state (xfwm4 does): asked for again, the window covers the
        // monitor it is on now, over the panels.
        if (fullScreen) {
            Window.setWindowState(Window.windowState() & ~Qt::WindowFullScreen);
            Window.setWindowState(Window.windowState() | Qt::WindowFullScreen);
        }
    }
    InUse = layout;
    emit LayoutChanged();
}
