/*
 * Tests the tracker's octave review, which may replace a raw pitch estimate with a lower or higher
 * octave-related candidate, against a scripted FakeFrameProbes spectrum instead of a real frame.
 * The OctaveReview fixture routes NSDF window queries to a lambda that records each (centre,
 * radius) call and answers from nsdfPeaks. review() writes whether an estimate is held and voiced
 * into the tracker, then calls reviewEstimate, which also sets octaveDown. Each test reads the
 * returned frequency, octaveDown and the frequencies asked of the probes to check first-detection
 * halving, the search for upper candidates and the halving of high held estimates.
 */
#include "FakeFrameProbes.h"
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using obrent::drovask::PitchTracker;
using Access = obrent::drovask::PitchTrackerTestAccess;
using lumbrek_test::FakeFrameProbes;

namespace {

// A tracker at 44.1 kHz (analysis rate 6300) reviewing estimates against a hand-made spectrum.
class OctaveReview : public lumbrek_test::TrackerAt44k
{
protected:
    void SetUp() override
    {
        TrackerAt44k::SetUp();
        // Returns the value of the first listed peak whose lag lies in centre ± radius, or 0 if
        // none does, and logs every call so tests can check which lags were examined.
        probes.windowMax = [this](int centre, int radius) {
            windowCalls.emplace_back(centre, radius);
            for (const auto& [lag, value] : nsdfPeaks)
                if (lag >= centre - radius && lag <= centre + radius)
                    return value;
            return 0.0f;
        };
    }

    // An estimate is held as one the tracker still reports voiced, unless said otherwise.
    float review(float rawHz, bool hasEstimate, bool voiced)
    {
        // Writing both flags before each review lets one fixture play a first detection, a held
        // voiced estimate or a held estimate that is no longer voiced.
        Access::hasEstimate(tracker) = hasEstimate;
        tracker.voiced = voiced;
        return Access::reviewEstimate(tracker, probes, rawHz, octaveDown);
    }

    // Shorthand: a held estimate counts as voiced, no estimate as unvoiced.
    float review(float rawHz, bool hasEstimate) { return review(rawHz, hasEstimate, hasEstimate); }

