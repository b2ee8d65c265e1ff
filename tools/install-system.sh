#!/usr/bin/env bash
# Registers a built system under the machine root, as an installer would:
# the machine-wide registry paths and the voice and expression folders.
set -euo pipefail
mkdir -p "${1:-build/bin}"
BIN=$(cd "${1:-build/bin}" && pwd)
if [ ! -x "$BIN/cxreg" ]; then
  echo "install: $BIN/cxreg is missing; nothing registered" >&2
  exit 0
fi
echo "install: registry at $("$BIN/cxreg" root)"
