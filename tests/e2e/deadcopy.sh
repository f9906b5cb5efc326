# Copying to a share that never answers: Abbrechen gives the main window back within a second
# (the stuck worker is left behind, never waited for), and Esc then ends the program at once.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/quelle" "$WORK/share"
big_jpeg "$WORK/quelle/a.jpg" 0 0 255
mount_slowfs "$WORK/share" "$WORK/ziel" --dead-writes

cd "$WORK/ziel"
start_app "$WORK/quelle"
expect_pixel 512 384 0 0 255
key F5
focus_dialog '^Bestätigung$'
key Return
timeout 10 xdotool search --sync --onlyvisible --name '^Kopieren$' >/dev/null || fail "no progress window"
focus_dialog '^Kopieren$'
sleep 0.5
start=$(now_ms)
key Escape
while window_visible '^Kopieren$' && (($(now_ms) - start < 5000)); do
    sleep 0.05
done
took=$(($(now_ms) - start))
echo "the main window came back $took ms after Abbrechen"
((took < 1000)) || fail "Abbrechen took $took ms"
kill -0 "$APP_PID" 2>/dev/null || fail "Esc in the progress window ended the program"
expect_message_stays "the abandoned copy"

# Esc ends the program while the worker is still stuck on the share.
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
start=$(now_ms)
key Escape
for _ in $(seq 50); do
    kill -0 "$APP_PID" 2>/dev/null || break
    [[ $(ps -o stat= -p "$APP_PID" 2>/dev/null) == Z* ]] && break
    sleep 0.1
done
took=$(($(now_ms) - start))
window_visible '^Orvalune$' && fail "the window is still there $took ms after Esc"
echo "the window was gone $took ms after Esc"
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