    FakeFrameProbes probes;
    std::vector<std::pair<int, float>> nsdfPeaks;
    std::vector<std::pair<int, int>> windowCalls;
    // Starts true so a test can see the review overwrite it with false.
    bool octaveDown = true;
};

TEST_F(OctaveReview, QuietFrameAfterResetPassesZero)
{
    // A zero raw frequency with no estimate comes back as zero without any probe query.
    EXPECT_EQ(review(0.0f, false), 0.0f);
    EXPECT_FALSE(octaveDown);
    EXPECT_TRUE(probes.askedAmplitudeHz.empty());
    EXPECT_TRUE(probes.askedScoreHz.empty());
}

TEST_F(OctaveReview, JustBelowTheHalvingRangeNothingIsTried)
{
    // Just below 260 Hz, the lowest frequency the other cases show can still start a halving, the
    // estimate is returned unchanged and no probe or window is queried.
    EXPECT_EQ(review(259.9f, false), 259.9f);
    EXPECT_FALSE(octaveDown);
    EXPECT_TRUE(probes.askedAmplitudeHz.empty());
    EXPECT_TRUE(windowCalls.empty());
}

TEST_F(OctaveReview, FirstDetectionHalvesTwiceAtMost)
{
    probes.amplitudes = { { 600, 0.2f }, { 300, 0.5f }, { 150, 0.6f }, { 75, 0.6f } };
    // 600 halves to 300 and then to 150, where the two-pass limit stops it; octaveDown reports the
    // move.
    EXPECT_EQ(review(600.0f, false), 150.0f);
    EXPECT_TRUE(octaveDown);
    EXPECT_FALSE(probes.wasAsked(225.0f)); // no upper candidate of 150 Hz
    EXPECT_FALSE(probes.wasAsked(1500.0f)); // no subharmonic check of 600 Hz
    EXPECT_FALSE(probes.wasAsked(75.0f));

    // 1040 -> 520 -> 260 stops: 260 Hz would allow another pass, but two is the limit.
    probes = FakeFrameProbes {};
    probes.amplitudes = { { 1040, 0.2f }, { 520, 0.5f }, { 260, 0.5f }, { 130, 0.5f } };
    EXPECT_EQ(review(1040.0f, false), 260.0f);
    EXPECT_TRUE(octaveDown);
    // Two halvings from 1040 end at 260, and the next octave, 130 Hz, is not even asked.
    EXPECT_FALSE(probes.wasAsked(130.0f));
}

// Once the tracker has reported unvoiced, the estimate it still holds is the
// note the singer left: the next note is reviewed as a first detection.
TEST_F(OctaveReview, AnEstimateNoLongerVoicedReviewsAsAFirstDetection)
{
    probes.amplitudes = { { 600, 0.2f }, { 300, 0.5f }, { 150, 0.6f }, { 75, 0.6f } };
    // A held estimate that is no longer voiced gives the same 150 Hz as the first detection at 600
    // Hz.
    EXPECT_EQ(review(600.0f, true, false), 150.0f);
    EXPECT_TRUE(octaveDown);
}

TEST_F(OctaveReview, SecondPassExaminesTheNextOctaveDown)
{
    probes.amplitudes = { { 520, 0.2f }, { 260, 0.5f } };
    // 520 halves once; 130 Hz is asked during the second pass but, with no scripted amplitude,
    // does not win.
    EXPECT_EQ(review(520.0f, false), 260.0f);
    EXPECT_TRUE(octaveDown);
    EXPECT_TRUE(probes.wasAsked(130.0f)); // examined, not supported
}

TEST_F(OctaveReview, FirstDetectionNeedsSupportAndConfirmation)
{
    // NSDF support of the half period: lag round(6300 / 600 * 2) = 21, radius 3.
    nsdfPeaks = { { 21, 0.5f } };
    probes.scores = { { 300, 0.1f }, { 600, 0.2f } }; // confirms: 0.1 > 0.36 * 0.2
    EXPECT_EQ(review(600.0f, false), 300.0f);
    ASSERT_FALSE(windowCalls.empty());
    EXPECT_EQ(windowCalls[0], std::make_pair(21, 3));
    EXPECT_EQ(windowCalls[1], std::make_pair(42, 3)); // second pass at 300 Hz

    // Supported but not confirmed: unchanged.
    probes.scores = { { 300, 0.05f }, { 600, 0.2f } };
    // A score of 0.05 at 300 Hz is below 0.36 × 0.2 = 0.072, so the halving is refused and
    // octaveDown is cleared.
    EXPECT_EQ(review(600.0f, false), 600.0f);
    EXPECT_FALSE(octaveDown);

    // NSDF value exactly at the threshold is no support.
    nsdfPeaks = { { 21, 0.42f } };
    probes.scores = { { 300, 0.1f }, { 600, 0.2f } };
    EXPECT_EQ(review(600.0f, false), 600.0f);
}

TEST_F(OctaveReview, WithAnEstimateOnlyTheSubharmonicCheckHalves)
{
    // Amplitudes at 300 Hz and its multiples up to 1800 Hz give the subharmonic check of the 600
    // Hz estimate a series; with the stronger score at 300 Hz it halves without any NSDF window
    // query.
    probes.amplitudes = { { 300, 0.3f }, { 600, 0.2f }, { 900, 0.1f }, { 1200, 0.1f }, { 1500, 0.05f }, { 1800, 0.05f } };
    probes.scores = { { 300, 0.5f }, { 600, 0.4f } };
    EXPECT_EQ(review(600.0f, true), 300.0f);
    EXPECT_TRUE(octaveDown);
    EXPECT_TRUE(windowCalls.empty()); // no first-detection halving
}

// One upper-candidate case: extra amplitude and score entries on top of A(e0) = 0.1 and S(e0) =
// 0.2, frequencies that must or must not be asked, and the expected result.
struct Candidates
{
    const char* name;
    float e0;
    std::vector<FakeFrameProbes::Level> amplitudes; // besides A(e0) = 0.1
    std::vector<FakeFrameProbes::Level> scores;     // besides S(e0) = 0.2
    std::vector<float> asked;
    std::vector<float> notAsked;
    float expected;
};

// Names each parameterised case by its description in test output.
void PrintTo(const Candidates& c, std::ostream* os) { *os << c.name; }

class UpperCandidates : public OctaveReview, public ::testing::WithParamInterface<Candidates>
{
};

TEST_P(UpperCandidates, ChooseTheBetterSupportedMultiple)
{
    const Candidates& c = GetParam();
    probes.amplitudes = c.amplitudes;
    probes.amplitudes.push_back({ c.e0, 0.1f });
    probes.scores = c.scores;
    probes.scores.push_back({ c.e0, 0.2f });
    // Each case runs as a first detection and with a held voiced estimate; both must pick the same
    // candidate and leave octaveDown false. The asked lists build up over both runs before the
    // checks below.
    for (bool hasEstimate : { false, true })
    {
        EXPECT_EQ(review(c.e0, hasEstimate), c.expected) << hasEstimate;
        EXPECT_FALSE(octaveDown);
    }
    for (float hz : c.asked)
        EXPECT_TRUE(probes.wasAsked(hz)) << hz;
    for (float hz : c.notAsked)
        EXPECT_FALSE(probes.wasAsked(hz)) << hz;
}

// As the cases show, 100 Hz tries 150 to 300, 120 Hz tries only 180 and 240, 180 Hz only 270, and
// 240 Hz none. The pre-check score must exceed 1.04 × 0.2 = 0.208, so 0.205 fails; the main-pass
// amplitude must exceed 1.18 × 0.1 = 0.118, so 0.11 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpperCandidates,
    ::testing::Values(
        Candidates { "100 Hz: nothing better", 100.0f, {}, {}, { 150, 200, 250, 300 }, {}, 100.0f },
        Candidates { "100 Hz: pre-check takes 250 before 300", 100.0f,
                     { { 250, 0.3f }, { 300, 0.3f } }, { { 250, 0.3f }, { 300, 0.9f } }, {}, {}, 250.0f },
        Candidates { "100 Hz: pre-check takes 300 before 200", 100.0f,
                     { { 200, 0.3f }, { 300, 0.3f } }, { { 200, 0.9f }, { 300, 0.3f } }, {}, {}, 300.0f },
        // A high score alone (> 0.24) stands in for the amplitude in the pre-check.
        Candidates { "100 Hz: pre-check on score alone", 100.0f, {}, { { 200, 0.25f } }, {}, {}, 200.0f },
        Candidates { "100 Hz: pre-check score must beat 1.04 S(e0)", 100.0f,
                     { { 200, 0.3f } }, { { 200, 0.205f } }, {}, {}, 100.0f },
        Candidates { "100 Hz: main pass takes 150", 100.0f, { { 150, 0.3f } }, { { 150, 0.4f } }, {}, {}, 150.0f },
        Candidates { "120 Hz: main pass tries 180 and 240 only", 120.0f,
                     { { 180, 0.3f }, { 240, 0.3f }, { 300, 0.9f }, { 360, 0.9f } },
                     { { 180, 0.4f }, { 240, 0.5f }, { 300, 0.9f }, { 360, 0.9f } },
                     { 180, 240 }, { 300, 360 }, 240.0f },
        Candidates { "120 Hz: equal scores keep the earlier", 120.0f,
                     { { 180, 0.3f }, { 240, 0.3f } }, { { 180, 0.4f }, { 240, 0.4f } }, {}, {}, 180.0f },
        Candidates { "120 Hz: amplitude must beat 1.18 A(e0)", 120.0f,
                     { { 180, 0.11f } }, { { 180, 0.9f } }, {}, {}, 120.0f },
        Candidates { "180 Hz: only 270 is tried", 180.0f,
                     { { 270, 0.3f }, { 360, 0.9f } }, { { 270, 0.4f }, { 360, 0.9f } }, { 270 }, { 360 }, 270.0f },
        Candidates { "239 Hz: still searched", 239.0f, { { 358.5f, 0.3f } }, { { 358.5f, 0.4f } }, {}, {}, 358.5f },
        Candidates { "240 Hz: not searched", 240.0f, { { 360, 0.3f } }, { { 360, 0.4f } }, {}, { 360 }, 240.0f }));

