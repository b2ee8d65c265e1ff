#!/usr/bin/env bash
# Shows what the built system can do today.
set -euo pipefail
mkdir -p "${1:-build/bin}"
BIN=$(cd "${1:-build/bin}" && pwd)
echo "Built into $BIN:"
ls "$BIN"
if [ -x "$BIN/cxreg" ]; then
  echo
  echo "Machine-wide registry (SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER):"
  "$BIN/cxreg" list 'SOFTWARE\CANTORIX\COMMON\DBMANAGER' || echo "  (nothing registered yet)"
fi
