#!/usr/bin/env bash
# Registers a built system under the machine root, as an installer would: the voice and
# expression folders, created under the machine root and named in the machine registry
# (a folder that is already registered is kept), and the built voice database manager library
# as the one that every program loads (SOFTWARE\CANTORIX\COMMON\DBMANAGER "Path").
set -euo pipefail
mkdir -p "${1:-build/bin}"
BIN=$(cd "${1:-build/bin}" && pwd)
if [ ! -x "$BIN/cxreg" ]; then
  echo "install: $BIN/cxreg is missing; nothing registered" >&2
  exit 0
fi
REGISTRY=$("$BIN/cxreg" root)
ROOT=$(dirname "$REGISTRY")
echo "install: machine root $ROOT"

# register KEY NAME FOLDER: creates FOLDER and names it under KEY NAME unless already named.
register() {
  local key=$1 name=$2 folder=$3
  if current=$("$BIN/cxreg" get "$key" "$name" 2>/dev/null); then
    mkdir -p "$current"
    echo "install: $name kept: $current"
  else
    mkdir -p "$folder"
    "$BIN/cxreg" set "$key" "$name" --sz "$folder/"
    echo "install: $name = $folder/"
  fi
}
register 'Software\CANTORIX\DATABASE\VOICE' VoiceDir "$ROOT/voice"
register 'Software\CANTORIX\DATABASE\EXPRESSION' ExpressionDir "$ROOT/expression"

# The manager library by its real path: the platform's loader takes a ".so" path as it stands.
if [ -f "$BIN/libQPL.so" ]; then
  "$BIN/cxreg" set 'SOFTWARE\CANTORIX\COMMON\DBMANAGER' Path --sz "$BIN/libQPL.so"
  echo "install: DBMANAGER Path = $BIN/libQPL.so"
else
  echo "install: $BIN/libQPL.so is missing; no manager registered" >&2
fi

# The singer editor library, which the editor loads by VOICEEDITOR "PATH".
if [ -f "$BIN/libMOLKA.so" ]; then
  "$BIN/cxreg" set 'SOFTWARE\CANTORIX\COMMON\VOICEEDITOR' PATH --sz "$BIN/libMOLKA.so"
  echo "install: VOICEEDITOR PATH = $BIN/libMOLKA.so"
else
  echo "install: $BIN/libMOLKA.so is missing; no singer editor registered" >&2
fi

# The synthetic singers: the Japanese voice at bank 0, the English voice at bank 1 (program 0
# each) and the expression database, installed through the voice database manager library.
# A second run finds them installed and changes nothing.
if [ -x "$BIN/mksinger" ]; then
  "$BIN/mksinger" --install
else
  echo "install: $BIN/mksinger is missing; no singer installed" >&2
fi
