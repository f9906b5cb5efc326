# Page Down held down (the X server's key auto-repeat) on large photos: while the key is held,
# several different pictures come on screen, and once it is let go the picture on screen is the
# stepped-to one.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/bilder"
# Seven colours over sixty noisy photos of 24 megapixels: a render takes several key repeats.
COLOURS=("255 0 0" "0 255 0" "0 0 255" "255 255 0" "0 255 255" "255 0 255" "255 255 255")
for i in "${!COLOURS[@]}"; do
    # shellcheck disable=SC2086
    "$TOOL" photo "$WORK/c$i.jpg" 6000 4000 ${COLOURS[$i]}
done
for i in $(seq 0 59); do
    ln "$WORK/c$((i % 7)).jpg" "$WORK/bilder/$(printf %02d "$i").jpg"
done

start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0

# The centre of the screen, read as often as the tool manages while the key is held.
xdotool keydown Next
changes=0
last=$("$TOOL" pixel 512 384)
end=$((SECONDS + 3))
while ((SECONDS < end)); do
    now=$("$TOOL" pixel 512 384)
    [[ "$now" != "$last" ]] && changes=$((changes + 1))
    last=$now
done
xdotool keyup Next
echo "the picture changed $changes times while Page Down was held"
((changes >= 3)) || fail "the picture changed only $changes times while Page Down was held"

# Let go: the picture settles on the stepped-to one, the same that a step back and forth shows.
sleep 2
settled=$("$TOOL" pixel 512 384)
key Prior
sleep 1
key Next
sleep 1
[[ $("$TOOL" pixel 512 384) == "$settled" ]] || fail "after the keys the screen showed another picture than the current one"
key Escape
expect_exit
echo "1 passed, 0 failed"
