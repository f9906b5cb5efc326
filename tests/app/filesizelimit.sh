#!/usr/bin/env bash
# Under a file-size limit (RLIMIT_FSIZE) a write that does not fit must fail through the
# program's own error path instead of killing it with SIGXFSZ: --render reports that it cannot
# write its picture and leaves no cut-off file.
#   filesizelimit.sh ORVALUNE E2E_TOOL
set -u
program=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" jpeg "$work/photo.jpg" 640 480 200 30 30 || { echo "cannot make the test picture"; exit 1; }
# The limit is the child's alone: prlimit sets it for the program it starts.
prlimit --fsize=200 "$program" --render "$work/photo.jpg" --size 640x480 --out "$work/out.png" \
    >"$work/stdout" 2>"$work/stderr"
status=$?
cat "$work/stderr"
if [ "$status" -ge 128 ]; then
    echo "FAIL: killed by signal $((status - 128))"
    exit 1
fi
if [ "$status" -ne 1 ] || ! grep -q "cannot write" "$work/stderr"; then
    echo "FAIL: exit status $status, the failed write was not reported"
    exit 1
fi
if [ -e "$work/out.png" ]; then
    echo "FAIL: a cut-off picture was left behind"
    exit 1
fi
# Without the limit the same call works, so it was the limit that made it fail.
"$program" --render "$work/photo.jpg" --size 640x480 --out "$work/out.png" >/dev/null || { echo "FAIL: render without limit"; exit 1; }
echo "ok: the write under the limit failed and was reported"
