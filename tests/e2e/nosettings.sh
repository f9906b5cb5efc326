# The program keeps no settings: a run that opens and closes a file dialog and quits leaves the
# user's configuration folder as it found it (Qt's own dialogs would write QtProject.conf).
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/config" "$WORK/home" "$WORK/bilder"
export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0

start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0
key F7             # the folder picker, one of Qt's file dialogs
timeout 20 xdotool search --sync --onlyvisible --name '^Ordner auswählen$' >/dev/null || fail "no folder dialog"
for _ in $(seq 50); do  # Esc until the dialog has the keyboard and goes
    xdotool search --onlyvisible --name '^Ordner auswählen$' >/dev/null || break
    key Escape
    sleep 0.2
done
xdotool search --onlyvisible --name '^Ordner auswählen$' >/dev/null && fail "the dialog stays"
expect_pixel 512 384 255 0 0
# Focus after a dialog is not what this test is about: hand it to the main window.
xdotool windowfocus --sync "$(xdotool search --name '^Orvalune$' | head -n1)"
key Escape
expect_exit
left=$(find "$WORK/config" "$WORK/home" -mindepth 1)
[[ -z "$left" ]] || fail "written into the configuration folder: $left"
echo "1 passed, 0 failed"
