#!/usr/bin/env bash
# Installs what is missing, builds the system into build/ and starts the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target kestrova_player
exec build/bin/kestrova "$@"
