#!/usr/bin/env bash
# Measures both loaders against the virtual box, for images of 1 KB, 64 KB and
# 1 MB, and prints one table:
#   ratio     wall time / the sleeps the loader asked for on that run's path (goal <= 1.03)
#   oversleep how much longer than asked those sleeps took (the OS timer's share of the ratio)
#   work_ms   wall time outside the sleeps: the loader, the HID library, the link to the box
#   cpu       user + system time as a share of wall time (goal <= 5 %)
#   rss       peak resident memory (goal <= image size + 8 MB)
#   paced     image throughput with the box accepting one 64-byte report per ms, as a
#             full-speed HID endpoint does (limit 64 000 B/s), first to last report
#   records   progress records the loader published (files renamed) in the timed run
# Each case runs REPEAT times (default 3); the table shows the run with the
# least wall time, and the paced run with the highest throughput, since a
# shared machine only ever adds delay.
# Usage: [REPEAT=n] bench/run_loader_bench.sh [build folder]   (default build/bench, built Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
repeat=${REPEAT:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBOX_BUILD_TESTS=OFF \
  -DBOX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target flash_loader flash_loader_basic virtual_box hidcontrol_virtual \
  sleep_tally measure >/dev/null
bin=$build/bin

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run_case loader size pace -> wall_us user_us sys_us rss_kb asked_us slept_us renames bytes box_us verdict
run_case() {
  local loader=$1 size=$2 pace=$3
  local dir=$scratch/$loader-$size-$pace
  rm -rf "$dir"
  mkdir -p "$dir/work"
  head -c "$size" /dev/urandom >"$dir/work/fw.bin"
  "$bin/virtual_box" --port 0 --port-file "$dir/port" --expect "$dir/work/fw.bin" \
    --result "$dir/result" --pace-ms "$pace" >/dev/null &
  local box=$!
  for _ in $(seq 500); do [ -s "$dir/port" ] && break; sleep 0.01; done
  (cd "$dir/work" && VIRTUAL_BOX_PORT=$(cat "$dir/port") SLEEP_TALLY_FILE="$dir/sleeps" \
    LD_PRELOAD="$bin/libsleep_tally.so" "$bin/measure" "$dir/measured" "$bin/$loader" fw.bin)
  kill -TERM "$box"
  wait "$box" || true
  local bytes us verdict
  bytes=$(sed -n 's/.* bytes=\([0-9]*\).*/\1/p' "$dir/result" | head -n1)
  us=$(sed -n 's/.* duration_us=\([0-9]*\).*/\1/p' "$dir/result" | head -n1)
  verdict=$(sed -n 's/.* result=\([a-z]*\).*/\1/p' "$dir/result" | head -n1)
  echo "$(cat "$dir/measured") $(cat "$dir/sleeps") ${bytes:-0} ${us:-0} ${verdict:-none}"
}

echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-19s %6s %8s %8s %6s %9s %8s %5s %7s %7s %-19s %9s %6s %7s\n' loader image wall_s sleeps_s \
  ratio oversleep work_ms cpu% rss_MB goal_MB result paced_B/s of_64k records
for loader in flash_loader flash_loader_basic; do
  for size in 1024 65536 1048576; do
    best=$(for _ in $(seq "$repeat"); do run_case "$loader" "$size" 0; done | sort -n -k1,1 | head -n1)
    read -r wall user sys rss asked slept renames bytes _ verdict <<<"$best"
    # Highest throughput: fewest microseconds for the same bytes.
    best=$(for _ in $(seq "$repeat"); do run_case "$loader" "$size" 1; done | sort -n -k9,9 | head -n1)
    read -r _ _ _ _ _ _ _ pbytes pus pverdict <<<"$best"
    awk -v l="$loader" -v s="$size" -v w="$wall" -v u="$user" -v y="$sys" -v r="$rss" \
        -v a="$asked" -v z="$slept" -v b="$bytes" -v v="$verdict" -v pb="$pbytes" -v pu="$pus" \
        -v pv="$pverdict" -v n="$renames" 'BEGIN {
      tput = (pu > 0) ? (pb - 64) / (pu / 1e6) : 0
      label = (s >= 1048576) ? s / 1048576 " MB" : s / 1024 " KB"
      result = (v == "match" ? v : v "(" b ")") (v == pv ? "" : "/" pv)
      printf "%-19s %6s %8.3f %8.3f %6.3f %8.1f%% %8.1f %5.1f %7.1f %7.1f %-19s %9.0f %5.1f%% %7d\n",
        l, label, w / 1e6, a / 1e6, w / a, 100 * (z - a) / a, (w - z) / 1e3, 100 * (u + y) / w,
        r / 1024, (s + 8 * 1048576) / 1048576, result, tput, 100 * tput / 64000, n
    }'
  done
done
