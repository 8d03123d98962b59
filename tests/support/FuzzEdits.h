#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The edits a fuzzer makes between a restore and the next save: a new value
// for each of `count` parameters, drawn from a generator seeded by the input
// and the round, so a finding replays on its own. Half the time a parameter
// takes the value that writes the longest text, which reaches the edge of the
// size bound.
namespace lumbrek_test
{
inline std::vector<float> fuzzEditValues (const std::uint8_t* data, std::size_t size, int round,
                                          const std::vector<float>& longestWriting)
{
    // FNV-1a over the input and the round.
    std::uint64_t state = 0xcbf29ce484222325ull;
    const auto mix = [&state] (std::uint8_t byte) { state = (state ^ byte) * 0x100000001b3ull; };
    for (std::size_t i = 0; i < size; ++i)
        mix (data[i]);
    mix (static_cast<std::uint8_t> (round));

    std::vector<float> values;
    for (const auto longest : longestWriting)
    {
        // xorshift64*
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const auto draw = state * 0x2545f4914f6cdd1dull;
        values.push_back ((draw & 1) != 0 ? longest : static_cast<float> (draw >> 40) / static_cast<float> (1ull << 24));
    }
    return values;
}
} // namespace lumbrek_test
