#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the plug-in, the tests and the
# benchmarks, and runs every test (under a virtual X display, since the editor
# and host tests open windows).
#
#   scripts/test.sh             Release build in build/ (what CI runs)
#   scripts/test.sh --sanitize  the same suite built with AddressSanitizer and
#                               UndefinedBehaviorSanitizer in build-sanitize/;
#                               any report, leaks included, fails its test
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

case "${1:-}" in
    "") sanitize=0 ;;
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"

if [ "$sanitize" = 0 ]; then
    build="${LUMBREK_BUILD_DIR:-$root/build}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMBREK_BUILD_TESTS=ON
else
    build="${LUMBREK_BUILD_DIR:-$root/build-sanitize}"
    # gcc's own sanitizer runtimes, which come with g++. RelWithDebInfo keeps
    # Release's NDEBUG, so the same code runs, and gives the reports line numbers.
    flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMBREK_BUILD_TESTS=ON \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
    # A report stops the program, so its test fails; a leak is reported at exit.
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

cmake --build "$build" -j"$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
