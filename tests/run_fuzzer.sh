#!/usr/bin/env bash
# Builds a state-restore fuzzer with clang and AddressSanitizer in build/fuzz
# and runs it for a bounded time (default 60 s), seeded and guided by its
# dictionary. Any crash, sanitizer report, input that takes over a second, or
# input that makes a single allocation over 64 MB fails.
#
#   tests/run_fuzzer.sh state [seconds]            the processor's setStateInformation
#   tests/run_fuzzer.sh component-state [seconds]  the built Lumbrek.vst3's IComponent::setState,
#                                                  processor block and the VST3 layer's trailer
#
# FUZZ_FORKS=N runs N fuzzing processes at once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-}"
seconds="${2:-60}"
build="$root/build/fuzz"
flags="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer"

case "$which" in
    state)
        target=lumbrek_state_fuzzer
        inputs="$root/tests/plugin"
        dictionary="$inputs/fuzz-state.dict" ;;
    component-state)
        target=lumbrek_component_state_fuzzer
        inputs="$root/tests/host"
        dictionary="$inputs/fuzz-component-state.dict" ;;
    *)
        echo "usage: $0 state|component-state [seconds]" >&2
        exit 2 ;;
esac

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DLUMBREK_BUILD_FUZZERS=ON
cmake --build "$build" --target "$target" -j"${JOBS:-$(nproc)}"

corpus="$build/$which-corpus"
mkdir -p "$corpus"
fuzzer="$(find "$build" -type f -name "$target" -perm -u+x | head -n1)"
cd "$build"
forks=()
# Forked runs would carry on past a slow input; here it stops them, as it does a single run.
if [ -n "${FUZZ_FORKS:-}" ]; then forks=(-fork="$FUZZ_FORKS" -ignore_timeouts=0 -ignore_ooms=0); fi
"$fuzzer" "${forks[@]}" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=64 \
    -print_final_stats=1 -dict="$dictionary" "$corpus" "$inputs/fuzz-seeds"
