#!/usr/bin/env bash
# Installs what is missing, builds the system into build/ (or $TARSK_BUILD_DIR) and starts
# the player with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TARSK_BUILD_DIR:-build}
bash tools/install-deps.sh
# The compiler cache (where there is one) is shared by every clone: paths are taken from
# the checkout's root, and debug information does not tie an object to its folder.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target kestrova_player
exec "$build/bin/kestrova" "$@"
