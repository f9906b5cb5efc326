# A search that walks into a folder of a share whose server went away: Esc stops it as far as
# the window is concerned, the window closes, and Esc ends the program within half a second
# while the walk still waits for the dead folder.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
mkdir -p "$WORK/src/gut" "$WORK/src/tot"
"$TOOL" jpeg "$WORK/src/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/src/gut/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/src/tot/c.jpg" 800 400 0 0 255
mount_slowfs "$WORK/src" "$WORK/share" --dead 'tot'

start_app "$WORK/share"
expect_pixel 512 384 255 0 0
# The start folder is the current picture's; the walk gets stuck listing "tot".
key Tab
focus_dialog '^Bilder suchen$'
key alt+s
sleep 1
key Escape
sleep 1
# The stop came through although the walk never saw it: Esc now closes the window.
key Escape
expect_closed '^Bilder suchen$'
xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync
# Half a second is the aim; the margin is for a busy test machine.
quit_within 1000
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
