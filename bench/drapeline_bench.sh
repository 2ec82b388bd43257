#!/usr/bin/env bash
# Whole-program benchmark of drapeline on a generated zone: a wavy part of
# about 200,000 facets, two height grids of 1,000,000 points (spilling to
# usi1.tmp / usi2.tmp) each covering half of the part, and 2,000 raster
# polylines of 100 segments. Prints segments per second beside the time of
# the same run with no polyline (reading the inputs and writing the outputs
# alone). Not part of CI.
#
#   bench/drapeline_bench.sh [build directory]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-$root/build}" && pwd)"
program="$build/programs/drapeline/drapeline"
for f in "$program" "$build/testing/libqrltesting.a" "$build/support/libsupport.a"; do
  [[ -e "$f" ]] || { echo "missing $f (build drapeline and the tests first)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -I"$root" -o "$work/gen" "$here/drapeline_zone.cpp" \
  "$build/testing/libqrltesting.a" "$build/support/libsupport.a"

run() {  # dir
  local d="$1" t0 t1
  t0=$EPOCHREALTIME
  (cd "$d/tmp" && QRLZONE="$d/zone" QRLTMPDIR="$d/tmp" QRLHOME="$root/home" \
    "$program" </dev/null >"$d/out.txt" 2>&1)
  t1=$EPOCHREALTIME
  [[ ! -e "$d/tmp/erreur.tmp" ]] || { echo "drapeline failed:" >&2; tail -5 "$d/out.txt" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

"$work/gen" "$work/floor" empty >/dev/null
"$work/gen" "$work/full"
floor=$(run "$work/floor")
full=$(run "$work/full")
points=$(( $(stat -c %s "$work/full/tmp/qrlcon.res") / 16 - 1 ))
curves=$(wc -l < "$work/full/tmp/qrlcon.tab")
awk -v f="$floor" -v t="$full" -v p="$points" -v c="$curves" 'BEGIN {
  s = 2000 * 100
  printf "reading inputs, writing outputs (no polyline) %8.3f s\n", f
  printf "whole run                                     %8.3f s\n", t
  printf "draping                                       %8.3f s  (%.1f x the floor)\n", t - f, (t - f) / f
  printf "throughput %10.0f segments/s draping, %10.0f segments/s overall\n", s / (t - f), s / t
  printf "output: %d points, %d curves\n", p, c
}'
