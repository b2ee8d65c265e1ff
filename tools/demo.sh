#!/usr/bin/env bash
# Shows what the built system can do today.
set -euo pipefail
mkdir -p "${1:-build/bin}"
BIN=$(cd "${1:-build/bin}" && pwd)
echo "Built into $BIN:"
ls "$BIN"
if [ -x "$BIN/cxreg" ]; then
  echo
  echo "Machine-wide registry ($("$BIN/cxreg" root)):"
  for key in 'Software\CANTORIX\DATABASE\VOICE' 'Software\CANTORIX\DATABASE\EXPRESSION' \
             'SOFTWARE\CANTORIX\COMMON\DBMANAGER'; do
    echo "  $key"
    "$BIN/cxreg" list "$key" 2>/dev/null | sed 's/^/    /' || echo "    (nothing registered yet)"
  done
fi
