#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using obrent::drovask::PitchTracker;
using Access = obrent::drovask::PitchTrackerTestAccess;
using Peak = PitchTracker::Peak;

namespace {

TEST(PeakRefinement, ParabolaThroughThreeValues)
{
    struct Case
    {
        int lag;
        float prev, v, next;
        float lagOut, clarityOut;
    };
    const Case cases[] = {
        { 40, 0.5f, 0.9f, 0.7f, 40.1667f, 0.90833f },
        { 41, 0.8f, 0.8f, 0.6f, 40.5f, 0.825f }, // last lag of a flat top
        { 40, 0.5f, 0.9f, 0.5f, 40.0f, 0.9f },
        { 40, 0.7f, 0.9f, 0.5f, 39.8333f, 0.90833f },
    };
    for (const Case& c : cases)
    {
        const Peak p = Access::refinePeak(c.lag, c.prev, c.v, c.next);
        EXPECT_NEAR(p.lag, c.lagOut, 1e-4f);
        EXPECT_NEAR(p.clarity, c.clarityOut, 1e-5f);
    }
    // A flat neighbourhood cannot be refined.
    const Peak flat = Access::refinePeak(30, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(flat.lag, 30.0f);
    EXPECT_EQ(flat.clarity, 0.5f);
}

class NsdfPeaks : public lumbrek_test::TrackerAt44k
{
protected:
    std::vector<float>& nsdf() { return Access::nsdf(tracker); }
    std::vector<Peak>& peaks() { return Access::peaks(tracker); }
};

TEST_F(NsdfPeaks, PicksLocalMaximaAboveTheFloorInLagOrder)
{
    nsdf()[20] = 0.18f; // exactly the floor: not a peak
    nsdf()[39] = 0.6f;
    nsdf()[40] = 0.8f; // flat top 40/41: one peak, at its last lag
    nsdf()[41] = 0.8f;
    nsdf()[42] = 0.6f;
    nsdf()[70] = 0.181f;
    nsdf()[6] = 0.95f;  // still rising below the range: minLag is no peak
    nsdf()[7] = 0.9f;
    nsdf()[115] = 0.9f; // maxLag never is
    Access::collectNsdfPeaks(tracker);
    ASSERT_EQ(peaks().size(), 2u);
    EXPECT_NEAR(peaks()[0].lag, 40.5f, 1e-5f);
    EXPECT_NEAR(peaks()[0].clarity, 0.825f, 1e-5f);
    EXPECT_EQ(peaks()[1].lag, 70.0f);
    EXPECT_NEAR(peaks()[1].clarity, 0.181f, 1e-6f);
}

TEST_F(NsdfPeaks, ShortestLagIsAPeakAboveTheLagBelowIt)
{
    // The lag below the range is computed so that a period just above minLag
    // (840 to 900 Hz at 44.1 kHz) can be found.
    nsdf()[6] = 0.5f;
    nsdf()[7] = 0.9f;
    nsdf()[8] = 0.7f;
    Access::collectNsdfPeaks(tracker);
    ASSERT_EQ(peaks().size(), 1u);
    EXPECT_NEAR(peaks()[0].lag, 7.1667f, 1e-4f);
    EXPECT_NEAR(peaks()[0].clarity, 0.90833f, 1e-5f);
}

TEST_F(NsdfPeaks, PeakListNeverOutgrowsItsReserve)
{
    // Alternating values give the most peaks a frame can have.
    for (size_t k = 0; k < nsdf().size(); ++k)
        nsdf()[k] = (k % 2 == 0) ? 0.9f : 0.2f;
    const auto capacity = peaks().capacity();
    const Peak* storage = peaks().data();
    Access::collectNsdfPeaks(tracker);
    EXPECT_GT(peaks().size(), 50u);
    EXPECT_EQ(peaks().capacity(), capacity);
    EXPECT_EQ(peaks().data(), storage);
}

TEST(FrameConfidence, LevelAndClarityTerms)
{
    struct Case
    {
        float rms, clarity, expected;
    };
    const Case cases[] = {
        { 0.0067f, 0.5f, 0.352273f },
        { 0.0127f, 0.8f, 1.0f },
        { 0.5f, 1.02f, 1.0f },
        { 0.0007f, 0.36f, 0.11f }, // the least an estimate can carry
        { 0.0007f, 0.25f, 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Access::frameConfidenceFor(c.rms, c.clarity), c.expected, 1e-5f) << c.rms << " " << c.clarity;
}

// Period choice on a hand-made NSDF (the frame is silent, so harmonic scores are 0).
class PeriodChoice : public NsdfPeaks
{
protected:
    void setPeaks(std::initializer_list<std::pair<int, float>> lagsAndClarity)
    {
        for (const auto& [lag, clarity] : lagsAndClarity)
        {
            nsdf()[size_t(lag)] = clarity;
            peaks().push_back({ float(lag), clarity });
        }
    }

    Peak choose(float& ref)
    {
        const Peak* best = &peaks()[0];
        for (const Peak& p : peaks())
            if (p.clarity > best->clarity)
                best = &p;
        return Access::choosePeriod(tracker, *best, ref);
    }
};

struct Competition
{
    float bestClarity;  // peak at lag 40
    float otherClarity; // peak at lag 20, which scores higher when it competes
    float expectedLag;
};

class PeriodChoiceWithoutEstimate : public PeriodChoice, public ::testing::WithParamInterface<Competition>
{
};

TEST_P(PeriodChoiceWithoutEstimate, OnlyNearlyAsClearPeaksCompete)
{
    const Competition& c = GetParam();
    setPeaks({ { 20, c.otherClarity }, { 40, c.bestClarity } });
    ASSERT_GT(Access::scorePeriodCandidate(tracker, { 20.0f, c.otherClarity }),
              Access::scorePeriodCandidate(tracker, { 40.0f, c.bestClarity }));
    float ref = 0.0f;
    const Peak chosen = choose(ref);
    EXPECT_EQ(chosen.lag, c.expectedLag);
    EXPECT_EQ(ref, Access::scorePeriodCandidate(tracker, chosen));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, PeriodChoiceWithoutEstimate,
                         ::testing::Values(Competition { 0.9f, 0.71f, 20.0f }, // threshold 0.702
                                           Competition { 0.9f, 0.70f, 40.0f },
                                           Competition { 0.5f, 0.47f, 20.0f }, // threshold 0.46
                                           Competition { 0.5f, 0.45f, 40.0f },
                                           Competition { 0.4f, 0.39f, 40.0f })); // nothing competes

TEST_F(PeriodChoice, EstimatePullsTowardsTheCurrentPitch)
{
    // At 6300 Hz lag 31.5 is 200 Hz and lag 63 is 100 Hz.
    nsdf()[31] = 0.4f;
    nsdf()[32] = 0.4f;
    nsdf()[63] = 0.9f;
    peaks() = { { 31.5f, 0.4f }, { 63.0f, 0.9f } };
    const float at200 = Access::scorePeriodCandidate(tracker, peaks()[0]);
    const float at100 = Access::scorePeriodCandidate(tracker, peaks()[1]);
    ASSERT_GT(at100, at200);
    ASSERT_LT(at100 - 0.2f, at200); // one octave away costs 0.2

    float ref = 0.0f;
    EXPECT_EQ(Access::choosePeriod(tracker, peaks()[1], ref).lag, 63.0f); // no estimate

    Access::hasEstimate(tracker) = true;
    tracker.voiced = true;
    tracker.f0Hz = 200.0f;
    EXPECT_EQ(Access::choosePeriod(tracker, peaks()[1], ref).lag, 31.5f);
    EXPECT_EQ(ref, at200); // the reference carries no distance term

    tracker.f0Hz = 100.0f;
    EXPECT_EQ(Access::choosePeriod(tracker, peaks()[1], ref).lag, 63.0f);
    EXPECT_EQ(ref, at100);

    // Once reported unvoiced, the held pitch no longer pulls the choice.
    tracker.voiced = false;
    tracker.f0Hz = 200.0f;
    EXPECT_EQ(Access::choosePeriod(tracker, peaks()[1], ref).lag, 63.0f);
}

TEST_F(PeriodChoice, OctaveChecksOfTheChosenPeriod)
{
    struct Case
    {
        const char* name;
        float chosenLag;
        int markedLag; // NSDF value 0.9 there, nothing elsewhere
        float expectedLag;
    };
    const Case cases[] = {
        { "63.4: half 31 looks at 29..33", 63.4f, 29, 31.0f },
        { "63.4: lag 28 is outside the window", 63.4f, 28, 63.4f },
        { "62.5 rounds to 63", 62.5f, 33, 31.0f },
        { "57.5 rounds to 58: double 116 is beyond maxLag", 57.5f, 114, 57.5f },
        { "40: double 80 looks at 77..83", 40.0f, 83, 80.0f },
    };
    for (const Case& c : cases)
    {
        std::fill(nsdf().begin(), nsdf().end(), 0.0f);
        nsdf()[size_t(c.markedLag)] = 0.9f;
        const Peak chosen = Access::checkOctaves(tracker, { c.chosenLag, 0.5f }, -10.0f);
        EXPECT_EQ(chosen.lag, c.expectedLag) << c.name;
    }

    // The half period must beat the reference by more than 0.04.
    std::fill(nsdf().begin(), nsdf().end(), 0.0f);
    nsdf()[31] = 0.9f;
    const float half = Access::scorePeriodCandidate(tracker, { 31.0f, 0.9f });
    EXPECT_EQ(Access::checkOctaves(tracker, { 63.0f, 0.5f }, half - 0.03f).lag, 63.0f);
    EXPECT_EQ(Access::checkOctaves(tracker, { 63.0f, 0.5f }, half - 0.05f).lag, 31.0f);
    // A window maximum below 0.36 is never a candidate.
    nsdf()[31] = 0.359f;
    EXPECT_EQ(Access::checkOctaves(tracker, { 63.0f, 0.5f }, -10.0f).lag, 63.0f);
}

TEST(ScorePeriodCandidate, PenaltiesAndSupport)
{
    PitchTracker t;
    t.prepare(44100.0);
    t.reset();
    auto& nsdf = Access::nsdf(t);
    const Peak p { 40.0f, 0.8f }; // 157.5 Hz
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f);
    nsdf[80] = 0.5f; // double period support
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f + 0.16f * 0.5f);
    nsdf[20] = 0.6f; // half period: 0.6 > 0.64 * 0.8 below 180 Hz
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f + 0.16f * 0.5f - 0.34f * 0.6f);
    nsdf[20] = 0.5f; // not above 0.512: the mild penalty
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f + 0.16f * 0.5f - 0.10f * 0.5f);
    std::fill(nsdf.begin() + 18, nsdf.begin() + 23, -0.5f); // a negative half-period window raises the score
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f + 0.16f * 0.5f + 0.10f * 0.5f);
    std::fill(nsdf.begin() + 18, nsdf.begin() + 23, 0.0f);
    nsdf[13] = 0.47f; // third period: only above 0.6 * clarity
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f + 0.16f * 0.5f);
    nsdf[13] = 0.5f;
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, p), 0.72f * 0.8f + 0.16f * 0.5f - 0.16f * 0.5f);

    // Below 95 Hz a period pays 0.08; lag 70 is 90 Hz (no multiples fit, half 35 and third 23 are 0).
    std::fill(nsdf.begin(), nsdf.end(), 0.0f);
    EXPECT_FLOAT_EQ(Access::scorePeriodCandidate(t, { 70.0f, 0.8f }), 0.72f * 0.8f - 0.08f);
}

