# Desktops for the full-screen tests, on top of lib.bash: stacking window managers with their
# panels (xfwm4, openbox), and a Wayland compositor with its panel, all inside the private Xvfb.
DESKTOP_PIDS=()

stop_desktop() {
    local pid
    for pid in "${DESKTOP_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    cleanup
}
trap stop_desktop EXIT

# skip_without COMMAND...: ends the test as skipped when a program is not installed.
skip_without() {
    local command
    for command in "$@"; do
        if ! command -v "$command" >/dev/null; then
            echo "SKIP: $command is not installed (scripts/install-deps.sh test)"
            exit 77
        fi
    done
}

# start_xfce_panel: xfwm4 and xfce4-panel with their default settings, on a private session
# bus and in a private home, so nothing of the user's desktop is read or changed.
start_xfce_panel() {
    mkdir -p "$WORK/home"
    local bus="$WORK/bus"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$bus" 2>"$WORK/dbus.log" &
    DESKTOP_PIDS+=($!)
    for _ in $(seq 100); do
        grep -q . "$bus" 2>/dev/null && break
        sleep 0.1
    done
    # The compositor stays off: the screen grab then shows what a user sees.
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus") \
        xfwm4 --compositor=off >/dev/null 2>&1 &
    DESKTOP_PIDS+=($!)
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus") \
        xfce4-panel >/dev/null 2>&1 &
    DESKTOP_PIDS+=($!)
    timeout 20 xdotool search --sync --onlyvisible --class '^xfce4-panel$' >/dev/null || fail "no panel"
    # The default top panel is dark grey.
    expect_pixel 512 5 53 53 53 30
}

# start_openbox: openbox with its default settings in a private home.
start_openbox() {
    mkdir -p "$WORK/home"
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" openbox >/dev/null 2>&1 &
    DESKTOP_PIDS+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
}

# start_openbox_tint2: openbox and a tint2 panel at the bottom, with their default settings in
# a private home.
start_openbox_tint2() {
    start_openbox
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" tint2 >/dev/null 2>&1 &
    DESKTOP_PIDS+=($!)
    timeout 20 xdotool search --sync --onlyvisible --class '^tint2$' >/dev/null || fail "no panel"
}

# start_weston: weston's desktop shell, with its panel at the top, as an output of 1024 x 768
# in the Xvfb window; keys sent with xdotool reach the Wayland client that has the focus.
start_weston() {
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    local socket="orvalune-$$"
    weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket="$socket" --no-config \
        >"$WORK/weston.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    for _ in $(seq 100); do
        [[ -S "$XDG_RUNTIME_DIR/$socket" ]] && break
        sleep 0.1
    done
    [[ -S "$XDG_RUNTIME_DIR/$socket" ]] || fail "weston did not start: $(tail -n5 "$WORK/weston.log")"
    WESTON_SOCKET=$socket
    # The panel is 32 rows high and nearly black.
    expect_pixel 512 5 40 40 40 30
}

# start_app_on_weston ARG...: runs the program as a Wayland client, its protocol messages in
# $WORK/wayland.log; the helper that reads the screen stays an X client.
start_app_on_weston() {
    WAYLAND_DISPLAY="$WESTON_SOCKET" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$APP" "$@" 2>"$WORK/wayland.log" &
    APP_PID=$!
}

# expect_count X Y W H R G B MIN MAX: waits up to 10 s until the rectangle holds between MIN and
# MAX pixels of that colour (within 40 per channel).
expect_count() {
    local got=0
    for _ in $(seq 50); do
        got=$("$TOOL" count "$1" "$2" "$3" "$4" "$5" "$6" "$7" 40)
        (( got >= $8 && got <= $9 )) && return 0
        sleep 0.2
    done
    fail "$got pixels of colour ($5 $6 $7) in the $3 x $4 rectangle at ($1, $2), expected $8 to $9"
}

# main_window_id: waits up to 20 s until the main window is mapped and prints its X id.
main_window_id() {
    local ids
    ids=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvalune$') || fail "the main window is not shown"
    head -n1 <<<"$ids"
}

# expect_x_window_covers_screen: the main window's X geometry is the whole screen.
expect_x_window_covers_screen() {
    local id info
    id=$(main_window_id)
    info=$(xwininfo -id "$id")
    grep -q 'Absolute upper-left X:  0$' <<<"$info" && grep -q 'Absolute upper-left Y:  0$' <<<"$info" &&
        grep -q 'Width: 1024$' <<<"$info" && grep -q 'Height: 768$' <<<"$info" ||
        fail "the main window is not at 0,0 1024 x 768: $info"
}

