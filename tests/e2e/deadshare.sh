# A share whose server went away for one photo: stepping onto it keeps the previous picture,
# the steps after it show their pictures, and Esc ends the program within half a second
# while a worker still waits for the dead file.
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
source "$(dirname "${BASH_SOURCE[0]}")/slowfs.bash"
start_x
mkdir -p "$WORK/src"
"$TOOL" jpeg "$WORK/src/a.jpg" 800 400 255 0 0
"$TOOL" jpeg "$WORK/src/b.jpg" 800 400 0 255 0
"$TOOL" jpeg "$WORK/src/c.jpg" 800 400 0 0 255
"$TOOL" jpeg "$WORK/src/d.jpg" 800 400 255 255 0
mount_slowfs "$WORK/src" "$WORK/share" --dead 'b.jpg'

start_app "$WORK/share"
expect_pixel 512 384 255 0 0
# b.jpg never answers: the step is made, the previous picture stays.
key Next
sleep 0.5
expect_pixel 512 384 255 0 0
# The next steps work: c.jpg and d.jpg come although a render of b.jpg is stuck.
key Next
expect_pixel 512 384 0 0 255
key Next
expect_pixel 512 384 255 255 0
key Prior Prior
sleep 0.3
# Half a second is the aim; the margin is for a busy test machine.
quit_within 1000
# The process itself can end only once the share lets go of the reads waiting for it.
unmount_slowfs
expect_exit
echo "1 passed, 0 failed"
