#!/usr/bin/env bash
# Builds the suite for both architectures: build/i686 holds the 32-bit release
# programs (-win32 thread-model compilers, checked to load on Windows XP),
# build/x86_64 the same sources for wine64 together with the tests.
# build/demo (asked for alone, never by default) holds the x86_64 programs
# without any test program: what scripts/run.sh needs to show the suite.
# Usage: scripts/build.sh [i686|x86_64|demo ...]   (default: i686 and x86_64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
werror=OFF
[ "${CI:-}" = "true" ] || [ "${KT204_WERROR:-}" = "1" ] && werror=ON
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(i686 x86_64)
for folder in "${archs[@]}"; do
  arch=$folder
  tests=ON
  [ "$arch" = i686 ] && tests=OFF   # 32-bit programs cannot run here
  if [ "$folder" = demo ]; then arch=x86_64; tests=OFF; fi
  toolchain="$root/cmake/toolchain-$arch.cmake"
  # CMake keeps the compilers a build folder found first: a folder made with
  # other compilers than the toolchain file names now is configured afresh.
  wanted=$(cmake -DTOOLCHAIN_FILE="$toolchain" -P "$root/cmake/ToolchainCompiler.cmake")
  found=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$root/build/$folder"/CMakeFiles/*/CMakeCXXCompiler.cmake \
          2>/dev/null | head -n 1 || true)
  if [ -n "$found" ] && [ "$(basename "$found")" != "$(basename "$wanted")" ]; then
    echo "build: build/$folder was configured with $(basename "$found"), now $(basename "$wanted"): configuring afresh"
    rm -rf "$root/build/$folder/CMakeCache.txt" "$root/build/$folder/CMakeFiles"
  fi
  cmake -S "$root" -B "$root/build/$folder" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DKT204_WERROR=$werror -DKT204_TESTS=$tests -DKT204_SKIP="${KT204_SKIP:-}" >/dev/null
  cmake --build "$root/build/$folder"
done

# The release programs must be 32-bit Windows files.
if [[ " ${archs[*]} " == *" i686 "* ]]; then
  for f in KT204.exe Lang_KOR.dll; do
    desc=$(file -b "$root/build/i686/bin/$f")
    case "$desc" in
      PE32\ *Intel\ 80386*|PE32\ *Intel\ i386*) ;;
      *) echo "build: $f is not a 32-bit Windows file: $desc" >&2; exit 1 ;;
    esac
  done
  echo "build: release programs are PE32 (build/i686/bin)"
  # ... and start on Windows XP: no import that XP lacks, subsystem 4.0.
  bash "$root/scripts/check-xp-imports.sh" "$root/build/i686/bin"
fi
