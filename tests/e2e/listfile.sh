# A list file given as argument: its pictures in file order; Space, O and Page Down then
# step over unmarked pictures.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
start_x
mkdir -p "$WORK/bilder/sub"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/bilder/sub/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/bilder/c.jpg" 800 400 0 0 255
# A name that is no UTF-8 (Latin-1 "é"), written in the list as its bytes; beside it the
# UTF-8 name that a Windows-1252 reading of the line would give, in another colour.
mv "$WORK/bilder/c.jpg" "$WORK/bilder/c"$'\xe9'".jpg"
"$TOOL" jpeg "$WORK/bilder/cé.jpg" 800 400 255 255 255
printf 'c\xe9.jpg\r\nsub/b.jpg\t# grün\r\n\r\nfehlt.jpg\r\na.jpg\r\n' >"$WORK/bilder/auswahl.il"

start_app "$WORK/bilder/auswahl.il"
expect_pixel 512 384 0 0 255
key Next
expect_pixel 512 384 0 255 0
key Next
expect_pixel 512 384 255 0 0
key space          # mark a.jpg, the last entry
key Prior Prior
expect_pixel 512 384 0 0 255
key o Next         # only marked pictures: straight to a.jpg
expect_pixel 512 384 255 0 0
key Escape
expect_exit
echo "1 passed, 0 failed"
