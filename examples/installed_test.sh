#!/usr/bin/env bash
# An installed tree runs on its own: the programs of PREFIX/bin on a copy of
# the sample linking zone, with only QRLHOME (the prefix), QRLZONE and
# QRLTMPDIR set. Each run must leave its result, no run marker, and no line
# of an undefined variable, an undefined path or a missing text.
#
#   examples/installed_test.sh PREFIX BUILD
set -uo pipefail
prefix="$(cd "$1" && pwd)" || exit 1
build="$(cd "$2" && pwd)" || exit 1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$build/examples/linkzone-input/zone" "$work/zone"
fail=0

# run TMPDIR PROGRAM RESULT
run() {
  local tmp="$work/$1" prog="$2" result="$3" out status
  [[ -d "$tmp" ]] || cp -r "$build/examples/linkzone-input/$1" "$tmp"
  out="$(cd "$tmp" && env -i PATH=/usr/bin:/bin QRLHOME="$prefix" QRLZONE="$work/zone" QRLTMPDIR="$tmp" \
    "$prefix/bin/$prog" </dev/null 2>&1)"
  status=$?
  if [[ $status -ne 0 || -e "$tmp/erreur.tmp" || ! -s "$tmp/$result" ]]; then
    echo "installed $prog in $1: status $status, run marker $([[ -e "$tmp/erreur.tmp" ]] && echo left || echo none)"
    echo "$out" | tail -10
    fail=1
  fi
  if grep -E "Undefined variable|Undefined path|No text in file|Error loading" <<<"$out"; then
    echo "installed $prog in $1: the installation lacks what it looked up"; fail=1
  fi
}

run tmp-ball passlink33 qrlcon.sup
run tmp-bull passlink31 qrlcon.sup
run tmp-drape drapeline qrlcon.res
run tmp-steep steepscan outil.usi
run tmp-steep steepchain qrlfin.res
[[ $fail -eq 0 ]] && echo "installed programs run with QRLHOME, QRLZONE and QRLTMPDIR alone"
exit $fail
