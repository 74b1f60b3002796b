#!/usr/bin/env bash
# tests/windows/compare-extract.sh LINUX_BUILD WINDOWS_BUILD PREFIX
# varnok-extract.exe under Wine (Ukrainian locale, ANSI code page 1251) must
# write the same bytes as the Linux build on the sample envelope and on
# generated ones, name Windows paths in its finish text, decrypt through the
# crypto library that the stand-in's control file drives, and pass on the
# library's Ukrainian messages intact; and that every declared single-byte
# encoding decodes byte for byte as on Linux.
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

# Every single-byte encoding a document may declare decodes byte for byte
# alike: a header field holding every byte from 0x80 to 0xFF, another every
# printable ASCII character, in each of them.
compare_decoding() {
  local encoding=$1 envelope="$work/decoding-$1.xml"
  python3 - "$encoding" "$envelope" <<'EOF'
import base64, gzip, sys
encoding, path = sys.argv[1], sys.argv[2]
fields = b"".join(b"<%s>%s</%s>" % (n, v, n) for n, v in [
    (b"okvy_code", b"1"), (b"okvy_name", b"n"), (b"date_cr", b"05122026"), (b"MFO_filia", b"1"),
    (b"filia_num", b"1"), (b"filia_name", b"f"), (b"full_sum", b"1"), (b"full_lines", b"1")])
entry = (b"<branch><branch_num>1</branch_num><branch_sum>1</branch_sum><branch_lines>1</branch_lines>"
         b"<date_pay>05122026</date_pay><file_name>list.txt</file_name><file_data>%s</file_data></branch>"
         % base64.b64encode(gzip.compress(b"list\n")))
description = (b'<?xml version="1.0" encoding="UTF-8"?><description_files>' + fields + b"<branches>" + entry
               + b"</branches></description_files>")
high = bytes(range(0x80, 0x100))
ascii = bytes(range(0x20, 0x7F)).replace(b"&", b"&amp;").replace(b"<", b"&lt;")
outer = (b'<?xml version="1.0" encoding="' + encoding.encode() + b'"?>\n<paymentlists><id>' + high
         + b"</id><okvy_name>" + ascii + b"</okvy_name>" + fields.replace(b"<okvy_name>n</okvy_name>", b"")
         + b"<files_data>" + base64.b64encode(gzip.compress(description)) + b"</files_data><ecp_list/></paymentlists>\n")
open(path, "wb").write(outer)
EOF
  mkdir -p "$work/decoding-$encoding-linux" "$work/decoding-$encoding-windows"
  local linux_status=0 windows_status=0
  "$linux" --json "$envelope" "$work/decoding-$encoding-linux" >"$work/decoding-$encoding-linux.json" 2>&1 || linux_status=$?
  wine_extract --json "$(windows_path "$envelope")" "$(windows_path "$work/decoding-$encoding-windows")" \
    >"$work/decoding-$encoding-windows.json" 2>&1 || windows_status=$?
  if [ "$linux_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
    fail "decoding $encoding: exit $linux_status on Linux, $windows_status on Windows: $(cat "$work/decoding-$encoding-linux.json" "$work/decoding-$encoding-windows.json")"
    return
  fi
  python3 - "$work/decoding-$encoding-linux.json" "$work/decoding-$encoding-windows.json" <<'EOF' || { fail "decoding $encoding: the texts differ"; return; }
import json, sys
linux, windows = (json.load(open(p, encoding="utf-8"))["header"] for p in sys.argv[1:3])
for field in ("id", "okvy_name"):
    a, b = linux[field], windows[field]
    if a != b:
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                print(f"  {field} position {i}: Linux U+{ord(x):04X}, Windows U+{ord(y):04X}", file=sys.stderr)
        sys.exit(1)
EOF
  echo "ok: $encoding decodes alike"
}
for encoding in windows-1250 cp1250 windows-1251 cp1251 x-cp1251 windows-1252 cp1252 windows-1253 cp1253 \
    windows-1254 cp1254 windows-1257 cp1257 ibm866 cp866 koi8-r koi8-u koi8-ru iso-8859-1 iso-8859-2 iso-8859-5 \
    iso-8859-13 iso-8859-15 us-ascii ascii; do
  compare_decoding "$encoding"
done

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
