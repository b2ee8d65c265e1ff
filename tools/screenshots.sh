#!/usr/bin/env bash
# Starts the editor on the demo song under a virtual X server, with its icon palette open beside
# it, and writes screenshots of the main window and of the palette as PNG files; fails when
# either picture is blank. Also says how long the program took from its start until its main
# window was on the screen.
#   tools/screenshots.sh [BIN [OUT]]    (defaults: build/bin and the "screenshots" folder beside it)
# The system is installed into a temporary machine root with user folders of its own, so the
# user's own settings and singers are never touched.
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "${1:-build/bin}" && pwd)
OUT=${2:-$BIN/../screenshots}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SONG="$SOURCE/examples/twinkle-sequence.mid"
TITLE="CANTORIX Editor - $(basename "$SONG")"
PALETTE="CANTORIX Icon Palette"

for tool in Xvfb xwininfo; do
  if ! command -v "$tool" > /dev/null; then
    echo "screenshots: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 1
  fi
done
for program in cantorix cxshot; do
  if [ ! -x "$BIN/$program" ]; then
    echo "screenshots: $BIN/$program is missing" >&2
    exit 1
  fi
done

WORK=$(mktemp -d)
XVFB_PID=
EDITOR_PID=
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2> /dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2> /dev/null || true
}
cleanup() {
  stop "$EDITOR_PID"
  stop "$XVFB_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

export CANTORIX_ROOT="$WORK/root" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" \
       XDG_RUNTIME_DIR="$WORK/runtime" XDG_DATA_HOME="$WORK/data"
mkdir -p "$CANTORIX_ROOT" "$XDG_CONFIG_HOME/cantorix" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
if ! bash "$SOURCE/tools/install-system.sh" "$BIN" > "$WORK/install.log" 2>&1; then
  cat "$WORK/install.log" >&2
  exit 1
fi
# The palette open beside the main window, as a user who showed it leaves it, and the sound
# going to a sound device that plays nothing, the same on every machine (an ALSA null device):
# the pictures need no sound, and no question about the device stops the start.
cat > "$XDG_CONFIG_HOME/cantorix/cantorix.ini" << 'EOF'
[ShowCmd]
IconPalette=1
[WndRect]
MainWnd=0,0,1000,720
IconPalette=1010,0,1270,520
[Audio]
AudioOut=default
EOF
printf 'pcm.!default {\n  type null\n}\n' > "$WORK/asound.conf"

# A display nobody uses.
DISPLAY_NUMBER=$((200 + $$ % 700))
while [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ] || [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; do
  DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
export DISPLAY=":$DISPLAY_NUMBER"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset > "$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  xwininfo -root > /dev/null 2>&1 && break
  sleep 0.1
done
if ! xwininfo -root > /dev/null 2>&1; then
  echo "screenshots: the virtual X server did not start" >&2
  cat "$WORK/xvfb.log" >&2
  exit 1
fi

# The window's id, by the start of its title; empty while there is none.
window_id() {
  xwininfo -root -tree 2> /dev/null | grep -F "\"$1" | head -1 | awk '{print $1}' || true
}

start=$(date +%s%N)
ALSA_CONFIG_PATH="$WORK/asound.conf" JACK_NO_START_SERVER=1 QT_QPA_PLATFORM=xcb \
  "$BIN/cantorix" "$SONG" > "$WORK/editor.log" 2>&1 &
EDITOR_PID=$!
MAIN=
for _ in $(seq 2400); do
  MAIN=$(window_id "$TITLE")
  [ -n "$MAIN" ] && break
  kill -0 "$EDITOR_PID" 2> /dev/null || break
  sleep 0.05
done
shown=$(date +%s%N)
if [ -z "$MAIN" ]; then
  echo "screenshots: the editor's main window did not appear" >&2
  cat "$WORK/editor.log" >&2
  exit 1
fi
echo "screenshots: the main window was on the screen $(( (shown - start) / 1000000 )) ms after the start"
PAL=
for _ in $(seq 200); do
  PAL=$(window_id "$PALETTE")
  [ -n "$PAL" ] && break
  sleep 0.05
done
if [ -z "$PAL" ]; then
  echo "screenshots: the icon palette did not appear" >&2
  cat "$WORK/editor.log" >&2
  exit 1
fi
# The first paint of both windows.
sleep 2

status=0
QT_QPA_PLATFORM=xcb "$BIN/cxshot" "$MAIN" "$OUT/editor-main.png" || status=1
QT_QPA_PLATFORM=xcb "$BIN/cxshot" "$PAL" "$OUT/editor-icon-palette.png" || status=1
if [ $status -ne 0 ]; then
  cat "$WORK/editor.log" >&2
fi
exit $status
