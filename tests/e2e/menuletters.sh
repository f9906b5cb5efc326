# With the popup menu open, a letter picks the item it is the access letter of and closes the
# menu, as menus do on every desktop, although the main window has a key of the same letter:
# S picks "Au&sgewählt" (not the status line's S), T picks "S&tatus anzeigen" (not T). Page Down
# still steps behind the open menu.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/bilder"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/bilder/b.jpg" 800 400 0 255 0

# status_pixels: white pixels of the status line in the black band above the picture.
status_pixels() {
    "$TOOL" count 0 0 300 25 255 255 255 40
}

# open_menu: the right button opens the menu, which covers the black band at (900, 120).
open_menu() {
    xdotool mousemove 900 100 click 3
    for _ in $(seq 25); do
        [[ $("$TOOL" pixel 900 120) != "0 0 0" ]] && return 0
        sleep 0.2
    done
    fail "the menu did not open"
}

# expect_menu_closed: the black band shows again where the menu was.
expect_menu_closed() {
    expect_pixel 900 120 0 0 0 10
}

cd "$WORK"
start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0
(($(status_pixels) > 20)) || fail "no status line"

open_menu
key s
expect_menu_closed
(($(status_pixels) > 20)) || fail "S in the menu switched the status line off"
# The picture is marked now: saving the marked pictures opens the save dialog, not the error.
key F2
timeout 20 xdotool search --sync --onlyvisible --name '^(Liste speichern unter|Fehler)$' >/dev/null || fail "F2 opened nothing"
xdotool search --onlyvisible --name '^Liste speichern unter$' >/dev/null || fail "S in the menu marked nothing"
xdotool search --onlyvisible --name '^Liste speichern unter$' windowfocus --sync
key Escape
sleep 0.5
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync

open_menu
key t
expect_menu_closed
sleep 0.3
(($(status_pixels) == 0)) || fail "T in the menu did not pick \"S&tatus anzeigen\""

open_menu
key Next
expect_pixel 512 384 0 255 0
[[ $("$TOOL" pixel 900 120) != "0 0 0" ]] || fail "Page Down closed the menu"
key Escape
expect_menu_closed
kill -0 "$APP_PID" || fail "Esc in the open menu ended the program"
key Escape
expect_exit
echo "1 passed, 0 failed"
