#!/usr/bin/env bash
# Whole-program benchmark of passlink33 on a generated zone: 10,000 curves,
# 1,000,000 points, a 200,000-facet part. Prints curves per second and the
# run's time beside the floor (reading the inputs and writing a result of
# the same size alone) as a ratio. Not part of CI.
#
#   bench/passlink_bench.sh [build dir] [curves] [points] [facets]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-$root/build}" && pwd)"
curves="${2:-10000}"
points="${3:-1000000}"
facets="${4:-200000}"
program="$build/programs/passlink/passlink33"
if [[ ! -x "$program" ]]; then
  echo "passlink33 not found in $build (give the build directory as the first argument)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
libs=("$build/programs/passlink/libpasslink_lib.a" "$build/testing/libqrltesting.a"
      "$build/curvelib/libcurvelib.a" "$build/partmodel/libpartmodel.a" "$build/support/libsupport.a")
c++ -O2 -std=c++20 -I"$root" -o "$work/gen" "$here/passlink_zone.cpp" "${libs[@]}" "${libs[@]}"
c++ -O2 -std=c++20 -I"$root" -o "$work/floor" "$here/passlink_floor.cpp" "${libs[@]}" "${libs[@]}"
"$work/gen" "$work/z" "$curves" "$points" "$facets"

export QRLZONE="$work/z/zone" QRLHOME="$root/home" QRLTMPDIR="$work/z/tmp"
unset QRLCHGSENS QRLTMP
cd "$work/z/tmp"
start=$EPOCHREALTIME
"$program" > "$work/run.out" 2>&1 < /dev/null
end=$EPOCHREALTIME
if [[ -f erreur.tmp ]]; then
  echo "passlink33 stopped with an error:" >&2
  tail -5 "$work/run.out" >&2
  exit 1
fi
records=$(($(wc -l < qrlcon.sup) - 1))
fstart=$EPOCHREALTIME
"$work/floor" "$records" > /dev/null 2>&1 < /dev/null
fend=$EPOCHREALTIME
awk -v s="$start" -v e="$end" -v fs="$fstart" -v fe="$fend" -v n="$curves" -v r="$records" 'BEGIN {
  run = e - s; floor = fe - fs
  printf "passlink33  %8.3f s  %d curves, %d result records\n", run, n, r
  printf "floor       %8.3f s  (inputs read, result written)\n", floor
  printf "ratio       %8.2f x the floor\n", run / floor
  printf "throughput  %8.0f curves/s\n", n / run
}'
