#!/usr/bin/env bash
# A fuzz campaign: every target (or the ones named) side by side, each for
# SECONDS, on a scratch copy of its corpus with its regressions.
#   fuzz/run.sh SECONDS [NAME...]
# QRL_FUZZ_JOBS targets at once (4); the libFuzzer build in QRL_FUZZ_BUILD
# (build-libfuzzer); results under QRL_FUZZ_OUT (a new temporary folder);
# further libFuzzer flags in QRL_FUZZ_FLAGS (e.g. -detect_leaks=0: the
# leak check after every input whose allocations outnumber its frees is slow
# where the guarded allocator keeps its registry of freed blocks).
# Prints per target the executions, the coverage (edges, features) and any
# crash with its reproducer; exits 1 when a target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

secs=${1:?usage: fuzz/run.sh SECONDS [NAME...]}
shift
jobs=${QRL_FUZZ_JOBS:-4}
build=${QRL_FUZZ_BUILD:-build-libfuzzer}
out=${QRL_FUZZ_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/qrlfuzz.XXXXXX")}
mkdir -p "$out"

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="${QRL_FUZZ_CXX:-clang++}" -DQRL_FUZZ=ON \
  -DQRL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log" 2>&1 ||
  { cat "$out/cmake.log"; exit 2; }
cmake --build "$build" -j"$jobs" --target fuzz_all >"$out/build.log" 2>&1 ||
  { tail -50 "$out/build.log"; exit 2; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && names+=("${exe##*/fuzz_}")
  done
fi

run_one() {
  local name=$1 dir=$out/$1
  local exe=$root/$build/fuzz/fuzz_$name
  mkdir -p "$dir/corpus" "$dir/artifacts"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$dir/corpus/"
  local dirs=("$dir/corpus")
  [ -d "$root/fuzz/regressions/$name" ] && dirs+=("$root/fuzz/regressions/$name")
  local rc=0
  (cd "$dir" &&
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -max_len=8192 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
      ${QRL_FUZZ_FLAGS:-} "${dirs[@]}") >"$dir/log" 2>&1 || rc=$?
  echo "$rc" >"$dir/rc"
}
export -f run_one
export out root build secs QRL_FUZZ_FLAGS

printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

status=0
printf '%-18s %12s %8s %8s  %s\n' target executions edges features result
for name in "${names[@]}"; do
  dir=$out/$name
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  ft=$(grep -o 'ft: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  found=$(find "$dir/artifacts" -type f | head -1)
  result=ok
  if [ -n "$found" ] || [ "$(cat "$dir/rc")" != 0 ]; then
    result="FAULT ${found:-exit status $(cat "$dir/rc")}"
    status=1
  fi
  printf '%-18s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done

if [ $status -ne 0 ]; then
  for name in "${names[@]}"; do
    dir=$out/$name
    found=$(find "$dir/artifacts" -type f | head -1)
    [ -z "$found" ] && [ "$(cat "$dir/rc")" = 0 ] && continue
    echo
    echo "=== $name: $(grep -m1 -E 'ERROR: |fuzz finding|SUMMARY' "$dir/log" || echo 'see the log')"
    grep -A30 -m1 -E '^==[0-9]+==ERROR|fuzz finding|runtime error' "$dir/log" | head -40 || true
    if [ -n "$found" ]; then
      echo "--- reproducer $found ($(stat -c %s "$found") bytes), replay: $build/fuzz/fuzz_$name $found"
      od -A d -c "$found" | head -20
    fi
  done
fi
echo "logs and corpora: $out"
exit $status
