#!/usr/bin/env bash
# Whole-program benchmark of passlink31 and passlink30 on generated zones:
# open arcs of 100 points over a 50,000-facet part, all in one level group
# and the same curves in 100 groups. Prints each run's time beside the floor
# (reading the inputs and writing a result of the same size alone) as a
# ratio, and the one-group run against the 100-group run. Not part of CI.
#
#   bench/passlink_early_bench.sh [build dir] [curves] [points] [facets]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$(cd "${1:-$root/build}" && pwd)"
curves="${2:-20000}"
points="${3:-100}"
facets="${4:-50000}"
dir="$build/programs/passlink/early"
for p in passlink31 passlink30; do
  if [[ ! -x "$dir/$p" ]]; then
    echo "$p not found in $dir (give the build directory as the first argument)" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
libs=("$build/programs/passlink/early/libearlylink_lib.a" "$build/programs/drapeline/libfacetreader.a"
      "$build/testing/libqrltesting.a" "$build/curvelib/libcurvelib.a" "$build/partmodel/libpartmodel.a"
      "$build/support/libsupport.a")
c++ -O2 -std=c++20 -I"$root" -o "$work/gen" "$here/passlink_early_zone.cpp" "${libs[@]}" "${libs[@]}"
c++ -O2 -std=c++20 -I"$root" -o "$work/floor" "$here/passlink_early_floor.cpp" "${libs[@]}" "${libs[@]}"

# Runs a program in zone $1; prints its time in seconds.
timed() {
  local z="$1" exe="$2"
  (
    export QRLZONE="$z/zone" QRLHOME="$root/home" QRLTMPDIR="$z/tmp"
    unset QRLCHGSENS QRLTMP
    cd "$z/tmp"
    rm -f erreur.tmp
    local s=$EPOCHREALTIME
    "${@:2}" > "$z/run.out" 2>&1 < /dev/null
    local e=$EPOCHREALTIME
    if [[ -f erreur.tmp ]]; then
      echo "$(basename "$exe") stopped with an error:" >&2
      tail -5 "$z/run.out" >&2
      exit 1
    fi
    awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", e - s }'
  )
}

for groups in 1 100; do
  "$work/gen" "$work/g$groups" "$curves" "$points" "$groups" "$facets" > /dev/null
done
for p in passlink31 passlink30; do
  for groups in 1 100; do
    z="$work/g$groups"
    t=$(timed "$z" "$dir/$p")
    records=$(($(wc -l < "$z/tmp/qrlcon.sup") - 1))
    f=$(timed "$z" "$work/floor" "$records")
    eval "t_${p}_$groups=$t"
    awk -v p="$p" -v g="$groups" -v t="$t" -v f="$f" -v n="$curves" -v r="$records" 'BEGIN {
      printf "%s  %3d group(s)  %8.3f s  floor %7.3f s  ratio %6.2f  %d curves, %d records\n", p, g, t, f, t / f, n, r
    }'
  done
  eval "a=\$t_${p}_1 b=\$t_${p}_100"
  awk -v p="$p" -v a="$a" -v b="$b" 'BEGIN { printf "%s  one group / 100 groups  %6.2f\n", p, a / b }'
done
