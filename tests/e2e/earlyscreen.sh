# Before Qt connects to the X server, the program asks it for the size of the screen its window
# will cover, to begin the first picture for it: the answer is the size of Qt's primary screen
# on one monitor and on two (the first, or the one marked primary), and none where Qt scales.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
skip_without xrandr xrdb
start_x 2048x768
expect_sizes() {
    local got
    got=$("$TOOL" screensize 2>/dev/null)
    [[ "$got" == "$1" ]] || fail "$2: got '$got', want '$1'"
}
expect_sizes "2048x768 2048x768" "one monitor"
xrandr --setmonitor links 1024/270x768/203+0+0 screen >/dev/null
xrandr --setmonitor rechts 1024/270x600/159+1024+0 none >/dev/null
expect_sizes "1024x768 1024x768" "two monitors, none primary"
xrandr --delmonitor rechts >/dev/null
xrandr --setmonitor '*rechts' 1024/270x600/159+1024+0 none >/dev/null
expect_sizes "1024x600 1024x600" "two monitors, the right one primary"
echo 'Xft.dpi: 144' | xrdb -merge
expect_sizes "none 1025x600" "a font resolution Qt scales for"
echo 'Xft.dpi: 96' | xrdb -merge
QT_SCALE_FACTOR=2 expect_sizes "none 1024x600" "a scale factor"
echo "1 passed, 0 failed"
