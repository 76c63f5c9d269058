#!/usr/bin/env bash
# Extraction benchmark: ExtractAllFiles (zipbench.exe under wine64) against
# Info-ZIP unzip (native) on the same 50 MB archive of 300 files.
#   tools/bench/zip/run.sh            (KT204_BENCH_RUNS=5 by default)
# Prints the median times and the speed ratio unzip time / extraction time;
# the goal is at least 1.0. Everything goes to build/bench-zip.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=$root/build/bench-zip
runs=${KT204_BENCH_RUNS:-5}
mkdir -p "$work"

# The library from a main build of its own, then the benchmark program.
cmake -S "$root" -B "$work/main" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKT204_TESTS=OFF >/dev/null
cmake --build "$work/main" --target kt204_setuputil >/dev/null
cmake -S "$here" -B "$work/bench" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKT204_BUILD="$work/main" >/dev/null
cmake --build "$work/bench" >/dev/null

archive=$work/bench.zip
if [ ! -f "$archive" ] || [ "$here/make_archive.py" -nt "$archive" ]; then
  /usr/bin/python3 "$here/make_archive.py" "$archive.tmp" && mv "$archive.tmp" "$archive"
fi
echo "archive: $(stat -c %s "$archive") bytes, $(unzip -Z1 "$archive" | wc -l) files"

# Wine in a prefix of its own, one persistent server for all runs.
export KT204_WINEPREFIX=$work/prefix
source "$root/scripts/wine-env.sh"
if [ ! -d "$WINEPREFIX" ]; then
  "$KT204_WINE" wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wineserver -p >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
win_path() { echo "Z:${1//\//\\}"; }

now() { date +%s.%N; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", a - b}'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

out_unzip=$work/out-unzip
out_bench=$work/out-zipbench
unzip_times=() extract_times=() process_times=()
for i in $(seq 0 "$runs"); do   # run 0 warms the caches and is not counted
  rm -rf "$out_unzip" "$out_bench"
  t0=$(now); unzip -q -o "$archive" -d "$out_unzip"; t1=$(now)
  line=$("$KT204_WINE" "$work/bench/zipbench.exe" "$(win_path "$archive")" "$(win_path "$out_bench")" | tr -d "\r")
  t2=$(now)
  case "$line" in result=100000*) ;; *) echo "zipbench failed: $line" >&2; exit 1 ;; esac
  [ "$i" = 0 ] && continue
  unzip_times+=("$(sub "$t1" "$t0")")
  extract_times+=("${line##*extract_seconds=}")
  process_times+=("$(sub "$t2" "$t1")")
done
# Both must have written the same files.
diff -r "$out_unzip" "$out_bench" >/dev/null || { echo "outputs differ" >&2; exit 1; }

u=$(printf '%s\n' "${unzip_times[@]}" | median)
e=$(printf '%s\n' "${extract_times[@]}" | median)
p=$(printf '%s\n' "${process_times[@]}" | median)
printf 'unzip -q (native, whole process):      %.3f s\n' "$u"
printf 'ExtractAllFiles (wine64, extraction):  %.3f s\n' "$e"
printf 'zipbench.exe (wine64, whole process):  %.3f s\n' "$p"
printf 'speed ratio, extraction / unzip:       %s (goal >= 1.00)\n' "$(div "$u" "$e")"
printf 'speed ratio, whole process / unzip:    %s\n' "$(div "$u" "$p")"
