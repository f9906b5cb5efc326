# The viewer on a folder: first picture fills its rectangle, Page Down shows the next, Esc
# ends the program; an empty folder shows the logo.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/bilder" "$WORK/leer"
# 800 x 400 fills the screen's width: rows 128 to 639.
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/bilder/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/bilder/c.jpg" 800 400 0 0 255

start_app "$WORK/bilder"
expect_pixel 512 384 255 0 0
expect_pixel 1000 130 255 0 0
expect_pixel 512 120 0 0 0 10
expect_pixel 512 650 0 0 0 10
key Next
expect_pixel 512 384 0 255 0
key Next
expect_pixel 512 384 0 0 255
key Prior
expect_pixel 512 384 0 255 0
key Escape
expect_exit

start_app "$WORK/leer"
# The logo stands at (390, 353): black around it, its yellow dot 32 pixels in.
expect_pixel 422 385 255 255 0 60
expect_pixel 100 600 0 0 0 10
key Escape
expect_exit
echo "1 passed, 0 failed"