class FrameAnalysis : public lumbrek_test::TrackerAt44k
{
protected:
    // Puts a sine straight into the ring, bypassing the input filters.
    void fillRing(double hz, double amplitude)
    {
        auto& ring = Access::ring(tracker);
        for (size_t j = 0; j < ring.size(); ++j)
            ring[j] = float(amplitude * std::sin(2.0 * lumbrek_test::pi * hz * double(j) / 6300.0));
        Access::ringWritePos(tracker) = 0;
    }
};

TEST_F(FrameAnalysis, QuietFrameTakesTheSilenceExit)
{
    // A Hann-windowed sine has an rms of about 0.433 of its peak.
    Access::nsdf(tracker)[50] = 0.77f;
    Access::peaks(tracker).push_back({ 50.0f, 0.77f });
    fillRing(200.0, 0.0016); // rms just under 0.0007
    Access::analyseFrame(tracker);
    EXPECT_EQ(Access::nsdf(tracker)[50], 0.77f);
    EXPECT_EQ(Access::peaks(tracker).size(), 1u);
    EXPECT_GT(Access::frameEnergyOf(tracker), 0.0f); // the frame itself is this frame's
    EXPECT_EQ(Access::unvoicedFrames(tracker), 1);
    EXPECT_FALSE(tracker.voiced);

    fillRing(200.0, 0.00165); // just over
    Access::analyseFrame(tracker);
    EXPECT_NE(Access::nsdf(tracker)[50], 0.77f);
    EXPECT_TRUE(tracker.voiced);
    EXPECT_NEAR(tracker.f0Hz, 200.0f, 2.0f);
}