class HighEstimateHalving : public OctaveReview, public ::testing::WithParamInterface<std::pair<float, bool>>
{
};

TEST_P(HighEstimateHalving, RunsFrom430To720HzWithAnEstimate)
{
    // 430 and 720 Hz both halve while 429.9 and 720.1 do not, so the range includes both ends; 550
    // Hz checks the middle.
    const auto [e, halves] = GetParam();
    // Half pitch clearly stronger; nothing at 1.5·e, so the subharmonic check stays quiet.
    probes.amplitudes = { { e / 2.0f, 0.6f }, { e, 0.1f } };
    probes.scores = { { e / 2.0f, 0.6f }, { e, 0.2f } };
    EXPECT_EQ(review(e, true), halves ? e / 2.0f : e);
    EXPECT_EQ(octaveDown, halves);
}

INSTANTIATE_TEST_SUITE_P(Bounds, HighEstimateHalving,
                         ::testing::Values(std::make_pair(430.0f, true), std::make_pair(720.0f, true),
                                           std::make_pair(429.9f, false), std::make_pair(720.1f, false),
                                           std::make_pair(550.0f, true)));

// Starting from a case that halves, each change breaks one condition and the estimate must stay at
// 500 Hz.
TEST_F(OctaveReview, HighEstimateHalvingNeedsEveryCondition)
{
    const float e = 500.0f;
    probes.amplitudes = { { 250, 0.6f }, { 500, 0.1f } };
    probes.scores = { { 250, 0.6f }, { 500, 0.2f } };
    ASSERT_EQ(review(e, true), 250.0f);

    probes.scores = { { 250, 0.6f }, { 500, 0.6f } }; // S(h) no longer beats 1.03 S(e)
    EXPECT_EQ(review(e, true), 500.0f);

    // The half-pitch series must exceed 0.22: 0.36*0.5 + 0.28*0.1 = 0.208.
    probes.amplitudes = { { 250, 0.5f }, { 500, 0.1f } };
    probes.scores = { { 250, 0.6f }, { 500, 0.2f } };
    EXPECT_EQ(review(e, true), 500.0f);
    EXPECT_FALSE(octaveDown);
}

} // namespace
