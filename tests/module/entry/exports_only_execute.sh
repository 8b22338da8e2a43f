#!/bin/sh
# The module must export Execute and nothing else: the host looks up that one name.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $3}')
if [ "$symbols" != "Execute" ]; then
  echo "expected Execute alone, found:" >&2
  echo "$symbols" >&2
  exit 1
fi
