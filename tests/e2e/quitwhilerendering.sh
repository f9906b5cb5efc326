# Esc ends the program at once, even while the picture after the current one is being
# rendered in the background and that render would take seconds.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/bilder"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" heavyjpeg "$WORK/bilder/b.jpg" 12000 9000  # 108 megapixels, 450 scans

start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0  # a.jpg is shown; b.jpg is being rendered ahead
start=$(date +%s%N)
key Escape
expect_exit
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "quit after ${elapsed} ms"
# Half a second is the aim; the margin is for a busy test machine.
(( elapsed < 1000 )) || fail "quitting took ${elapsed} ms"
echo "1 passed, 0 failed"
