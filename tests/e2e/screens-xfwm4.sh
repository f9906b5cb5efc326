# Under xfwm4 with its panels, on two monitors of one X screen (1024 x 768 on the left, 1024 x
# 600 on the right): when the monitor the window is on goes away, the window stays in the
# full-screen state and covers the monitor that is left, over the panels, the picture fitted
# to it.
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
expect_window_at "$id" 1024 0 1024 600
xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "the full-screen state went with the monitor"
# The 4:3 picture is 800 x 600 in the middle of the monitor, over the panels' rows.
expect_pixel 1140 3 255 0 0
expect_pixel 1931 596 255 0 0
expect_pixel 1100 300 0 0 0
key Next
expect_pixel 1500 300 0 255 0
key Escape
expect_exit
echo "1 passed, 0 failed"
