#!/usr/bin/env bash
# tests/windows/compare-extract.sh LINUX_BUILD WINDOWS_BUILD PREFIX
# varnok-extract.exe under Wine (Ukrainian locale, ANSI code page 1251) must
# write the same bytes as the Linux build on the sample envelope and on
# generated ones, name Windows paths in its finish text, decrypt through the
# crypto library that the stand-in's control file drives, and pass on the
# library's Ukrainian messages intact.
set -euo pipefail
linux=$1/tools/varnok-extract
windows=$2/tools/varnok-extract.exe
prefix=$3
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
. "$(dirname "$0")/common.sh"
wine_extract() { "$source_dir/cmake/wine-run.sh" "$prefix" "$windows" "$@"; }

# Generated envelopes: Cyrillic file names, CR LF and LF lists, an empty
# list, a larger one, UTF-8 and windows-1251 documents.
lists="$work/lists"
mkdir -p "$lists"
{
  echo "# file_name;branch_num;branch_sum;branch_lines;date_pay"
  for i in $(seq 1 12); do
    name=$(printf 'Список_%04d.txt' "$i")
    : >"$lists/$name"
    lines=$((i * 37 % 200))
    for j in $(seq 1 "$lines"); do
      printf '%020d;Отримувач №%d списку %d;%d.%02d\r\n' "$((i * 1000003 + j))" "$j" "$i" \
        "$((j * 13 % 5000))" "$((j % 100))" >>"$lists/$name"
    done
    # The sum in kopecks, the payment date as DDMMYYYY.
    echo "$name;$((100 + i));$((i * 1234567));$lines;$(printf '%02d' $((i % 28 + 1)))122026"
  done
} >"$lists/manifest.csv"
head -c 3000000 /dev/urandom | base64 >"$lists/великий.txt"
echo "великий.txt;999;100;1;01122026" >>"$lists/manifest.csv"
make_envelope=$1/tools/make-envelope
for encoding in UTF-8 windows-1251; do
  "$make_envelope" --id "GEN-$encoding" --okvy_code 26512 --okvy_name "Управління КВЯ" \
    --date_cr 05122026 --MFO_filia 322313 --filia_num 10026 --filia_name "Філія «Тест»" \
    --manifest "$lists/manifest.csv" --encoding "$encoding" \
    --signature "$source_dir/examples/sample-lists/signatures/1.p7s" \
    "$lists" "$work/generated-$encoding.xml"
done

compare() {
  local label=$1 envelope=$2
  local linux_out="$work/$label-linux" windows_out="$work/$label-windows"
  mkdir -p "$linux_out" "$windows_out"
  "$linux" --signatures --json "$envelope" "$linux_out" >"$work/$label-linux.json"
  if ! wine_extract --signatures --json "$(windows_path "$envelope")" "$(windows_path "$windows_out")" \
      >"$work/$label-windows.json" 2>"$work/$label-windows.err"; then
    fail "$label: varnok-extract.exe failed: $(cat "$work/$label-windows.err")"
    return
  fi
  diff -r "$linux_out" "$windows_out" >/dev/null || fail "$label: the written files differ"
  local count
  count=$(find "$windows_out" -type f | wc -l)
  [ "$count" -gt 1 ] || fail "$label: nothing written"
  # The finish text names the folder the Windows way.
  local expected
  expected=$(windows_path "$windows_out")
  python3 - "$work/$label-windows.json" "$expected" <<'EOF' || fail "$label: finish text without the Windows path"
import json, sys
finish = json.load(open(sys.argv[1], encoding="utf-8"))["finish"]
folder = sys.argv[2]
assert folder + "\\" in finish or folder in finish, finish
assert folder + "\\data" in finish, finish
EOF
  echo "ok: $label ($count files identical)"
}

compare sample "$source_dir/examples/sample-envelope.xml"
compare generated-utf8 "$work/generated-UTF-8.xml"
compare generated-1251 "$work/generated-windows-1251.xml"

# The encrypted path: the stand-in built without OpenSSL "decrypts" into what
# its control file names, after reading any key file.
control="$work/control.txt"
printf 'varnok-demo\n' >"$work/password.txt"
cat >"$control" <<EOF
keyfile=$(windows_path "$source_dir/examples/demo-key.p12")
passwordfile=$(windows_path "$work/password.txt")
develop.output=$(windows_path "$source_dir/examples/sample-envelope.xml")
EOF
mkdir -p "$work/encrypted"
if EUSTANDIN_CONTROL=$(windows_path "$control") wine_extract --encrypted \
    "$(windows_path "$source_dir/examples/sample-envelope.enc")" "$(windows_path "$work/encrypted")" \
    >"$work/encrypted.out" 2>&1; then
  diff -r "$work/sample-linux" "$work/encrypted" -x data >/dev/null || fail "encrypted: the written files differ"
  echo "ok: encrypted envelope through the crypto library"
else
  fail "encrypted: $(cat "$work/encrypted.out")"
fi

# The library's messages come in the ANSI code page (1251 here) and must
# arrive as Ukrainian text: code 8 is "cannot be decrypted with this key".
echo "result.EUDevelopData=8" >>"$control"
mkdir -p "$work/refused"
if EUSTANDIN_CONTROL=$(windows_path "$control") wine_extract --encrypted \
    "$(windows_path "$source_dir/examples/sample-envelope.enc")" "$(windows_path "$work/refused")" \
    >"$work/refused.out" 2>&1; then
  fail "refused: a forced decryption failure exited with 0"
else
  message=$(cat "$work/refused.out")
  case "$message" in
    *"Не вдалося розшифрувати дані особистим ключем"*) echo "ok: the library's Ukrainian message arrived: $message" ;;
    *) fail "refused: the library's message did not arrive as Ukrainian text: $message" ;;
  esac
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
