#!/usr/bin/env bash
# Shows what the built system can do today: the singers installed on this machine, as the voice
# database manager and the engine see them; on a desktop, the singer editor opens on them.
set -euo pipefail
mkdir -p "${1:-build/bin}"
BIN=$(cd "${1:-build/bin}" && pwd)
if [ ! -x "$BIN/cxsingers" ]; then
  echo "demo: $BIN/cxsingers is missing" >&2
  exit 1
fi
"$BIN/cxsingers"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  echo "Opening the singer editor..."
  "$BIN/cxsingers" --edit
else
  echo "(No display: on a desktop the singer editor opens here.)"
fi
