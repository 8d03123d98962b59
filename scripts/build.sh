#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Lumbrek.vst3 (Release) and installs
# it into ~/.vst3, where Linux VST3 hosts look for plug-ins.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMBREK_BUILD_DIR:-$root/build}"
bundle="$build/Lumbrek_artefacts/Release/VST3/Lumbrek.vst3"
install_dir="$HOME/.vst3"

"$root/scripts/setup.sh"
# Only what the plug-in needs: no tests or benchmarks to look up or configure.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMBREK_BUILD_TESTS=OFF
cmake --build "$build" --target Lumbrek_VST3 -j"$(nproc)"

# Installed here rather than by a build setting, so no later build in the same
# tree (the tests' included) copies into the user's plug-in folder.
[ -d "$bundle" ] || { echo "build: no bundle at $bundle" >&2; exit 1; }
mkdir -p "$install_dir"
rm -rf "$install_dir/Lumbrek.vst3"
cp -R "$bundle" "$install_dir/"
echo "Lumbrek.vst3 installed in $install_dir"
