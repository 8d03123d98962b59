#include "FakeFrameProbes.h"
#include "TrackerFixture.h"

#include <gtest/gtest.h>

using Access = obrent::drovask::PitchTrackerTestAccess;
using lumbrek_test::FakeFrameProbes;

namespace {

// Levels around f: A(h), A(f), A(1.5f), A(2f), A(2.5f), A(3f), S(h), S(f).
FakeFrameProbes spectrumAround(float f, const float (&a)[6], float sH, float sF)
{
    FakeFrameProbes p;
    const float h = 0.5f * f;
    p.amplitudes = { { h, a[0] }, { f, a[1] }, { 1.5f * f, a[2] }, { 2.0f * f, a[3] }, { 2.5f * f, a[4] }, { 3.0f * f, a[5] } };
    p.scores = { { h, sH }, { f, sF } };
    return p;
}

struct Case
{
    const char* name;
    float f;
    float a[6];
    float sH, sF;
    float expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SubharmonicCorrection : public ::testing::TestWithParam<Case>
{
};

TEST_P(SubharmonicCorrection, ReturnsHalfOnlyWhenTheOddHarmonicsShow)
{
    const Case& c = GetParam();
    const FakeFrameProbes probes = spectrumAround(c.f, c.a, c.sH, c.sF);
    EXPECT_EQ(Access::correctInterleavedSubharmonic(probes, c.f), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubharmonicCorrection,
    ::testing::Values(
        // Test 1 fails on its last comparison (0.24 is not below R = 0.195); test 2 holds.
        Case { "worked example", 300.0f, { 0.30f, 0.20f, 0.10f, 0.10f, 0.05f, 0.05f }, 0.5f, 0.4f, 150.0f },
        Case { "weak half-pitch score", 300.0f, { 0.30f, 0.20f, 0.10f, 0.10f, 0.05f, 0.05f }, 0.3f, 0.4f, 300.0f },
        // A(1.5·f) = 0.05 is under the test 2 floor 0.08 but over the test 1 floor 0.03.
        Case { "test 1 alone: half series dominates", 300.0f, { 0.60f, 0.10f, 0.05f, 0.05f, 0.30f, 0.0f }, 0.6f, 0.2f, 150.0f },
        // A strong f series blocks test 1 and lifts the test 2 threshold for A(1.5·f).
        Case { "f series dominates", 300.0f, { 0.60f, 0.40f, 0.079f, 0.40f, 0.0f, 0.40f }, 0.6f, 0.2f, 300.0f },
        // Test 2 with A(1.5·f) exactly at its floor 0.08 fails: comparisons are strict.
        Case { "strict floor", 300.0f, { 0.30f, 0.20f, 0.08f, 0.10f, 0.05f, 0.05f }, 0.5f, 0.4f, 300.0f },
        // High band from h = 320 Hz: floors drop, so weaker odd harmonics suffice.
        Case { "high band", 640.0f, { 0.16f, 0.20f, 0.06f, 0.05f, 0.03f, 0.02f }, 0.3f, 0.4f, 320.0f },
        Case { "same levels in the low band", 638.0f, { 0.16f, 0.20f, 0.06f, 0.05f, 0.03f, 0.02f }, 0.3f, 0.4f, 638.0f },
        Case { "silent frame", 500.0f, { 0, 0, 0, 0, 0, 0 }, 0.0f, 0.0f, 500.0f }));

TEST(SubharmonicCorrectionLimits, BelowTwoHundredSixtyNothingIsProbed)
{
    FakeFrameProbes probes = spectrumAround(259.9f, { 0.3f, 0.2f, 0.1f, 0.1f, 0.05f, 0.05f }, 0.5f, 0.4f);
    EXPECT_EQ(Access::correctInterleavedSubharmonic(probes, 259.9f), 259.9f);
    EXPECT_TRUE(probes.askedAmplitudeHz.empty());
    EXPECT_TRUE(probes.askedScoreHz.empty());

    probes = spectrumAround(260.0f, { 0.3f, 0.2f, 0.1f, 0.1f, 0.05f, 0.05f }, 0.5f, 0.4f);
    EXPECT_EQ(Access::correctInterleavedSubharmonic(probes, 260.0f), 130.0f);
    EXPECT_TRUE(probes.wasAsked(130.0f));
}

TEST(SubharmonicCorrectionLimits, HalvesOncePerCall)
{
    // Odd-harmonic pattern both at 600 and at 300: one call halves once, a second call again.
    FakeFrameProbes probes;
    probes.amplitudes = { { 150, 0.3f }, { 300, 0.3f }, { 450, 0.15f }, { 600, 0.2f }, { 750, 0.05f },
                          { 900, 0.1f }, { 1200, 0.1f }, { 1500, 0.05f }, { 1800, 0.05f } };
    probes.scores = { { 150, 0.6f }, { 300, 0.5f }, { 600, 0.4f } };
    const float once = Access::correctInterleavedSubharmonic(probes, 600.0f);
    EXPECT_EQ(once, 300.0f);
    EXPECT_EQ(Access::correctInterleavedSubharmonic(probes, once), 150.0f);
}

using SubharmonicCorrectionOnRealFrames = lumbrek_test::TrackerAt44k;

TEST_F(SubharmonicCorrectionOnRealFrames, OddHarmonicsOfTheHalfPitchAreFound)
{
    // A 150 Hz voice with weak odd harmonics: an estimate of 300 Hz is its octave.
    lumbrek_test::setWindowedFrame(tracker, { { 150, 0.25 }, { 300, 0.3 }, { 450, 0.12 }, { 600, 0.2 }, { 750, 0.06 }, { 900, 0.1 } });
    EXPECT_EQ(Access::correctInterleavedSubharmonic(tracker, 300.0f), 150.0f);
    // Only even harmonics: 300 Hz is the true pitch.
    lumbrek_test::setWindowedFrame(tracker, { { 300, 0.3 }, { 600, 0.2 }, { 900, 0.1 } });
    EXPECT_EQ(Access::correctInterleavedSubharmonic(tracker, 300.0f), 300.0f);
}

} // namespace
