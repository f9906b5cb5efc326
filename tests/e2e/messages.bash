# The answer of a command that asked first stays at the bottom of the screen once its box or
# dialog is gone: on top of lib.bash, run by resultmessages*.sh on bare X and on desktops.

# message_pixels: how many white pixels the message line at the bottom left holds now.
message_pixels() {
    "$TOOL" count 0 735 400 33 255 255 255 40
}

# expect_message_stays WHAT: the message appears, and a second later it is still there.
expect_message_stays() {
    local got=0
    for _ in $(seq 50); do
        got=$(message_pixels)
        ((got >= 20)) && break
        sleep 0.2
    done
    ((got >= 20)) || fail "no message after $1"
    sleep 1
    got=$(message_pixels)
    ((got >= 20)) || fail "the message after $1 was gone a second later"
}

# focus_dialog TITLE: waits for a dialog and gives it the keys.
focus_dialog() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1) || fail "no window '$1'"
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    sleep 0.3
}

# expect_closed TITLE: the dialog goes away within 10 s.
expect_closed() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    fail "window '$1' stayed"
}

# answer_dialog TITLE KEY...: presses the keys in the dialog, which then closes.
answer_dialog() {
    local title=$1
    shift
    focus_dialog "$title"
    key "$@"
    expect_closed "$title"
}

# check_result_messages: F5, F6 and F8 after "Bestätigung", and F7 after its folder dialog,
# each leave their message on screen until the next command repaints.
check_result_messages() {
    mkdir -p "$WORK/bilder" "$WORK/ziel" "$WORK/anders"
    # 800 x 400 pictures leave the bottom rows black, where the message stands.
    "$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
    "$TOOL" jpeg "$WORK/bilder/b.jpg" 800 400 0 255 0
    "$TOOL" jpeg "$WORK/bilder/c.jpg" 800 400 0 0 255
    # The target folder is the working folder at start.
    cd "$WORK/ziel"
    start_app "$WORK/bilder"
    expect_pixel 512 384 255 0 0
    (($(message_pixels) == 0)) || fail "a message before any command"

    key F5
    answer_dialog '^Bestätigung$' Return
    expect_message_stays "F5"
    [[ -f "$WORK/ziel/a.jpg" ]] || fail "a.jpg was not copied"
    # The next command's repaint takes it away.
    key r
    sleep 0.5
    (($(message_pixels) == 0)) || fail "the message stayed after R"

    # F5 marked the picture it copied; F6 is for the next one alone.
    key ctrl+d Next
    expect_pixel 512 384 0 255 0
    key F6
    answer_dialog '^Bestätigung$' Return
    expect_message_stays "F6"
    [[ -f "$WORK/ziel/b.jpg" && ! -f "$WORK/bilder/b.jpg" ]] || fail "b.jpg was not moved"

    key F8
    answer_dialog '^Bestätigung$' Return
    expect_message_stays "F8"
    [[ ! -f "$WORK/ziel/b.jpg" ]] || fail "b.jpg was not deleted"

    key F7
    focus_dialog '^Ordner auswählen$'
    key ctrl+a
    xdotool type --delay 30 "$WORK/anders/egal"
    sleep 0.5
    key Return
    expect_closed '^Ordner auswählen$'
    expect_message_stays "F7"

    key Escape
    expect_exit
}
