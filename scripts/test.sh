#!/usr/bin/env bash
# Runs every test: the Linux build under AddressSanitizer and UBSan, the
# Windows cross-build under Wine, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/check-format.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
jobs=$(nproc)

echo "== Linux build with sanitizers =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=ON -DVARNOK_WERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan --output-on-failure -j"$jobs"

echo "== Windows build (mingw-w64) under Wine =="
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
[ -d "$WINEPREFIX" ] || /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
cmake -S . -B build/mingw -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVARNOK_WITH_QT=OFF >/dev/null
cmake --build build/mingw -j"$jobs"
ctest --test-dir build/mingw --output-on-failure -j"$jobs"

echo "== Fuzzing (short runs) =="
# The envelope core needs Qt Core; only the fuzz targets and what they link
# are built.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNOK_WITH_QT=ON -DVARNOK_TESTS=OFF -DVARNOK_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs" --target qor_fuzz envelope_format_fuzz envelope_locator_fuzz \
  envelope_job_fuzz envelope_inner_fuzz
ctest --test-dir build/fuzz --output-on-failure -L fuzz -j"$jobs"