# check_full_screen_and_dialog [HAND_BACK]: the program shows a red and then a green 1024 x 768
# picture. Every edge of the screen shows the picture, the one-shot message at the bottom is
# readable, and after a confirmation box the keys go to the main window again; with HAND_BACK
# the script gives the main window the focus itself, as no window manager is there to do it.
check_full_screen_and_dialog() {
    # Corners, the rows a top panel would hide and the bottom rows.
    expect_pixel 1023 0 255 0 0
    expect_pixel 700 20 255 0 0
    expect_pixel 1000 40 255 0 0
    expect_pixel 0 767 255 0 0
    expect_pixel 1023 767 255 0 0
    expect_pixel 512 740 255 0 0
    key Prior
    # "Keine weiteren Bilder." in white at the bottom left.
    expect_count 0 735 300 33 255 255 255 20 5000
    # The delete question, a light grey box wherever the desktop puts it; Esc answers Nein.
    key F8
    expect_count 0 0 1024 768 239 239 239 5000 1000000
    key Escape
    expect_count 0 0 1024 768 239 239 239 0 1000
    [[ -z ${1:-} ]] || xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
    # The compositor hands the focus back a moment after the box is gone; a key typed in between
    # is lost, as it would be for a user, so Page Down is pressed until it arrives (b.jpg is last).
    for _ in $(seq 10); do
        key Next
        [[ $("$TOOL" count 300 300 1 1 0 255 0 40) == 1 ]] && break
        sleep 0.5
    done
    expect_pixel 300 300 0 255 0
    expect_pixel 1023 767 0 255 0
    expect_pixel 1023 0 0 255 0
    [[ -f "$WORK/bilder/a.jpg" ]] || fail "a.jpg was deleted"
    key Escape
    expect_exit
}

# make_pictures: a red and a green picture of the screen's size in $WORK/bilder.
make_pictures() {
    mkdir -p "$WORK/bilder"
    "$TOOL" jpeg "$WORK/bilder/a.jpg" 1024 768 255 0 0
    "$TOOL" jpeg "$WORK/bilder/b.jpg" 1024 768 0 255 0
}

# check_tool_windows_take_keys [wayland | panels-rise]: E and Enter show the EXIF window and the
# overview, each with the keys, and the full-screen picture stays over the panels: the rows a
# panel would cover still show the (red) picture, the status line at the top left and the
# one-shot message at the bottom stay in sight. In the overview Down shows the green picture and
# Up the red one; in the EXIF window Page Down is the list's and steps nowhere. Esc hides the
# window without ending the program (and E, E shows and hides the EXIF window once more), and
# Page Down in the main window then steps to the green picture.
# With "wayland" (a Wayland client) the focus is not looked at. With "panels-rise" the panels
# may show while a tool window has the keys (xfwm4 takes a full-screen window out of its
# full-screen layer whenever another window gets the focus), but never once it is hidden.
# Ends on the red picture with both windows hidden.
check_tool_windows_take_keys() {
    local id="" press title name tool
    [[ ${1:-} == wayland ]] || id=$(main_window_id)
    expect_pixel 300 300 255 0 0
    for press in e Return; do
        name=EXIF-Informationen
        [[ $press == Return ]] && name=Bildübersicht
        title="^$name\$"
        key "$press"
        if [[ -n $id ]]; then
            tool=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n1) || fail "no window $title"
        else
            # A Wayland client's windows are no X windows: its protocol log tells when one shows.
            for _ in $(seq 50); do
                grep -q "set_title(\"$name\")" "$WORK/wayland.log" && break
                sleep 0.2
            done
            grep -q "set_title(\"$name\")" "$WORK/wayland.log" || fail "no window $name"
        fi
        # Time for a window manager to raise its panels, were it to.
        sleep 1
        if [[ -n $id ]]; then
            [[ $(xdotool getwindowfocus) == "$tool" ]] || fail "$title did not take the keys"
            if [[ ${1:-} != panels-rise ]]; then
                expect_pixel 150 2 255 0 0
                expect_pixel 400 25 255 0 0
                expect_pixel 512 766 255 0 0
                # The status line: white text in the top left corner.
                expect_count 0 0 300 25 255 255 255 20 5000
            fi
        fi
        # A point no tool window covers, wherever the desktop puts them.
        if [[ $press == Return ]]; then
            key Down
            expect_pixel 550 700 0 255 0
            key Up
            expect_pixel 550 700 255 0 0
        else
            key Next
            sleep 0.5
            expect_pixel 550 700 255 0 0
        fi
        # Esc hides the window and hands the keys back, and must not end the program; E shows
        # the EXIF window again and hides it from inside.
        local hide
        for hide in Escape e; do
            [[ $hide == e && $press == Return ]] && continue
            if [[ $hide == e ]]; then
                key e
                sleep 1
            fi
            key "$hide"
            if [[ -n $id ]]; then
                for _ in $(seq 20); do
                    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || break
                    sleep 0.2
                done
                xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && fail "$title stays after $hide"
            else
                sleep 1
            fi
            kill -0 "$APP_PID" 2>/dev/null || fail "$hide in $title ended the program"
        done
        key Next
        expect_pixel 550 700 0 255 0
        if [[ -n $id ]]; then
            [[ $(xdotool getwindowfocus) == "$id" ]] || fail "the keys did not go back after $title"
            expect_pixel 150 2 0 255 0
            expect_pixel 512 766 0 255 0
            # A command's message at the bottom stays in sight.
            key Next
            expect_count 0 735 300 33 255 255 255 20 5000
        fi
        key Prior
        expect_pixel 550 700 255 0 0
    done
    return 0
}
