#!/usr/bin/env bash
# Measures both loaders against the virtual box, for images of 1 KB, 64 KB and
# 1 MB, and prints one table:
#   ratio    wall time / the sleeps the loader asked for on that run's path (goal <= 1.03)
#   cpu      user + system time as a share of wall time (goal <= 5 %)
#   rss      peak resident memory (goal <= image size + 8 MB)
#   paced    image throughput with the box accepting one 64-byte report per ms
#            (full-speed HID limit 64 000 B/s), from the box's first to last report
# Usage: bench/run_loader_bench.sh [build folder]   (default build/bench, built Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target flash_loader flash_loader_basic virtual_box hidcontrol_virtual \
  sleep_tally >/dev/null
bin=$build/bin
tally=$bin/libsleep_tally.so
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run_case loader size pace -> prints: wall_s sleep_s user_s sys_s rss_kb box_bytes box_us verdict
run_case() {
  local loader=$1 size=$2 pace=$3
  local dir=$scratch/$loader-$size-$pace
  mkdir -p "$dir/work"
  head -c "$size" /dev/urandom >"$dir/work/fw.bin"
  "$bin/virtual_box" --port 0 --port-file "$dir/port" --expect "$dir/work/fw.bin" \
    --result "$dir/result" --pace-ms "$pace" >/dev/null &
  local box=$!
  for _ in $(seq 200); do [ -s "$dir/port" ] && break; sleep 0.01; done
  local start end
  start=$(date +%s%N)
  (cd "$dir/work" && VIRTUAL_BOX_PORT=$(cat "$dir/port") SLEEP_TALLY_FILE="$dir/sleeps" \
    /usr/bin/time -f "%U %S %M" -o "$dir/time" env LD_PRELOAD="$tally" "$bin/$loader" fw.bin)
  end=$(date +%s%N)
  kill -TERM "$box"; wait "$box" || true
  local bytes us verdict
  bytes=$(sed -n 's/.* bytes=\([0-9]*\).*/\1/p' "$dir/result" | head -n1)
  us=$(sed -n 's/.* duration_us=\([0-9]*\).*/\1/p' "$dir/result" | head -n1)
  verdict=$(sed -n 's/.* result=\([a-z]*\).*/\1/p' "$dir/result" | head -n1)
  echo "$(( (end - start) / 1000 )) $(cat "$dir/sleeps") $(cat "$dir/time") ${bytes:-0} ${us:-0} ${verdict:-none}"
}

echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-19s %8s %9s %9s %7s %6s %9s %9s %-19s %11s %7s\n' loader image wall_s sleeps_s ratio cpu% \
  rss_MB goal_MB result paced_B/s of_64k
for loader in flash_loader flash_loader_basic; do
  for size in 1024 65536 1048576; do
    read -r wall_us sleep_us user sys rss bytes _ verdict < <(run_case "$loader" "$size" 0)
    read -r _ _ _ _ _ pbytes pus pverdict < <(run_case "$loader" "$size" 1)
    awk -v l="$loader" -v s="$size" -v w="$wall_us" -v z="$sleep_us" -v u="$user" -v y="$sys" \
        -v r="$rss" -v b="$bytes" -v v="$verdict" -v pb="$pbytes" -v pu="$pus" -v pv="$pverdict" 'BEGIN {
      tput = (pu > 0) ? (pb - 64) / (pu / 1e6) : 0
      label = (s >= 1048576) ? s / 1048576 " MB" : s / 1024 " KB"
      printf "%-19s %8s %9.3f %9.3f %7.3f %6.2f %9.1f %9.1f %-19s %11.0f %6.1f%%\n", l, label, w / 1e6,
        z / 1e6, w / z, 100 * (u + y) / (w / 1e6), r / 1024, (s + 8 * 1048576) / 1048576,
        (v == "match" ? v : v "(" b ")") (v == pv ? "" : "/" pv), tput, 100 * tput / 64000
    }'
  done
done
