#!/usr/bin/env bash
# Whole-program benchmark of steepscan then steepchain on a generated tool
# path of parallel passes (400 passes of 5,000 points: 2,000,000 points).
# Prints each run's time, points per second, and the time beside the floor
# (reading the pass file and writing files of the same sizes alone) as a
# ratio. Not part of CI.
#
#   bench/steepzone_bench.sh [build dir] [passes] [points per pass]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-$root/build}" && pwd)"
passes="${2:-400}"
points="${3:-5000}"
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
"$work/gen" "$work/z" "$passes" "$points"

export QRLZONE="$work/z/zone" QRLHOME="$root/home" QRLTMPDIR="$work/z/tmp"
cd "$work/z/tmp"
s0=$EPOCHREALTIME
"$scan" > "$work/scan.out" 2>&1 < /dev/null
s1=$EPOCHREALTIME
"$chain" > "$work/chain.out" 2>&1 < /dev/null
s2=$EPOCHREALTIME
"$work/floor" "$work/z/zone" "$work/z/tmp" > /dev/null
s3=$EPOCHREALTIME
written=$(( $(stat -c %s qrlfin.res) / 16 - 1 ))
awk -v a="$s0" -v b="$s1" -v c="$s2" -v d="$s3" -v n="$((passes * points))" -v w="$written" 'BEGIN {
  scan = b - a; chain = c - b; floor = d - c
  printf "steepscan   %8.3f s  %d points, %8.0f points/s\n", scan, n, n / scan
  printf "steepchain  %8.3f s  %d finishing records\n", chain, w
  printf "floor       %8.3f s  (pass file read, files of the same sizes written)\n", floor
  printf "ratio       %8.2f x the floor\n", (scan + chain) / floor
}'
