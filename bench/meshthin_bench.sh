#!/usr/bin/env bash
# Whole-program benchmark of meshthin on a generated 1,000,000-triangle ASCII STL
# terrain with flat terraces. Prints triangles per second, the time spent
# counting, reading and simplifying, and the whole run beside its floor (the file
# read and every number converted, bench/meshthin_floor.cpp) as a ratio.
# Not part of CI.
#
#   bench/meshthin_bench.sh [path/to/meshthin] [triangles]
# MESHTHIN_BENCH_RUNS runs of each (3); the fastest are shown.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
program="${1:-${MESHTHIN:-$root/build/programs/meshthin/meshthin}}"
triangles="${2:-1000000}"
if [[ ! -x "$program" ]]; then
  echo "meshthin not found at $program (give its path as the first argument)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

c++ -O2 -std=c++20 -o "$work/gen" "$here/meshthin_terrain.cpp"
c++ -O2 -std=c++20 -o "$work/floor" "$here/meshthin_floor.cpp"
"$work/gen" "$triangles" "$work/terrain.stl"
echo "input: $(du -h "$work/terrain.stl" | cut -f1) ASCII STL, $triangles triangles"

"$work/floor" "$work/terrain.stl" >/dev/null  # the file in the page cache for both

# One run: the times at which meshthin writes its phase lines. Answers: input,
# unit mm, tolerance 0.02, output, triangle count unknown (counted). Standard
# output is unbuffered, so each line is stamped when the program writes it.
run_once() {
  start=$EPOCHREALTIME
  built="" ; read_done="" ; simplified="" ; polygons=""
  while IFS= read -r line; do
    now=$EPOCHREALTIME
    case "$line" in
      *"BUILDING THE MESH"*) built=$now ;;
      *"Number of INPUT triangles"*) read_done=$now ;;
      *"Number of OUTPUT polygons"*) simplified=$now; polygons="${line##*$'\r'}" ;;
      *"ERROR"*) echo "$line" >&2 ;;
    esac
  done < <(printf '%s\n1\n0.02\n%s\n-1\n' "$work/terrain.stl" "$work/terrain_1.qrl" | "$program")
  end=$EPOCHREALTIME
  if [[ -z "$built" || -z "$read_done" || -z "$simplified" ]]; then
    echo "meshthin did not finish" >&2
    exit 1
  fi
}

# The fastest of a few runs of each, as the machine's load varies.
runs=${MESHTHIN_BENCH_RUNS:-3}
best=""
for ((i = 0; i < runs; ++i)); do
  run_once
  if [[ -z "$best" ]] || awk -v a="$start" -v b="$end" -v t="$best" 'BEGIN { exit !(b - a < t) }'; then
    best=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    phases="$start $built $read_done $simplified $end"
  fi
done
floor=""
for ((i = 0; i < runs; ++i)); do
  fs=$EPOCHREALTIME
  "$work/floor" "$work/terrain.stl" >/dev/null
  fe=$EPOCHREALTIME
  t=$(awk -v a="$fs" -v b="$fe" 'BEGIN { print b - a }')
  if [[ -z "$floor" ]] || awk -v t="$t" -v f="$floor" 'BEGIN { exit !(t < f) }'; then floor=$t; fi
done

echo "$polygons"
read -r s b r p e <<<"$phases"
awk -v s="$s" -v b="$b" -v r="$r" -v p="$p" -v e="$e" -v n="$triangles" -v floor="$floor" -v runs="$runs" 'BEGIN {
  printf "fastest of %d runs:\n", runs
  printf "counting    %8.3f s\n", b - s
  printf "reading     %8.3f s\n", r - b
  printf "simplifying %8.3f s\n", p - r
  printf "total       %8.3f s\n", e - s
  printf "throughput  %8.0f triangles/s (reading and simplifying)\n", n / (p - b)
  printf "floor       %8.3f s  (file read, every number converted)\n", floor
  printf "ratio       %8.2f x the floor\n", (e - s) / floor
}'
echo "output: $(grep -c '^2 2 10 ' "$work/terrain_1.qrl") faces, $(du -h "$work/terrain_1.qrl" | cut -f1)"
