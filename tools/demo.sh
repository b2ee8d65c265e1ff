#!/usr/bin/env bash
# Shows what the built system can do today: the singers installed on this machine, as the voice
# database manager and the engine see them; each shipped phrase sung by its synthetic singer
# through the engine into a WAVE file in the user's cache folder; then, on a desktop, the singer
# editor opens on the singers.
set -euo pipefail
mkdir -p "${1:-build/bin}"
BIN=$(cd "${1:-build/bin}" && pwd)
if [ ! -x "$BIN/cxsingers" ]; then
  echo "demo: $BIN/cxsingers is missing" >&2
  exit 1
fi
"$BIN/cxsingers"

# The phrases, sung into the user's cache folder (private to the user, as the system keeps
# its rendered audio).
if [ ! -x "$BIN/cxsing" ]; then
  echo "demo: $BIN/cxsing is missing" >&2
  exit 1
fi
PHRASES=$(cd "$(dirname "$0")/../resources/phrases" && pwd)
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/cantorix"
OUT="$CACHE/phrases"
mkdir -p "$OUT"
chmod 700 "$CACHE" "$OUT"
for score in "$PHRASES"/*.txt; do
  "$BIN/cxsing" -o "$OUT/$(basename "${score%.txt}").wav" "$score"
done
echo "The sung phrases are in $OUT"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  echo "Opening the singer editor..."
  "$BIN/cxsingers" --edit
else
  echo "(No display: on a desktop the singer editor opens here.)"
fi
