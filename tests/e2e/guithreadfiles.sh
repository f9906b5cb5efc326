# The GUI thread leaves the user's photos, folders and list files to workers: under strace,
# stepping, the EXIF window, a copy with a name conflict (its details and its preview), the
# target folder (F7), the search, the open dialog, saving the list (F2) and quitting make no
# call on them from the main thread, apart from Qt's own file dialogs.
command -v strace >/dev/null || exit 77
# The work folder in a folder of its own: the file dialogs look through the folders above it,
# which under strace takes seconds for a busy /tmp.
TMPDIR=$(mktemp -d)
export TMPDIR
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/messages.bash"
window_visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
trap 'cleanup; rmdir "$TMPDIR" 2>/dev/null || true' EXIT
start_x
# The target's name is no valid UTF-8: Qt's dialogs show it with U+FFFD, and turning a pick
# back into its real name lists the folder above it.
ziel="$WORK/ziel"$'\xe9'
mkdir -p "$WORK/bilder" "$ziel"
"$TOOL" jpeg "$WORK/bilder/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/bilder/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/bilder/c.jpg" 800 400 0 0 255
printf 'a.jpg\nc.jpg\n' >"$WORK/bilder/liste.il"
# The target folder is the working folder at start; it already holds an a.jpg.
"$TOOL" jpeg "$WORK/ziel-a.jpg" 640 480 255 255 0
mv "$WORK/ziel-a.jpg" "$ziel/a.jpg"
cd "$ziel"

# -k: each call with the stack it came from, which tells Qt's file dialogs from the program.
strace -f -k -qq --seccomp-bpf -e trace=%file -o "$WORK/trace" "$APP" "$WORK/bilder" &
APP_PID=$!
timeout 20 xdotool search --sync --name '^Orvalune$' >/dev/null || fail "no window"
to_main() { xdotool search --onlyvisible --name '^Orvalune$' windowfocus --sync; }
# Under strace -k the start alone can take most of a minute on a busy machine.
for _ in $(seq 120); do
    [[ $("$TOOL" pixel 512 384) == "255 0 0" ]] && break
    sleep 0.5
done
# file_dialog TITLE: gives a file dialog the keys once it has settled; under strace it fills
# its name field late, over what was typed before.
file_dialog() {
    focus_dialog "$1"
    sleep 2
}
expect_pixel 512 384 255 0 0
key Next
expect_pixel 512 384 0 255 0
# The EXIF window takes the keys as it appears; a click on the picture gives them back while it
# stays open, and each step then has it read the new picture's data.
key e
timeout 20 xdotool search --sync --onlyvisible --name '^EXIF-Informationen$' >/dev/null || fail "no EXIF window"
sleep 0.3
xdotool windowfocus --sync "$(xdotool search --name '^Orvalune$' | head -n1)"
sleep 0.3
key Next
expect_pixel 512 384 0 0 255
key Prior Prior
expect_pixel 512 384 255 0 0
key e

# A copy of a.jpg into the target folder, which holds one: the dialog, its preview, a new name.
key F5
answer_dialog '^Bestätigung$' Return
focus_dialog '^a\.jpg$'
key alt+a
preview=$(timeout 20 xdotool search --sync --onlyvisible --name '/ziel\\xE9/a\.jpg$' | head -n1) || fail "no preview"
sleep 0.5
xdotool mousemove --window "$preview" 20 20 click 1
expect_closed '/ziel\\xE9/a\.jpg$'
answer_dialog '^a\.jpg$' Return
# The job takes every key until it is over, which its message at the bottom tells.
for _ in $(seq 100); do
    (($(message_pixels) >= 20)) && break
    sleep 0.2
done
(($(ls "$ziel" | wc -l) >= 2)) || fail "no copy under a new name: $(ls "$ziel")"

# The target folder chosen anew (F7): the picker starts in it, Return keeps it. (Typing a
# path would let the dialog's completer look up every prefix, which under strace -k takes
# minutes.)
to_main
key F7
file_dialog '^Ordner auswählen$'
key Return
expect_closed '^Ordner auswählen$'
expect_message_stays "F7"

# A search in the pictures' folder, ended before it is taken over.
to_main
key Tab
focus_dialog '^Bilder suchen$'
key alt+s
sleep 1
# Esc while the search still runs stops it; once it is over, Esc closes the window.
for _ in $(seq 5); do
    key Escape
    sleep 2
    window_visible '^Bilder suchen$' || break
done
expect_closed '^Bilder suchen$'

# The open dialog starts at the picture on screen; Return opens its folder anew.
to_main
key BackSpace
file_dialog '^Datei oder Ordner auswählen$'
key Return
expect_closed '^Datei oder Ordner auswählen$'
# Keys wait until the folder is read (under strace that takes a while): the new list's
# picture takes F7's message away.
for _ in $(seq 150); do
    (($(message_pixels) == 0)) && break
    sleep 0.2
done
(($(message_pixels) == 0)) || fail "the folder was not opened anew"
to_main
key Next
expect_pixel 512 384 0 255 0

# The marked picture saved as a list (F2).
key space F2
file_dialog '^Liste speichern unter$'
xdotool type --delay 30 "neu.il"
sleep 2
key Return
expect_closed '^Liste speichern unter$'
for _ in $(seq 50); do
    [[ -s "$WORK/bilder/neu.il" ]] && break
    sleep 0.2
done
[[ -s "$WORK/bilder/neu.il" ]] || fail "the list was not saved"

# The save's job may still be ending (under strace its last calls take a while, on a busy
# machine up to a minute) and takes every key meanwhile, Esc as its Abbrechen: a step that
# shows c.jpg says it is over. Page Down on the last picture only shows a message.
to_main
for _ in $(seq 40); do
    key Next
    for _ in $(seq 10); do
        [[ $("$TOOL" pixel 512 384) == "0 0 255" ]] && break 2
        sleep 0.3
    done
done
expect_pixel 512 384 0 0 255
key Escape
expect_exit
main=$(awk 'NR == 1 { print $1 }' "$WORK/trace")
[[ -n "$main" ]] || fail "no trace"
# Workers did read the photos, so the trace sees such calls at all.
grep -q "bilder/b.jpg" "$WORK/trace" || fail "the trace shows no call on the photos"
# The main thread's calls on the user's folders, each with its stack; those of Qt's file
# dialogs (and the completer and file system model they run) are theirs, not the program's.
# getcwd names the working folder, which the kernel knows without asking the folder's server.
calls=$(awk -v main="$main" -v work="$WORK/" '
    function judge() {
        if (call != "" && stack !~ /QFileDialog|QFileSystemModel|QFileInfoGatherer|QCompleter|QFileSystemWatcher/)
            print call
        call = ""; stack = ""
    }
    /^ > / { if (call != "") stack = stack $0; next }
    { judge() }
    # A call that blocks is split in two lines; its stack follows the second.
    $1 == main && /<unfinished \.\.\.>/ {
        pending = (index($0, work) && $0 !~ / (execve|getcwd)\(/) ? $0 : ""
        next
    }
    $1 == main && / resumed>/ { call = pending; pending = ""; next }
    $1 == main && index($0, work) && $0 !~ / (execve|getcwd)\(/ { call = $0 }
    END { judge() }
' "$WORK/trace")
if [[ -n "$calls" ]]; then
    echo "$calls" >&2
    fail "the GUI thread made the calls above on the user's files"
fi
echo "1 passed, 0 failed"
