/*
 * Parameterised tests drive PitchTracker one sample at a time through pushSample, always after
 * prepare and then reset, and check its public f0Hz, confidence and voiced fields against
 * synthetic signals. Steady tones cover three waveforms at 44.1, 48 and 96 kHz across the voice
 * range and its top. Tones above about 900 Hz only have to be unvoiced or within 50 cents. Further
 * tests cover note changes with and without gaps, a naively sampled pulse, silence, and a step
 * followed by a long gap. One test compares the baseline and AVX SIMD paths bit for bit.
 */
#include "support/PitchTrackerTestAccess.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>

using obrent::drovask::PitchTracker;

namespace {

// Picks the generator used by tone() and, through waveName, the text in each test name.
enum class Wave
{
    sawtooth,
    pulse25, // 25 % duty, band-limited
    pulse10, // 10 % duty, band-limited: nearly flat harmonic spectrum
};

const char* waveName(Wave w)
{
    switch (w)
    {
        case Wave::sawtooth: return "sawtooth";
        case Wave::pulse25: return "pulse25";
        case Wave::pulse10: return "pulse10";
    }
    // Reached only for a value outside the three enumerators, since the switch returns for each of
    // them.
    return "?";
}

std::vector<float> tone(Wave w, double rate, double hz, double seconds)
{
    switch (w)
    {
        case Wave::sawtooth: return lumbrek_test::sawtooth(rate, hz, seconds, 0.3f);
        case Wave::pulse25: return lumbrek_test::bandLimitedPulseTrain(rate, hz, seconds, 0.25, 0.5f);
        case Wave::pulse10: return lumbrek_test::bandLimitedPulseTrain(rate, hz, seconds, 0.10, 0.5f);
    }
    return {};
}

struct Tone
{
    double rate;
    Wave wave;
    double hz;
};

void PrintTo(const Tone& t, std::ostream* os)
{
    *os << waveName(t.wave) << " " << t.hz << " Hz at " << t.rate;
}

std::string toneName(const ::testing::TestParamInfo<Tone>& info)
{
    std::ostringstream s;
    // Frequency and rate are truncated to int, so 440 Hz at 44100 gives "sawtooth_440Hz_at_44100".
    // Every listed frequency is a whole number, so no two cases in one instantiation collide.
    s << waveName(info.param.wave) << "_" << int(info.param.hz) << "Hz_at_" << int(info.param.rate);
    return s.str();
}

class SteadyTone : public ::testing::TestWithParam<Tone>
{
};

TEST_P(SteadyTone, HoldsTheTruePitchAfterHalfASecond)
{
    const Tone& t = GetParam();
    PitchTracker tracker;
    tracker.prepare(t.rate);
    tracker.reset();
    for (float x : tone(t.wave, t.rate, t.hz, 0.5))
        tracker.pushSample(x);
    EXPECT_TRUE(tracker.voiced);
    // The tolerance is 1 % of the true pitch: at 440 Hz the estimate must lie within ±4.4 Hz.
    EXPECT_NEAR(tracker.f0Hz, t.hz, 0.01 * t.hz);
    EXPECT_GT(tracker.confidence, 0.5f);
}

// Every wave at every frequency, at the three rates.
std::vector<Tone> tonesAt(std::initializer_list<Wave> waves, std::initializer_list<double> frequencies)
{
    std::vector<Tone> tones;
    // Rate is the outermost loop. For the voice range this gives 3 rates × 3 waves × 23
    // frequencies = 207 cases.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (Wave w : waves)
            for (double hz : frequencies)
                tones.push_back({ rate, w, hz });
    return tones;
}

std::vector<Tone> voiceRangeTones()
{
    return tonesAt({ Wave::sawtooth, Wave::pulse25, Wave::pulse10 },
                   { 60.0, 70.0, 82.0, 98.0, 110.0, 131.0, 147.0, 165.0, 196.0, 220.0, 247.0, 262.0, 294.0, 330.0,
                     392.0, 440.0, 494.0, 523.0, 587.0, 660.0, 698.0, 784.0, 880.0 });
}

INSTANTIATE_TEST_SUITE_P(VoiceRange, SteadyTone, ::testing::ValuesIn(voiceRangeTones()), toneName);

// Above the range, up to nearly an octave, a voice may be reported unvoiced
// but never at a pitch it is not singing.
class AboveTheRange : public ::testing::TestWithParam<Tone>
{
};

TEST_P(AboveTheRange, IsUnvoicedOrTheTruePitch)
{
    const Tone& t = GetParam();
    PitchTracker tracker;
    tracker.prepare(t.rate);
    tracker.reset();
    int analyses = 0;
    for (float x : tone(t.wave, t.rate, t.hz, 0.5))
    {
        // A true return is counted as one analysis, and the fields are checked only on those
        // samples.
        if (!tracker.pushSample(x))
            continue;
        ++analyses;
        if (tracker.voiced)
        {
            // Converts the frequency ratio to cents. A 1000 Hz tone reported at 1029 Hz is
            // 1200·log2(1.029) ≈ 49.5 cents and passes. The streamed count names the failing
            // analysis.
            ASSERT_NEAR(1200.0 * std::log2(tracker.f0Hz / t.hz), 0.0, 50.0) << analyses;
        }
    }
    // Guards against a tracker that reports nothing: half a second must yield more than 30
    // analyses.
    EXPECT_GT(analyses, 30);
}

// Periods just above the shortest lag, at rates whose range reaches 900 Hz
// or a little more.
INSTANTIATE_TEST_SUITE_P(TopOfTheRange, SteadyTone, ::testing::ValuesIn(tonesAt({ Wave::sawtooth, Wave::pulse25 }, { 840, 850, 860, 870, 880, 890, 895 })),
                         toneName);
// 3 rates × 2 waves × 14 frequencies = 84 cases, all above the 895 Hz top used by the steady-tone
// instantiation.
INSTANTIATE_TEST_SUITE_P(Tones, AboveTheRange,
                         ::testing::ValuesIn(tonesAt({ Wave::sawtooth, Wave::pulse25 }, { 905, 920, 935, 950, 970, 990, 1020, 1060, 1100, 1200, 1320,
                                                       1450, 1600, 1700 })),
                         toneName);

struct NoteChange
{
    double rate;
    double fromHz;
    double toHz;
    // The gap is fed as zero samples between the two sawtooths.
    double gapSeconds; // 0 for legato
};

void PrintTo(const NoteChange& c, std::ostream* os)
{
    *os << c.fromHz << " -> " << c.toHz << " Hz after " << c.gapSeconds << " s at " << c.rate;
}

class NoteChangeTest : public ::testing::TestWithParam<NoteChange>
{
};

// Steps the jump tests do not recognise (below 220 Hz, or an octave) must not
// leave the tracker holding the old note.
TEST_P(NoteChangeTest, TheNewNoteIsFollowed)
{
    const NoteChange& c = GetParam();
    PitchTracker tracker;
    tracker.prepare(c.rate);
    tracker.reset();
    for (float x : lumbrek_test::sawtooth(c.rate, c.fromHz, 1.0, 0.3f))
        tracker.pushSample(x);
    // ASSERT stops the case here, so a failure to lock onto the first note is not reported as a
    // failure to follow the second.
    ASSERT_NEAR(tracker.f0Hz, c.fromHz, 0.01 * c.fromHz);
    // At 44100 Hz a 0.3 s gap is int(13230.0) = 13230 zeros.
    for (int i = 0; i < int(c.gapSeconds * c.rate); ++i)
        tracker.pushSample(0.0f);
    for (float x : lumbrek_test::sawtooth(c.rate, c.toHz, 0.5, 0.3f))
        tracker.pushSample(x);
    EXPECT_TRUE(tracker.voiced);
    EXPECT_NEAR(tracker.f0Hz, c.toHz, 0.01 * c.toHz);
}

std::vector<NoteChange> noteChanges()
{
    std::vector<NoteChange> changes;
    // Each pair is from-Hz, to-Hz, including an octave drop from 262 to 131. 9 steps × 2 rates × 2
    // gaps give 36 cases.
    const double steps[][2] = { { 100, 130 }, { 130, 100 }, { 150, 110 }, { 98, 131 }, { 110, 150 },
                                { 147, 196 }, { 262, 131 }, { 85, 180 }, { 140, 85 } };
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& step : steps)
            for (double gap : { 0.0, 0.3 })
                changes.push_back({ rate, step[0], step[1], gap });
    return changes;
}

