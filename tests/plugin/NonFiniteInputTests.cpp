/*
 * Checks that NaN and infinite input samples come out once, delayed by the processor's latency,
 * while every other output sample matches a twin run fed zeros in their place. It covers mono and
 * stereo, bypassed or not. A separate direct block checks what the tracker's display ring stores
 * when such samples arrive.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = lumbrek_test::damagedToneRate;
constexpr size_t latency = lumbrek_test::damagedToneLatency;
constexpr size_t nanAt = 30000;
constexpr size_t infinityAt = 30700;

struct NonFiniteCase
{
    const char* name;
    int channels;
    bool bypassed;
};

class NonFiniteInput : public testing::TestWithParam<NonFiniteCase>
{
protected:
    static std::vector<std::vector<float>> run (const NonFiniteCase& c, bool poisoned)
    {
        // The twin gets 0 where the other gets the bad samples, in every channel,
        // so both trackers hear the same.
        return lumbrek_test::processDamagedTone (c.channels, c.bypassed, [poisoned] (auto& audio)
        {
            const auto inf = std::numeric_limits<float>::infinity();
            for (size_t ch = 0; ch < audio.size(); ++ch)
            {
                audio[ch][nanAt] = poisoned ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
                // In stereo the left channel gets +inf and the right gets -inf, so a mean of the
                // two channels is NaN rather than an infinity.
                audio[ch][infinityAt] = poisoned ? (ch == 0 ? inf : -inf) : 0.0f;
            }
        });
    }
};

TEST_P (NonFiniteInput, PassesOnceDelayedAndTheEqualisedSignalGoesOn)
{
    const auto& c = GetParam();
    const auto poisoned = run (c, true);
    const auto twin = run (c, false);

    // The bad samples themselves pass once, delayed; all else is the twin's.
    for (size_t ch = 0; ch < poisoned.size(); ++ch)
        for (const auto at : { nanAt + latency, infinityAt + latency })
            EXPECT_FALSE (std::isfinite (poisoned[ch][at])) << ch << " " << at;

    // Every other output sample must equal the twin's, so the bad input leaves no lasting trace in
    // the equalised signal that follows.
    lumbrek_test::expectEqualToTwinOutside (
        poisoned, twin, [] (size_t i) { return i == nanAt + latency || i == infinityAt + latency; },
        infinityAt + latency + 1);
}

INSTANTIATE_TEST_SUITE_P (Processor,
                          NonFiniteInput,
                          testing::Values (NonFiniteCase { "Mono", 1, false },
                                           NonFiniteCase { "MonoBypassed", 1, true },
                                           NonFiniteCase { "Stereo", 2, false },
                                           NonFiniteCase { "StereoBypassed", 2, true }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (NonFiniteInputSeenByTheTracker, BecomesZeroInTheDisplayRing)
{
    LumbrekAudioProcessor p;
    p.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> buffer (2, 4);
    const float left[] { 1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.5f };
    const float right[] { 0.0f, 0.25f, 0.25f, 0.5f };
    buffer.copyFrom (0, 0, left, 4);
    buffer.copyFrom (1, 0, right, 4);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // The ring holds the mean of the channels per sample: (1 + 0) / 2 = 0.5 and (0.5 + 0.5) / 2 =
    // 0.5. The NaN and infinite left samples make their means non-finite, and those are stored as
    // 0.
    EXPECT_EQ (p.analysisRing[0].load(), 0.5f);
    EXPECT_EQ (p.analysisRing[1].load(), 0.0f);
    EXPECT_EQ (p.analysisRing[2].load(), 0.0f);
    EXPECT_EQ (p.analysisRing[3].load(), 0.5f);
}
} // namespace