TEST_F(FrameAnalysis, AllZeroFrameAfterResetIsSilence)
{
    Access::analyseFrame(tracker);
    EXPECT_EQ(Access::frameEnergyOf(tracker), 0.0f);
    EXPECT_EQ(tracker.f0Hz, 0.0f);
    EXPECT_EQ(tracker.confidence, 0.0f);
    EXPECT_EQ(Access::unvoicedFrames(tracker), 1);
}

TEST_F(FrameAnalysis, NoiseWithoutAPeriodIsNotVoiced)
{
    lumbrek_test::Lcg rng(8);
    auto& ring = Access::ring(tracker);
    for (float& x : ring)
        x = rng.uniform(-0.3f, 0.3f);
    Access::analyseFrame(tracker);
    EXPECT_FALSE(tracker.voiced);
    EXPECT_EQ(tracker.f0Hz, 0.0f);
}

TEST(FrameAnalysisEndToEnd, SawtoothAt44kFirstAnalysis)
{
    PitchTracker t;
    t.prepare(44100.0);
    t.reset();
    const auto saw = lumbrek_test::sawtooth(44100.0, 200.0, 0.1, 0.3f);
    int first = 0;
    for (size_t i = 0; i < saw.size() && first == 0; ++i)
        if (t.pushSample(saw[i]))
            first = int(i) + 1;
    ASSERT_EQ(first, 4025);

    const auto& peaks = Access::peaks(t);
    const auto best = std::max_element(peaks.begin(), peaks.end(),
                                       [](const Peak& a, const Peak& b) { return a.clarity < b.clarity; });
    ASSERT_NE(best, peaks.end());
    EXPECT_NEAR(best->lag, 31.5f, 0.5f);
    auto peakNear = [&](float lag) {
        for (const Peak& p : peaks)
            if (std::fabs(p.lag - lag) < 1.0f)
                return p.clarity;
        return -1.0f;
    };
    EXPECT_GT(peakNear(63.0f), 0.18f);
    EXPECT_LT(peakNear(63.0f), best->clarity);
    EXPECT_GT(peakNear(94.5f), 0.18f);
    EXPECT_LT(peakNear(94.5f), best->clarity);

    // The first estimate is taken as it is; confidence is 0.22 of the frame's.
    EXPECT_NEAR(t.f0Hz, 200.0f, 1.0f);
    EXPECT_GT(t.confidence, 0.22f * 0.9f);
    EXPECT_TRUE(t.voiced);
}