// No name generator is passed, so gtest numbers these cases by index.
INSTANTIATE_TEST_SUITE_P(Steps, NoteChangeTest, ::testing::ValuesIn(noteChanges()));

TEST(PitchTracking, NaivelySampledPulseIsTrackedAtItsOwnPitch)
{
    // 44100 / 392 = 112.5 and 44100 / 784 = 56.25 samples: both sampled
    // sequences repeat only every 225 samples (196 Hz), and the first estimate
    // lands there. The frames that follow keep finding the pulse's own period,
    // which is what is heard, and take over from that start.
    for (double hz : { 392.0, 784.0 })
    {
        PitchTracker tracker;
        tracker.prepare(44100.0);
        tracker.reset();
        for (float x : lumbrek_test::pulseTrain(44100.0, hz, 0.5, 0.10, 0.5f))
            tracker.pushSample(x);
        EXPECT_TRUE(tracker.voiced) << hz;
        EXPECT_NEAR(tracker.f0Hz, hz, 0.01 * hz) << hz;
    }
}

TEST(PitchTracking, EverySimdLevelGivesTheSameResultBitForBit)
{
    using obrent::drovask::SimdLevel;
    // The comparison only means something when the AVX path can run on this machine.
    if (obrent::drovask::detectedSimdLevel() != SimdLevel::avx)
        GTEST_SKIP() << "only the baseline level runs on this machine";
    const double rate = 44100.0;
    // A glide over the voice range with noise: many different decisions.
    std::vector<float> input;
    // A fixed seed makes the noise, and so every decision, repeat from run to run.
    lumbrek_test::Lcg rng(21);
    double phase = 0.0;
    for (int i = 0; i < int(3.0 * rate); ++i)
    {
        // An exponential glide over three seconds: 70·2^3.5 ≈ 792 Hz at the end.
        const double hz = 70.0 * std::pow(2.0, 3.5 * i / (3.0 * rate));
        // The phase is kept in [0, 1), and the next line maps it to a ±0.3 sawtooth plus ±0.02
        // uniform noise.
        phase = std::fmod(phase + hz / rate, 1.0);
        input.push_back(float(0.3 * (2.0 * phase - 1.0)) + rng.uniform(-0.02f, 0.02f));
    }
    PitchTracker baseline, avx;
    for (auto* t : { &baseline, &avx })
    {
        t->prepare(rate);
        t->reset();
    }
    obrent::drovask::PitchTrackerTestAccess::setSimdLevel(baseline, SimdLevel::baseline);
    obrent::drovask::PitchTrackerTestAccess::setSimdLevel(avx, SimdLevel::avx);
    int analyses = 0;
    for (float x : input)
    {
        const bool a = baseline.pushSample(x);
        // Both levels must finish an analysis on exactly the same sample.
        ASSERT_EQ(avx.pushSample(x), a);
        if (!a)
            continue;
        ++analyses;
        // memcmp compares the bit patterns, which is stricter than ==. For example, it tells +0.0f
        // from -0.0f.
        ASSERT_EQ(std::memcmp(&baseline.f0Hz, &avx.f0Hz, sizeof(float)), 0) << analyses;
        ASSERT_EQ(std::memcmp(&baseline.confidence, &avx.confidence, sizeof(float)), 0) << analyses;
        ASSERT_EQ(baseline.voiced, avx.voiced);
    }
    EXPECT_GT(analyses, 250);
}

