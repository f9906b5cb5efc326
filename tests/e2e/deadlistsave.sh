# Saving the list (F2) onto a share that never answers: the progress window comes, Abbrechen
# gives a clear "Fehler", no list appears there, the old list beside it is untouched, and the
# program goes on.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/bilder" "$WORK/share"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
printf 'alt.jpg\r\n' >"$WORK/share/alt.il"
mount_slowfs "$WORK/share" "$WORK/ziel" --dead-writes

start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0
key space F2
focus_dialog '^Liste speichern unter$'
xdotool type --delay 20 "$WORK/ziel/neu.il"
key Return
timeout 10 xdotool search --sync --onlyvisible --name '^Liste speichern$' >/dev/null || fail "no progress window"
focus_dialog '^Liste speichern$'
key Escape
timeout 3 xdotool search --sync --onlyvisible --name '^Fehler$' >/dev/null || fail "no error after Abbrechen"
focus_dialog '^Fehler$'
key Return
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
[[ ! -e "$WORK/share/neu.il" ]] || fail "a list appeared on the dead share"
[[ $(cat "$WORK/share/alt.il") == $'alt.jpg\r' ]] || fail "the old list was changed"

xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
key Escape
for _ in $(seq 20); do
    window_visible '^Orvalune$' || break
    sleep 0.1
done
window_visible '^Orvalune$' && fail "Esc did not end the program"
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
