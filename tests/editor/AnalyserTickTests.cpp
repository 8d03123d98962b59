/*
 * Drives the editor's spectrum analyser one tick at a time through the test access, writing
 * samples straight into the processor's 4096-slot analysis ring and its write counter as the audio
 * thread would. It then reads back the copied samples, the per-bin dB levels, the active-tick
 * count, the visibility flag and the repaint requests. setNewest fills only the newest 2048 ring
 * positions for a given write count, so each test decides exactly what the activity check and the
 * analysis see. Parameterised suites pin the rms threshold, the treatment of non-finite and loud
 * samples, attack and release smoothing, and the repair of bad stored levels.
 */
#include "support/EditorTestAccess.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using Access = LumbrekEditorTestAccess;

// Ring indices are masked with ringSize - 1, so this must stay a power of two; a count of 4097
// lands on slot 1.
constexpr int ringSize = 4096;
constexpr int analysisLength = 2048;
// The display floor that levels snap onto exactly.
constexpr float floorDb = -96.0f;
constexpr double twoPi = 6.283185307179586;

bool onFloor (float level)
{
    // Exact comparison, since a level that reaches the floor is set to this very value rather than
    // left just above it.
    return std::equal_to<float>() (level, floorDb);
}

// Records what the editor asks to repaint, without a window on screen.
struct RepaintRecorder final : juce::CachedComponentImage
{
    // Counts invalidateAll calls, which are whole-window repaints.
    int wholeRepaints = 0;
    // Partial repaint rectangles, in the order they were requested.
    std::vector<juce::Rectangle<int>> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++wholeRepaints; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}
};

class SpectrumAnalysis : public testing::Test
{
protected:
    void SetUp() override { editor = lumbrek_test::openEditor (processor); }

    // Puts a signal into the newest 2048 ring samples as the audio thread
    // would have left them with the given write count; the older half is silent.
    void setNewest (const std::function<float (int)>& sample, std::uint32_t writeCount = 0)
    {
        // Clearing the whole ring first keeps the older half silent, so only the samples written
        // below can decide activity.
        for (auto& slot : processor.analysisRing)
            slot.store (0.0f);

        // The copy starts at slot writeCount, so copy element 2048 + j comes from slot (writeCount
        // + 2048 + j) mod 4096; with a count of 0 the signal fills slots 2048..4095, and unsigned
        // wrap keeps the mapping right for counts near 2^32.
        for (int j = 0; j < analysisLength; ++j)
            processor.analysisRing[(writeCount + (std::uint32_t) (analysisLength + j)) & (ringSize - 1)].store (sample (j));

        // The count goes in last, after every sample is in place.
        processor.analysisRingWriteCount.store (writeCount);
    }

    static std::function<float (int)> sineOnBin (int bin, float amplitude)
    {
        // Completes exactly `bin` cycles over the 2048 analysed samples, so the tone sits on one
        // bin with no leakage from a partial cycle.
        return [=] (int j) { return amplitude * (float) std::sin (twoPi * bin * j / analysisLength); };
    }

    // A tone on one bin with a louder one on bin 700, so that even a faint
    // tone is analysed on an active tick.
    static std::function<float (int)> toneWithCarrier (int bin, float amplitude)
    {
        const auto tone = sineOnBin (bin, amplitude);
        // An amplitude of 0.05 gives an rms of about 0.035, far above the 3.5e-4 activity
        // threshold, so the tick is active however faint the tone.
        const auto carrier = sineOnBin (700, 0.05f);
        return [=] (int j) { return tone (j) + carrier (j); };
    }

    static std::function<float (int)> constant (float value)
    {
        return [=] (int) { return value; };
    }

    void tick (int times = 1)
    {
        // Each call is one analysis tick, run without waiting for the editor's timer.
        for (int i = 0; i < times; ++i)
            Access::tick (*editor);
    }

    float level (int bin) const { return Access::spectrumDb (*editor)[(size_t) bin]; }
    void setLevel (int bin, float db) { Access::spectrumDb (*editor)[(size_t) bin] = db; }

    LumbrekAudioProcessor processor;
    std::unique_ptr<LumbrekAudioProcessorEditor> editor;
};

