# The GUI thread leaves the user's photos and folders to workers: under strace, stepping,
# the EXIF window and quitting make no call on them from the main thread.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
command -v strace >/dev/null || exit 77
start_x
mkdir -p "$WORK/bilder"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/bilder/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/bilder/c.jpg" 800 400 0 0 255
printf 'a.jpg\nc.jpg\n' >"$WORK/bilder/liste.il"

strace -f -qq -e trace=%file,read,getdents64 -o "$WORK/trace" "$APP" "$WORK/bilder" &
APP_PID=$!
timeout 20 xdotool search --sync --name '^Orvalune$' >/dev/null || fail "no window"
expect_pixel 512 384 255 0 0
key Next
expect_pixel 512 384 0 255 0
key e
sleep 0.3
key Next
expect_pixel 512 384 0 0 255
key Prior Prior
expect_pixel 512 384 255 0 0
key Escape
expect_exit
main=$(awk 'NR == 1 { print $1 }' "$WORK/trace")
[[ -n "$main" ]] || fail "no trace"
# Workers did read the photos, so the trace sees such calls at all.
grep -q "bilder/b.jpg" "$WORK/trace" || fail "the trace shows no call on the photos"
if grep "^$main " "$WORK/trace" | grep -v " execve(" | grep -F "$WORK/bilder"; then
    fail "the GUI thread made the calls above on the user's files"
fi
echo "1 passed, 0 failed"
