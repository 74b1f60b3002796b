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

echo "== Qor's thread tests under ThreadSanitizer =="
# Qor on its own, only the library and its thread tests.
cmake -S qor -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_WERROR=ON \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan -j"$jobs" --target qor_thread_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -R ThreadTest --output-on-failure

echo "== Windows build (mingw-w64) under Wine =="
# Qt, pugixml and libdeflate for Windows: built once per machine, then cached.
prefix=$(scripts/windows-deps.sh)
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
[ -d "$WINEPREFIX" ] || /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
# A build made against an older prefix keeps its paths: it starts anew.
if [ -f build/mingw/CMakeCache.txt ] && ! grep -qxF "VARNOK_WINDOWS_PREFIX:PATH=$prefix" build/mingw/CMakeCache.txt; then
  rm -rf build/mingw
fi
# OpenSSL for the Windows stand-in, from a cache of its own: under Wine the
# stand-in then reads the demo key through its Qt dialogs (a wrong password,
# then the right one) and really decrypts, as on Linux.
openssl_prefix=$(scripts/windows-openssl.sh)
cmake -S . -B build/mingw -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOK_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVARNOK_WINDOWS_PREFIX="$prefix" \
  -DVARNOK_WINDOWS_OPENSSL="$openssl_prefix" >/dev/null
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
  envelope_job_fuzz envelope_inner_fuzz
ctest --test-dir build/fuzz --output-on-failure -L fuzz -j"$jobs"
