#!/bin/sh
# Throughput of splinecnc on a generated smooth 3-D raster G01 program of
# 1,000,000 lines (zigzag rows along X over z = f(x, y), one cutting run).
# Usage: bench/splinecnc_bench.sh [path/to/splinecnc] [format] [tolerance]
set -eu

prog=${1:-build/programs/splinecnc/splinecnc}
format=${2:-1}
tolerance=${3:-0.01}
case $prog in /*) ;; *) prog=$(pwd)/$prog ;; esac
[ -x "$prog" ] || { echo "splinecnc not found: $prog" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk 'BEGIN {
  printf "G00X0Y0Z50F5000\n";
  n = 1;
  for (r = 0; r < 1000; r++) {
    y = r * 0.5;
    for (i = 0; i < 1000 && n <= 999998; i++) {
      x = (r % 2 == 0) ? i * 0.1 : (999 - i) * 0.1;
      z = 5 * sin(x / 12.0) * cos(y / 17.0) + 0.002 * x * y;
      if (n == 1) printf "G01X%.4fY%.4fZ%.4fF2000\n", x, y, z;
      else        printf "X%.4fY%.4fZ%.4f\n", x, y, z;
      n++;
    }
  }
  printf "G00X%.4fY%.4fZ50F5000\n", x, y;
}' > raster.std
lines=$(wc -l < raster.std)

start=$(date +%s.%N)
"$prog" "$format" raster.std raster.out 2000 "$tolerance" 0 0 3 > console.txt
end=$(date +%s.%N)
blocks=$(wc -l < raster.out)

awk -v l="$lines" -v b="$blocks" -v s="$start" -v e="$end" 'BEGIN {
  t = e - s;
  printf "input lines        : %d\n", l;
  printf "blocks written     : %d\n", b;
  printf "seconds            : %.3f\n", t;
  printf "lines per second   : %.0f\n", l / t;
  printf "blocks per line    : %.4f\n", b / l;
}'
grep -E 'Spline arcs|ERROR' console.txt || true
