#!/usr/bin/env bash
# Cross-builds OpenSSL's libcrypto for 64-bit Windows (static, mingw-w64) from
# Debian's own source package, for the Windows build of our crypto stand-in:
# with it the stand-in reads PKCS#12 keys and decrypts CMS envelopes under
# Wine as it does on Linux.
#
# The result goes into a cache of its own, apart from the Qt prefix of
# scripts/windows-deps.sh, keyed by the source version and by this script
# (which holds every build flag); a machine builds it once, a changed key
# builds a new prefix. Prints the prefix on standard output; everything else
# goes to standard error.
#
#   VARNOK_WINDOWS_OPENSSL_CACHE  root of the cache (default
#                                 /var/cache/varnok-windows-openssl, or
#                                 ~/.cache/varnok-windows-openssl when that is
#                                 not writable)
set -euo pipefail
log() { echo "windows-openssl: $*" >&2; }

script_hash=$(sha256sum "$0" | cut -c1-12)
cache_root=${VARNOK_WINDOWS_OPENSSL_CACHE:-}
if [ -z "$cache_root" ]; then
  cache_root=/var/cache/varnok-windows-openssl
  if ! { mkdir -p "$cache_root" && [ -w "$cache_root" ]; } 2>/dev/null; then
    cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/varnok-windows-openssl"
  fi
fi
key_of() { local key="openssl$1-${script_hash}"; echo "${key//[:~+]/_}"; }

# A prefix this script built is taken as it is, without asking the archive:
# the newest one, when there are several.
built=$(find "$cache_root" -mindepth 2 -maxdepth 2 -name .complete -path "*/openssl*-${script_hash}/*" 2>/dev/null |
  sed 's|/.complete$||' | sort -V | tail -1)
if [ -n "$built" ]; then
  echo "$built"
  exit 0
fi

"$(dirname "$0")/deb-src.sh"
available=$(apt-cache showsrc openssl 2>/dev/null | sed -n 's/^Version: //p' | sort -rV)
if [ -z "$available" ]; then
  log "no source package of openssl in the configured archive"
  exit 1
fi

# The version installed here first, then the archive's from the newest down:
# a mirror may list a source it does not hold.
installed=$(dpkg-query -W -f='${Version}' libssl-dev 2>/dev/null || true)
version=""
for candidate in $(grep -xF -- "$installed" <<<"$available" || true) $available; do
  work="$cache_root/.work-$(key_of "$candidate")"
  mkdir -p "$work"
  if [ -f "$work/.sources-ready" ]; then
    version=$candidate
    break
  fi
  if (cd "$work" && rm -rf ./* && apt-get source -qq --download-only "openssl=$candidate" >&2 &&
      dpkg-source -x openssl_*.dsc >&2 && touch .sources-ready); then
    version=$candidate
    break
  fi
  log "the source of openssl $candidate could not be fetched; trying an older one"
done
if [ -z "$version" ]; then
  log "no source of openssl could be fetched"
  exit 1
fi
prefix="$cache_root/$(key_of "$version")"

log "building OpenSSL $version for Windows into $prefix (once per machine)"
started=$(date +%s)
# The work folder outlives a failed run; the sources are fetched once.
cd "$work"/openssl-*/

# Static, so that the stand-in DLL carries libcrypto and needs no other DLL;
# only the libraries are built and installed. OpenSSL would pin the DLL that
# holds it in memory; the loader's unload has to really release the stand-in.
if [ ! -f Makefile ]; then
  ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" --libdir=lib \
    no-shared no-module no-engine no-tests no-legacy no-pinshared >&2
fi
make -j"$(nproc)" build_libs >&2
rm -rf "$prefix"
make install_dev >&2
touch "$prefix/.complete"
log "done in $(( $(date +%s) - started )) s"
echo "$prefix"
