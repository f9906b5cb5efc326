# On a bare X server: the result of F5, F6, F8 and F7 stays on screen once their dialogs are
# gone and the main window has the keys back.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
check_result_messages
echo "1 passed, 0 failed"
