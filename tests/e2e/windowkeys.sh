# Keys on a bare X server (no window manager): a tool window takes the keys as it appears and
# keeps them to itself, and after every dialog and every tool window that hides itself the
# main window has the keys again: a Page Down there steps to the next picture.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/bilder"
COLOURS=("255 0 0" "0 255 0" "0 0 255" "255 255 0" "0 255 255" "255 0 255" "255 255 255" "128 128 128")
for i in "${!COLOURS[@]}"; do
    # shellcheck disable=SC2086
    "$TOOL" jpeg "$WORK/bilder/$((i + 1)).jpg" 800 400 ${COLOURS[$i]}
done

# expect_image N: picture N (from 0) is on screen.
expect_image() {
    # shellcheck disable=SC2086
    expect_pixel 512 384 ${COLOURS[$1]}
}

# focus_window TITLE: gives a shown window the keyboard, as a click into it would.
focus_window() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1) || fail "no window '$1'"
    xdotool windowfocus --sync "$id"
    sleep 0.3
}

# expect_gone TITLE: no visible window has that title (after a moment for it to appear).
expect_gone() {
    sleep 0.5
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
        fail "window '$1' is on screen"
    fi
}

# step_to N: Page Down, sent to whatever has the focus, must show picture N.
step_to() {
    key Next
    expect_image "$1"
}

cd "$WORK"
start_app "$WORK/bilder"
expect_image 0

# expect_active TITLE: the window with that title has the keyboard, without a click.
expect_active() {
    local id active=""
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1) || fail "no window '$1'"
    for _ in $(seq 50); do
        active=$(xdotool getwindowfocus 2>/dev/null || true)
        [[ "$active" == "$id" ]] && return 0
        sleep 0.2
    done
    fail "window '$1' does not have the keys"
}

# The overview takes the keys as it appears: Down, End and Home move through the list and show
# that row; Esc hides the window, and the keys go back to the main window.
key Return
expect_active '^Bildübersicht$'
key Down
expect_image 1
key End
expect_image 7
key Home
expect_image 0
key Escape
expect_gone '^Bildübersicht$'
kill -0 "$APP_PID" || fail "Esc in the overview ended the program"
step_to 1

# answer TITLE KEY...: waits for a dialog, gives it the keyboard and presses the keys.
answer() {
    local title=$1
    shift
    focus_window "$title"
    key "$@"
    expect_gone "$title"
}

# The EXIF window takes the keys as it appears; Esc hides it and must not end the program, E
# hides it as well. Its keys stay its own: Page Down there does not step.
key e
expect_active '^EXIF-Informationen$'
key Escape
expect_gone '^EXIF-Informationen$'
kill -0 "$APP_PID" || fail "Esc in the EXIF window ended the program"
key e
expect_active '^EXIF-Informationen$'
key e
expect_gone '^EXIF-Informationen$'
step_to 2
key e
expect_active '^EXIF-Informationen$'
key Next
sleep 0.5
expect_image 2
key e
expect_gone '^EXIF-Informationen$'

# Enter in the overview hides it as well.
key Return
expect_active '^Bildübersicht$'
key Return
expect_gone '^Bildübersicht$'
step_to 3

key Delete
answer '^Bestätigung$' Escape
step_to 4

key F2
answer '^Fehler$' Return
step_to 5

key F7
answer '^Ordner auswählen$' Escape
step_to 6

key Tab
answer '^Bilder suchen$' Escape
step_to 7

# A path typed into the open dialog and confirmed with Enter: no completion popup stays.
key BackSpace
focus_window '^Datei oder Ordner auswählen$'
key ctrl+a
xdotool type --delay 30 "$WORK/bilder/1.jpg"
sleep 0.5
key Return
expect_gone '^Datei oder Ordner auswählen$'
expect_image 0
sleep 1
step_to 1

key F8
answer '^Bestätigung$' Escape
step_to 2

key space F2
answer '^Liste speichern unter$' Escape
step_to 3

# The popup menu open: its keys still work.
xdotool mousemove 900 100 click 3
sleep 0.5
# The menu covers the black band above the picture there.
[[ $("$TOOL" pixel 900 120) != "0 0 0" ]] || fail "the menu did not open"
key Next
expect_image 4
key Escape
sleep 0.3
step_to 5

key Escape
expect_exit
echo "1 passed, 0 failed"
