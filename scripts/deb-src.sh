#!/usr/bin/env bash
# Adds deb-src entries for the archive apt already uses, when there are none,
# so that Debian's source packages can be fetched. Idempotent.
# (scripts/windows-deps.sh keeps its own copy: its contents key the Qt cache.)
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
  exit 0
fi
echo "deb-src: adding deb-src entries for the configured archive" >&2
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed -e 's/^Types: *deb$/Types: deb-src/' "$f" | $sudo tee "${f%.sources}-src.sources" >/dev/null
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/varnok-src.list >/dev/null
fi
$sudo apt-get update -qq
