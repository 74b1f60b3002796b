#!/usr/bin/env bash
# scripts/test.sh [STAGE...]
# Runs the tests in named stages, all of them in this order when none is named:
#   format    clang-format over the sources
#   linux     the Linux build under AddressSanitizer and UBSan (preset asan),
#             Qor built alone under ThreadSanitizer for its thread tests, and
#             the envelope core's tests under ThreadSanitizer (preset tsan-envelope)
#   windows   the Windows cross-build under Wine (preset mingw), then the
#             packages (zip, NSIS installer, MSI) built, signed with a
#             throwaway certificate, installed, used and uninstalled under Wine
#   fuzz      short runs of the fuzz targets (preset fuzz)
# A stage can run alone (scripts/test.sh windows). The packages are installed
# once per run; each stage's time is printed as it ends and all of them at the
# end.
set -euo pipefail
cd "$(dirname "$0")/.."
all_stages=(format linux windows fuzz)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
jobs=$(nproc)

stage_format() {
  scripts/check-format.sh
}

stage_linux() {
  cmake --preset asan >/dev/null
  cmake --build build/asan -j"$jobs"
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

  # Qor's thread tests under ThreadSanitizer: Qor on its own, only the library
  # and its thread tests.
  cmake -S qor -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_WERROR=ON \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build build/tsan -j"$jobs" --target qor_thread_tests
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -R ThreadTest --output-on-failure

  # The envelope core's threads (lists unpacked ahead during step 3 and at
  # step 4, the flushes) under ThreadSanitizer: its tests, all of them.
  cmake --preset tsan-envelope >/dev/null
  cmake --build build/tsan-envelope -j"$jobs" --target envelope_tests
  TSAN_OPTIONS=halt_on_error=1 build/tsan-envelope/tests/envelope/envelope_tests --gtest_brief=1
}

stage_windows() {
  # Qt, pugixml and libdeflate for Windows: built once per machine, then cached.
  local prefix openssl_prefix version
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
  VARNOK_WINDOWS_PREFIX="$prefix" cmake --preset mingw -DVARNOK_WINDOWS_OPENSSL="$openssl_prefix" >/dev/null
  cmake --build build/mingw -j"$jobs"
  # A suite whose Wine client lost its server ("wine client error: recvmsg")
  # failed before any of its tests ran; a failure must repeat to count.
  ctest --test-dir build/mingw --output-on-failure -j"$jobs" --repeat until-pass:2
  # The Linux programs are the reference and make the test envelopes; only
  # they are built when the linux stage did not run.
  cmake --preset asan >/dev/null
  cmake --build build/asan -j"$jobs" --target varnok-extract make-envelope
  tests/windows/compare-extract.sh build/asan build/mingw "$prefix"

  VARNOK_WINDOWS_BUILD=build/mingw scripts/build-windows.sh
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
  tests/windows/installer.sh "dist/varnok-$version-setup.exe" build/windows-screens
  tests/windows/msi.sh "dist/varnok-$version-win64.msi" build/mingw build/windows-screens/msi
  tests/windows/signing.sh build/mingw dist
}

stage_fuzz() {
  # The envelope core needs Qt Core; only the fuzz targets and what they link
  # are built.
  cmake --preset fuzz >/dev/null
  cmake --build build/fuzz -j"$jobs" --target qor_fuzz envelope_format_fuzz envelope_locator_fuzz \
    envelope_budget_fuzz envelope_job_fuzz envelope_inner_fuzz
  ctest --test-dir build/fuzz --output-on-failure -L fuzz -j"$jobs"
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  if ! [[ " ${all_stages[*]} " == *" $stage "* ]]; then
    echo "usage: $0 [${all_stages[*]}]..." >&2
    exit 2
  fi
done

duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
stage_times=()
current=""
report_times() {
  [ -z "$current" ] || stage_times+=("$current: failed after $(duration $((SECONDS - started)))")
  [ ${#stage_times[@]} -gt 0 ] || return 0
  echo "== stage times ==" >&2
  printf '  %s\n' "${stage_times[@]}" >&2
}
trap report_times EXIT

scripts/install-deps.sh test
# The scripts the stages call need not look again.
export VARNOK_PACKAGES_READY=test
for stage in "${stages[@]}"; do
  echo "== $stage =="
  current=$stage
  started=$SECONDS
  "stage_$stage"
  stage_times+=("$stage: $(duration $((SECONDS - started)))")
  current=""
  echo "== $stage: passed in $(duration $((SECONDS - started))) =="
done
