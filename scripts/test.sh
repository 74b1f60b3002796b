#!/usr/bin/env bash
# Runs every test: the Linux build under AddressSanitizer and UBSan, the
# Windows cross-build under Wine, the Windows packages installed and used
# under Wine, and a short fuzzing run.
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
# Qt, pugixml and libdeflate for Windows: built once per machine, then cached.
prefix=$(scripts/windows-deps.sh)
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
[ -d "$WINEPREFIX" ] || /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
# A build made against an older prefix keeps its paths: it starts anew.
if [ -f build/mingw/CMakeCache.txt ] && ! grep -qxF "VARNOK_WINDOWS_PREFIX:PATH=$prefix" build/mingw/CMakeCache.txt; then
  rm -rf build/mingw
fi
cmake -S . -B build/mingw -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVARNOK_WINDOWS_PREFIX="$prefix" >/dev/null
cmake --build build/mingw -j"$jobs"
ctest --test-dir build/mingw --output-on-failure -j"$jobs"
tests/windows/compare-extract.sh build/asan build/mingw "$prefix"

echo "== Windows packages: build, install, use and uninstall under Wine =="
VARNOK_WINDOWS_BUILD=build/mingw scripts/build-windows.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
tests/windows/installer.sh "dist/varnok-$version-setup.exe" build/windows-screens

echo "== Fuzzing (short runs) =="
# The envelope core needs Qt Core; only the fuzz targets and what they link
# are built.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNOK_WITH_QT=ON -DVARNOK_TESTS=OFF -DVARNOK_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs" --target qor_fuzz envelope_format_fuzz envelope_locator_fuzz \
  envelope_budget_fuzz envelope_job_fuzz envelope_inner_fuzz
ctest --test-dir build/fuzz --output-on-failure -L fuzz -j"$jobs"
