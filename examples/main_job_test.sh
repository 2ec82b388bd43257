#!/usr/bin/env bash
# The main job as a new user runs it, on copies of the sample zones of a
# build: intact, it ends with status 0 and no line of an undefined variable,
# an undefined path or a missing text; with the facet model removed it exits
# non-zero and names every run that needs the model.
#
#   examples/main_job_test.sh BUILD
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)" || exit 1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0

# A build folder of links to the programs and a copy of the sample inputs.
copy_build() {
  mkdir -p "$1/examples"
  ln -s "$build/programs" "$1/programs"
  cp -r "$build/examples/linkzone-input" "$1/examples/"
  ln -s "$build/examples/flange.stl" "$1/examples/flange.stl"
}

copy_build "$work/intact"
out="$("$here/run.sh" "$work/intact" 2>&1)"
status=$?
if [[ $status -ne 0 ]]; then
  echo "intact samples: status $status"; echo "$out" | tail -20; fail=1
fi
if grep -E "Undefined variable|Undefined path|No text in file" <<<"$out"; then
  echo "intact samples: the installation lacks what a program looked up"; fail=1
fi

copy_build "$work/nofacets"
rm "$work/nofacets/examples/linkzone-input/zone/base.dim" "$work/nofacets/examples/linkzone-input/zone/base.res"
out="$("$here/run.sh" "$work/nofacets" 2>&1)"
status=$?
if [[ $status -eq 0 ]]; then
  echo "no facet model: status 0"; fail=1
fi
for run in passlink33-ball passlink33-bull passlink32-ball passlink32-bull drape-ball \
           passlink31-ball passlink31-bull passlink30-ball passlink30-bull; do
  grep -q "in examples/linkzone/$run " <<<"$out" || { echo "no facet model: $run not named as failed"; fail=1; }
done
grep -q "steepchain in" <<<"$out" && { echo "no facet model: the steep-zone runs need no facet model"; fail=1; }
[[ $fail -eq 0 ]] && echo "main job: intact samples pass, a missing facet model fails by name"
exit $fail
