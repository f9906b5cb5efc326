#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QPoint>
#include <QString>
#include <QWidget>

// What a window manager adds around a tool window. Its title bar is drawn in the window
// manager's font, most often the desktop's font in bold, beside the window icon and up to three
// buttons with padding around each: Openbox's default theme needs about nine lines of that font
// for them, xfwm4's fewer.
namespace widgets {

[[nodiscard]] inline QFontMetrics TitleBarMetrics()
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font);
}

// The outer width at which the window manager shows `title` whole.
[[nodiscard]] inline int TitleBarWidth(const QString& title)
{
    // On Wayland Qt draws the title bar itself: it centres the title over the whole width and
    // cuts it where its three buttons begin.
    const int iconAndButtonLines = QGuiApplication::platformName() == u"wayland" ? 13 : 9;
    const QFontMetrics metrics = TitleBarMetrics();
    return metrics.horizontalAdvance(title) + iconAndButtonLines * metrics.height();
}

// The frame around `window`: as the window manager drew it once it is up, estimated before
// (a window is framed only after it is shown), generously, so that a window placed by it never
// reaches further than meant.
[[nodiscard]] inline QMargins WindowFrame(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    if (outer != inner)
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    constexpr int border = 5;
    return {border, TitleBarMetrics().height() + 2 * border, border, border};
}

}  // namespace widgets
