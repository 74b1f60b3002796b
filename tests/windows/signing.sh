#!/usr/bin/env bash
# tests/windows/signing.sh BUILD_DIR UNSIGNED_DIST
# Signed packages: makes a throwaway code-signing certificate, builds the
# Windows packages from BUILD_DIR signed with it (into a folder of its own),
# and checks with osslsigncode every signature against that certificate: each
# exe and dll in the zip and the Qor zip, the NSIS setup, the uninstaller it
# installs, the MSI package. A file with one byte changed, and a signature
# checked against another certificate, must fail the check. UNSIGNED_DIST
# holds the packages built from BUILD_DIR without a certificate: they carry
# no signature.
set -euo pipefail
build=$(cd "$1" && pwd)
unsigned=$(cd "$2" && pwd)
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
work=$(mktemp -d)
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=uk_UA.UTF-8
mkdir -p "$HOME"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# certificate NAME: a self-signed code-signing certificate NAME.pem, its key
# in NAME.p12 under the password in NAME.password.
certificate() {
  local name=$1
  head -c 18 /dev/urandom | base64 >"$work/$name.password"
  openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=Varnok test signing ($name)" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/$name.key" -out "$work/$name.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$work/$name.key" -in "$work/$name.pem" -out "$work/$name.p12" \
    -passout "file:$work/$name.password"
  rm -f "$work/$name.key"
}
certificate signer
certificate other

# verify FILE [CERTIFICATE]: the signature holds against the certificate.
verify() {
  osslsigncode verify -CAfile "${2:-$work/signer.pem}" -in "$1" >"$work/verify.log" 2>&1
}
# tamper FILE OFFSET: adds one to the byte at OFFSET.
tamper() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

dist="$work/dist"
VARNOK_DIST="$dist" VARNOK_WINDOWS_BUILD="$build" VARNOK_SIGN_PKCS12="$work/signer.p12" \
  VARNOK_SIGN_PASSWORD_FILE="$work/signer.password" "$source_dir/scripts/build-windows.sh" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; echo "FAIL: the signed build" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup="$dist/varnok-$version-setup.exe"
msi="$dist/varnok-$version-win64.msi"

# Every program and library in the zips.
mkdir -p "$work/unzipped"
for zip in "$dist"/*.zip; do
  (cd "$work/unzipped" && cmake -E tar xf "$zip")
done
count=0
while IFS= read -r -d '' file; do
  count=$((count + 1))
  verify "$file" || fail "not signed or not valid: ${file#"$work/unzipped/"}"
done < <(find "$work/unzipped" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$count" -ge 6 ] || fail "only $count programs and libraries found in the zips"
echo "ok: the $count programs and libraries in the zips are signed"

for package in "$setup" "$msi"; do
  verify "$package" || { cat "$work/verify.log" >&2; fail "not signed or not valid: $(basename "$package")"; }
done
# The uninstaller was signed before it was packed into the setup.
wine() { /usr/lib/wine/wine64 "$@"; }
wine wineboot --init >/dev/null 2>&1
wine "$setup" /S
/usr/lib/wine/wineserver -w
uninstaller="$WINEPREFIX/drive_c/Program Files/Varnok/uninstall.exe"
if [ -f "$uninstaller" ]; then
  verify "$uninstaller" || fail "the uninstaller is not signed"
else
  fail "the signed setup installed no uninstaller"
fi
echo "ok: the setup, its uninstaller and the MSI package are signed"

# The check can fail: another certificate, one byte changed.
verify "$setup" "$work/other.pem" && fail "the setup's signature holds against another certificate"
cp "$setup" "$work/tampered-setup.exe"
tamper "$work/tampered-setup.exe" $(($(stat -c %s "$setup") / 2))
verify "$work/tampered-setup.exe" && fail "the setup's signature holds with a byte changed"
cp "$msi" "$work/tampered.msi"
# A byte inside the cabinet of the package's files.
cabinet=$(grep -abo MSCF "$msi" | head -1 | cut -d: -f1)
tamper "$work/tampered.msi" $((cabinet + 4096))
verify "$work/tampered.msi" && fail "the MSI package's signature holds with a byte changed"
program=$(find "$work/unzipped" -name varnok.exe | head -1)
tamper "$program" $(($(stat -c %s "$program") / 2))
verify "$program" && fail "varnok.exe's signature holds with a byte changed"
echo "ok: a changed byte or another certificate fails the check"

for package in "varnok-$version-setup.exe" "varnok-$version-win64.msi"; do
  if osslsigncode extract-signature -in "$unsigned/$package" -out "$work/signature.der" >/dev/null 2>&1; then
    fail "built without a certificate, $package is signed"
  fi
done
echo "ok: without a certificate nothing is signed"

echo "packages signed: $(stat -c '%n %s' "$setup" "$msi" | sed "s#$dist/##" | tr '\n' ' ')"
[ "$failures" -eq 0 ] || { echo "$failures signing check(s) failed" >&2; exit 1; }
