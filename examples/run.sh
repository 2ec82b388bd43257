#!/usr/bin/env bash
# Runs the sample work zone's jobs with the programs of a build directory:
# the G01 program outil1.std translated into FANUC spline blocks with viewer
# files, and the flange plate part.stl (written at build time, see
# flange_gen.cpp) simplified into planar faces. The work zone is copied
# first, so the sample stays as it is; the results are listed.
#
#   examples/run.sh [BUILD]     (default: build-examples beside examples/)
#
# The calculators end with status 0 even after an error: a run failed when it
# left its run marker (erreur.tmp) in its temporary directory. The job names
# every failed run, shows its error log (qrlerror.prg) and exits 1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-examples}" && pwd)"
failed=()
out="$build/examples/workzone"
rm -rf "$out"
mkdir -p "$out"
cp -r "$here/workzone/." "$out/"
cp "$build/examples/flange.stl" "$out/part.stl"
cd "$out"

echo "=== splinecnc: outil1.std -> outil1.fnc"
"$build/programs/splinecnc/splinecnc" 1 outil1.std outil1.fnc 2000 0.01 1 1 3 || failed+=("splinecnc (status $?)")

echo
echo "=== meshthin: part.stl -> part_1.qrl"
# A flange plate of 87,640 triangles comes out as 469 polygons (planar
# faces): the top (with the openings of the four holes and the pocket), the
# bottom and the pocket floor one face each, the flat sides one each, and
# the walls of the holes, of the rounded corners and of the pocket's corners
# in strips as narrow as the tolerance of 0.02 mm asks.
# Answers: input, unit (mm), tolerance, output, triangle bound (count them).
printf 'part.stl\n1\n0.02\npart_1.qrl\n-1\n' | "$build/programs/meshthin/meshthin" || failed+=("meshthin (status $?)")

echo
echo "=== results in $out"
ls -l "$out"

# The linking programs on the generated zone of a machined pocket with two
# islands (written at build time into linkzone-input): each program links
# the level contours of a ball and of a bull-nose tool into a finished tool
# path, left in linkzone/<program>-<tool>/qrlcon.sup.
link="$build/examples/linkzone"

# Runs a program of the linking zone in the temporary directory $run, and
# notes it as failed when it exits non-zero or leaves its run marker.
in_zone() {
  local status=0
  (cd "$run" && QRLZONE="$link/zone" QRLHOME="$link/home" QRLTMPDIR="$run" "$@" </dev/null) || status=$?
  if [[ $status -ne 0 || -e "$run/erreur.tmp" ]]; then
    failed+=("$(basename "$1") in ${run#"$build/"} (status $status)")
    if [[ -s "$run/qrlerror.prg" ]]; then
      echo "--- error log $run/qrlerror.prg:"
      cat "$run/qrlerror.prg"
    fi
    return 1
  fi
}

# Each linking program of a folder on the contours of both tools.
link_contours() {
  local dir="$1"; shift
  for prog in "$@"; do
    exe="$build/programs/$dir/$prog"
    [[ -x "$exe" ]] || continue
    for tool in ball bull; do
      run="$link/$prog-$tool"
      cp -r "$link/tmp-$tool" "$run"
      echo
      echo "=== $prog: $tool tool, qrlcon.res + qrlcon.tab -> $run/qrlcon.sup"
      in_zone "$exe" || true
    done
  done
}

if [[ -d "$build/examples/linkzone-input" ]]; then
  rm -rf "$link"
  cp -r "$build/examples/linkzone-input" "$link"
  link_contours passlink passlink33 passlink32
fi

# Draping then linking on the same zone: drapeline lays the raster polylines
# of tmp-drape onto the pocket (qrlcon.res, qrlcon.tab), passlink33 links
# them into the tool path linkzone/drape-ball/qrlcon.sup.
drape="$build/programs/drapeline/drapeline"
p33="$build/programs/passlink/passlink33"
if [[ -d "$link/tmp-drape" && -x "$drape" && -x "$p33" ]]; then
  run="$link/drape-ball"
  cp -r "$link/tmp-drape" "$run"
  echo
  echo "=== drapeline then passlink33: ball tool, orient.tmp -> qrlcon.res + qrlcon.tab -> $run/qrlcon.sup"
  in_zone "$drape" && in_zone "$p33" || true
fi

# The early linking programs on the same contours (linkzone/<program>-<tool>),
# then the steep-zone programs on the parallel passes of tool path 3 over
# the pocket: steepscan leaves the steep stretches in linkzone/steep/outil.usi,
# steepchain the finishing paths in qrlfin.res and their groups in qrlfin.tab.
if [[ -d "$link" ]]; then
  link_contours passlink/early passlink31 passlink30
  scan="$build/programs/steepzone/steepscan"
  chain="$build/programs/steepzone/steepchain"
  if [[ -d "$link/tmp-steep" && -x "$scan" && -x "$chain" ]]; then
    run="$link/steep"
    cp -r "$link/tmp-steep" "$run"
    echo
    echo "=== steepscan then steepchain: zone/outil3.usi -> outil.usi -> $run/qrlfin.res + qrlfin.tab"
    in_zone "$scan" && in_zone "$chain" || true
    echo
  fi
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "=== ${#failed[@]} run(s) failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "=== every run ended without error"
