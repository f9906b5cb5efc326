# A slow share (20 ms per operation, 20 MB/s): the window comes at once, the first picture no
# later than a local start plus reading that file, and Page Down onto the picture rendered
# ahead within a frame or so. Prints the figures.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
start_x
mkdir -p "$WORK/src"
colours=("255 0 0" "0 255 0" "0 0 255" "255 255 0" "0 255 255" "255 0 255")
for i in "${!colours[@]}"; do
    # shellcheck disable=SC2086
    "$TOOL" photo "$WORK/src/$i.jpg" 4000 3000 ${colours[$i]}
done
mount_slowfs "$WORK/src" "$WORK/share" --delay 0.02 --rate 20000000

# wait_pixel R G B: ms until the screen centre has that colour (10 s at most).
wait_pixel() {
    local from got
    from=$(now_ms)
    for _ in $(seq 2000); do
        got=$("$TOOL" pixel 512 384)
        read -r gr gg gb <<<"$got"
        if (( ${gr#-} - $1 <= 60 && $1 - gr <= 60 && gg - $2 <= 60 && $2 - gg <= 60 && gb - $3 <= 60 && $3 - gb <= 60 )); then
            echo $(( $(now_ms) - from ))
            return 0
        fi
        sleep 0.005
    done
    fail "pixel never became $*"
}
# run_once FOLDER: prints "window_ms first_ms"
run_once() {
    local start window first
    start=$(now_ms)
    "$APP" "$1" &
    APP_PID=$!
    timeout 20 xdotool search --sync --name '^Orvalune$' >/dev/null || fail "no window"
    window=$(( $(now_ms) - start ))
    wait_pixel 255 0 0 >/dev/null
    first=$(( $(now_ms) - start ))
    echo "$window $first"
}

read -r local_window local_first < <(run_once "$WORK/src")
sleep 2
key Next
local_step_ms=$(wait_pixel 0 255 0)
key Escape
expect_exit
read -r share_window share_first < <(run_once "$WORK/share")
sleep 2  # the next picture renders ahead meanwhile
key Next
step_ms=$(wait_pixel 0 255 0)
key Escape
expect_exit
size=$(stat -c %s "$WORK/src/0.jpg")
read_ms=$(( size * 1000 / 20000000 + 3 * 20 ))
echo "local: window ${local_window} ms, first picture ${local_first} ms"
echo "share: window ${share_window} ms, first picture ${share_first} ms (reading the file: ${read_ms} ms)"
echo "Page Down onto the picture rendered ahead: local ${local_step_ms} ms, share ${step_ms} ms (key sent by xdotool, screen read by a new process every 5 ms)"
# Margins for a busy test machine.
(( share_first <= local_first + read_ms + 500 )) || fail "the first picture came late"
(( step_ms <= local_step_ms + 150 )) || fail "Page Down took ${step_ms} ms"
echo "1 passed, 0 failed"
