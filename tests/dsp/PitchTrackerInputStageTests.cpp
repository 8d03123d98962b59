/*
 * Tests the pitch tracker's setup and input stage. prepare derives decimation, analysis rate, lag
 * range, window and hop from the host rate, and each sample passes through a high-pass, a one-pole
 * smoother and a low-pass before every decimation-th output enters a ring. The tests pin when
 * pushSample reports an analysis and several lifecycle rules: the result changes only on calls
 * that return true, prepare keeps the last result while reset clears it, a smaller ring after
 * prepare stays in bounds, and a NaN input silences analysis until reset. Internal state is read
 * through PitchTrackerTestAccess.
 */
#include "support/PitchTrackerTestAccess.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using obrent::drovask::Biquad;
using obrent::drovask::PitchTracker;
using Access = obrent::drovask::PitchTrackerTestAccess;

namespace {

// One expected configuration row for a host rate; analysisRate is hostRate / decimation and lags
// count analysis samples.
struct Configuration
{
    double hostRate;
    int decimation;
    double analysisRate;
    int minLag;
    int maxLag;
    int windowSize;
    int hopSize;
};

void PrintTo(const Configuration& c, std::ostream* os) { *os << c.hostRate << " Hz"; }

class TrackerConfiguration : public ::testing::TestWithParam<Configuration>
{
};

TEST_P(TrackerConfiguration, PrepareDerivesTheTableRow)
{
    const Configuration& c = GetParam();
    PitchTracker t;
    t.prepare(c.hostRate);
    EXPECT_EQ(Access::decimation(t), c.decimation);
    EXPECT_NEAR(Access::analysisRate(t), c.analysisRate, 1e-6);
    EXPECT_EQ(Access::analysisRate(t), Access::sampleRate(t) / c.decimation);
    EXPECT_EQ(Access::minLag(t), c.minLag);
    EXPECT_EQ(Access::maxLag(t), c.maxLag);
    EXPECT_EQ(Access::windowSize(t), c.windowSize);
    EXPECT_EQ(Access::hopSize(t), c.hopSize);

    // Ring and frame hold one window, the NSDF array maxLag + 2 entries and peaks room for maxLag
    // + 1; the window is at least four times maxLag (512 ≥ 460 at 44.1 kHz).
    EXPECT_EQ(Access::ring(t).size(), size_t(c.windowSize));
    EXPECT_EQ(Access::frame(t).size(), size_t(c.windowSize));
    EXPECT_EQ(Access::nsdf(t).size(), size_t(c.maxLag + 2));
    EXPECT_GE(Access::peaks(t).capacity(), size_t(c.maxLag + 1));
    EXPECT_GE(c.windowSize, 4 * c.maxLag);
}

// 44100 / 7 and 88200 / 14 both give 6300, and so the same lags, window and hop; 11025 / 2 =
// 5512.5 is the lowest analysis rate listed and has the shortest lags, 6..101.
INSTANTIATE_TEST_SUITE_P(HostRates, TrackerConfiguration,
                         ::testing::Values(Configuration { 8000, 1, 8000, 8, 146, 1024, 80 },
                                           Configuration { 11025, 2, 5512.5, 6, 101, 512, 64 },
                                           Configuration { 16000, 2, 8000, 8, 146, 1024, 80 },
                                           Configuration { 22050, 3, 7350, 8, 134, 1024, 74 },
                                           Configuration { 32000, 5, 6400, 7, 117, 512, 64 },
                                           Configuration { 44100, 7, 6300, 7, 115, 512, 64 },
                                           Configuration { 48000, 7, 6857.142857142857, 7, 125, 512, 69 },
                                           Configuration { 88200, 14, 6300, 7, 115, 512, 64 },
                                           Configuration { 96000, 15, 6400, 7, 117, 512, 64 },
                                           Configuration { 192000, 30, 6400, 7, 117, 512, 64 }));

TEST(TrackerConfiguration, UnusableRatesConfigureAs44100)
{
    PitchTracker reference;
    reference.prepare(44100.0);
    // Rates far above any audio rate would overflow the integer configuration.
    const double rates[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), -0.0,
                             std::numeric_limits<double>::infinity(), 1e11, 1e15, std::numeric_limits<double>::max() };
    for (double rate : rates)
    {
        PitchTracker t;
        t.prepare(rate);
        EXPECT_EQ(Access::sampleRate(t), 44100.0) << rate;
        EXPECT_EQ(Access::decimation(t), 7);
        EXPECT_EQ(Access::analysisRate(t), 6300.0);
        EXPECT_EQ(Access::minLag(t), 7);
        EXPECT_EQ(Access::maxLag(t), 115);
        EXPECT_EQ(Access::windowSize(t), 512);
        EXPECT_EQ(Access::hopSize(t), 64);
        EXPECT_EQ(Access::smoothingCoeff(t), Access::smoothingCoeff(reference));
        EXPECT_EQ(Access::lowPass(t).b0, Access::lowPass(reference).b0);
    }
}

