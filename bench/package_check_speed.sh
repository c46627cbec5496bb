#!/usr/bin/env bash
# How long `package_update --check` takes on a signed package of the real size
# (the demo's package built from programs with debug information, about
# 15 MB), against `sha256sum -c` over the same files: the check reads and
# hashes every listed file once, with the system's SHA-256, so it should take
# little more than the hashing alone (goal: at most 1.5 times sha256sum).
# Prints the best and the median of RUNS runs of each, wall and CPU time, and
# their ratios.
# Usage: bench/package_check_speed.sh [build folder] [RUNS]   (default build/normal, 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
runs=${2:-9}

cmake --build "$build" --target package_update box_update flash_loader flash_loader_basic \
  hidcontrol_virtual >/dev/null
bin=$build/bin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$bin/package_update" --make-key "$scratch/maker" >/dev/null
DEMO_SIGNING_KEY=$scratch/maker.key "$root/demo/make_package.sh" "$bin/package_update" "$bin" \
  "$scratch/out" linux >/dev/null
package=$scratch/out/demo_update

# One run of the command: "WALL_MS CPU_MS" (CPU: user and system time, the
# figure a loaded machine disturbs least).
time_ms() {
  local TIMEFORMAT='%3R %3U %3S' line
  line=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$line"
}
# "best median" of the numbers in column $1 of standard input.
best_median() { awk -v c="$1" '{ print $c }' | sort -n | awk '{ t[NR] = $1 } END { print t[1], t[int((NR + 1) / 2)] }'; }

check=$(for _ in $(seq "$runs"); do time_ms "$bin/package_update" --check --public-key "$scratch/maker.pub" "$package"; done)
sums=$(for _ in $(seq "$runs"); do time_ms sh -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' sh "$package"; done)

echo "package: $(du -sb "$package" | cut -f1) bytes in $(find "$package" -type f | wc -l) files;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $runs runs each"
printf '%-26s %8s %10s %8s %10s\n' command wall_best wall_median cpu_best cpu_median
for row in "package_update --check:$check" "sha256sum -c SHA256SUMS:$sums"; do
  name=${row%%:*} times=${row#*:}
  printf '%-26s %8s %10s %8s %10s\n' "$name" $(best_median 1 <<<"$times") $(best_median 2 <<<"$times")
done
read -r check_wall _ < <(best_median 1 <<<"$check")
read -r check_cpu _ < <(best_median 2 <<<"$check")
read -r sums_wall _ < <(best_median 1 <<<"$sums")
read -r sums_cpu _ < <(best_median 2 <<<"$sums")
awk -v cw="$check_wall" -v sw="$sums_wall" -v cc="$check_cpu" -v sc="$sums_cpu" 'BEGIN {
  printf "ratio of the best times: wall %.2f, cpu %.2f (goal: at most 1.50)\n", cw / (sw > 0 ? sw : 1), cc / (sc > 0 ? sc : 1)
}'
