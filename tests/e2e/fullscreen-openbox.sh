# Under openbox with a tint2 panel at the bottom the main window covers the panel as well: the
# whole picture and the one-shot message at the bottom show, and the keys reach the main window
# again after a confirmation box.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without openbox tint2 xwininfo xprop
start_x
start_openbox_tint2
make_pictures
start_app "$WORK/bilder"
id=$(main_window_id)
xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "not in the full-screen state"
expect_x_window_covers_screen
check_tool_windows_take_keys
check_full_screen_and_dialog
echo "1 passed, 0 failed"
