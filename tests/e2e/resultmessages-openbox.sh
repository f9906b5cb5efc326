# Under openbox with a tint2 panel, whose focus handling activates the main window again
# after each dialog: the result of F5, F6, F8 and F7 stays on screen.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
skip_without openbox tint2 xprop
start_x
start_openbox_tint2
check_result_messages
echo "1 passed, 0 failed"
