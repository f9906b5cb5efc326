#!/bin/bash
# Copy throughput to a slow share: mounts tests/support/slowfs.py (20 ms an operation,
# 20 MB/s) and runs jobcopy_bench into it.   bench/slowcopy.sh BUILD_DIR [rounds]
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkdir -p "$work/disk" "$work/mnt"
/usr/bin/python3 "$here/../tests/support/slowfs.py" "$work/disk" "$work/mnt" --rate 20000000 --delay 0.02 &
server=$!
finish() {
    fusermount3 -u -z "$work/mnt" 2>/dev/null || true
    kill -9 "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
for _ in $(seq 100); do
    mountpoint -q "$work/mnt" && break
    sleep 0.1
done
"$build/bench/jobcopy_bench" "$work/mnt" "${2:-1}"
