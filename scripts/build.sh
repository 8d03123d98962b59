#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Lumbrek.vst3 (Release) and installs
# it into ~/.vst3, where Linux VST3 hosts look for plug-ins.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMBREK_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMBREK_INSTALL_AFTER_BUILD=ON
cmake --build "$build" --target Lumbrek_VST3 -j"$(nproc)"
echo "Lumbrek.vst3 installed in $HOME/.vst3"
