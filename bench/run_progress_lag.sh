#!/usr/bin/env bash
# How far the update window's progress lags behind the bytes the virtual box
# has received (goal: under 1 s). For each loader and pace, progress_lag runs
# the loader against a box in its own process and polls the window's progress
# model every 250 ms, as the window's timer does; it prints, over the polls
# that showed a bar under way, the lag in ms (mean, median, worst: how long
# ago the box already held the bytes shown) and the most percentage points
# the shown value was behind the box. Painting the label adds one pass of
# the window's event loop, not measured here.
# Usage: bench/run_progress_lag.sh [build folder]   (default build/bench, built Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBOX_BUILD_TESTS=OFF \
  -DBOX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target flash_loader flash_loader_basic hidcontrol_virtual progress_lag >/dev/null
bin=$build/bin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-20s %8s %5s %6s %8s %8s %8s %9s\n' loader image pace polls mean_ms median_ms worst_ms behind_pp
# The demo's image at the GUI test's slow pace (a 1024-byte block takes about
# a second there, and the loaders report whole blocks) and at the demo's pace,
# and 64 KB at full HID speed.
for loader in flash_loader flash_loader_basic; do
  for run in "6000 60" "6000 10" "65536 1"; do
    read -r bytes pace <<<"$run"
    "$bin/progress_lag" "$bin/$loader" "$bytes" "$pace" "$scratch/$loader-$bytes-$pace"
  done
done
