#!/usr/bin/env bash
# Builds the benchmarks and prints their figures, each against a reference measured in the
# same run: rendering against libjpeg's own decode for 2, 24 and 50 megapixel photos (also with
# restart markers, and the suite: two cores on baseline colour, gray and progressive photos),
# the peak memory of --render on the largest, Page Down, a flick of ten keys and Page Down held
# against a cold render, start-up to the first picture against a bare Qt window plus a cold
# render (24 and 2 megapixels) and the idle memory against a bare window, what scripts/run.sh
# adds to the program's start, the search against find, and the copy job against cp + sync on a
# slow share and on the local disk.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target render_bench step_bench startup_bench search_bench jobcopy_bench orvalune
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The render against libjpeg's one-core decode: 24 and 50 megapixel colour, 24 megapixel gray
# and progressive.
"$build/bench/render_bench" --suite 7
for size in 1732x1155 6000x4000 8660x5773; do
    "$build/bench/render_bench" --make "$work/$size.jpg" "$size"
    "$build/bench/render_bench" "$work/$size.jpg" 1920x1080 7
done
# The same photos with a restart marker every row of blocks, as some cameras write them.
for size in 6000x4000 8660x5773; do
    "$build/bench/render_bench" --make "$work/restart-$size.jpg" "$size" restart
    "$build/bench/render_bench" "$work/restart-$size.jpg" 1920x1080 7
done
peak=$( { /usr/bin/time -f '%M' "$build/app/orvalune" --render "$work/8660x5773.jpg" --size 1920x1080 \
          --out "$work/out.png" >/dev/null; } 2>&1 | tail -n1)
echo "render_peak_rss_kb=$peak (50 megapixels into 1920x1080)"
QT_QPA_PLATFORM=offscreen "$build/bench/step_bench" 6000x4000 11
# Start-up is timed on a real X server with a window manager where the machine has them (a
# 1920x1080 screen, as the render figures), else offscreen; both photo sizes in one run.
if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=$display openbox >/dev/null 2>&1 &
    sleep 1
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bench/startup_bench" 11
    kill "$xvfb"
else
    QT_QPA_PLATFORM=offscreen "$build/bench/startup_bench" 11
fi
"$root/bench/run_start.sh" 11
# The folder search against find on 100,000 files in 1,000 folders, and the GUI thread's
# longest busy stretch meanwhile.
QT_QPA_PLATFORM=offscreen "$build/bench/search_bench"
# The copy job against cp + sync on the culling workload, on a slow share (FUSE) and locally.
if command -v fusermount3 >/dev/null && python3 -c 'import fuse' 2>/dev/null; then
    "$root/bench/slowcopy.sh" "$build" 1
fi
