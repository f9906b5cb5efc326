# Under openbox on two monitors of one X screen (1024 x 768 on the left, 1024 x 600 on the
# right) the picture fits the monitor the window is on: moved to the other one it renders
# anew for that size, with the status line at its top and the message at its bottom. When the
# screen under it changes size (the monitors go, then the resolution changes) it fits again.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without openbox xrandr xwininfo xprop
start_x 2048x768
xrandr --setmonitor links 1024/270x768/203+0+0 screen >/dev/null
xrandr --setmonitor rechts 1024/270x600/159+1024+0 none >/dev/null
start_openbox
make_pictures
start_app "$WORK/bilder"
id=$(main_window_id)
xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "not in the full-screen state"
expect_x_window_covers_screen
expect_pixel 1023 767 255 0 0

# The message "Keine weiteren Bilder." stays with the window as it moves.
key Prior
expect_count 0 735 300 33 255 255 255 20 5000
xdotool windowmove "$id" 1024 0
expect_window_at "$id" 1024 0 1024 600
# The 4:3 picture is 800 x 600 in the middle of the right monitor, black beside it.
expect_pixel 1140 3 255 0 0
expect_pixel 1931 596 255 0 0
expect_pixel 1500 300 255 0 0
expect_pixel 1100 300 0 0 0
expect_pixel 2000 300 0 0 0
# The status line at the monitor's top, the message at its bottom.
expect_count 1024 0 300 25 255 255 255 20 5000
expect_count 1024 567 300 33 255 255 255 20 5000
# The next picture renders for this monitor too.
key Next
expect_pixel 1500 300 0 255 0
expect_pixel 1931 596 0 255 0
expect_pixel 1100 300 0 0 0

# Back on the left monitor the picture covers it again.
xdotool windowmove "$id" 0 0
expect_window_at "$id" 0 0 1024 768
expect_pixel 0 0 0 255 0
expect_pixel 1023 767 0 255 0
expect_pixel 5 400 0 255 0

# Without the two monitors the window covers the whole X screen, the picture in its middle.
xrandr --delmonitor rechts >/dev/null
xrandr --delmonitor links >/dev/null
expect_window_at "$id" 0 0 2048 768
expect_pixel 1024 384 0 255 0
expect_pixel 520 5 0 255 0
expect_pixel 1530 760 0 255 0
expect_pixel 100 384 0 0 0
expect_pixel 1950 384 0 0 0
# A new resolution.
switch_mode 1024x768 65 1024 1048 1184 1344 768 771 777 806
expect_window_at "$id" 0 0 1024 768
expect_pixel 0 0 0 255 0
expect_pixel 1023 767 0 255 0
key Next
expect_count 0 735 300 33 255 255 255 20 5000
key Escape
expect_exit
echo "1 passed, 0 failed"
