#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the plug-in, the tests and the
# benchmarks, and runs every test (under a virtual X display, since the editor
# and host tests open windows).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMBREK_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMBREK_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
