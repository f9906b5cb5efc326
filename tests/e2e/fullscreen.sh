# On a bare X server the main window covers the screen and the one-shot message at the bottom
# shows, also after a confirmation box.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
start_x
make_pictures
start_app "$WORK/bilder"
expect_x_window_covers_screen
check_tool_windows_take_keys
check_full_screen_and_dialog hand-back
echo "1 passed, 0 failed"
