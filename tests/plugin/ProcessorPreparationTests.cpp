/*
 * Checks what prepareToPlay leaves behind in LumbrekAudioProcessor, reading private state through
 * LumbrekProcessorTestAccess. A parameterised table feeds it valid and invalid sample rates. For
 * each rate the test checks the prepared rate, the reported latency, the zeroed dry delay lines,
 * the bypass ramp length and the flat peaking filters. Further tests check three more things: a
 * bypass set before preparation applies at once, and a second preparation at the same rate clears
 * all stream state but keeps parameter values. Blocks larger than the announced maximum still come
 * out as the input delayed by the latency.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Access = LumbrekProcessorTestAccess;
using obrent::drovask::Biquad;

// Steps the bypass ramp needs from 0 to 1, counted on a copy.
int rampSteps (LumbrekAudioProcessor& p)
{
    // The processor's own smoother is left as it was. Forcing the ramp from 0 to 1 makes the count
    // the full ramp length whatever the bypass state is. The cap of a million steps ends the loop
    // if smoothing never stops.
    auto mix = Access::bypassMix (p);
    mix.setCurrentAndTargetValue (0.0f);
    mix.setTargetValue (1.0f);
    int steps = 0;
    while (mix.isSmoothing() && steps < 1000000)
    {
        mix.getNextValue();
        ++steps;
    }
    return steps;
}

// EXPECT_EQ on floats demands bit-identical values, so the processor's sections must match a fresh
// designPeaking result to the last bit, not merely describe an equivalent filter.
void expectCoefficients (const Biquad& actual, const Biquad& expected)
{
    EXPECT_EQ (actual.b0, expected.b0);
    EXPECT_EQ (actual.b1, expected.b1);
    EXPECT_EQ (actual.b2, expected.b2);
    EXPECT_EQ (actual.a1, expected.a1);
    EXPECT_EQ (actual.a2, expected.a2);
}

// One row of the preparation table: the rate handed to prepareToPlay and everything expected to
// follow from it.
struct PreparationCase
{
    const char* name;
    double rate;
    // The rate the processor actually works at; every invalid input in the table falls back to
    // 44100.
    double preparedRate;
    // In the table this is the rate times 0.01, rounded half up: 22050 gives 220.5, which becomes
    // 221.
    int latency;
    // In the table this is the rate times 0.012, rounded down: 44100 gives 529.2, which becomes
    // 529, and 22050 gives 264.6, which becomes 264.
    int rampSteps;
    float fundamentalHz; // where the flat bands end up
    float secondHz;
};

class Preparation : public testing::TestWithParam<PreparationCase>
{
};

TEST_P (Preparation, DerivesLatencyLinesRampAndFlatBands)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor p;
    p.prepareToPlay (c.rate, 512);

    // The stored count and the value the host reads through getLatencySamples must agree.
    EXPECT_EQ (Access::preparedSampleRate (p), c.preparedRate);
    EXPECT_EQ (Access::latencySamples (p), c.latency);
    EXPECT_EQ (p.getLatencySamples(), c.latency);

    for (const auto& line : Access::dryDelayLines (p))
    {
        // One slot more than the latency: at 44100, with 441 samples of delay, each line holds 442
        // zeroed floats.
        ASSERT_EQ (line.size(), static_cast<size_t> (c.latency + 1));
        for (auto sample : line)
            EXPECT_EQ (sample, 0.0f);
    }
    EXPECT_EQ (Access::dryWritePos (p)[0], 0);
    EXPECT_EQ (Access::dryWritePos (p)[1], 0);
    EXPECT_EQ (rampSteps (p), c.rampSteps);

    Biquad fundamental, second;
    // The reference sections use the arguments the processor is expected to use, with a gain of 0
    // dB, which makes each section flat.
    obrent::drovask::designPeaking (fundamental, c.preparedRate, c.fundamentalHz, 2.1f, 0.0f);
    obrent::drovask::designPeaking (second, c.preparedRate, c.secondHz, 2.6f, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Labels any failure below with the channel index.
        SCOPED_TRACE (ch);
        const auto& f = Access::fundamentalFilters (p)[static_cast<size_t> (ch)];
        const auto& s = Access::secondHarmonicFilters (p)[static_cast<size_t> (ch)];
        expectCoefficients (f, fundamental);
        expectCoefficients (s, second);
        // Flat means unity: b0 = 1, b1 = a1, b2 = a2.
        EXPECT_EQ (f.b0, 1.0f);
        EXPECT_EQ (f.b1, f.a1);
        EXPECT_EQ (f.b2, f.a2);
    }
}

// Zero, negative, NaN, infinite and over-large rates all expect exactly the 44100 results. In the
// last two rows both bands expect the same frequency. At 100 Hz the latency and the ramp shrink to
// a single sample.
INSTANTIATE_TEST_SUITE_P (
    Processor,
    Preparation,
    testing::Values (PreparationCase { "Zero", 0.0, 44100.0, 441, 529, 440.0f, 880.0f },
                     PreparationCase { "Negative", -48000.0, 44100.0, 441, 529, 440.0f, 880.0f },
                     PreparationCase { "NaN", std::numeric_limits<double>::quiet_NaN(), 44100.0, 441, 529, 440.0f, 880.0f },
                     PreparationCase { "Infinity", std::numeric_limits<double>::infinity(), 44100.0, 441, 529, 440.0f, 880.0f },
                     // So high that the hold and latency counts would overflow an int.
                     PreparationCase { "FarTooHigh", 1e10, 44100.0, 441, 529, 440.0f, 880.0f },
                     PreparationCase { "LargestFinite", std::numeric_limits<double>::max(), 44100.0, 441, 529, 440.0f, 880.0f },
                     PreparationCase { "Rate44100", 44100.0, 44100.0, 441, 529, 440.0f, 880.0f },
                     PreparationCase { "Rate48000", 48000.0, 48000.0, 480, 576, 440.0f, 880.0f },
                     PreparationCase { "Rate96000", 96000.0, 96000.0, 960, 1152, 440.0f, 880.0f },
                     PreparationCase { "Rate22050RoundsHalfUp", 22050.0, 22050.0, 221, 264, 440.0f, 880.0f },
                     PreparationCase { "Rate1000", 1000.0, 1000.0, 10, 12, 400.0f, 400.0f },
                     PreparationCase { "Rate100", 100.0, 100.0, 1, 1, 20.0f, 20.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A bypass set before preparation must apply at once: current and target both equal the end value
// and no ramp runs, so the first block is neither a fade in nor a fade out.
TEST (Preparation, BypassStateAtPreparationAppliesWithoutRamp)
{
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed);
        LumbrekAudioProcessor p;
        lumbrek_test::setParameter (p, ParameterIds::bypass, bypassed ? 1.0f : 0.0f);
        p.prepareToPlay (44100.0, 512);

        auto& mix = Access::bypassMix (p);
        EXPECT_EQ (mix.getCurrentValue(), bypassed ? 1.0f : 0.0f);
        EXPECT_EQ (mix.getTargetValue(), bypassed ? 1.0f : 0.0f);
        EXPECT_FALSE (mix.isSmoothing());
    }
}

// The 12 dB fundamental gain would change any processed signal. Output that equals the delayed
// input exactly therefore shows that no wet signal leaks in while bypassed from the start.
TEST (Preparation, BypassedFromTheStartTheFirstBlockIsTheDelayedDrySignal)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::bypass, 1.0f);
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    p.prepareToPlay (44100.0, 512);

    std::vector<std::vector<float>> audio (2, std::vector<float> (2048));
    for (int i = 0; i < 2048; ++i)
        audio[0][static_cast<size_t> (i)] = audio[1][static_cast<size_t> (i)] = lumbrek_test::harmonicTone (i, 44100.0, 200.0);
    const auto input = audio;
    lumbrek_test::processInBlocks (p, audio, 2048);

    for (size_t i = 0; i < 2048; ++i)
    {
        // The first 441 samples are the zeros the cleared delay lines hold. After that, sample i
        // equals input i − 441, which is 10 ms at 44100. Only channel 0 is compared.
        const auto expected = i < 441 ? 0.0f : input[0][i - 441];
        ASSERT_NEAR (audio[0][i], expected, 1.0e-6f) << i;
    }
}

// A full second of tone is processed, and then the pitch-hold and display fields are forced by
// hand. This way every field checked after the second prepareToPlay was dirty before it.
TEST (Preparation, AgainClearsAllStreamStateAndKeepsTheLatencyWhenTheRateIsUnchanged)
{
    LumbrekAudioProcessor p;
    lumbrek_test::TestPlayHead playHead;
    // The play head gives the transport fields checked below a source to be set from while
    // processing.
    p.setPlayHead (&playHead);
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 9.0f);
    p.prepareToPlay (48000.0, 256);

    // Dirty everything the stream touches.
    std::vector<std::vector<float>> audio (2, std::vector<float> (48000));
    for (size_t i = 0; i < audio[0].size(); ++i)
        audio[0][i] = audio[1][i] = lumbrek_test::harmonicTone (static_cast<int> (i), 48000.0, 180.0);
    lumbrek_test::processInBlocks (p, audio, 256, &playHead);
    Access::heldPitchHz (p) = 200.0f;
    Access::heldConfidence (p) = 0.5f;
    Access::holdActive (p) = true;
    Access::holdSamples (p) = 77;
    p.displayPitchHz.store (200.0f);
    ASSERT_NE (p.analysisRingWriteCount.load(), 0u);

    // Same rate, only the block size differs, so the latency stays at 480 (10 ms at 48000).
    p.prepareToPlay (48000.0, 1024); // a new block size only
    EXPECT_EQ (p.getLatencySamples(), 480);

    for (const auto* sections : { &Access::fundamentalFilters (p), &Access::secondHarmonicFilters (p) })
        for (const auto& section : *sections)
        {
            EXPECT_EQ (section.z1, 0.0f);
            EXPECT_EQ (section.z2, 0.0f);
            EXPECT_EQ (section.b0, 1.0f); // flat again, whatever the gain
        }
    for (const auto& line : Access::dryDelayLines (p))
        for (auto sample : line)
            ASSERT_EQ (sample, 0.0f);
    EXPECT_EQ (Access::dryWritePos (p)[0], 0);
    EXPECT_EQ (Access::dryWritePos (p)[1], 0);
    EXPECT_EQ (p.analysisRingWriteCount.load(), 0u);
    for (const auto& sample : p.analysisRing)
        ASSERT_EQ (sample.load(), 0.0f);
    EXPECT_EQ (Access::heldPitchHz (p), 0.0f);
    EXPECT_EQ (Access::heldConfidence (p), 0.0f);
    EXPECT_EQ (Access::holdSamples (p), 0);
    EXPECT_FALSE (Access::holdActive (p));
    EXPECT_EQ (p.displayPitchHz.load(), 0.0f);
    EXPECT_EQ (p.displayConfidence.load(), 0.0f);
    EXPECT_FALSE (Access::lastTimeInSamples (p).has_value());
    EXPECT_FALSE (Access::wasPlaying (p));
    EXPECT_EQ (Access::pitchTracker (p).f0Hz, 0.0f);
    EXPECT_FALSE (Access::pitchTracker (p).voiced);
    // The parameter itself is untouched: the 9 dB set before the first preparation still reads
    // back through convertFrom0to1.
    EXPECT_EQ (p.parameters.getParameter (ParameterIds::fundamentalGainDb)->convertFrom0to1 (
                   p.parameters.getParameter (ParameterIds::fundamentalGainDb)->getValue()),
               9.0f);
}

// Prepared for 64-sample blocks, then fed a single 4000-sample block. With both gains at their 0
// dB default, each channel must equal its input delayed by 441 samples, bit for bit. The right
// channel is the negated left, so any mixing between channels would show.
TEST (Preparation, BlocksLongerThanTheAnnouncedMaximumAreProcessedNormally)
{
    LumbrekAudioProcessor p;
    p.prepareToPlay (44100.0, 64);

    std::vector<std::vector<float>> audio (2, std::vector<float> (4000));
    for (size_t i = 0; i < audio[0].size(); ++i)
    {
        audio[0][i] = std::sin (0.01f * static_cast<float> (i));
        audio[1][i] = -audio[0][i];
    }
    const auto input = audio;
    lumbrek_test::processInBlocks (p, audio, 4000);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 4000; ++i)
            ASSERT_EQ (audio[ch][i], i < 441 ? 0.0f : input[ch][i - 441]) << ch << ":" << i;
}
} // namespace
