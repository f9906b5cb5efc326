/*
 * Works out the picture size ahead of Qt by predicting Qt's own choices, and gives up as soon as
 * one of them is in doubt. The arguments and environment are checked first, since that needs no
 * connection. Only then is a short-lived X connection opened, the scaling settings read through it
 * and the monitors asked. The connection and each reply are held by unique_ptr, so every early
 * return releases them. Without ORVALUNE_EARLY_XCB the answer is always empty.
 */
#include "app/EarlyScreen.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef ORVALUNE_EARLY_XCB
#include <xcb/randr.h>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef ORVALUNE_EARLY_XCB
// Whether Qt will take X11: it does unless told otherwise or a Wayland session asks for Wayland.
// Where that is not certain, the answer is no.
bool QtTakesX11(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // Any platform argument means no, even one naming xcb; 10 is the length of "-platform=".
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return false;
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform == "xcb";
    return qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
           && qgetenv("XDG_SESSION_TYPE") != "wayland";
}

// Whether Qt scales the screen: by its variables, or for a font resolution other than 96 dpi.
bool QtScales(xcb_connection_t* connection, xcb_window_t root)
{
    for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                                 "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"}) {
        // Being set is enough: a factor of 1 also counts as scaling.
        if (qEnvironmentVariableIsSet(variable))
            return true;
    }
    const char name[] = "RESOURCE_MANAGER";
    // The 1 asks for an existing atom only, so a server without the name answers XCB_ATOM_NONE and
    // gets no new atom.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    // The length is in units of four bytes, so at most 64 KiB are read.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> resources(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_STRING, 0, 16384),
                               nullptr),
        &std::free);
    if (!resources)
        return false;
    const QByteArray text(static_cast<const char*>(xcb_get_property_value(resources.get())),
                          xcb_get_property_value_length(resources.get()));
    for (const QByteArray& line : text.split('\n')) {
        // "Xft.dpi:" has 8 characters: "Xft.dpi: 96" leaves 96 and means no scaling, 120 means
        // scaling, and text that is no number becomes 0 and so counts as scaling too.
        if (line.startsWith("Xft.dpi:"))
            return line.mid(8).trimmed().toDouble() != 96.0;
    }
    return false;
}
#endif

}  // namespace

std::optional<QSize> ScreenSizeBeforeQt(int argc, char** argv)
{
#ifdef ORVALUNE_EARLY_XCB
    if (!QtTakesX11(argc, argv))
        return std::nullopt;
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, &screenNumber),
                                                                                  &xcb_disconnect);
    // xcb_connect returns an object even on failure, so the error is asked of it.
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return std::nullopt;
    // Points into data the connection owns, so it must not outlive it.
    const xcb_screen_t& screen = *screens.data;
    if (QtScales(connection.get(), screen.root))
        return std::nullopt;
    QSize size(screen.width_in_pixels, screen.height_in_pixels);
    // Qt takes the primary monitor, or the first where none is primary.
    const std::unique_ptr<xcb_randr_get_monitors_reply_t, decltype(&std::free)> monitors(
        xcb_randr_get_monitors_reply(connection.get(), xcb_randr_get_monitors(connection.get(), screen.root, 1),
                                     nullptr),
        &std::free);
    if (monitors) {
        bool first = true;
        // With 1920x1080 first and a primary 2560x1440 second, size takes the first, then the
        // primary, and the loop ends.
        for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(monitors.get());
             it.rem > 0; xcb_randr_monitor_info_next(&it)) {
            if (first || it.data->primary)
                size = QSize(it.data->width, it.data->height);
            if (it.data->primary)
                break;
            first = false;
        }
    }
    if (size.isEmpty())
        return std::nullopt;
    return size;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return std::nullopt;
#endif
}
