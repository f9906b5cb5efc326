# A list file on a share whose server went away, picked in the open dialog: the progress
# window comes, Esc there gives up the wait and nothing else, the list and the picture stay,
# and the program goes on and ends with Esc.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/bilder" "$WORK/src"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/bilder/b.jpg" 800 400 0 255 0
printf 'b.jpg\r\n' >"$WORK/src/tot.il"
mount_slowfs "$WORK/src" "$WORK/share" --dead 'tot.il'

start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0
key BackSpace
focus_dialog '^Datei oder Ordner auswählen$'
key ctrl+a
xdotool type --delay 30 "$WORK/share/tot.il"
sleep 0.5
key Return
expect_closed '^Datei oder Ordner auswählen$'
timeout 10 xdotool search --sync --onlyvisible --name '^Lesen$' >/dev/null || fail "no progress window"
focus_dialog '^Lesen$'
key Escape
expect_closed '^Lesen$'
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
# The list is the one before: the picture stays, and the next step shows b.jpg.
expect_pixel 512 384 255 0 0
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
key Next
expect_pixel 512 384 0 255 0
# Half a second is the aim; the margin is for a busy test machine.
quit_within 1000
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
