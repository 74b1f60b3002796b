#!/usr/bin/env bash
# Cross-builds the libraries that the Windows build of Varnok needs and that
# Debian does not ship for mingw-w64: Qt 6 (qtbase), pugixml and libdeflate,
# each from Debian's own source package of the version installed on this
# machine. zlib comes from libz-mingw-w64-dev.
#
# The result is installed into a prefix outside the clone, keyed by the source
# versions and by this script itself (which holds every build flag), so a
# machine builds it once; a changed key builds a new prefix. Prints the prefix
# on standard output; everything else goes to standard error.
#
#   VARNOK_WINDOWS_CACHE  root of the cache (default /var/cache/varnok-windows,
#                         or ~/.cache/varnok-windows when that is not writable)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

installed_version() { dpkg-query -W -f='${Version}' "$1"; }
qt_version=$(installed_version qt6-base-dev)
pugixml_version=$(installed_version libpugixml-dev)
libdeflate_version=$(installed_version libdeflate-dev)
# Contents only, so that every clone of the same sources shares the prefix.
script_hash=$(cat "$0" "$here/cmake/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-12)
key="qt${qt_version}-pugixml${pugixml_version}-libdeflate${libdeflate_version}-${script_hash}"
key=${key//[:~+]/_}

cache_root=${VARNOK_WINDOWS_CACHE:-}
if [ -z "$cache_root" ]; then
  cache_root=/var/cache/varnok-windows
  if ! { mkdir -p "$cache_root" && [ -w "$cache_root" ]; } 2>/dev/null; then
    cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/varnok-windows"
  fi
fi
prefix="$cache_root/$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log() { echo "windows-deps: $*" >&2; }
log "building the Windows libraries into $prefix (once per machine; Qt takes most of an hour)"
started=$(date +%s)
# The work folder outlives a failed or interrupted run, so that the next run
# goes on where this one stopped.
work="$cache_root/.work-$key"
mkdir -p "$work"

# Debian's source packages come from the archive that apt already uses.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  log "adding deb-src entries for the configured archive"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types: *deb$/Types: deb-src/' "$f" | $sudo tee "${f%.sources}-src.sources" >/dev/null
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/varnok-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi

cd "$work"
if [ ! -f .sources-ready ]; then
  rm -rf ./*
  for source in "qt6-base=$qt_version" "pugixml=$pugixml_version" "libdeflate=$libdeflate_version"; do
    apt-get source -qq --download-only "$source" >&2
  done
  for dsc in *.dsc; do dpkg-source -x "$dsc" >&2; done
  touch .sources-ready
fi

toolchain="$here/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)

log "pugixml"
cmake -S pugixml-*/ -B build-pugixml -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF >&2
cmake --build build-pugixml -j"$jobs" >&2
cmake --install build-pugixml >&2

log "libdeflate"
libdeflate_src=$(echo libdeflate-*/)
if [ -f "$libdeflate_src/CMakeLists.txt" ]; then
  cmake -S "$libdeflate_src" -B build-libdeflate -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DLIBDEFLATE_BUILD_SHARED_LIB=OFF -DLIBDEFLATE_BUILD_GZIP=OFF >&2
  cmake --build build-libdeflate -j"$jobs" >&2
  cmake --install build-libdeflate >&2
else
  make -C "$libdeflate_src" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    libdeflatestatic.lib >&2
  install -D -m644 "$libdeflate_src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -D -m644 "$libdeflate_src/libdeflate.h" "$prefix/include/libdeflate.h"
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: ${libdeflate_version%%-*}
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
fi

log "qtbase (Core, Gui, Widgets, Test; windows and offscreen platforms)"
# Only what the window and its tests use. The toolchain file links the C and
# C++ run times statically into every DLL, as for the rest of the Windows
# build, so no mingw DLL ships.
# OpenGL stays on: the windows platform plugin of this version does not build
# without it (it is loaded at run time; nothing of ours uses it), nor without
# Direct2D, which brings the DirectWrite font database it uses. Debian's
# source lacks the tablet header, hence no tablet events.
cmake -S qt6-base-*/ -B build-qtbase -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_pkg_config=OFF \
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl_desktop=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=ON -DFEATURE_sql_sqlite=OFF \
  -DFEATURE_openssl=OFF -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_style_windowsvista=ON >&2
cmake --build build-qtbase -j"$jobs" >&2
cmake --install build-qtbase >&2

touch "$prefix/.complete"
cd /
rm -rf "$work"
# Older keys are of no further use on this machine.
find "$cache_root" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
log "done in $(( $(date +%s) - started )) s"
echo "$prefix"
