#!/usr/bin/env bash
# Every result file of the main job against the checksums recorded in
# examples/results.sha256, so that a change of any result is seen and must be
# meant. The job runs on a copy of the sample zones of a build.
#
#   examples/checksums_test.sh BUILD            compare
#   examples/checksums_test.sh BUILD --record   write results.sha256 anew
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)" || exit 1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/examples"
ln -s "$build/programs" "$work/programs"
cp -r "$build/examples/linkzone-input" "$work/examples/"
ln -s "$build/examples/flange.stl" "$work/examples/flange.stl"
"$here/run.sh" "$work" > "$work/job.log" 2>&1 || { tail -20 "$work/job.log"; exit 1; }
# The results: every file a run wrote, not its inputs, logs or installation.
sums="$(cd "$work/examples" && find workzone linkzone -type f \
  \( -name 'qrlcon.sup' -o -name 'qrlcon.res' -o -name 'qrlcon.tab' -o -name 'qrlfin.*' \
     -o -name 'outil.usi' -o -name '*.fnc' -o -name '*.qrl' -o -name '*_in.res' -o -name '*_out.res' \) \
  ! -path '*-input/*' | LC_ALL=C sort | xargs sha256sum)"
if [[ "${2:-}" == --record ]]; then
  printf '%s\n' "$sums" > "$here/results.sha256"
  echo "recorded $(wc -l < "$here/results.sha256") result files"
  exit 0
fi
if ! diff <(printf '%s\n' "$sums") "$here/results.sha256"; then
  echo "main job results differ from examples/results.sha256 (< now, > recorded)"
  exit 1
fi
echo "main job: $(wc -l < "$here/results.sha256") result files as recorded"
