#!/usr/bin/env bash
# Rebuilds examples/sample-envelope.xml from the lists and signatures here.
# Usage: examples/sample-lists/make-sample.sh [path to make-envelope]
set -euo pipefail
cd "$(dirname "$0")"
tool=${1:-../../build/release/tools/make-envelope}
"$tool" \
  --id "KVYA-2026-004217" --okvy_code 26512 \
  --okvy_name "Головне управління КВЯ у Київській області" \
  --date_cr 05122026 --MFO_filia 322313 --filia_num 10026 \
  --filia_name "Київське обласне управління «Злагода-банк»" \
  --manifest manifest.csv \
  --signature signatures/1.p7s --signature signatures/2.p7s \
  . ../sample-envelope.xml
