#!/bin/sh
# Fails when `ldd -r` reports an undefined symbol in the given shared object.
set -eu
binary="$1"
[ -f "$binary" ] || { echo "no such binary: $binary"; exit 1; }
report="$(ldd -r "$binary" 2>&1)" || { echo "$report"; exit 1; }
echo "$report"
if echo "$report" | grep -q "undefined symbol"; then
    echo "FAIL: $binary has undefined symbols"
    exit 1
fi
echo "OK: no undefined symbols in $binary"
