# A list file named at start that takes long to read: the progress window "Lesen" comes.
# When the read ends, the window goes by itself and the list's picture shows; on a share
# whose server went away, Esc there gives up the wait, and the program takes keys again.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/bilder" "$WORK/src"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/src/b.jpg" 800 400 0 255 0
# Every line is looked up on the share, each look-up a tenth of a second: a read of at least
# two seconds, however fast the machine.
for i in $(seq 20); do printf 'fehlt%02d.jpg\r\n' "$i"; done >"$WORK/src/langsam.il"
printf 'b.jpg\r\n' >>"$WORK/src/langsam.il"
printf 'b.jpg\r\n' >"$WORK/src/tot.il"
mount_slowfs "$WORK/src" "$WORK/share" --delay 0.1 --dead 'tot.il'

start_app "$WORK/share/langsam.il"
timeout 10 xdotool search --sync --onlyvisible --name '^Lesen$' >/dev/null || fail "no progress window for a slow list"
expect_closed '^Lesen$'
expect_pixel 512 384 0 255 0
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
quit_within 1000
expect_exit

start_app "$WORK/share/tot.il"
focus_dialog '^Lesen$'
key Escape
expect_closed '^Lesen$'
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
# The keys reach the main window again: a folder opened now shows its picture.
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
key BackSpace
focus_dialog '^Datei oder Ordner auswählen$'
key ctrl+a
xdotool type --delay 30 "$WORK/bilder/a.jpg"
sleep 0.5
key Return
expect_closed '^Datei oder Ordner auswählen$'
expect_pixel 512 384 255 0 0
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
quit_within 1000
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
