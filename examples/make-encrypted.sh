#!/usr/bin/env bash
# Makes sample-envelope.enc: sample-envelope.xml encrypted for the demo
# branch certificate as CMS EnvelopedData (DER). With --new-key it first makes
# a new demo key pair: demo-key.p12 (password "varnok-demo") and demo-cert.pem.
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" = "--new-key" ] || [ ! -f demo-cert.pem ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 \
    -subj "/CN=Varnok demo branch/O=Varnok demo" \
    -keyout "$tmp/key.pem" -out demo-cert.pem 2>/dev/null
  openssl pkcs12 -export -inkey "$tmp/key.pem" -in demo-cert.pem \
    -name "Varnok demo branch" -passout pass:varnok-demo -out demo-key.p12
fi

openssl cms -encrypt -binary -outform DER -aes256 \
  -in sample-envelope.xml -out sample-envelope.enc demo-cert.pem
