#!/usr/bin/env bash
# Whole-program benchmark of the steep-zone programs on a generated tool
# path (bench/steepzone_zone.cpp gives the profiles):
#   terraces, wave  steepscan then steepchain on passes x points;
#   group           steepchain alone on one group of descending zones;
#   compare         steepchain on a group of 400 x 5,000 points and on
#                   steepscan's output for 2,000 wave passes of 1,000
#                   points: its time per point on each and their ratio.
# Prints each run's time, points per second, and the time beside the floor
# (reading the pass file and writing files of the same sizes alone) as a
# ratio. Not part of CI.
#
#   bench/steepzone_bench.sh [build dir] [passes] [points per pass] [profile]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-$root/build}" && pwd)"
passes="${2:-400}"
points="${3:-5000}"
profile="${4:-terraces}"
scan="$build/programs/steepzone/steepscan"
chain="$build/programs/steepzone/steepchain"
if [[ ! -x "$scan" || ! -x "$chain" ]]; then
  echo "steepscan or steepchain not found in $build (give the build directory as the first argument)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
libs=("$build/programs/steepzone/libsteepzone_lib.a" "$build/testing/libqrltesting.a"
      "$build/partmodel/libpartmodel.a" "$build/support/libsupport.a")
c++ -O2 -std=c++20 -I"$root" -o "$work/gen" "$here/steepzone_zone.cpp" "${libs[@]}" "${libs[@]}"
c++ -O2 -std=c++20 -I"$root" -o "$work/floor" "$here/steepzone_floor.cpp" "${libs[@]}" "${libs[@]}"

# run <name> <passes> <points> <profile>: one zone, its times; sets
# chain_per_point (microseconds of steepchain per point of its input).
run() {
  local z="$work/$1"
  "$work/gen" "$z" "$2" "$3" "$4" > /dev/null
  (
    export QRLZONE="$z/zone" QRLHOME="$root/home" QRLTMPDIR="$z/tmp"
    cd "$z/tmp"
    input="$z/zone/outil1.usi"
    s0=$EPOCHREALTIME
    if [[ "$4" != group ]]; then
      "$scan" > "$z/scan.out" 2>&1 < /dev/null
    else
      input="$z/tmp/outil.usi"
    fi
    s1=$EPOCHREALTIME
    "$chain" > "$z/chain.out" 2>&1 < /dev/null
    s2=$EPOCHREALTIME
    "$work/floor" "$input" "$z/tmp" > /dev/null
    s3=$EPOCHREALTIME
    # Points of steepchain's input: its records less the header, the pass
    # starts and the pass ends.
    chained=$("$work/floor" "$z/tmp/outil.usi" "$z/tmp" | awk '{print $1}')
    written=$(( $(stat -c %s qrlfin.res) / 16 - 1 ))
    groups=$(( $(wc -l < qrlfin.tab) - 1 ))
    awk -v a="$s0" -v b="$s1" -v c="$s2" -v d="$s3" -v n="$(($2 * $3))" -v w="$written" -v g="$groups" \
        -v k="$chained" -v name="$1" -v scanned="$([[ "$4" != group ]] && echo 1 || echo 0)" 'BEGIN {
      scan = b - a; chain = c - b; floor = d - c
      printf "%s: %d points\n", name, n
      if (scanned) printf "  steepscan   %8.3f s  %8.0f points/s\n", scan, n / scan
      printf "  steepchain  %8.3f s  %d input records, %d finishing records, %d groups, %.3f us a record\n",
             chain, k, w, g, chain / k * 1e6
      printf "  floor       %8.3f s  (pass file read, files of the same sizes written)\n", floor
      printf "  ratio       %8.2f x the floor\n", (scan + chain) / floor
    }'
    awk -v c="$s2" -v b="$s1" -v k="$chained" 'BEGIN { printf "%.6f\n", (c - b) / k * 1e6 }' > "$z/per_point"
  )
}

if [[ "$profile" == compare ]]; then
  run group 400 5000 group
  run wave 2000 1000 wave
  awk -v g="$(cat "$work/group/per_point")" -v w="$(cat "$work/wave/per_point")" 'BEGIN {
    printf "steepchain a record: wave %.3f us, one group %.3f us, %.2f x\n", w, g, w / g
  }'
else
  run "$profile" "$passes" "$points" "$profile"
fi
