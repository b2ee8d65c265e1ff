#!/usr/bin/env bash
# Builds CANTORIX optimised and runs what the system can do so far.
# Does its own set-up on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
# Let ccache share objects between clones of the repository.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1

bash tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DCANTORIX_TESTS=OFF -DCANTORIX_BENCH=OFF
cmake --build build -j "$JOBS"

bash tools/install-system.sh build/bin
bash tools/demo.sh build/bin

# The demo song, sung by both singers into WAVE files in the user's cache folder; on a machine
# with a sound device it is then sung again live.
PLAY=()
if [ -z "${CI:-}" ] && { compgen -G "/dev/snd/pcmC*D*p" > /dev/null || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; }; then
  PLAY=(--play)
fi
build/bin/cxrender "${PLAY[@]}" examples/twinkle.mid

# On a desktop, the editor opens on the same song as the editor's own sequence file.
if [ -z "${CI:-}" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "Opening the editor on examples/twinkle-sequence.mid"
  exec build/bin/cantorix examples/twinkle-sequence.mid
fi
