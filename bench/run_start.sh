#!/usr/bin/env bash
# How much scripts/run.sh adds to the program's own start once everything is built: the
# median of N starts of each (default 15), both with --help, which starts and ends at once
# without a display, so only what the script adds differs.
# Usage: bench/run_start.sh [N]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-15}
"$root/scripts/run.sh" --help >/dev/null  # builds whatever is missing first

# median_ms COMMAND...: the median wall time of `runs` runs, in milliseconds.
median_ms() {
    local times=() start end
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

bare=$(median_ms "$root/build-release/app/orvalune" --help)
script=$(median_ms "$root/scripts/run.sh" --help)
echo "run_script_start_ms=$script bare_start_ms=$bare added_ms=$((script - bare)) ratio=$(awk -v s="$script" -v b="$bare" 'BEGIN { printf "%.1f", s / (b > 0 ? b : 1) }')"
