#!/usr/bin/env bash
# Runs the native fuzz targets of tests/fuzz (clang, libFuzzer, ASan, UBSan)
# over their seed corpus, several at once.
#
#   bash scripts/fuzz.sh [seconds] [target...]       by hand (default 60 s each):
#       new inputs that reach new code are merged, minimised, into
#       tests/fuzz/corpus/<target>/ (commit them)
#   bash scripts/fuzz.sh --ci [seconds] [target...]  CI (default 20 s each): the
#       corpus stays as it is
#   bash scripts/fuzz.sh --coverage [target...]      line coverage of the parser
#       files over the corpus (llvm-cov), no fuzzing
#
# Any finding (crash, sanitizer report, broken invariant, leak, time-out, out
# of memory) fails the run; the input lands in build/fuzz/findings/<target>/.
# KT204_FUZZ_JOBS sets how many targets run at once (default: the cores, at
# least 6). Prints per target the executions and the corpus size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=hand
case ${1:-} in
  --ci) mode=ci; shift ;;
  --coverage) mode=coverage; shift ;;
esac
seconds=60
[ "$mode" = ci ] && seconds=20
if [ "$mode" != coverage ] && [[ ${1:-} =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi

build=$root/build/fuzz
[ "$mode" = coverage ] && build=$root/build/fuzz-coverage
coverage=OFF
[ "$mode" = coverage ] && coverage=ON
cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE= -DKT204_FUZZ_COVERAGE=$coverage >/dev/null
cmake --build "$build" >/dev/null

targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$build/targets.txt"

# Inputs are kept small: a ZIP file needs room for a few entries.
max_len() {
  case $1 in
    zip_archive) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

if [ "$mode" = coverage ]; then
  profiles=$build/profiles
  rm -rf "$profiles"
  mkdir -p "$profiles"
  for t in "${targets[@]}"; do
    LLVM_PROFILE_FILE="$profiles/$t.profraw" "$build/${t}_fuzz" -runs=0 "tests/fuzz/corpus/$t" >/dev/null 2>&1
  done
  # The harnesses differ from target to target (llvm-cov warns of their
  # mismatched data); the parser files are the same code in every target.
  llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata" 2>/dev/null
  # Per parser file (the harnesses are not counted), over every target that
  # builds it: lines covered of the lines with code.
  sed -n 's/^kt204_fuzz(\([a-z0-9_]*\) \(.*\))$/\1 \2/p' tests/fuzz/CMakeLists.txt > "$profiles/sources.txt"
  for s in $(cut -d' ' -f2- "$profiles/sources.txt" | tr ' ' '\n' | sort -u); do
    objects=()
    while read -r t rest; do
      [[ " ${targets[*]} " == *" $t "* ]] || continue
      [[ " $rest " == *" $s "* ]] && objects+=(-object "$build/${t}_fuzz")
    done < "$profiles/sources.txt"
    [ ${#objects[@]} -gt 0 ] || continue
    llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" "$root/$s" 2>/dev/null |
      awk -v s="$s" '$1 ~ /^\// { printf "coverage: %-32s lines %4d of %4d covered (%s)\n", s, $8 - $9, $8, $10 }'
  done
  exit 0
fi

jobs=${KT204_FUZZ_JOBS:-$(nproc)}
[ -n "${KT204_FUZZ_JOBS:-}" ] || [ "$jobs" -ge 6 ] || jobs=6
# A run by hand and a CI run may go on at the same time.
work=$build/work-$mode
findings=$build/findings
rm -rf "$work"
mkdir -p "$work" "$findings"

run_one() {
  local t=$1 corpus=tests/fuzz/corpus/$1 out=$work/$1
  mkdir -p "$out" "$findings/$t" "$corpus"
  local dict=()
  [ -f "tests/fuzz/dictionaries/$t.dict" ] && dict=(-dict="tests/fuzz/dictionaries/$t.dict")
  local status=0
  # New inputs go to the work folder; the corpus folder only seeds the run.
  "$build/${t}_fuzz" "$out" "$corpus" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$t/" "${dict[@]}" >"$out.log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out.log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $t: FINDING after ${runs:-?} executions (exit $status), input in build/fuzz/findings/$t/"
    grep -m 1 -A 12 -E 'invariant broken|ERROR: |runtime error|==[0-9]+==' "$out.log" | sed 's/^/    /'
    return 1
  fi
  if [ "$mode" = hand ]; then
    # Only what reaches new code, smallest inputs first, within the size cap.
    "$build/${t}_fuzz" -merge=1 -max_len="$(max_len "$t")" "$corpus" "$out" >"$out.merge.log" 2>&1
  fi
  echo "fuzz: $t: ${runs:-?} executions in $seconds s, corpus $(find "$corpus" -type f | wc -l) entries, no finding"
}

start=$(date +%s)
running=0
for t in "${targets[@]}"; do
  [ -x "$build/${t}_fuzz" ] || { echo "fuzz: no target $t" >&2; exit 2; }
done
for t in "${targets[@]}"; do
  run_one "$t" > "$work/$t.result" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
failed=0
for t in "${targets[@]}"; do
  cat "$work/$t.result"
  grep -q ' no finding$' "$work/$t.result" || failed=1
done
echo "fuzz: ${#targets[@]} targets, $(($(date +%s) - start)) s"
if [ "$failed" -ne 0 ]; then
  echo "fuzz: FAILED (a finding above)" >&2
  exit 1
fi
