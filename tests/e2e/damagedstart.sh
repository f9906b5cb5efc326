# A damaged first photo, met before the application is up: a 0-byte file, a JPEG cut after 200
# bytes, a PNG and a text file under a .jpg name, each first in its folder and each given as
# the argument. The program starts, shows the logo, and Page Down goes on to the next photo.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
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

for kind in empty cut png text; do
    for start in folder file; do
        folder="$WORK/$kind-$start"
        mkdir -p "$folder"
        make_damaged "$kind" "$folder/0.jpg"
        cp "$WORK/good.jpg" "$folder/1.jpg"
        if [[ $start == folder ]]; then start_app "$folder"; else start_app "$folder/0.jpg"; fi
        expect_logo "$kind as the first file of a $start"
        kill -0 "$APP_PID" 2>/dev/null || fail "$kind as the first file of a $start: the program ended"
        key Next
        expect_pixel 512 384 255 0 0
        key Escape
        expect_exit
    done
done
echo "1 passed, 0 failed"
