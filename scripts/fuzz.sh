#!/usr/bin/env bash
# Builds one libFuzzer program with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs it for the given number of seconds (default 60).
#   scripts/fuzz.sh exif|jpeg|listfile [SECONDS] [JOBS]
# Seeds: the committed corpus tests/fuzz/NAME-corpus, and for exif also the first 4096 bytes of
# every photo in ../shared/corpus/exif when that folder exists. New inputs go to
# build-fuzz/NAME-corpus, findings to build-fuzz/NAME-findings. To refresh the committed corpus
# (keep it small, under 200 files):
#   build-fuzz/tests/fuzz/NAME_fuzzer -set_cover_merge=1 NEW_EMPTY_DIR build-fuzz/NAME-corpus tests/fuzz/NAME-corpus
set -euo pipefail

name=${1:?which fuzzer: exif, jpeg or listfile}
seconds=${2:-60}
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
"$root/scripts/install-deps.sh" fuzz
CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALUNE_FUZZ=ON -DORVALUNE_TESTS=OFF >/dev/null
cmake --build "$out" -j2 --target "${name}_fuzzer"
mkdir -p "$out/$name-corpus" "$out/$name-findings" "$out/$name-seeds"

case $name in
exif)
    max_len=4096
    shared="$root/../shared/corpus/exif"
    if [ -d "$shared" ]; then
        for f in "$shared"/*.jpg "$shared"/*.jpeg "$shared"/*.JPG; do
            [ -f "$f" ] && head -c 4096 "$f" > "$out/$name-seeds/$(basename "$f").head"
        done
    fi
    ;;
jpeg) max_len=65536 ;;
*) max_len=65536 ;;
esac

parallel=()
if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs")  # each job logs to NAME-findings/fuzz-N.log
fi
cd "$out/$name-findings"
"$out/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2560 \
    -print_final_stats=1 "${parallel[@]}" "$out/$name-corpus" "$root/tests/fuzz/$name-corpus" "$out/$name-seeds"
