#!/usr/bin/env bash
# Builds Varnok and starts the wizard with the bundled sample envelope ready to
# pick. Without a display it says so and decodes the sample on the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# Quiet while all goes well; a failing configure or build shows its output.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset release &&
       cmake --build build/release -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed; its output is above." >&2
  exit 1
fi
rm -f "$log"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cd examples
  exec ../build/release/app/varnok
fi

out=$(mktemp -d)
echo "No display available: decoding examples/sample-envelope.xml into $out instead." >&2
exec build/release/tools/varnok-extract examples/sample-envelope.xml "$out"
