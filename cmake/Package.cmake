# `cpack -G DEB` in a build folder makes the Debian package of what `cmake --install` puts in
# place, under /usr. The library packages it depends on are read from the program itself
# (dpkg-shlibdeps, package dpkg-dev), so they always match the Qt and libjpeg it was built with.
set(CPACK_PACKAGE_NAME orvalune)
set(CPACK_PACKAGE_VENDOR "The Orvalune developers")
set(CPACK_PACKAGE_CONTACT "The Orvalune developers <developers@orvalune.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/orvalune/orvalune")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast, keyboard-driven, full-screen JPEG photo viewer")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Orvalune shows one JPEG photo at a time, scaled to the whole screen, and
lets you step through a folder or an image list, mark photos, copy, move or
delete the marked files, save and reopen image lists, search a folder tree by
name, and look at each photo's EXIF data. Everything is reached through the
right-button menu and its keys. The interface is German.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins (X11; Wayland through qt6-wayland) at run time, which the
# library scan cannot see; without one no window opens.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The Wayland platform, and the German texts of Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
include(CPack)
