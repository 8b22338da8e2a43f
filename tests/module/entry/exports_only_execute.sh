#!/bin/sh
# The module must export Execute and nothing else: the host looks up that one name. On Windows
# the name is undecorated, as the C convention gives it (no leading "_", no "@4").
set -eu
if [ "$(head -c 2 "$1")" = "MZ" ]; then
  objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
  symbols=$("$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^[[:space:]]*\[/ { print $NF; next }
    table { table = 0 }')
else
  symbols=$(nm -D --defined-only "$1" | awk '{print $3}')
fi
if [ "$symbols" != "Execute" ]; then
  echo "expected Execute alone, found:" >&2
  echo "$symbols" >&2
  exit 1
fi
