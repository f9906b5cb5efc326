# On Wayland (weston's desktop shell with its panel at the top) the main window covers the
# panel as well: the whole picture and the one-shot message at the bottom show, and the keys
# reach the main window again after a confirmation box.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without weston
[[ -e "$(qtpaths6 --plugin-dir 2>/dev/null)/platforms/libqwayland-generic.so" ]] ||
    { echo "SKIP: Qt's Wayland platform is not installed (qt6-wayland)"; exit 77; }
start_x
start_weston
make_pictures
start_app_on_weston "$WORK/bilder"
check_tool_windows_take_keys wayland
check_full_screen_and_dialog
# The window asked for the full-screen state, got the whole output, and named its desktop entry.
grep -q 'xdg_toplevel@[0-9]*\.set_fullscreen' "$WORK/wayland.log" || fail "no full-screen request"
grep -q 'xdg_toplevel@[0-9]*\.configure(1024, 768,' "$WORK/wayland.log" || fail "never configured to 1024 x 768"
grep -q 'set_app_id("io.github.orvalune.Orvalune")' "$WORK/wayland.log" || fail "no application id"
echo "1 passed, 0 failed"