TEST(TrackerConfiguration, PreFiltersAndOnePoleFollowTheHostRate)
{
    PitchTracker t;
    t.prepare(48000.0);
    Biquad hp, lp;
    // The design functions at the host rate (45 Hz high-pass, 1600 Hz low-pass) must reproduce the
    // tracker's coefficients exactly.
    obrent::drovask::designHighPass(hp, 48000.0, 45.0f);
    obrent::drovask::designLowPass(lp, 48000.0, 1600.0f);
    EXPECT_EQ(Access::highPass(t).b0, hp.b0);
    EXPECT_EQ(Access::highPass(t).a2, hp.a2);
    EXPECT_EQ(Access::lowPass(t).b1, lp.b1);
    EXPECT_EQ(Access::lowPass(t).a1, lp.a1);
    // Corner at 40 Hz: 1 - exp(-2*pi*40/48000).
    EXPECT_NEAR(Access::smoothingCoeff(t), 1.0 - std::exp(-2.0 * lumbrek_test::pi * 40.0 / 48000.0), 1e-7);
}

TEST(TrackerInputStage, BeforePrepareNothingIsAnalysed)
{
    PitchTracker t;
    const auto saw = lumbrek_test::sawtooth(44100.0, 200.0, 0.5, 0.3f);
    // Without prepare, pushSample returns false on every sample and the result stays zero and
    // unvoiced.
    for (float x : saw)
        ASSERT_FALSE(t.pushSample(x));
    EXPECT_EQ(t.f0Hz, 0.0f);
    EXPECT_EQ(t.confidence, 0.0f);
    EXPECT_FALSE(t.voiced);
}

// Analysis timing in host samples; period is hop × decimation, e.g. 64 × 7 = 448 at 44.1 kHz and
// 69 × 7 = 483 at 48 kHz.
struct Timing
{
    double hostRate;
    int firstAnalysis; // 1-based host sample
    int period;
};

void PrintTo(const Timing& c, std::ostream* os) { *os << c.hostRate << " Hz"; }

class TrackerTiming : public ::testing::TestWithParam<Timing>
{
};

// Returns the 1-based call numbers that returned true.
std::vector<int> analysisCalls(PitchTracker& t, const std::vector<float>& input)
{
    std::vector<int> calls;
    for (size_t i = 0; i < input.size(); ++i)
        if (t.pushSample(input[i]))
            calls.push_back(int(i) + 1);
    return calls;
}

TEST_P(TrackerTiming, FirstAnalysisNeedsAFullRingThenEveryHop)
{
    const Timing& c = GetParam();
    PitchTracker t;
    t.prepare(c.hostRate);
    t.reset();
    const auto input = lumbrek_test::sawtooth(c.hostRate, 200.0, 0.4, 0.3f);
    const auto calls = analysisCalls(t, input);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], c.firstAnalysis);
    // After the first analysis, each later one must come exactly one period after the previous.
    for (size_t i = 1; i < calls.size(); ++i)
        ASSERT_EQ(calls[i] - calls[i - 1], c.period);

    // A reset mid-stream starts over: the ring must fill again.
    t.reset();
    // reset must also empty the ring, so the first analysis arrives at the same sample count
    // again.
    EXPECT_EQ(Access::ringFilled(t), 0);
    const auto again = analysisCalls(t, input);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0], c.firstAnalysis);
}

INSTANTIATE_TEST_SUITE_P(HostRates, TrackerTiming,
                         ::testing::Values(Timing { 44100, 4025, 448 }, Timing { 48000, 4060, 483 },
                                           Timing { 8000, 1103, 80 }, Timing { 22050, 3291, 222 },
                                           Timing { 96000, 8625, 960 }));

TEST(TrackerInputStage, RingKeepsEveryDthOutputOfTheFilterChain)
{
    for (double rate : { 8000.0, 44100.0 })
    {
        PitchTracker t;
        t.prepare(rate);
        t.reset();
        const int d = Access::decimation(t);
        // Copies of the tracker's filters and smoothing coefficient, taken after reset, rebuild
        // the chain alongside it: high-pass, one-pole smoother, low-pass.
        Biquad hp = Access::highPass(t), lp = Access::lowPass(t);
        const float coeff = Access::smoothingCoeff(t);
        float onePole = 0.0f;
        const auto input = lumbrek_test::sawtooth(rate, 173.0, 0.05, 0.5f);
        std::vector<float> expected;
        for (size_t i = 0; i < input.size(); ++i)
        {
            onePole = (hp.processSample(input[i]) - onePole) * coeff + onePole;
            const float b = lp.processSample(onePole);
            t.pushSample(input[i]);
            // Every d-th host sample, counting from 1, is kept; 0.05 s gives about 400 kept
            // samples at 8 kHz (d = 1, ring 1024) and 2205 / 7 = 315 at 44.1 kHz (ring 512), so
            // the ring has not wrapped and index k is the k-th kept sample.
            if ((i + 1) % size_t(d) == 0)
                expected.push_back(b);
        }
        ASSERT_LT(expected.size(), Access::ring(t).size());
        EXPECT_EQ(Access::ringFilled(t), int(expected.size()));
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(Access::ring(t)[k], expected[k]) << rate << " kept sample " << k;
    }
}

