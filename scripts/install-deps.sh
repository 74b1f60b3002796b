#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need.
# Idempotent and silent when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6svg6 fonts-dejavu-core fonts-liberation
  libpugixml-dev zlib1g-dev libdeflate-dev libssl-dev openssl
  libgtest-dev libgmock-dev googletest libbenchmark-dev time
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine64 libz-mingw-w64-dev dpkg-dev
  qt6-translations-l10n nsis xvfb xdotool imagemagick x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
