#!/usr/bin/env bash
# scripts/sign-windows.sh FILE...
# Signs Windows programs, libraries, NSIS installers and MSI packages in place
# with SHA-256 Authenticode, for application control that admits programs by
# their publisher:
#   VARNOK_SIGN_PKCS12          the PKCS#12 file with the code-signing
#                               certificate and its key
#   VARNOK_SIGN_PASSWORD_FILE   a file holding its password (none: no password)
#   VARNOK_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamping server (optional), so
#                               that signatures outlive the certificate
# The password is read from its file by osslsigncode itself and never appears
# on a command line. Without VARNOK_SIGN_PKCS12 nothing is signed.
set -euo pipefail
[ -n "${VARNOK_SIGN_PKCS12:-}" ] || exit 0
[ -r "$VARNOK_SIGN_PKCS12" ] || { echo "sign-windows: cannot read $VARNOK_SIGN_PKCS12" >&2; exit 1; }

options=(-pkcs12 "$VARNOK_SIGN_PKCS12" -h sha256 -n Varnok)
if [ -n "${VARNOK_SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$VARNOK_SIGN_PASSWORD_FILE" ] ||
    { echo "sign-windows: cannot read $VARNOK_SIGN_PASSWORD_FILE" >&2; exit 1; }
  options+=(-readpass "$VARNOK_SIGN_PASSWORD_FILE")
fi
if [ -n "${VARNOK_SIGN_TIMESTAMP_URL:-}" ]; then
  options+=(-ts "$VARNOK_SIGN_TIMESTAMP_URL")
fi

for file in "$@"; do
  signed="$file.signing"
  rm -f "$signed"
  if ! osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign-windows: could not sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv -f "$signed" "$file"
done
