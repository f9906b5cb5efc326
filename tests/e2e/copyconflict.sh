# Two marked pictures copied with F5 into a folder that already holds one of the names:
# the conflict is settled with the generated name, and the old file stays untouched.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/quelle" "$WORK/ziel"
"$TOOL" jpeg "$WORK/quelle/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/quelle/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/ziel/a.jpg" 640 480 0 0 255
cp "$WORK/ziel/a.jpg" "$WORK/old-a.jpg"

# The target folder is the working folder at start.
cd "$WORK/ziel"
start_app "$WORK/quelle"
expect_pixel 512 384 255 0 0
key space Next space
expect_pixel 512 384 0 255 0
key F5

# answer_window TITLE KEY: waits for a dialog, gives it the focus and presses KEY there.
answer_window() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1) || fail "no window '$1'"
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    sleep 0.3
    key "$2"
}
answer_window '^Bestätigung$' Return
# The conflict shows the clashing picture behind the dialog, which is named after the file.
answer_window '^a\.jpg$' Return

for _ in $(seq 50); do
    [[ $(ls "$WORK/ziel" | wc -l) -ge 3 ]] && break
    sleep 0.2
done
cmp -s "$WORK/ziel/a.jpg" "$WORK/old-a.jpg" || fail "the old a.jpg was changed"
cmp -s "$WORK/ziel/b.jpg" "$WORK/quelle/b.jpg" || fail "b.jpg was not copied"
generated=$(ls "$WORK/ziel" | grep -E '^a-[0-9]{2}\.jpg$' || true)
[[ -n "$generated" ]] || fail "no copy with a generated name: $(ls "$WORK/ziel")"
cmp -s "$WORK/ziel/$generated" "$WORK/quelle/a.jpg" || fail "$generated is not the source"
[[ -f "$WORK/quelle/a.jpg" && -f "$WORK/quelle/b.jpg" ]] || fail "a source file is gone"
# Without a window manager nobody hands the focus back once the dialogs are gone.
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
key Escape
expect_exit
echo "1 passed, 0 failed"
