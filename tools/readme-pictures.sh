#!/usr/bin/env bash
# Makes the README's pictures in docs/: "editor.png", the score editor on the demo song under a
# virtual X server, and "pitch.png", the demo song's sung pitch against its notes. Builds what it
# needs optimised into build-pictures/ and works in a machine root and user folders of its own
# (a temporary folder), so the user's own settings and singers are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1

# PICTURES_BIN names a folder of programs already built (with the tests, which build
# readmepictures); else they are built here.
if [ -n "${PICTURES_BIN:-}" ]; then
  BIN=$(cd "$PICTURES_BIN" && pwd)
else
  bash tools/install-deps.sh
  BUILD=build-pictures
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCANTORIX_TESTS=ON -DCANTORIX_BENCH=OFF > /dev/null
  cmake --build "$BUILD" -j "$JOBS" --target readmepictures cantorix cxrender cxreg mksinger MOLKA
  BIN=$(cd "$BUILD/bin" && pwd)
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export CANTORIX_ROOT="$WORK/root" XDG_CACHE_HOME="$WORK/cache" XDG_CONFIG_HOME="$WORK/config" \
       XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$CANTORIX_ROOT" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
bash tools/install-system.sh "$BIN" > /dev/null
mkdir -p docs

# The sung pitch: the demo song rendered as cxrender sings it, then measured.
"$BIN/cxrender" -o "$WORK/song" examples/twinkle.mid > /dev/null
"$BIN/readmepictures" pitch examples/twinkle.mid "$WORK/song" docs/pitch.png 900

# The editor on the demo song, its main window (1024 x 768 at a first start) filling the screen.
cat > "$WORK/shot.sh" <<EOF
set -eu
"$BIN/cantorix" examples/twinkle-sequence.mid > "$WORK/editor.log" 2>&1 &
EDITOR=\$!
for i in \$(seq 120); do
  if xwininfo -root -tree | grep -qF "CANTORIX Editor - twinkle-sequence.mid"; then break; fi
  sleep 1
done
sleep 2
"$BIN/readmepictures" screen docs/editor.png
kill \$EDITOR
wait \$EDITOR || true
EOF
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$WORK/shot.sh"
ls -l docs/editor.png docs/pitch.png
