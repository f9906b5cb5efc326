# Under xfwm4 with its panels, on two monitors of one X screen (1024 x 768 on the left, 1024 x
# 600 on the right): when the monitor the window is on goes away, the window keeps the
# full-screen state and covers a whole monitor, over the panels, instead of standing across
# the old border as a plain window.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without xfwm4 xfce4-panel dbus-daemon xrandr xwininfo xprop
start_x 2048x768
xrandr --setmonitor links 1024/270x768/203+0+0 screen >/dev/null
xrandr --setmonitor rechts 1024/270x600/159+1024+0 none >/dev/null
start_xfce_panel
make_pictures
start_app "$WORK/bilder"
id=$(main_window_id)
xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "not in the full-screen state"
expect_window_at "$id" 0 0 1024 768
expect_pixel 1023 767 255 0 0

xrandr --delmonitor links >/dev/null
# Time for the program and the window manager to settle.
sleep 3
xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "the full-screen state went with the monitor"
info=$(xwininfo -id "$id")
geometry=$(awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 }
    /Height:/ { h = $2 } END { print x, y, w, h }' <<<"$info")
# xfwm4 keeps the monitor list it had (xrandr --delmonitor does not reach it), Qt sees the
# monitors that are left: the window covers one of them whole.
case $geometry in
"0 0 1024 768" | "1024 0 1024 600" | "0 0 2048 768") ;;
*) fail "the window stands at $geometry, across monitors" ;;
esac
# No panel over the window's top rows.
read -r x y _ <<<"$geometry"
[[ $("$TOOL" pixel $((x + 150)) $((y + 2))) != "53 53 53" ]] || fail "a panel shows over the window"
key Escape
expect_exit
echo "1 passed, 0 failed"