TEST(TrackerInputStage, ResultChangesOnlyOnCallsThatReturnTrue)
{
    PitchTracker t;
    t.prepare(48000.0);
    t.reset();
    auto input = lumbrek_test::sawtooth(48000.0, 180.0, 0.6, 0.3f);
    input.resize(input.size() + 48000, 0.0f); // then silence: the result decays
    int trueCalls = 0;
    for (float x : input)
    {
        // Snapshot before each call; on calls that return false, all three published fields must
        // be unchanged.
        const float f0 = t.f0Hz, conf = t.confidence;
        const bool v = t.voiced;
        if (t.pushSample(x))
        {
            ++trueCalls;
            continue;
        }
        ASSERT_EQ(t.f0Hz, f0);
        ASSERT_EQ(t.confidence, conf);
        ASSERT_EQ(t.voiced, v);
    }
    EXPECT_GT(trueCalls, 100);
    // f0Hz is still positive after the second of silence.
    EXPECT_GT(t.f0Hz, 0.0f);
}

TEST(TrackerInputStage, PrepareKeepsResultUntilReset)
{
    PitchTracker t;
    t.prepare(44100.0);
    t.reset();
    for (float x : lumbrek_test::sawtooth(44100.0, 200.0, 0.5, 0.3f))
        t.pushSample(x);
    ASSERT_TRUE(t.voiced);
    const float f0 = t.f0Hz, conf = t.confidence;
    // Preparing at another rate keeps f0, confidence and voicing; only reset returns them to zero
    // and unvoiced.
    t.prepare(96000.0);
    EXPECT_EQ(t.f0Hz, f0);
    EXPECT_EQ(t.confidence, conf);
    EXPECT_TRUE(t.voiced);
    t.reset();
    EXPECT_EQ(t.f0Hz, 0.0f);
    EXPECT_EQ(t.confidence, 0.0f);
    EXPECT_FALSE(t.voiced);
}

TEST(TrackerInputStage, PrepareToASmallerRingWithoutResetStaysInsideIt)
{
    // 8 kHz keeps 1024 samples, 44.1 kHz 512: the write position and fill
    // count of the larger ring must not survive into the smaller one.
    PitchTracker t;
    t.prepare(8000.0);
    t.reset();
    for (float x : lumbrek_test::sawtooth(8000.0, 200.0, 0.2, 0.3f))
        t.pushSample(x);
    // 0.2 s at 8 kHz is 1600 samples with no decimation, enough to move the write position past
    // 512 in the 1024-sample ring.
    ASSERT_GT(Access::ringWritePos(t), 512);

    t.prepare(44100.0);
    // After switching to 44.1 kHz without reset, write position and fill count must fit the
    // 512-sample ring, and tracking must then reach 200 Hz.
    EXPECT_LT(Access::ringWritePos(t), Access::windowSize(t));
    EXPECT_LE(Access::ringFilled(t), Access::windowSize(t));
    int analyses = 0;
    for (float x : lumbrek_test::sawtooth(44100.0, 200.0, 0.5, 0.3f))
        analyses += t.pushSample(x) ? 1 : 0;
    EXPECT_GT(analyses, 20);
    EXPECT_NEAR(t.f0Hz, 200.0f, 2.0f);
}

TEST(TrackerInputStage, NanInputSilencesTheTrackerUntilReset)
{
    const double rate = 44100.0;
    PitchTracker t;
    t.prepare(rate);
    t.reset();
    const auto saw = lumbrek_test::sawtooth(rate, 200.0, 1.0, 0.3f);
    for (float x : saw)
        t.pushSample(x);
    ASSERT_TRUE(t.voiced);

    t.pushSample(std::numeric_limits<float>::quiet_NaN());
    // The NaN leaves the high-pass state non-finite; the tracker keeps running, and every later
    // frame must read as near silence.
    EXPECT_FALSE(std::isfinite(Access::highPass(t).z1));

    // Let the one-pole's tail leave the ring, then every analysis sees silence.
    size_t i = 0;
    // 0.2 s is 8820 samples, 1260 kept at d = 7, more than the 512-sample ring, so it holds
    // nothing kept before the NaN.
    for (; i < size_t(0.2 * rate); ++i)
        t.pushSample(saw[i]);
    for (float x : Access::ring(t))
        ASSERT_LT(std::fabs(x), 1e-6f);
    const float f0 = t.f0Hz;
    int analyses = 0;
    for (; i < saw.size(); ++i)
    {
        const float before = t.confidence;
        // Each analysis on the silent ring must lower confidence and leave f0 at its last voiced
        // value.
        if (t.pushSample(saw[i]))
        {
            ++analyses;
            ASSERT_LT(t.confidence, before);
            ASSERT_EQ(t.f0Hz, f0);
        }
    }
    EXPECT_GT(analyses, 50);
    EXPECT_FALSE(t.voiced);

    // After reset the same sawtooth is voiced again at about 200 Hz.
    t.reset();
    for (float x : saw)
        t.pushSample(x);
    EXPECT_TRUE(t.voiced);
    EXPECT_NEAR(t.f0Hz, 200.0f, 2.0f);
}

} // namespace