TEST_F (SpectrumAnalysis, CopiesTheRingOldestFirst)
{
    // Element i of the copy is slot (n + i) mod 4096, also across the counter's wrap.
    for (const std::uint32_t n : { 0u, 100u, 3u * 4096u + 5u, 0xfffffff0u, 0xffffffffu })
    {
        // Slot i holds the value i, so each copied element names the slot it came from.
        for (int i = 0; i < ringSize; ++i)
            processor.analysisRing[(size_t) i].store ((float) i);

        processor.analysisRingWriteCount.store (n);
        tick();

        const auto& copy = Access::analysisSamples (*editor);
        ASSERT_EQ (copy.size(), (size_t) ringSize);

        // With n = 0xffffffff, element 0 is slot 4095 and element 1 is slot 0, because n + 1 wraps
        // to zero in 32 bits.
        for (std::uint32_t i = 0; i < (std::uint32_t) ringSize; ++i)
            ASSERT_EQ (copy[i], (float) ((n + i) & (ringSize - 1))) << "count " << n << ", element " << i;
    }
}

TEST_F (SpectrumAnalysis, SilenceLeavesEveryLevelOnTheFloor)
{
    setNewest (constant (0.0f));
    // Thirty silent ticks are well past the twelve a signal present from the start needs to show,
    // so nothing is merely delayed.
    tick (30);

    EXPECT_FALSE (Access::spectrumActive (*editor));
    EXPECT_EQ (Access::activeTicks (*editor), 0);

    // Bins 0..1023 are every level the display keeps.
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ (level (k), floorDb) << "bin " << k;
}

TEST_F (SpectrumAnalysis, OnlyTheNewestHalfDecidesActivity)
{
    // Loud but old: the oldest 2048 samples are ignored.
    for (int i = 0; i < ringSize / 2; ++i)
        processor.analysisRing[(size_t) i].store (0.5f);

    processor.analysisRingWriteCount.store (0);
    tick();
    EXPECT_EQ (Access::activeTicks (*editor), 0);

    setNewest (constant (0.5f));
    tick();
    EXPECT_EQ (Access::activeTicks (*editor), 1);
}

struct ActivityCase
{
    const char* name;
    float sampleValue;
    bool active;
};

void PrintTo (const ActivityCase& c, std::ostream* os)
{
    *os << c.name;
}

class ActivityThreshold : public SpectrumAnalysis, public testing::WithParamInterface<ActivityCase>
{
};

// Both signs at exactly 3.5e-4 stay inactive, so the comparison is strict and works on the squared
// value.
TEST_P (ActivityThreshold, RmsMustExceedTheThresholdStrictly)
{
    // A constant signal has an rms equal to its magnitude.
    setNewest (constant (GetParam().sampleValue));
    tick();
    EXPECT_EQ (Access::activeTicks (*editor), GetParam().active ? 1 : 0);
}

