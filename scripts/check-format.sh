#!/usr/bin/env bash
# Fails when a tracked C or C++ source is not formatted as .clang-format says,
# showing where. `scripts/check-format.sh --fix` formats those files instead.
# Nothing generated or third-party is tracked; such paths would be left out
# here.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.h' '*.cpp')
[ ${#files[@]} -gt 0 ] || exit 0

if [ "${1:-}" = --fix ]; then
  exec "$clang_format" -i -- "${files[@]}"
fi
if ! "$clang_format" --dry-run --Werror -- "${files[@]}"; then
  echo "Unformatted code (above); scripts/check-format.sh --fix formats it." >&2
  exit 1
fi