class VeryQuietSine : public ::testing::TestWithParam<double>
{
};

TEST_P(VeryQuietSine, StaysBelowTheSilenceGate)
{
    PitchTracker t;
    t.prepare(44100.0);
    t.reset();
    int analyses = 0;
    for (float x : lumbrek_test::sine(44100.0, GetParam(), 0.5, 0.0004f))
        analyses += t.pushSample(x) ? 1 : 0;
    EXPECT_GT(analyses, 30);
    for (float v : Access::nsdf(t))
        ASSERT_EQ(v, 0.0f); // never computed
    EXPECT_GT(Access::frameEnergyOf(t), 0.0f);
    EXPECT_EQ(t.f0Hz, 0.0f);
    EXPECT_EQ(t.confidence, 0.0f);
    EXPECT_FALSE(t.voiced);
}

// High notes are gated at no higher a level than a 250 Hz one.
INSTANTIATE_TEST_SUITE_P(Pitches, VeryQuietSine, ::testing::Values(200.0, 800.0));

// The pre-filters lower an 800 Hz note by some 26 dB against the gate; at
// -36 dBFS rms it must still count as sung.
TEST(FrameAnalysisEndToEnd, ModeratelyQuietHighNoteIsTracked)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        PitchTracker t;
        t.prepare(rate);
        t.reset();
        const float peak = float(std::sqrt(2.0) * std::pow(10.0, -36.0 / 20.0));
        for (float x : lumbrek_test::sine(rate, 800.0, 0.5, peak))
            t.pushSample(x);
        EXPECT_TRUE(t.voiced) << rate;
        EXPECT_NEAR(t.f0Hz, 800.0f, 8.0f) << rate;
    }
}

} // namespace
