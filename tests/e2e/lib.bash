# Shared helpers of the end-to-end scripts: a private Xvfb, the program, pixel checks.
# Usage: source lib.bash; the script gets the program and e2e_tool paths as $1 and $2.
set -euo pipefail
APP=$1
TOOL=$2
WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""

cleanup() {
    [[ -n "$APP_PID" ]] && kill "$APP_PID" 2>/dev/null || true
    [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
    [[ -n ${KEEP_WORK:-} ]] || rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    "$TOOL" shot "$WORK/failure.png" 2>/dev/null && echo "screen saved in $WORK/failure.png" >&2
    exit 1
}

# start_x [WxH]: a private X server with one screen, 1024 x 768 unless given.
start_x() {
    # -displayfd picks a free display number.
    local fifo="$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [[ -s "$fifo" ]] && grep -q . "$fifo" && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$fifo")"
    export QT_QPA_PLATFORM=xcb
    export DBUS_SESSION_BUS_ADDRESS=disabled:
}

# start_app ARG... : runs the program and waits for its window.
start_app() {
    "$APP" "$@" &
    APP_PID=$!
    timeout 20 xdotool search --sync --name '^Orvalune$' >/dev/null || fail "no window"
}

# expect_pixel X Y R G B [TOLERANCE]: waits up to 10 s until the screen pixel has that colour.
expect_pixel() {
    local x=$1 y=$2 r=$3 g=$4 b=$5 tol=${6:-40} got=""
    for _ in $(seq 50); do
        got=$("$TOOL" pixel "$x" "$y")
        read -r gr gg gb <<<"$got"
        if (( ${gr#-} - r <= tol && r - gr <= tol && gg - g <= tol && g - gg <= tol && gb - b <= tol && b - gb <= tol )); then
            return 0
        fi
        sleep 0.2
    done
    fail "pixel ($x,$y) is ($got), expected ($r $g $b)"
}

# expect_exit: waits up to 10 s for the program to end.
expect_exit() {
    for _ in $(seq 50); do
        kill -0 "$APP_PID" 2>/dev/null || { APP_PID=""; return 0; }
        sleep 0.2
    done
    fail "the program did not end"
}

key() { xdotool key --delay 50 "$@"; }

# expect_window_at ID X Y W H: waits up to 10 s until the X window has that geometry.
expect_window_at() {
    local info=""
    for _ in $(seq 50); do
        info=$(xwininfo -id "$1")
        grep -q "Absolute upper-left X:  $2$" <<<"$info" && grep -q "Absolute upper-left Y:  $3$" <<<"$info" &&
            grep -q "Width: $4$" <<<"$info" && grep -q "Height: $5$" <<<"$info" && return 0
        sleep 0.2
    done
    fail "window $1 is not at $2,$3 $4 x $5: $info"
}

# switch_mode WxH CLOCK HTIMINGS(4) VTIMINGS(4): gives the X screen's output a new resolution.
# Xvfb offers one mode, but takes one added to its output.
switch_mode() {
    xrandr --newmode "$1_e2e" "${@:2}" >/dev/null
    xrandr --addmode screen "$1_e2e" >/dev/null
    xrandr --output screen --mode "$1_e2e" >/dev/null
}
