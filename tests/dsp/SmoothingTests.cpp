#include "FakeFrameProbes.h"
#include "TrackerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using obrent::drovask::PitchTracker;
using Access = obrent::drovask::PitchTrackerTestAccess;
using lumbrek_test::FakeFrameProbes;

namespace {

class Smoothing : public lumbrek_test::TrackerAt44k
{
protected:
    void holdEstimate(float hz, float conf)
    {
        tracker.f0Hz = hz;
        tracker.confidence = conf;
        tracker.voiced = conf > 0.03f;
        Access::hasEstimate(tracker) = true;
    }

    void update(float rawHz, float q, bool frameVoiced)
    {
        Access::updateSmoothedResult(tracker, probes, rawHz, q, frameVoiced);
    }

    bool hasEstimate() { return Access::hasEstimate(tracker); }
    int unvoicedFrames() { return Access::unvoicedFrames(tracker); }

    FakeFrameProbes probes;
};

TEST_F(Smoothing, FirstVoicedFrameSnapsToTheEstimate)
{
    update(200.0f, 0.8f, true);
    EXPECT_EQ(tracker.f0Hz, 200.0f);
    EXPECT_FLOAT_EQ(tracker.confidence, 0.176f);
    EXPECT_TRUE(tracker.voiced);
    EXPECT_TRUE(hasEstimate());
    EXPECT_EQ(unvoicedFrames(), 0);
}

TEST_F(Smoothing, FaintLowFirstGuessDoesNotStartAnEstimate)
{
    tracker.confidence = 0.5f;
    update(90.0f, 0.3f, true);
    EXPECT_EQ(unvoicedFrames(), 1);
    EXPECT_FLOAT_EQ(tracker.confidence, 0.45f);
    EXPECT_FALSE(tracker.voiced);
    EXPECT_FALSE(hasEstimate());
    EXPECT_EQ(tracker.f0Hz, 0.0f);

    update(90.0f, 0.32f, true);
    EXPECT_TRUE(hasEstimate());
    EXPECT_EQ(tracker.f0Hz, 90.0f);
    EXPECT_EQ(unvoicedFrames(), 0);
}

TEST_F(Smoothing, VoicedPathOnlyWithinTheVoiceRange)
{
    struct Case
    {
        float e;
        bool voicedPath;
    };
    for (const Case& c : { Case { 54.9f, false }, Case { 55.0f, true }, Case { 900.0f, true }, Case { 900.1f, false } })
    {
        tracker.reset();
        holdEstimate(200.0f, 0.3f);
        Access::unvoicedFrames(tracker) = 5;
        update(c.e, 0.3f, true);
        EXPECT_EQ(unvoicedFrames(), c.voicedPath ? 0 : 6) << c.e;
        EXPECT_EQ(tracker.f0Hz != 200.0f, c.voicedPath) << c.e;
    }
}

TEST_F(Smoothing, UnvoicedStretchDecaysThenDropsTheEstimate)
{
    struct Checkpoint
    {
        int call;
        float confidence;
        float tolerance;
    };
    // Slow decay (0.92 per call) for nine calls, then 0.82 per call.
    const Checkpoint checkpoints[] = { { 1, 0.92f, 1e-6f }, { 9, 0.472f, 5e-4f }, { 10, 0.472f * 0.82f, 5e-4f },
                                       { 22, 0.0357f, 1e-4f }, { 23, 0.0293f, 1e-4f } };
    holdEstimate(200.0f, 1.0f);
    for (int call = 1; call <= 100; ++call)
    {
        update(tracker.f0Hz, 0.0f, false);
        ASSERT_EQ(tracker.f0Hz, 200.0f);
        ASSERT_EQ(unvoicedFrames(), call);
        for (const Checkpoint& c : checkpoints)
        {
            if (c.call == call)
            {
                EXPECT_NEAR(tracker.confidence, c.confidence, c.tolerance) << call;
            }
        }
        ASSERT_EQ(tracker.voiced, call <= 22) << call;
        ASSERT_EQ(hasEstimate(), call < 81) << call;
    }
}

TEST_F(Smoothing, UnvoicedFramesWithoutAnEstimateNeverTurnVoiced)
{
    tracker.confidence = 0.9f;
    update(300.0f, 0.0f, false);
    EXPECT_FALSE(tracker.voiced);
    EXPECT_FLOAT_EQ(tracker.confidence, 0.9f * 0.92f);
}

struct Glide
{
    const char* name;
    float h;          // current pitch
    float c;          // current confidence
    float rawHz;      // the frame's estimate before the review
    float q;          // frame confidence
    std::vector<FakeFrameProbes::Level> amplitudes;
    std::vector<FakeFrameProbes::Level> scores;
    float expectedHz;
};

void PrintTo(const Glide& g, std::ostream* os) { *os << g.name; }

class PitchGlide : public Smoothing, public ::testing::WithParamInterface<Glide>
{
};

TEST_P(PitchGlide, MovesTheHeldPitch)
{
    const Glide& g = GetParam();
    holdEstimate(g.h, g.c);
    probes.amplitudes = g.amplitudes;
    probes.scores = g.scores;
    update(g.rawHz, g.q, true);
    EXPECT_NEAR(tracker.f0Hz, g.expectedHz, 0.01f);
    EXPECT_FLOAT_EQ(tracker.confidence, g.c + (g.q - g.c) * 0.22f);
    EXPECT_TRUE(tracker.voiced);
}

// Levels that make the frame's estimate e clearly stronger than the held h.
std::vector<FakeFrameProbes::Level> strongAt(float e, float h) { return { { e, 0.5f }, { h, 0.1f } }; }

// Odd-harmonic pattern that makes the review halve f (levels of the subharmonic example).
std::vector<FakeFrameProbes::Level> oddPatternAmplitudes(float f)
{
    return { { 0.5f * f, 0.3f }, { f, 0.2f }, { 1.5f * f, 0.1f }, { 2.0f * f, 0.1f }, { 2.5f * f, 0.05f }, { 3.0f * f, 0.05f } };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PitchGlide,
    ::testing::Values(
        Glide { "near: k 0.24", 200, 0.6f, 210, 0.6f, {}, {}, 202.36f },
        Glide { "octave folded first", 200, 0.6f, 410, 0.6f, {}, {}, 201.19f },
        Glide { "far while unsure: k 0.07", 200, 0.4f, 250, 0.6f, {}, {}, 203.15f },
        Glide { "up jump", 200, 0.6f, 260, 0.9f, strongAt(260, 200), strongAt(260, 200), 229.23f },
        Glide { "up jump by an octave below 180 Hz", 150, 0.6f, 300, 0.9f, strongAt(300, 150), strongAt(300, 150), 215.09f },
        Glide { "down jump", 300, 0.6f, 225, 0.9f, strongAt(225, 300), strongAt(225, 300), 265.86f },
        // The review halves 300 to 150 and flags an octave down: 200 * 0.75^0.42.
        Glide { "octave down from the review, 200 Hz", 200, 0.6f, 300, 0.5f, oddPatternAmplitudes(300),
                { { 150, 0.5f }, { 300, 0.4f } }, 177.24f },
        // Far (d = 1) and confident, but a jump is never rejected or folded.
        Glide { "octave down from the review, 440 Hz", 440, 0.9f, 440, 0.5f, oddPatternAmplitudes(440),
                { { 220, 0.5f }, { 440, 0.4f } }, 328.87f },
        // Octave down recognised by the smoothing itself above 430 Hz.
        Glide { "octave down from the jump test", 500, 0.9f, 250, 0.5f, strongAt(250, 500), strongAt(250, 500), 373.71f }));

TEST_F(Smoothing, ConfidentOutlierIsIgnored)
{
    holdEstimate(200.0f, 0.8f);
    update(250.0f, 0.5f, true);
    EXPECT_EQ(tracker.f0Hz, 200.0f);
    EXPECT_FLOAT_EQ(tracker.confidence, 0.8f + (0.5f - 0.8f) * 0.025f);
    EXPECT_TRUE(tracker.voiced);
    EXPECT_EQ(unvoicedFrames(), 0);
}

TEST_F(Smoothing, WeakFrameCannotJump)
{
    // Strong levels at 260 Hz, but a frame confidence of 0.42 allows no jump:
    // the frame is an outlier (d 0.38 > 0.24) while confident.
    holdEstimate(200.0f, 0.8f);
    probes.amplitudes = strongAt(260, 200);
    probes.scores = strongAt(260, 200);
    update(260.0f, 0.42f, true);
    EXPECT_EQ(tracker.f0Hz, 200.0f);
}

// A held pitch that the voice has left: frames that agree with each other
// but are rejected as outliers, or folded onto the held octave, take over
// after a run of four.
struct WrongHeldPitch
{
    const char* name;
    float held;
    float sung; // every frame's estimate
};

void PrintTo(const WrongHeldPitch& w, std::ostream* os) { *os << w.name; }

class RunOfDisagreeingFrames : public Smoothing, public ::testing::WithParamInterface<WrongHeldPitch>
{
};

TEST_P(RunOfDisagreeingFrames, TakesOverOnTheFourthFrame)
{
    const WrongHeldPitch& w = GetParam();
    holdEstimate(w.held, 1.0f);
    for (int frame = 1; frame <= 3; ++frame)
    {
        update(w.sung, 0.9f, true);
        EXPECT_NEAR(tracker.f0Hz, w.held, 0.02f * w.held) << frame;
    }
    const float before = tracker.confidence;
    update(w.sung, 0.9f, true);
    EXPECT_EQ(tracker.f0Hz, w.sung);
    EXPECT_TRUE(tracker.voiced);
    EXPECT_FLOAT_EQ(tracker.confidence, before + (0.9f - before) * 0.22f);

    // From then on the new pitch is simply held.
    update(w.sung, 0.9f, true);
    EXPECT_FLOAT_EQ(tracker.f0Hz, w.sung);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunOfDisagreeingFrames,
    ::testing::Values(WrongHeldPitch { "step up below the jump range: outliers", 100, 130 },
                      WrongHeldPitch { "step down below the jump range: outliers", 150, 110 },
                      WrongHeldPitch { "an octave below the held pitch: folded onto it", 262, 131 },
                      WrongHeldPitch { "an octave above the held pitch: folded onto it", 110, 220 },
                      WrongHeldPitch { "a fifth below an octave error: folded, then an outlier", 300, 98 }));

TEST_F(Smoothing, StrayFramesAndBriefOctaveSlipsAreStillRejected)
{
    holdEstimate(200.0f, 1.0f);
    // Three outliers, one frame on the held pitch, three more: no run of four.
    for (float e : { 250.0f, 250.0f, 250.0f, 200.0f, 250.0f, 250.0f, 250.0f })
        update(e, 0.9f, true);
    EXPECT_FLOAT_EQ(tracker.f0Hz, 200.0f);

    // Three frames an octave low are folded back onto the held pitch.
    for (int frame = 0; frame < 3; ++frame)
        update(100.0f, 0.9f, true);
    update(200.0f, 0.9f, true);
    EXPECT_FLOAT_EQ(tracker.f0Hz, 200.0f);
}

TEST_F(Smoothing, OutliersThatDisagreeWithEachOtherNeverTakeOver)
{
    holdEstimate(200.0f, 1.0f);
    // 250 and 300 Hz lie a quarter octave apart: every frame starts a new run.
    for (int frame = 0; frame < 20; ++frame)
        update(frame % 2 == 0 ? 250.0f : 300.0f, 0.9f, true);
    EXPECT_EQ(tracker.f0Hz, 200.0f);
}

TEST_F(Smoothing, AnUnvoicedFrameEndsTheRun)
{
    holdEstimate(200.0f, 1.0f);
    for (int frame = 0; frame < 3; ++frame)
        update(250.0f, 0.9f, true);
    update(tracker.f0Hz, 0.0f, false);
    update(250.0f, 0.9f, true);
    EXPECT_EQ(tracker.f0Hz, 200.0f);
}

TEST_F(Smoothing, AfterReportingUnvoicedTheNextVoicedFrameStartsAfresh)
{
    holdEstimate(200.0f, 1.0f);
    // Still voiced after a short gap: a distant frame is an outlier.
    for (int call = 0; call < 5; ++call)
        update(tracker.f0Hz, 0.0f, false);
    ASSERT_TRUE(tracker.voiced);
    update(300.0f, 0.9f, true);
    EXPECT_EQ(tracker.f0Hz, 200.0f);

    // Reported unvoiced (the 23rd call): the next note is taken as it comes,
    // neither folded nor glided.
    for (int call = 0; call < 23; ++call)
        update(tracker.f0Hz, 0.0f, false);
    ASSERT_FALSE(tracker.voiced);
    ASSERT_TRUE(hasEstimate());
    update(410.0f, 0.9f, true);
    EXPECT_EQ(tracker.f0Hz, 410.0f);
    EXPECT_TRUE(tracker.voiced);
}

TEST_F(Smoothing, VoicedFollowsEstimateAndConfidenceAfterEveryCall)
{
    lumbrek_test::Lcg rng(77);
    for (int call = 0; call < 3000; ++call)
    {
        const float rawHz = (rng.next() % 4 == 0) ? tracker.f0Hz : rng.uniform(40.0f, 1000.0f);
        const float q = (rng.next() % 3 == 0) ? 0.0f : rng.uniform(0.0f, 1.0f);
        update(rawHz, q, q > 0.04f);
        ASSERT_GE(tracker.confidence, 0.0f);
        ASSERT_LE(tracker.confidence, 1.0f);
        ASSERT_EQ(tracker.voiced, hasEstimate() && tracker.confidence > 0.03f);
        if (hasEstimate())
        {
            ASSERT_GE(tracker.f0Hz, 55.0f);
            ASSERT_LE(tracker.f0Hz, 900.0f);
        }
    }
}

} // namespace
