#!/usr/bin/env bash
# Builds the state-restore fuzzer with clang and AddressSanitizer in build/fuzz
# and runs it for a bounded time (default 60 s), seeded with valid blocks and
# guided by an XML dictionary. Any crash, sanitizer report or input that takes
# over a second fails. FUZZ_FORKS=N runs N fuzzing processes at once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-60}"
build="$root/build/fuzz"
flags="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DLUMBREK_BUILD_FUZZERS=ON
cmake --build "$build" --target lumbrek_state_fuzzer -j"${JOBS:-$(nproc)}"

corpus="$build/state-corpus"
mkdir -p "$corpus"
fuzzer="$(find "$build" -type f -name lumbrek_state_fuzzer -perm -u+x | head -n1)"
cd "$build"
forks=()
# Forked runs would carry on past a slow input; here it stops them, as it does a single run.
if [ -n "${FUZZ_FORKS:-}" ]; then forks=(-fork="$FUZZ_FORKS" -ignore_timeouts=0 -ignore_ooms=0); fi
"$fuzzer" "${forks[@]}" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=4096 -print_final_stats=1 \
    -dict="$root/tests/plugin/fuzz-state.dict" "$corpus" "$root/tests/plugin/fuzz-seeds"
