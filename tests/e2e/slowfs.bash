# A slow or dead folder for the end-to-end scripts, on top of lib.bash: tests/support/slowfs.py
# through FUSE. Skips (77) where FUSE cannot be mounted.
SLOWFS="$(dirname "${BASH_SOURCE[0]}")/../support/slowfs.py"
SLOWFS_PID=""
SLOWFS_MOUNT=""

unmount_slowfs() {
    if [[ -n "$SLOWFS_MOUNT" ]]; then
        # Lazily, then the server killed: every call still waiting on it fails, so no process
        # stays stuck in it.
        fusermount3 -u -z "$SLOWFS_MOUNT" 2>/dev/null || true
        SLOWFS_MOUNT=""
    fi
    if [[ -n "$SLOWFS_PID" ]]; then
        kill -9 "$SLOWFS_PID" 2>/dev/null || true
        wait "$SLOWFS_PID" 2>/dev/null || true
        SLOWFS_PID=""
    fi
}
trap 'unmount_slowfs; cleanup' EXIT

# mount_slowfs SOURCE MOUNT [slowfs.py options...]: serves SOURCE at MOUNT until the script ends.
mount_slowfs() {
    local source=$1 mount=$2
    shift 2
    [[ -e /dev/fuse ]] && command -v fusermount3 >/dev/null && /usr/bin/python3 -c 'import fusepy' 2>/dev/null ||
        { echo "SKIP: FUSE or python3-fusepy is missing"; exit 77; }
    mkdir -p "$mount"
    /usr/bin/python3 "$SLOWFS" "$source" "$mount" "$@" 2>"$WORK/slowfs.log" &
    SLOWFS_PID=$!
    SLOWFS_MOUNT=$mount
    for _ in $(seq 100); do
        mountpoint -q "$mount" && return 0
        kill -0 "$SLOWFS_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "SKIP: FUSE mount failed: $(cat "$WORK/slowfs.log")"
    exit 77
}

# big_jpeg PATH R G B: an 800 x 400 picture of one colour with 3 MB of other bytes behind its
# end, which a decoder never reads: a file as large as a camera's that renders at once.
big_jpeg() {
    "$TOOL" jpeg "$1" 800 400 "$2" "$3" "$4"
    head -c 3000000 /dev/urandom >>"$1"
}

# window_visible TITLE: true while a window of that title is on screen.
window_visible() {
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

# now_ms: the clock in milliseconds.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# quit_within MS: Esc on the main window ends the program's window within MS milliseconds,
# whatever a worker of it is stuck in.
quit_within() {
    local limit=$1 start elapsed
    key Escape
    start=$(now_ms)
    while window_visible '^Orvalune$'; do
        (($(now_ms) - start < 3000)) || fail "the window is still there after Esc"
        sleep 0.02
    done
    elapsed=$(($(now_ms) - start))
    echo "window gone ${elapsed} ms after Esc"
    ((elapsed < limit)) || fail "quitting took ${elapsed} ms"
}
