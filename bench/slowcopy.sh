#!/bin/bash
# The copy job against cp + sync on the culling workload (40 of 200 photos of 6 MB), onto a
# slow share (tests/support/slowfs.py: 20 ms an operation, 20 MB/s) and onto the local disk
# in one run; prints both ratios in its last line.
#   bench/slowcopy.sh BUILD_DIR [rounds] [more jobcopy_bench options...]
# With STRACE=FILE everything it runs, the job's threads and cp, is traced (strace -f -tt) into FILE.
set -euo pipefail
build=$1
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkdir -p "$work/disk" "$work/mnt" "$work/local"
/usr/bin/python3 "$here/../tests/support/slowfs.py" "$work/disk" "$work/mnt" --rate 20000000 --delay 0.02 &
server=$!
finish() {
    fusermount3 -u -z "$work/mnt" 2>/dev/null || true
    kill -9 "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
for _ in $(seq 100); do
    mountpoint -q "$work/mnt" && break
    sleep 0.1
done
mountpoint -q "$work/mnt" || { echo "the slow share did not mount"; exit 1; }
run=("$build/bench/jobcopy_bench" --rounds "$rounds" "$@" share="$work/mnt" local="$work/local")
if [[ -n ${STRACE:-} ]]; then
    strace -f -tt -o "$STRACE" "${run[@]}"
else
    "${run[@]}"
fi
