#!/usr/bin/env bash
# Line and branch coverage of src/ that each harness's corpus reaches.
#
#   fuzz/coverage.sh [HARNESS...]
#
# Builds the harnesses once more with clang's source-based coverage into
# build-cov, runs every input of build-fuzz/corpus/HARNESS (what the last
# fuzz/run.sh grew; the seeds in fuzz/corpus/ when there is none) through
# its harness once, and prints llvm-cov's summary, file by file, of the
# source files that harness links. Needs llvm-profdata and llvm-cov next to
# clang.
set -euo pipefail

harnesses=("$@")
[[ ${#harnesses[@]} -gt 0 ]] || harnesses=(script script_core script_beta package state)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-cov
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake -S "$root" -B "$build" -DVELMOR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j --target "${targets[@]}" >/dev/null

ulimit -s 8192
for h in "${harnesses[@]}"; do
  corpus=$root/build-fuzz/corpus/$h
  [[ -d $corpus ]] || corpus=$root/fuzz/corpus/$h
  rm -f "$build/$h".prof*
  LLVM_PROFILE_FILE="$build/$h.profraw" "$build/fuzz_$h" -runs=0 "$corpus" >/dev/null 2>&1
  llvm-profdata merge -sparse "$build/$h.profraw" -o "$build/$h.profdata"
  echo "== $h ($(ls "$corpus" | wc -l) inputs from ${corpus#"$root"/})"
  llvm-cov report "$build/fuzz_$h" -instr-profile="$build/$h.profdata" "$root/src" | grep -v '^---'
done
