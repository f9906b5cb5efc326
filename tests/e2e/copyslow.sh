# Copying to a slow target (a USB stick, a share): the progress window appears, Abbrechen
# (Esc) stops after the file in flight, the files done stay complete, nothing partial is left,
# the sources stay, and the program goes on.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/quelle" "$WORK/stick"
for i in 1 2 3 4 5 6; do
    big_jpeg "$WORK/quelle/bild$i.jpg" 255 0 0
done
# About 1.5 s a file.
mount_slowfs "$WORK/stick" "$WORK/ziel" --rate 2000000 --delay 0.01

cd "$WORK/ziel"
start_app "$WORK/quelle"
expect_pixel 512 384 255 0 0
key ctrl+a F5
focus_dialog '^Bestätigung$'
key Return
timeout 10 xdotool search --sync --onlyvisible --name '^Kopieren$' >/dev/null || fail "no progress window"
# Abbrechen once the first file is in place.
for _ in $(seq 100); do
    [[ -n $(ls "$WORK/stick") ]] && break
    sleep 0.1
done
focus_dialog '^Kopieren$'
key Escape
for _ in $(seq 30); do
    window_visible '^Kopieren$' || break
    sleep 0.1
done
window_visible '^Kopieren$' && fail "the progress window stayed after Abbrechen"
kill -0 "$APP_PID" 2>/dev/null || fail "Esc in the progress window ended the program"
expect_message_stays "the copy"

# A file given up on in flight goes once its last piece comes back from the stick.
for _ in $(seq 50); do
    ls -A "$WORK/stick" | grep -q '^\.' || break
    sleep 0.1
done
echo "leftovers gone after Abbrechen: $(ls -A "$WORK/stick" | tr '\n' ' ')"
copied=$(ls -A "$WORK/stick")
count=$(echo "$copied" | grep -c . || true)
((count >= 1 && count < 6)) || fail "expected some of the 6 files copied, found: $copied"
for name in $copied; do
    [[ $name == bild?.jpg ]] || fail "a partial or stray file is left: $name"
    cmp -s "$WORK/stick/$name" "$WORK/quelle/$name" || fail "$name is not complete"
done
[[ $(ls "$WORK/quelle" | wc -l) -eq 6 ]] || fail "a source file is gone"

# The program still answers and ends with Esc.
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
key space
expect_pixel 512 384 255 0 0
key Escape
expect_exit
echo "1 passed, 0 failed"
