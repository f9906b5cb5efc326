# A folder whose name is no UTF-8, given as argument, with a name of that kind and one of 244
# bytes; the working folder "Ziel\xe9" beside a look-alike "Ziel\xef\xbf\xbd". A pipe put
# where a listed photo was shows the logo and never hangs the program: stepping and Esc work.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
start_x
folder="$WORK/bild"$'\xe9'
target="$WORK/Ziel"$'\xe9'
lookalike="$WORK/Ziel"$'\xef\xbf\xbd'
long="c-$(printf 'n%.0s' $(seq 236)).jpg"  # 244 bytes
mkdir -p "$folder" "$target" "$lookalike"
# The tool takes UTF-8 paths; the byte names come from mv.
"$TOOL" jpeg "$WORK/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/c.jpg" 800 400 0 0 255
mv "$WORK/a.jpg" "$folder/a"$'\xe9'".jpg"
mv "$WORK/b.jpg" "$folder/b.jpg"
mv "$WORK/c.jpg" "$folder/$long"

cd "$target"
start_app "$folder"
expect_pixel 512 384 255 0 0
# b.jpg was listed as a photo; now a pipe stands in its place, with no writer.
rm "$folder/b.jpg"
mkfifo "$folder/b.jpg"
key Next
expect_pixel 422 385 255 255 0 60  # the logo
key Next
expect_pixel 512 384 0 0 255

back_to_main() { xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync; }

# The copy takes every key until it is over, which its message at the bottom tells.
key F5
answer_dialog '^Bestätigung$' Return
expect_message_stays "the first F5"
back_to_main
key space  # the copy marked the picture it named; unmarked, the next F5 names the one on screen
key Prior Prior
expect_pixel 512 384 255 0 0
key F5
answer_dialog '^Bestätigung$' Return
expect_message_stays "the second F5"
back_to_main
for _ in $(seq 50); do
    [[ -f "$target/a"$'\xe9'".jpg" ]] && break
    sleep 0.2
done
cmp -s "$target/$long" "$folder/$long" || fail "the long name was not copied: $(ls "$target")"
cmp -s "$target/a"$'\xe9'".jpg" "$folder/a"$'\xe9'".jpg" || fail "a\\xe9.jpg was not copied: $(ls "$target")"
[[ -z "$(ls -A "$lookalike")" ]] || fail "the look-alike folder got files: $(ls "$lookalike")"
[[ $(ls -A "$target" | wc -l) -eq 2 ]] || fail "unexpected files in the target: $(ls -A "$target")"
key Escape
expect_exit
echo "1 passed, 0 failed"
