#!/usr/bin/env bash
# Installs the Debian 12 packages that a task needs:
#   scripts/install-deps.sh run    building and running the programs
#   scripts/install-deps.sh test   all of that, plus the tests' toolchains (the
#                                  default): sanitizers, Wine and mingw-w64 for
#                                  the Windows build, clang for fuzzing,
#                                  clang-format for the format check, and the
#                                  tools that drive the Windows program,
#                                  build the MSI package and sign.
# Idempotent and silent when everything is already there. A caller that has
# run it already says so with VARNOK_PACKAGES_READY=<set>.
set -euo pipefail

set_name=${1:-test}
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6svg6 fonts-dejavu-core fonts-liberation qt6-translations-l10n
  libpugixml-dev zlib1g-dev libdeflate-dev libssl-dev openssl
)
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev time
  clang libclang-rt-14-dev clang-format
  g++-mingw-w64-x86-64 wine64 libz-mingw-w64-dev dpkg-dev
  nsis xvfb xdotool imagemagick x11-utils locales
  wixl osslsigncode fonts-wine
)
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
case "${VARNOK_PACKAGES_READY:-}" in
  test|"$set_name") exit 0 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the Unix locale: the Windows tests run
# under the Ukrainian one (code page 1251), as on the bank's PCs.
if [ "$set_name" = test ] && ! locale -a 2>/dev/null | grep -qix 'uk_UA.utf8'; then
  $sudo localedef -i uk_UA -f UTF-8 uk_UA.UTF-8
fi
