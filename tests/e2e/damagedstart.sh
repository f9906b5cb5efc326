# A damaged first photo, met before the application is up: a 0-byte file, a JPEG cut after 200
# bytes, a PNG and a text file under a .jpg name, each first in its folder and each given as
# the argument. The program starts, shows the logo, and Page Down goes on to the next photo:
# on a bare X server, then under openbox with a tint2 panel.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/desktops.bash"
start_x

# The logo stands centred, 31 pixels above the middle of the 1024 x 768 screen: white letters
# on black.
expect_logo() {
    local white=""
    for _ in $(seq 50); do
        white=$("$TOOL" count 390 353 243 64 255 255 255 40)
        (( white > 300 )) && return 0
        sleep 0.2
    done
    fail "$1: no logo on screen ($white white pixels where it stands)"
}

"$TOOL" jpeg "$WORK/good.jpg" 800 400 255 0 0
make_damaged() {
    case $1 in
    empty) : >"$2" ;;
    cut) head -c 200 "$WORK/good.jpg" >"$2" ;;
    png) "$TOOL" png "$2" 800 400 0 0 255 ;;
    text) printf 'Das ist kein Foto.\n' >"$2" ;;
    esac
}

# start_each_damaged DESKTOP: every kind of damaged first file, in a folder and as the argument.
start_each_damaged() {
    local kind start folder
    for kind in empty cut png text; do
        for start in folder file; do
            folder="$WORK/$1-$kind-$start"
            mkdir -p "$folder"
            make_damaged "$kind" "$folder/0.jpg"
            cp "$WORK/good.jpg" "$folder/1.jpg"
            if [[ $start == folder ]]; then start_app "$folder"; else start_app "$folder/0.jpg"; fi
            expect_logo "$1: $kind as the first file of a $start"
            kill -0 "$APP_PID" 2>/dev/null || fail "$1: $kind as the first file of a $start: the program ended"
            key Next
            expect_pixel 512 384 255 0 0
            key Escape
            expect_exit
        done
    done
}

start_each_damaged bare
if command -v openbox >/dev/null && command -v tint2 >/dev/null; then
    start_openbox_tint2
    start_each_damaged openbox
else
    echo "openbox or tint2 is not installed: bare X server only"
fi
echo "1 passed, 0 failed"
