#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and fuzzes each for SECONDS.
#
#   fuzz/run.sh SECONDS [HARNESS...]
#
# HARNESS is any of script script_core script_beta package state
# differential (all by default); differential starts from the script corpus,
# and half of its mutations write branchy scripts (fuzz/shapes.hpp) rather
# than change bytes. The harnesses run two at a time (FUZZ_JOBS to change),
# each from a fresh copy of its seed corpus in fuzz/corpus/ that it grows in
# build-fuzz/corpus/HARNESS/, so the repository stays as it is. Findings
# (crash-*, timeout-*, leak-*, oom-*) and each harness's log go to
# build-fuzz/findings/HARNESS/. The exit status is 0 when no harness found
# anything, 1 otherwise. Needs clang++ with its fuzzer runtime (on Debian 12:
# apt-get install clang libclang-rt-14-dev).
# The harnesses lint, lint_core and lint_beta fuzz velmor-lint's checks, and lsp a
# session of velmor-lsp; they run by default too.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -eq 0 ]]; then
  echo "usage: fuzz/run.sh SECONDS [HARNESS...]" >&2
  exit 2
fi
seconds=$1
shift
harnesses=("$@")
[[ ${#harnesses[@]} -gt 0 ]] || harnesses=(script script_core script_beta package state differential)
[[ $# -gt 0 ]] || harnesses+=(lint lint_core lint_beta lsp)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz
jobs=${FUZZ_JOBS:-2}

command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is missing" >&2; exit 2; }
# The seed corpus of a harness: its own folder of fuzz/corpus/.
seeds_of() { [[ $1 == differential ]] && echo script || echo "$1"; }

targets=()
for h in "${harnesses[@]}"; do
  [[ -d $root/fuzz/corpus/$(seeds_of "$h") ]] || { echo "fuzz/run.sh: no harness named $h" >&2; exit 2; }
  targets+=("fuzz_$h")
done
cmake -S "$root" -B "$build" -DVELMOR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j --target "${targets[@]}" >/dev/null

# The stack every nesting limit is measured against; without a limit a
# runaway recursion would never be found.
ulimit -s 8192

work=$build/corpus

fuzz_one() {
  local h=$1 out=$build/findings/$1
  rm -rf "$out" "${work:?}/$h"
  mkdir -p "$out" "$work"
  cp -r "$root/fuzz/corpus/$(seeds_of "$h")" "$work/$h"
  local start=$SECONDS rc=0
  # -timeout: one input running longer is a hang, since every input's
  # statements and loop passes are bounded in the fuzzing build.
  "$build/fuzz_$h" "$work/$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -dict="$root/fuzz/velmor.dict" -print_final_stats=1 \
    -artifact_prefix="$out/" >"$out/log" 2>&1 || rc=$?
  echo $((SECONDS - start)) >"$out/seconds"
  return $rc
}

pids=()
status=0
for h in "${harnesses[@]}"; do
  fuzz_one "$h" &
  pids+=($!)
  if [[ ${#pids[@]} -ge $jobs ]]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for h in "${harnesses[@]}"; do
  log=$build/findings/$h/log
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/ +/ /g')
  runs=$(sed -nE 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$h: ${runs:-?} runs in $(cat "$build/findings/$h/seconds") s; last: ${last:-none}"
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY|velmor fuzz check failed|ALARM' "$log"; then
    echo "$h: FINDING, see $log" >&2
    status=1
  fi
done
exit $status
