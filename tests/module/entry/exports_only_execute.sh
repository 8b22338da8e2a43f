#!/bin/sh
# The module must export Execute and nothing else: the host looks up that one name. On Windows
# the name is undecorated, as the C convention gives it (no leading "_", no "@4"), and the DLL
# needs nothing beside it but Windows and the host's library.
set -eu
if [ "$(head -c 2 "$1")" = "MZ" ]; then
  objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)
  symbols=$("$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^[[:space:]]*\[/ { print $NF; next }
    table { table = 0 }')
  # It carries its C++ runtime: beside Windows it needs the host's library alone.
  imports=$("$objdump" -p "$1" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
  if [ "$imports" != "KERNEL32.dll SysFuncs.dll msvcrt.dll " ]; then
    echo "expected to need KERNEL32.dll, msvcrt.dll and SysFuncs.dll alone, found: $imports" >&2
    exit 1
  fi
else
  symbols=$(nm -D --defined-only "$1" | awk '{print $3}')
fi
if [ "$symbols" != "Execute" ]; then
  echo "expected Execute alone, found:" >&2
  echo "$symbols" >&2
  exit 1
fi