TEST(PitchTracking, SilenceStaysUnvoiced)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PitchTracker tracker;
        tracker.prepare(rate);
        tracker.reset();
        int analyses = 0;
        // One second of zeros must still produce more than 80 analyses, so the unvoiced result is
        // checked on real analyses.
        for (int i = 0; i < int(rate); ++i)
            analyses += tracker.pushSample(0.0f) ? 1 : 0;
        EXPECT_GT(analyses, 80);
        EXPECT_FALSE(tracker.voiced) << rate;
        // With no voice ever heard, the pitch and confidence stay exactly zero.
        EXPECT_EQ(tracker.f0Hz, 0.0f);
        EXPECT_EQ(tracker.confidence, 0.0f);
    }
}

TEST(PitchTracking, FollowsAStepAndLetsGoAfterTheVoiceStops)
{
    const double rate = 48000.0;
    PitchTracker tracker;
    tracker.prepare(rate);
    tracker.reset();
    for (float x : lumbrek_test::sawtooth(rate, 200.0, 0.5, 0.3f))
        tracker.pushSample(x);
    // A 1 % tolerance: 200 ± 2 Hz.
    ASSERT_NEAR(tracker.f0Hz, 200.0f, 2.0f);
    for (float x : lumbrek_test::sawtooth(rate, 250.0, 0.5, 0.3f))
        tracker.pushSample(x);
    EXPECT_NEAR(tracker.f0Hz, 250.0f, 2.5f);
    EXPECT_TRUE(tracker.voiced);

    // Through a short gap (once the tone has left the frame) the estimate stays
    // voiced and held; after a long one it is dropped, the pitch still held.
    for (int i = 0; i < int(0.2 * rate); ++i)
        tracker.pushSample(0.0f);
    EXPECT_TRUE(tracker.voiced);
    // Saved so the test can later show that the pitch is kept unchanged after voicing is dropped.
    const float held = tracker.f0Hz;
    EXPECT_NEAR(held, 250.0f, 2.5f);
    for (int i = 0; i < int(1.5 * rate); ++i)
        tracker.pushSample(0.0f);
    // After a further 1.5 s the tracker reports unvoiced, yet f0Hz still equals the held value,
    // unlike the silence test where it stays 0.
    EXPECT_FALSE(tracker.voiced);
    EXPECT_EQ(tracker.f0Hz, held);
}

} // namespace
