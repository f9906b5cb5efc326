# With no window manager, a new resolution of the X screen refits the window and the picture
# itself: the whole 800 x 600 shows the picture, the message stays at the bottom.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without xrandr xwininfo
start_x
make_pictures
start_app "$WORK/bilder"
id=$(main_window_id)
expect_pixel 1023 767 255 0 0
key Prior
expect_count 0 735 300 33 255 255 255 20 5000
switch_mode 800x600 40 800 840 968 1056 600 601 605 628
expect_window_at "$id" 0 0 800 600
expect_pixel 0 0 255 0 0
expect_pixel 799 599 255 0 0
expect_count 0 567 300 33 255 255 255 20 5000
key Escape
expect_exit
echo "1 passed, 0 failed"