// NaN and infinity give no activity and 100 does, which matches the sanitising suite below:
// non-finite samples count as zero and loud ones as eight.
INSTANTIATE_TEST_SUITE_P (
    SpectrumAnalysis,
    ActivityThreshold,
    testing::Values (ActivityCase { "AtThreshold", 3.5e-4f, false },
                     ActivityCase { "NegativeAtThreshold", -3.5e-4f, false },
                     ActivityCase { "JustAbove", std::nextafter (3.5e-4f, 1.0f), true },
                     ActivityCase { "JustBelow", std::nextafter (3.5e-4f, 0.0f), false },
                     ActivityCase { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
                     ActivityCase { "Infinity", std::numeric_limits<float>::infinity(), false },
                     ActivityCase { "Loud", 100.0f, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Irregular samples whose mean square, summed from exact squares, lands on
// either side of the threshold by one float step; squares rounded to float
// would tip both decisions the other way.
struct ThresholdNoiseCase
{
    const char* name;
    std::uint32_t seed;
    double scale;
    bool active;
};

void PrintTo (const ThresholdNoiseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ActivityThresholdNoise : public SpectrumAnalysis, public testing::WithParamInterface<ThresholdNoiseCase>
{
};

// Samples alternate in sign with magnitudes scale × (0.9..1.1), since spread is 1 + 0.2 ×
// uniform(-0.5, 0.5); only the magnitudes affect the mean square.
TEST_P (ActivityThresholdNoise, SquaresAreSummedExactly)
{
    std::vector<float> samples ((size_t) analysisLength);
    lumbrek_test::Lcg rng (GetParam().seed);
    for (size_t j = 0; j < samples.size(); ++j)
    {
        const auto spread = 1.0 + 0.2 * (double) rng.uniform (-0.5f, 0.5f);
        samples[j] = (float) (GetParam().scale * (j % 2 == 0 ? spread : -spread));
    }

    setNewest ([&] (int j) { return samples[(size_t) j]; });
    tick();
    EXPECT_EQ (Access::activeTicks (*editor), GetParam().active ? 1 : 0);
}

// Each seed and scale only work as a pair: changing either moves the mean square off the
// one-float-step boundary the case is built on.
INSTANTIATE_TEST_SUITE_P (
    SpectrumAnalysis,
    ActivityThresholdNoise,
    testing::Values (ThresholdNoiseCase { "RmsAtThreshold", 1, 0.00034940334028478665, false },
                     ThresholdNoiseCase { "RmsJustAbove", 4, 0.00034894837104188799, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct ReplacementCase
{
    const char* name;
    // A sample value that the analysis has to replace.
    float bad;
    // The value the analysis should treat it as.
    float equivalent;
};

void PrintTo (const ReplacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleSanitising : public SpectrumAnalysis, public testing::WithParamInterface<ReplacementCase>
{
};

TEST_P (SampleSanitising, BadSamplesCountAsZeroAndLoudOnesAsEight)
{
    // Two editors on two processors see the same signal, except that a few
    // samples are bad in one and already cleaned in the other.
    LumbrekAudioProcessor cleanProcessor;
    auto cleanEditor = lumbrek_test::openEditor (cleanProcessor);

    const auto base = sineOnBin (40, 0.5f);
    const auto withBad = [&] (float replacement)
    {
        // Every 97th sample from j = 5 is replaced, which gives 22 samples (5, 102, ..., 2042)
        // inside the 2048.
        return [=] (int j) { return (j % 97 == 5) ? replacement : base (j); };
    };

    setNewest (withBad (GetParam().bad));
    tick();

    for (auto& slot : cleanProcessor.analysisRing)
        slot.store (0.0f);

    const auto clean = withBad (GetParam().equivalent);

    // Same layout as setNewest with a write count of zero, so both editors copy identical
    // positions.
    for (int j = 0; j < analysisLength; ++j)
        cleanProcessor.analysisRing[(size_t) (analysisLength + j)].store (clean (j));

    Access::tick (*cleanEditor);

    // Bins must match exactly, so a bad sample must count as exactly its clean equivalent.
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ (level (k), Access::spectrumDb (*cleanEditor)[(size_t) k]) << "bin " << k;
}

INSTANTIATE_TEST_SUITE_P (
    SpectrumAnalysis,
    SampleSanitising,
    testing::Values (ReplacementCase { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
                     ReplacementCase { "PlusInfinity", std::numeric_limits<float>::infinity(), 0.0f },
                     ReplacementCase { "MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0f },
                     ReplacementCase { "Hundred", 100.0f, 8.0f },
                     ReplacementCase { "MinusHundred", -100.0f, -8.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SpectrumAnalysis, FullScaleSineReachesTheTopAndEmptyBinsSitAtTheActiveFloor)
{
    // A unit sine centred on bin 64 gives about -12 dB, which the +24 dB offset
    // takes past the top of the display.
    setNewest (sineOnBin (64, 1.0f));
    tick();

    // The level is clamped to the top of the display, 0 dB.
    EXPECT_EQ (level (64), 0.0f);
    // Far from the tone the floor magnitude gives -140 dB, shown at -76, not -96.
    for (const int k : { 300, 600, 1023 })
        EXPECT_EQ (level (k), -76.0f) << "bin " << k;

    // Bin 0 is never raised, even by a strong offset.
    EXPECT_EQ (level (0), floorDb);
}

TEST_F (SpectrumAnalysis, DcNeverRaisesBinZero)
{
    setNewest (constant (0.75f));
    tick (20);
    EXPECT_EQ (level (0), floorDb);
    // The DC energy that spreads into bin 1 shows there, so the signal was analysed even though
    // bin 0 stays on the floor.
    EXPECT_GT (level (1), -76.0f);
}

struct AttackReleaseCase
{
    const char* name;
    // Amplitude of a sine on bin 100, which sets the target level.
    float amplitude;   // of a sine on bin 100, sets the target
    float startOffset; // stored level relative to the target
    float expectedOffset;
};

void PrintTo (const AttackReleaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class AttackRelease : public SpectrumAnalysis, public testing::WithParamInterface<AttackReleaseCase>
{
};

TEST_P (AttackRelease, LouderShowsAtOnceQuieterFallsByEighteenPercent)
{
    constexpr int bin = 100;
    setNewest (toneWithCarrier (bin, GetParam().amplitude));

    // From the floor the level jumps straight to the target.
    tick();
    // The first active tick starts from the floor, so the level equals the target.
    const auto target = level (bin);
    ASSERT_GT (target, -80.0f);
    ASSERT_LT (target, -20.0f);

    setLevel (bin, target + GetParam().startOffset);
    tick();
    // A quieter target moves the level 18 % of the gap per tick: target -60 with stored -30 gives
    // -30 + (-30 × 0.18) = -35.4, which is target + 24.6, that is target + 30 × 0.82.
    EXPECT_NEAR (level (bin), target + GetParam().expectedOffset, 1.0e-4f);
}

// Amplitude 0.0080 puts the target near -30 dB, 0.00025 near -60 dB.
INSTANTIATE_TEST_SUITE_P (
    SpectrumAnalysis,
    AttackRelease,
    testing::Values (AttackReleaseCase { "RisesFromMinus60ToMinus30", 0.0080f, -30.0f, 0.0f },
                     AttackReleaseCase { "FallsFromMinus30TowardsMinus60", 0.00025f, 30.0f, 30.0f * 0.82f },
                     AttackReleaseCase { "EqualStays", 0.0080f, 0.0f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SpectrumAnalysis, SilenceFallsTowardsTheFloorAndSnapsOntoIt)
{
    setNewest (constant (0.0f));
    setLevel (10, -20.0f);
    tick();
    // A silent tick targets the floor and takes 28 % of the gap: -20 + (-96 + 20) × 0.28 = -41.28.
    EXPECT_FLOAT_EQ (level (10), -41.28f);

    // Each later tick takes 28 % of the gap, and the level lands on exactly
    // -96 once it is within 0.05 dB, never resting just above it.
    for (int i = 0; i < 100 && ! onFloor (level (10)); ++i)
    {
        tick();
        const auto current = level (10);
        // After every tick the level is either exactly -96 or at least 0.05 dB above it.
        ASSERT_TRUE (onFloor (current) || current + 96.0f >= 0.05f) << current;
    }

    EXPECT_EQ (level (10), floorDb);
}

struct StoredLevelCase
{
    const char* name;
    float stored;
    float afterSilentTick;
};

void PrintTo (const StoredLevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredLevels : public SpectrumAnalysis, public testing::WithParamInterface<StoredLevelCase>
{
};

TEST_P (StoredLevels, BadStoredLevelsAreRepairedBeforeUse)
{
    setNewest (constant (0.0f));
    setLevel (0, GetParam().stored);
    setLevel (500, GetParam().stored);
    tick();
    // NaN and infinity go straight to the floor and -200 is clamped up to it; 5 is first clamped
    // to the 0 dB top and then falls 28 % towards -96, giving -26.88.
    EXPECT_FLOAT_EQ (level (0), GetParam().afterSilentTick);
    EXPECT_FLOAT_EQ (level (500), GetParam().afterSilentTick);
}

INSTANTIATE_TEST_SUITE_P (
    SpectrumAnalysis,
    StoredLevels,
    testing::Values (StoredLevelCase { "NaN", std::numeric_limits<float>::quiet_NaN(), floorDb },
                     StoredLevelCase { "Infinity", std::numeric_limits<float>::infinity(), floorDb },
                     StoredLevelCase { "AboveTop", 5.0f, -26.88f },
                     StoredLevelCase { "BelowFloor", -200.0f, floorDb }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (SpectrumAnalysis, ActiveTickRepairsABadStoredLevel)
{
    // A NaN level under a quiet target would otherwise stay NaN forever.
    setNewest (toneWithCarrier (100, 0.00025f));
    setLevel (300, std::numeric_limits<float>::quiet_NaN());
    setLevel (301, 7.0f);
    tick();
    // Bin 300 has no signal, so the NaN is replaced by the active floor of -76.
    EXPECT_EQ (level (300), -76.0f);
    // 7 is clamped to 0 dB and then falls 18 % of the way towards -76, giving -13.68.
    EXPECT_FLOAT_EQ (level (301), 0.0f + (-76.0f - 0.0f) * 0.18f);
}

TEST_F (SpectrumAnalysis, LineShowsFromTheTwelfthTickWhenSignalIsThereFromTheStart)
{
    setNewest (sineOnBin (50, 0.3f));

    // With the signal there from the first tick, ticks 1..11 stay hidden.
    for (int t = 1; t <= 11; ++t)
    {
        tick();
        ASSERT_FALSE (Access::spectrumActive (*editor)) << "tick " << t;
    }

    tick();
    EXPECT_TRUE (Access::spectrumActive (*editor));
}

TEST_F (SpectrumAnalysis, LateSignalShowsOnItsFourthTickAndOneSilentTickHidesIt)
{
    setNewest (constant (0.0f));
    tick (20);

    setNewest (sineOnBin (50, 0.3f));

    // After silence, a new signal needs only four active ticks to show, against twelve at
    // start-up.
    for (int i = 1; i <= 3; ++i)
    {
        tick();
        ASSERT_FALSE (Access::spectrumActive (*editor)) << "active tick " << i;
    }

    tick();
    EXPECT_TRUE (Access::spectrumActive (*editor));

    setNewest (constant (0.0f));
    tick();
    // One silent tick hides the line and resets the active-tick count to zero, so the next signal
    // again needs four ticks.
    EXPECT_FALSE (Access::spectrumActive (*editor));
    EXPECT_EQ (Access::activeTicks (*editor), 0);

    setNewest (sineOnBin (50, 0.3f));
    tick (3);
    EXPECT_FALSE (Access::spectrumActive (*editor));
    tick();
    EXPECT_TRUE (Access::spectrumActive (*editor));
}

TEST_F (SpectrumAnalysis, ActiveTickCountStopsAtOneMillion)
{
    setNewest (sineOnBin (50, 0.3f));
    tick (12);
    // Reaching 999999 by ticking would be too slow, so the count is set directly.
    Access::setActiveTicks (*editor, 999999);
    tick();
    EXPECT_EQ (Access::activeTicks (*editor), 1000000);
    tick();
    // The count saturates at 1000000 and stays there while the line stays visible.
    EXPECT_EQ (Access::activeTicks (*editor), 1000000);
    EXPECT_TRUE (Access::spectrumActive (*editor));
}

TEST_F (SpectrumAnalysis, OnlyTheFirstTickSizesTheCopy)
{
    setNewest (sineOnBin (50, 0.3f));
    tick();
    const auto* storage = Access::analysisSamples (*editor).data();
    const auto capacity = Access::analysisSamples (*editor).capacity();

    tick (5);
    setNewest (constant (0.0f));
    tick (5);

    // Neither the storage address nor the capacity changes after the first tick, so later ticks do
    // not reallocate.
    EXPECT_EQ (Access::analysisSamples (*editor).data(), storage);
    EXPECT_EQ (Access::analysisSamples (*editor).capacity(), capacity);
}

TEST_F (SpectrumAnalysis, RepaintsEverythingForNinetyTicksThenOnlyDisplayAndSwitch)
{
    editor->setVisible (true);
    auto* recorder = new RepaintRecorder(); // the component owns it
    editor->setCachedComponentImage (recorder);
    // Making the editor visible and attaching the image may already request repaints, so counting
    // starts only after both.
    recorder->wholeRepaints = 0;
    setNewest (sineOnBin (50, 0.3f));

    tick (90);
    EXPECT_EQ (recorder->wholeRepaints, 90);
    EXPECT_TRUE (recorder->areas.empty());
    EXPECT_EQ (Access::fullRepaintTicks (*editor), 90);

    recorder->wholeRepaints = 0;
    tick();
    EXPECT_EQ (recorder->wholeRepaints, 0);
    // Each area is its part's bounds grown by 2 px on every side: display (16, 50, 768, 200)
    // becomes (14, 48, 772, 204) and switch (662, 316, 74, 32) becomes (660, 314, 78, 36).
    EXPECT_EQ (recorder->areas,
               (std::vector<juce::Rectangle<int>> { { 14, 48, 772, 204 }, { 660, 314, 78, 36 } }));

    // Silent ticks repaint the same two areas.
    setNewest (constant (0.0f));
    recorder->areas.clear();
    tick();
    EXPECT_EQ (recorder->areas.size(), 2u);
    // The full-repaint count stays at 90 once it has got there.
    EXPECT_EQ (Access::fullRepaintTicks (*editor), 90);
}
} // namespace
