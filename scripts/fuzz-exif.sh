#!/usr/bin/env bash
# Builds the EXIF fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it for the given number of seconds (default 60).
#   scripts/fuzz-exif.sh [SECONDS] [JOBS]
# Seeds: the committed corpus tests/fuzz/exif-corpus plus the first 4096 bytes of every photo in
# ../shared/corpus/exif when that folder exists. New inputs go to build-fuzz/corpus, findings to
# build-fuzz/findings. To refresh the replay corpus (keep it under 200 files):
#   build-fuzz/exif-fuzzer -set_cover_merge=1 NEW_EMPTY_DIR build-fuzz/corpus tests/fuzz/exif-corpus
set -euo pipefail

seconds=${1:-60}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
"$root/scripts/install-deps.sh" fuzz
mkdir -p "$out/corpus" "$out/findings" "$out/seeds"

# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" -I"$root/tests" $(pkg-config --cflags Qt6Core) \
    "$root/tests/fuzz/ExifFuzzer.cpp" "$root/exif/EXIF.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out/exif-fuzzer"

shared="$root/../shared/corpus/exif"
if [ -d "$shared" ]; then
    for f in "$shared"/*.jpg "$shared"/*.jpeg "$shared"/*.JPG; do
        [ -f "$f" ] && head -c 4096 "$f" > "$out/seeds/$(basename "$f").head"
    done
fi

parallel=()
if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs")  # each job logs to findings/fuzz-N.log
fi
cd "$out/findings"
"$out/exif-fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 "${parallel[@]}" \
    "$out/corpus" "$root/tests/fuzz/exif-corpus" "$out/seeds"
