# Under a stacking window manager with panels at the top and the bottom (xfwm4, xfce4-panel)
# the main window covers the panels as well: the whole picture and the one-shot message at the
# bottom show, and the keys reach the main window again after a confirmation box.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without xfwm4 xfce4-panel dbus-daemon xwininfo xprop
start_x
start_xfce_panel
make_pictures
start_app "$WORK/bilder"
id=$(main_window_id)
xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "not in the full-screen state"
expect_x_window_covers_screen
[[ $(xdotool getwindowfocus) == "$id" ]] || fail "the main window does not have the focus"
# The panel's task list shows the program's icon and finds its desktop entry by the class.
# The icon's text runs to thousands of lines: grep -q would stop reading early and, under
# pipefail, xprop's broken pipe would fail the check now and then.
[[ $(xprop -id "$id" _NET_WM_ICON) == *'Icon (128 x 128)'* ]] || fail "no window icon"
class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "${BASH_SOURCE[0]}")/../../dist/io.github.orvalune.Orvalune.desktop")
xprop -id "$id" WM_CLASS | grep -q ", \"$class\"$" || fail "the window's class is not '$class'"
check_tool_windows_take_keys panels-rise
check_full_screen_and_dialog
echo "1 passed, 0 failed"
