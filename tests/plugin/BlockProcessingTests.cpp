/*
 * Checks the processor's block path directly: the latency delay, the analysis ring fed from the
 * input, the two peaking bands that follow the tracked pitch and its octave, the bypass crossfade,
 * and the transport rules that restart the analysis. Tests seed private hold values and filter
 * state words through the test-access class before a block and read them back after it.
 * Coefficients are compared bit for bit with sections designed straight through the filter
 * library, so any change in how frequency, Q or gain reach the design shows up.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

namespace
{
using Access = LumbrekProcessorTestAccess;
using obrent::drovask::Biquad;

// Reproducible for each seed; different seeds give the channels unrelated content, so a mixed-up
// channel shows in the comparisons.
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> out (length);
    for (auto& x : out)
        x = dist (generator);
    return out;
}

// Only the five coefficients are compared, not the z1 and z2 state words, so a section that has
// run audio still matches a fresh design; memcmp also tells -0.0 from 0.0.
bool sameCoefficients (const Biquad& a, const Biquad& b)
{
    // Bit for bit.
    const std::array<float, 5> left { a.b0, a.b1, a.b2, a.a1, a.a2 };
    const std::array<float, 5> right { b.b0, b.b1, b.b2, b.a1, b.a2 };
    return std::memcmp (left.data(), right.data(), sizeof (left)) == 0;
}

// The reference a band must equal, made with the same design call and the test's rate, frequency,
// Q and gain.
Biquad peaking (double rate, float hz, float q, float gainDb)
{
    Biquad section;
    obrent::drovask::designPeaking (section, rate, hz, q, gainDb);
    return section;
}

// Mono feeds channel zero to the tracker unscaled, and with both gains at 0 dB only the 441-sample
// delay is left in the output.
TEST (BlockRoad, MonoDelaysAndEqualisesChannelZeroAndTheTrackerHearsIt)
{
    LumbrekAudioProcessor p;
    ASSERT_TRUE (lumbrek_test::setMatchingLayout (p, 1));
    p.prepareToPlay (44100.0, 512);

    std::vector<std::vector<float>> audio { noise (3000, 1) };
    const auto input = audio;
    lumbrek_test::processInBlocks (p, audio, 512);

    // Gains at 0 dB: the output is the input delayed by the latency, bit for bit.
    for (size_t i = 0; i < audio[0].size(); ++i)
        ASSERT_EQ (audio[0][i], i < 441 ? 0.0f : input[0][i - 441]) << i;

    // One ring write per input sample; 3000 writes stay below the ring's 4096 slots, so slot i
    // holds sample i with no wrap.
    EXPECT_EQ (p.analysisRingWriteCount.load(), 3000u);
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ (p.analysisRing[i % 4096].load(), input[0][i]) << i;
}

// Without prepareToPlay the audio comes back untouched despite the 12 dB gain and bypass, the
// latency is 0, and the bypass mix has jumped straight to 1 instead of ramping.
TEST (BlockRoad, BeforeAnyPreparationAudioPassesUndelayedAndBypassActsAtOnce)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    lumbrek_test::setParameter (p, ParameterIds::bypass, 1.0f);

    std::vector<std::vector<float>> audio { noise (1500, 3), noise (1500, 4) };
    const auto input = audio;
    lumbrek_test::processInBlocks (p, audio, 512);

    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (audio, input);
    EXPECT_EQ (Access::bypassMix (p).getCurrentValue(), 1.0f);
}

TEST (BlockRoad, StereoFeedsTheMeanAndKeepsSeparateChannelStates)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, -9.0f);
    p.prepareToPlay (44100.0, 512);

    // Left carries a tone, right is silent: nothing may leak into the right channel.
    const size_t length = 44100;
    std::vector<std::vector<float>> audio (2, std::vector<float> (length));
    for (size_t i = 0; i < length; ++i)
        audio[0][i] = lumbrek_test::harmonicTone (static_cast<int> (i), 44100.0, 220.0);
    const auto input = audio;

    lumbrek_test::processInBlocks (p, audio, 512);

    for (size_t i = 0; i < length; ++i)
        ASSERT_EQ (audio[1][i], 0.0f) << i;
    // The ring receives the mean of the two channels; with the right one silent, that is half the
    // left sample.
    EXPECT_EQ (p.analysisRing[(length - 1) % 4096].load(), input[0][length - 1] * 0.5f);

    const auto& f = Access::fundamentalFilters (p);
    const auto& s = Access::secondHarmonicFilters (p);
    // Both channels share one set of coefficients but keep their own state: the silent right
    // channel's z1 stays 0 while the left one's has moved.
    EXPECT_TRUE (sameCoefficients (f[0], f[1]));
    EXPECT_TRUE (sameCoefficients (s[0], s[1]));
    EXPECT_EQ (f[1].z1, 0.0f);
    EXPECT_NE (f[0].z1, 0.0f);
}

TEST (BlockRoad, StereoWithEqualChannelsGivesEqualOutputs)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    p.prepareToPlay (48000.0, 256);

    const size_t length = 48000;
    std::vector<std::vector<float>> audio (2, std::vector<float> (length));
    for (size_t i = 0; i < length; ++i)
        audio[0][i] = audio[1][i] = lumbrek_test::harmonicTone (static_cast<int> (i), 48000.0, 180.0);
    lumbrek_test::processInBlocks (p, audio, 256);

    for (size_t i = 0; i < length; ++i)
        ASSERT_EQ (audio[0][i], audio[1][i]) << i;
}

// A zero-length block still does the once-per-block work: the hold confidence decays by one factor
// of 0.992, the fundamental band is retuned to the held 200 Hz at Q 2.1 and 6 dB, and the bypass
// target becomes 1. With no samples, though, the ramp takes no step and stays at 0.
TEST (BlockRoad, BlockOfNoSamplesRunsHoldBandsAndBypassTargetButNotTheRamp)
{
    LumbrekAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 6.0f);
    lumbrek_test::setParameter (p, ParameterIds::bypass, 1.0f);
    Access::heldPitchHz (p) = 200.0f;
    Access::heldConfidence (p) = 0.5f;
    Access::holdActive (p) = true;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);

    EXPECT_FLOAT_EQ (Access::heldConfidence (p), 0.5f * 0.992f);
    EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[0], peaking (44100.0, 200.0f, 2.1f, 6.0f)));
    EXPECT_EQ (p.analysisRingWriteCount.load(), 0u);

    auto& mix = Access::bypassMix (p);
    EXPECT_EQ (mix.getTargetValue(), 1.0f);
    EXPECT_EQ (mix.getCurrentValue(), 0.0f);
    EXPECT_TRUE (mix.isSmoothing());
}

TEST (BlockRoad, WithoutOutputChannelsTheRampStillAdvances)
{
    LumbrekAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    lumbrek_test::setParameter (p, ParameterIds::bypass, 1.0f);

    juce::AudioBuffer<float> noChannels (0, 100);
    juce::MidiBuffer midi;
    p.processBlock (noChannels, midi);

    auto& mix = Access::bypassMix (p);
    EXPECT_NEAR (mix.getCurrentValue(), 100.0f / 529.0f, 1.0e-5f);
    EXPECT_EQ (p.analysisRingWriteCount.load(), 0u);
}

TEST (BlockRoad, BypassCrossfadesLinearlyOver12ms)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    p.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // This block runs with bypass off, so the ramp starts from 0 once bypass is set.
    p.processBlock (buffer, midi);

    lumbrek_test::setParameter (p, ParameterIds::bypass, 1.0f);
    p.processBlock (buffer, midi);
    // 512 of 529 steps are done after one block; the next block passes the end, so the mix holds
    // exactly 1 and stops smoothing.
    EXPECT_NEAR (Access::bypassMix (p).getCurrentValue(), 512.0f / 529.0f, 1.0e-5f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (Access::bypassMix (p).getCurrentValue(), 1.0f);
    EXPECT_FALSE (Access::bypassMix (p).isSmoothing());
}

// One block of the transport scenarios: what the play head says and whether the
// analysis must start afresh in it.
struct TransportStep
{
    // False makes the play head report no position at all, and playing and time are then unused;
    // an empty time gives a position without a sample time.
    bool hasPosition;
    bool playing;
    std::optional<juce::int64> time;
    int numSamples;
    bool resets;
};

struct TransportCase
{
    const char* name;
    std::vector<TransportStep> steps;
};

class Transport : public testing::TestWithParam<TransportCase>
{
};

// Before each step the hold and one filter state word are set by hand. A reset therefore shows as
// a cleared hold, a zero held and displayed pitch, and a z1 of 0 that stays 0 through the silent
// block. Either way, the ring count must grow by the block length.
TEST_P (Transport, ResetsOnStartsAndJumpsOnly)
{
    LumbrekAudioProcessor p;
    lumbrek_test::TestPlayHead playHead;
    p.setPlayHead (&playHead);
    p.prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;

    int index = 0;
    for (const auto& step : GetParam().steps)
    {
        SCOPED_TRACE (index++);
        if (step.hasPosition)
            playHead.set (step.playing, step.time);
        else
            playHead.position.reset();

        // A held pitch survives a silent block (the hold only decays) unless the block resets.
        Access::heldPitchHz (p) = 200.0f;
        Access::heldConfidence (p) = 0.5f;
        Access::holdActive (p) = true;
        Access::holdSamples (p) = 0;
        Access::fundamentalFilters (p)[0].z1 = 0.25f;

        juce::AudioBuffer<float> silence (2, step.numSamples);
        silence.clear();
        const auto count = p.analysisRingWriteCount.load();
        p.processBlock (silence, midi);

        EXPECT_EQ (Access::holdActive (p), ! step.resets);
        EXPECT_EQ (Access::heldPitchHz (p), step.resets ? 0.0f : 200.0f);
        EXPECT_EQ (p.displayPitchHz.load(), step.resets ? 0.0f : 200.0f);
        if (step.resets)
        {
            EXPECT_EQ (Access::fundamentalFilters (p)[0].z1, 0.0f); // states cleared, then fed silence
        }
        // The ring is left alone by a reset.
        EXPECT_EQ (p.analysisRingWriteCount.load(), count + static_cast<std::uint32_t> (step.numSamples));
    }
}

// In these cases a jump is a deviation of more than four times the current block's length from
// where the previous block ended. With 512-sample blocks 2048 passes and 2049 resets; with
// 1024-sample blocks 4096 passes and 4097 resets; 10241 resets before a 2560-sample block. A first
// playing block and a restart after a stop reset, while blocks without a position or time neither
// reset nor make the next timed block reset.
INSTANTIATE_TEST_SUITE_P (
    Processor,
    Transport,
    testing::Values (
        TransportCase { "NoPosition", { { false, false, {}, 512, false }, { false, false, {}, 512, false } } },
        TransportCase { "StartThenContinuous",
                        { { true, true, 1000, 512, true }, { true, true, 1512, 512, false }, { true, true, 2024, 512, false } } },
        TransportCase { "Deviation2048IsNoJump", { { true, true, 0, 512, true }, { true, true, 512 + 2048, 512, false } } },
        TransportCase { "Deviation2049IsAJump", { { true, true, 0, 512, true }, { true, true, 512 + 2049, 512, true } } },
        TransportCase { "BackwardsJump", { { true, true, 10000, 512, true }, { true, true, 10512 - 2049, 512, true } } },
        TransportCase { "LongBlocksWidenTheThreshold",
                        { { true, true, 0, 1024, true }, { true, true, 1024 + 4096, 1024, false }, { true, true, 5120 + 1024 + 4097, 1024, true } } },
        TransportCase { "LongerBlockAfterShortOne", { { true, true, 0, 256, true }, { true, true, 256, 1024, false } } },
        // The position moves on by the previous block's length, whatever the next one holds.
        TransportCase { "ShorterBlocks4096To512", { { true, true, 0, 4096, true }, { true, true, 4096, 512, false } } },
        TransportCase { "ShorterBlocks3000To500", { { true, true, 0, 3000, true }, { true, true, 3000, 500, false } } },
        TransportCase { "ShorterBlocks2560To64", { { true, true, 0, 2560, true }, { true, true, 2560, 64, false } } },
        TransportCase { "JumpAfterShorterBlock", { { true, true, 0, 4096, true }, { true, true, 4096 + 2049, 512, true } } },
        TransportCase { "JumpBeforeLongerBlock", { { true, true, 0, 64, true }, { true, true, 64 + 10241, 2560, true } } },
        TransportCase { "StopThenPlayResets",
                        { { true, true, 0, 512, true }, { true, false, 512, 512, false }, { true, true, 1024, 512, true } } },
        TransportCase { "PlayingWithoutTime",
                        { { true, true, {}, 512, true }, { true, true, {}, 512, false }, { true, true, {}, 512, false } } },
        TransportCase { "TimeKeptOverBlocksWithoutTime",
                        { { true, true, 0, 512, true }, { true, true, {}, 512, false }, { true, true, 512, 512, false } } },
        TransportCase { "NoPositionKeepsTheMemory",
                        { { true, true, 0, 512, true }, { false, false, {}, 512, false }, { true, true, 512, 512, false } } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Stopping clears both the last time and the playing flag, which is why the next start counts as a
// start and resets.
TEST (BlockRoad, StoppingForgetsThePosition)
{
    LumbrekAudioProcessor p;
    lumbrek_test::TestPlayHead playHead;
    p.setPlayHead (&playHead);
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    playHead.set (true, 4096);
    p.processBlock (buffer, midi);
    EXPECT_EQ (Access::lastTimeInSamples (p), std::optional<juce::int64> (4096));
    EXPECT_TRUE (Access::wasPlaying (p));

    playHead.set (false, 4608);
    p.processBlock (buffer, midi);
    EXPECT_FALSE (Access::lastTimeInSamples (p).has_value());
    EXPECT_FALSE (Access::wasPlaying (p));
}

TEST (BlockRoad, TransportResetLeavesDelayLinesAndRampAlone)
{
    LumbrekAudioProcessor p;
    lumbrek_test::TestPlayHead playHead;
    p.setPlayHead (&playHead);
    p.prepareToPlay (44100.0, 256);

    // A jump in the middle must not disturb the delayed signal.
    std::vector<std::vector<float>> audio { noise (4096, 7), noise (4096, 8) };
    const auto input = audio;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int start = 0; start < 4096; start += 256)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            buffer.copyFrom (static_cast<int> (ch), 0, input[ch].data() + start, 256);
        // From sample 2048 on, the play head jumps 100000 ahead, forcing a reset mid-stream; both
        // channels must still be the input delayed by 441 samples.
        playHead.set (true, start < 2048 ? start : start + 100000);
        p.processBlock (buffer, midi);
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy (buffer.getReadPointer (static_cast<int> (ch)), buffer.getReadPointer (static_cast<int> (ch)) + 256,
                       audio[ch].data() + start);
    }

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ (audio[ch][i], i < 441 ? 0.0f : input[ch][i - 441]) << ch << ":" << i;
}

TEST (BlockRoad, SteadyToneIsTrackedAndTheBandsSitAtThePitchAndItsOctave)
{
    LumbrekAudioProcessor p;
    lumbrek_test::TestPlayHead playHead;
    p.setPlayHead (&playHead);
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 9.0f);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, -6.0f);
    p.prepareToPlay (44100.0, 512);

    std::vector<std::vector<float>> audio (2, std::vector<float> (2 * 44100));
    for (size_t i = 0; i < audio[0].size(); ++i)
        audio[0][i] = audio[1][i] = lumbrek_test::harmonicTone (static_cast<int> (i), 44100.0, 220.0);
    lumbrek_test::processInBlocks (p, audio, 512, &playHead);

    // The held pitch lies within 0.5 Hz of the tone, the confidence is above the 0.03 follow
    // threshold, and the displayed pitch equals the held one exactly.
    EXPECT_NEAR (Access::heldPitchHz (p), 220.0f, 0.5f);
    EXPECT_GT (Access::heldConfidence (p), 0.03f);
    EXPECT_EQ (p.displayPitchHz.load(), Access::heldPitchHz (p));

    const auto h = Access::heldPitchHz (p);
    // The fundamental band sits at the held pitch with Q 2.1 and 9 dB; the octave band, checked on
    // the right channel, sits at twice that with Q 2.6 and -6 dB.
    EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[0], peaking (44100.0, h, 2.1f, 9.0f)));
    EXPECT_TRUE (sameCoefficients (Access::secondHarmonicFilters (p)[1], peaking (44100.0, 2.0f * h, 2.6f, -6.0f)));
}

struct BandCase
{
    const char* name;
    double rate;
    float pitchHz;
    float confidence;
    // False expects flat 0 dB bands, built in the test at 440 and 880 Hz, and the two frequency
    // fields are then unused.
    bool follows;
    float fundamentalHz; // when following
    float secondHz;
};

class BandUpdate : public testing::TestWithParam<BandCase>
{
};

TEST_P (BandUpdate, FollowsAConfidentPitchInRangeElseFlat)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 7.5f);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, -4.2f);
    p.prepareToPlay (c.rate, 512);
    // The state words are seeded before the update so the test can see that a retune leaves them
    // alone.
    Access::fundamentalFilters (p)[1].z1 = 0.125f;
    Access::secondHarmonicFilters (p)[0].z2 = -0.5f;

    Access::updateBandFilters (p, c.pitchHz, c.confidence);

    const auto fundamental = c.follows ? peaking (c.rate, c.fundamentalHz, 2.1f, 7.5f) : peaking (c.rate, 440.0f, 2.1f, 0.0f);
    const auto second = c.follows ? peaking (c.rate, c.secondHz, 2.6f, -4.2f) : peaking (c.rate, 880.0f, 2.6f, 0.0f);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[ch], fundamental)) << ch;
        EXPECT_TRUE (sameCoefficients (Access::secondHarmonicFilters (p)[ch], second)) << ch;
    }
    // A retune never touches the state words.
    EXPECT_EQ (Access::fundamentalFilters (p)[1].z1, 0.125f);
    EXPECT_EQ (Access::secondHarmonicFilters (p)[0].z2, -0.5f);
}

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

// 40 Hz is followed and 39.9 Hz is not. Confidence must exceed 0.03 and has no upper cap. A NaN in
// either input, or a negative confidence, leaves the bands flat. At a 1600 Hz rate, 355 Hz is
// followed but its octave is held at 700 Hz rather than 710, while 360 Hz is not followed.
INSTANTIATE_TEST_SUITE_P (
    Processor,
    BandUpdate,
    testing::Values (BandCase { "AtThePitch", 44100.0, 220.0f, 0.5f, true, 220.0f, 440.0f },
                     BandCase { "Lowest", 44100.0, 40.0f, 0.5f, true, 40.0f, 80.0f },
                     BandCase { "Below40Hz", 44100.0, 39.9f, 0.9f, false, 0.0f, 0.0f },
                     BandCase { "Confidence003", 44100.0, 220.0f, 0.03f, false, 0.0f, 0.0f },
                     BandCase { "Confidence0031", 44100.0, 220.0f, 0.031f, true, 220.0f, 440.0f },
                     BandCase { "ConfidenceAboveOne", 44100.0, 220.0f, 1.5f, true, 220.0f, 440.0f },
                     BandCase { "NegativeConfidence", 44100.0, 220.0f, -0.5f, false, 0.0f, 0.0f },
                     BandCase { "NaNPitch", 44100.0, nanf, 0.5f, false, 0.0f, 0.0f },
                     BandCase { "NaNConfidence", 44100.0, 220.0f, nanf, false, 0.0f, 0.0f },
                     BandCase { "Rate1600OctaveLimited", 1600.0, 355.0f, 0.5f, true, 355.0f, 700.0f },
                     BandCase { "Rate1600TooHigh", 1600.0, 360.0f, 0.5f, false, 0.0f, 0.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// prepareToPlay alone sets the flat bands, and at this rate the octave band sits at 700 Hz.
TEST (BandUpdate, FlatAtThe1600HzRateIsLimitedTo700Hz)
{
    LumbrekAudioProcessor p;
    p.prepareToPlay (1600.0, 512);
    EXPECT_TRUE (sameCoefficients (Access::secondHarmonicFilters (p)[0], peaking (1600.0, 700.0f, 2.6f, 0.0f)));
    EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[0], peaking (1600.0, 440.0f, 2.1f, 0.0f)));
}

// Gains stored straight into the parameter values as NaN or infinity are designed as 0 dB, while
// the bands still follow the confident 220 Hz pitch.
TEST (BandUpdate, NonFiniteGainReadsAsZeroDecibels)
{
    LumbrekAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.fundamentalGainValue->store (nanf);
    p.secondGainValue->store (std::numeric_limits<float>::infinity());

    Access::updateBandFilters (p, 220.0f, 0.5f);
    EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[0], peaking (44100.0, 220.0f, 2.1f, 0.0f)));
    EXPECT_TRUE (sameCoefficients (Access::secondHarmonicFilters (p)[0], peaking (44100.0, 440.0f, 2.6f, 0.0f)));
}

TEST (BandUpdate, AGainChangeActsAtTheNextBlockAndKeepsTheStates)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 3.0f);
    p.prepareToPlay (44100.0, 512);
    Access::updateBandFilters (p, 220.0f, 0.5f);
    Access::fundamentalFilters (p)[0].z1 = 0.3f;

    // Setting the parameter alone leaves the coefficients at 3 dB; the new gain reaches them only
    // at the next band update, and z1 survives that retune.
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, -20.0f);
    EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[0], peaking (44100.0, 220.0f, 2.1f, 3.0f)));
    Access::updateBandFilters (p, 220.0f, 0.5f);
    EXPECT_TRUE (sameCoefficients (Access::fundamentalFilters (p)[0], peaking (44100.0, 220.0f, 2.1f, -20.0f)));
    EXPECT_EQ (Access::fundamentalFilters (p)[0].z1, 0.3f);
}
} // namespace

namespace
{
TEST (BlockRoad, MissingParameterValuesReadAsZeroDecibelsAndNotBypassed)
{
    LumbrekAudioProcessor p;
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    lumbrek_test::setParameter (p, ParameterIds::bypass, 1.0f);
    const auto saved = std::make_tuple (p.fundamentalGainValue, p.secondGainValue, p.bypassValue);
    // With all three value pointers null, the 12 dB and bypass set above cannot be read, so
    // prepareToPlay targets no bypass and the output must be the plain delayed input.
    p.fundamentalGainValue = p.secondGainValue = p.bypassValue = nullptr;

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (Access::bypassMix (p).getTargetValue(), 0.0f);

    std::vector<std::vector<float>> audio (2, std::vector<float> (44100));
    for (size_t i = 0; i < audio[0].size(); ++i)
        audio[0][i] = audio[1][i] = lumbrek_test::harmonicTone (static_cast<int> (i), 44100.0, 220.0);
    const auto input = audio;
    lumbrek_test::processInBlocks (p, audio, 512);

    // Bands at 0 dB wherever they sit, and no bypass ramp: the delayed input, bit for bit.
    for (size_t i = 0; i < audio[0].size(); ++i)
        ASSERT_EQ (audio[0][i], i < 441 ? 0.0f : input[0][i - 441]) << i;

    // Puts back the pointers taken at the start, so the processor ends the test as it was built.
    std::tie (p.fundamentalGainValue, p.secondGainValue, p.bypassValue) = saved;
}
} // namespace
