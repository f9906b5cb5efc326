# Moving from a card reader (another file system: each file is copied, then its source
# deleted) while another program works on the card: one photo is deleted while it is copied,
# a new version of another is saved under its name while it is copied. Both copies stay in
# the target folder, the new version stays on the card, and the photo nobody touched moves.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/karte" "$WORK/ziel" "$WORK/vorher"
big_jpeg "$WORK/karte/bild1.jpg" 255 0 0
big_jpeg "$WORK/karte/bild2.jpg" 0 255 0
big_jpeg "$WORK/karte/bild3.jpg" 0 0 255
cp "$WORK"/karte/*.jpg "$WORK/vorher/"
# About 3 s a file.
mount_slowfs "$WORK/karte" "$WORK/quelle" --rate 1000000

# wait_open NAME: waits until the program holds the card's NAME open, that is, copies it.
wait_open() {
    for _ in $(seq 200); do
        for fd in /proc/"$APP_PID"/fd/*; do
            [[ $(readlink "$fd" 2>/dev/null) == "$WORK/quelle/$1" ]] && return 0
        done
        sleep 0.05
    done
    fail "the program never opened $1"
}

cd "$WORK/ziel"
start_app "$WORK/quelle"
expect_pixel 512 384 255 0 0
key ctrl+a F6
focus_dialog '^Bestätigung$'
key Return

timeout 10 xdotool search --sync --onlyvisible --name '^Verschieben$' >/dev/null || fail "no progress window"
# The other program works through the card reader, as the program does.
wait_open bild1.jpg
rm "$WORK/quelle/bild1.jpg"
wait_open bild2.jpg
"$TOOL" jpeg "$WORK/bild2-neu.jpg" 800 400 255 255 0
cp "$WORK/bild2-neu.jpg" "$WORK/quelle/.bild2.neu"
mv "$WORK/quelle/.bild2.neu" "$WORK/quelle/bild2.jpg"

for _ in $(seq 200); do
    window_visible '^Verschieben$' || break
    sleep 0.1
done
window_visible '^Verschieben$' && fail "the move did not end"
expect_message_stays "the move"

moved=$(ls -A "$WORK/ziel" | tr '\n' ' ')
echo "in the target folder: $moved"
[[ $moved == "bild1.jpg bild2.jpg bild3.jpg " ]] || fail "expected the three photos and nothing else, found: $moved"
for name in bild1.jpg bild2.jpg bild3.jpg; do
    cmp -s "$WORK/ziel/$name" "$WORK/vorher/$name" || fail "$name in the target folder is not the photo copied"
done
# A file deleted or replaced while open lingers as .fuse_hidden* until it is closed.
for _ in $(seq 50); do
    ls -A "$WORK/karte" | grep -q '^\.fuse_hidden' || break
    sleep 0.1
done
left=$(ls -A "$WORK/karte" | tr '\n' ' ')
echo "on the card: $left"
[[ $left == "bild2.jpg " ]] || fail "expected only the new version of bild2.jpg on the card, found: $left"
cmp -s "$WORK/karte/bild2.jpg" "$WORK/bild2-neu.jpg" || fail "the new version of bild2.jpg was changed"

xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
key Escape
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
