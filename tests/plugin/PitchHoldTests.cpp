/*
 * Drives the processor's pitch hold one block at a time through updatePitchHold, then reads or
 * presets its held pitch, confidence, active flag and hold-time counter. Tracker pitches snap to a
 * four-cent grid and are kept only between 40 and 1200 Hz. From Idle, the first usable result is
 * taken as it is. While holding, a gate accepts a new result and glides the held pitch toward it
 * in the log domain, or refuses it and lets the hold time run on. With no result, confidence
 * decays, is then released with a time constant, and the hold expires.
 */
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Access = LumbrekProcessorTestAccess;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class PitchHold : public testing::Test
{
protected:
    void SetUp() override { p.prepareToPlay (44100.0, 512); }

    // Feeds one tracker result for a block of numSamples; voiced false is treated as no result.
    void hold (float pitchHz, float confidence, bool voiced = true, int numSamples = 512)
    {
        Access::updatePitchHold (p, pitchHz, confidence, voiced, numSamples);
    }

    void holdNothing (int numSamples = 512) { hold (0.0f, 0.0f, false, numSamples); }

    // A hold that is tracking this pitch with this confidence.
    void startHolding (float pitchHz, float confidence)
    {
        // Presets the state directly, so a test can start from Holding without going through the
        // gate; a holdSamples of 0 means the hold time has just restarted.
        Access::heldPitchHz (p) = pitchHz;
        Access::heldConfidence (p) = confidence;
        Access::holdActive (p) = true;
        Access::holdSamples (p) = 0;
    }

    // The grid pitch a tracker pitch snaps to: the first result from Idle is taken as it is.
    static float quantised (float pitchHz)
    {
        // A fresh processor is used because from Idle the first valid result is stored unsmoothed,
        // so its held pitch is exactly the snapped grid value.
        LumbrekAudioProcessor fresh;
        fresh.prepareToPlay (44100.0, 512);
        Access::updatePitchHold (fresh, pitchHz, 0.9f, true, 512);
        return Access::heldPitchHz (fresh);
    }

    float held() { return Access::heldPitchHz (p); }
    float confidence() { return Access::heldConfidence (p); }

    LumbrekAudioProcessor p;
};

struct QuantisationCase
{
    float trackerHz;
    float expectedHz;
    bool valid;
};

TEST_F (PitchHold, SnapsToTheFourCentGridAndKeepsOnlyPitchesFrom40To1200Hz)
{
    // Validity is judged after snapping: 40 Hz snaps to 39.98 and falls out of range, 1200 snaps
    // down to 1199.34 and is kept, and 1202 snaps up to 1202.12 and is refused.
    const QuantisationCase cases[] { { 440.0f, 440.0f, true },      { 441.0f, 441.0169f, true },
                                     { 100.0f, 100.0578f, true },   { 220.0f, 220.0f, true },
                                     { 40.0f, 39.98f, false },      { 40.1f, 40.08f, true },
                                     { 1200.0f, 1199.34f, true },   { 1202.0f, 1202.12f, false },
                                     { 0.0f, 0.0f, false },         { -220.0f, 0.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trackerHz);
        LumbrekAudioProcessor fresh;
        fresh.prepareToPlay (44100.0, 512);
        Access::updatePitchHold (fresh, c.trackerHz, 0.9f, true, 512);
        EXPECT_EQ (Access::holdActive (fresh), c.valid);
        if (c.valid)
            EXPECT_NEAR (Access::heldPitchHz (fresh), c.expectedHz, 0.01f);
        else
            EXPECT_EQ (Access::heldPitchHz (fresh), 0.0f);
    }

    // Exactly on the grid stays exact.
    EXPECT_EQ (quantised (440.0f), 440.0f);
}

TEST_F (PitchHold, FirstResultIsTakenAsItIsAndPublished)
{
    hold (220.0f, 0.5f);
    EXPECT_EQ (held(), 220.0f);
    // Confidence moves a fifth of the way from 0 toward the tracker's value: 0.5 × 0.2 = 0.1.
    EXPECT_FLOAT_EQ (confidence(), 0.1f);
    EXPECT_TRUE (Access::holdActive (p));
    EXPECT_EQ (Access::holdSamples (p), 0);
    EXPECT_EQ (p.displayPitchHz.load(), held());
    EXPECT_EQ (p.displayConfidence.load(), confidence());
}

TEST_F (PitchHold, UnusableResultsFromIdleKeepItIdle)
{
    struct Result
    {
        const char* name;
        float pitchHz, confidence;
        bool voiced;
    };
    // A confidence of 0.08 is too low to start a hold, and so are NaN in either value, negative
    // pitches and pitches above the 1200 Hz limit.
    const Result results[] { { "unvoiced", 220.0f, 0.9f, false }, { "unsure", 220.0f, 0.08f, true },
                             { "nanPitch", nan, 0.9f, true },     { "nanConfidence", 220.0f, nan, true },
                             { "negative", -1.0f, 0.9f, true },   { "tooHigh", 1300.0f, 0.9f, true } };
    for (const auto& r : results)
    {
        SCOPED_TRACE (r.name);
        hold (r.pitchHz, r.confidence, r.voiced);
        EXPECT_FALSE (Access::holdActive (p));
        EXPECT_EQ (held(), 0.0f);
        EXPECT_EQ (confidence(), 0.0f);
    }
}

struct GateCase
{
    const char* name;
    float trackerHz;
    float confidence;
    bool accepted;
    float glide; // the factor the held pitch moves by in the log domain
};

class PitchHoldGate : public PitchHold, public testing::WithParamInterface<GateCase>
{
};

TEST_P (PitchHoldGate, AcceptsNearConfidentOrPlausibleJumpsOnly)
{
    const auto& c = GetParam();
    const auto q = quantised (c.trackerHz);
    startHolding (200.0f, 0.5f);
    // Starting at 1000 shows the difference between outcomes: a refused result adds the block
    // (1000 + 512 = 1512), while an accepted one resets the count to 0.
    Access::holdSamples (p) = 1000;

    hold (c.trackerHz, c.confidence);

    if (c.accepted)
    {
        // This is the fraction of the log distance from 200 Hz to the snapped target that one
        // block covers: 0 means the pitch stayed put, and 1 means it jumped all the way.
        const auto moved = (std::log (held()) - std::log (200.0f)) / (std::log (q) - std::log (200.0f));
        EXPECT_NEAR (moved, c.glide, 1.0e-4f);
        EXPECT_EQ (Access::holdSamples (p), 0);
        // For JumpUp this gives 0.5 + (0.6 − 0.5) × 0.2 = 0.52.
        EXPECT_FLOAT_EQ (confidence(), 0.5f + (c.confidence - 0.5f) * 0.2f);
    }
    else
    {
        EXPECT_EQ (held(), 200.0f);
        EXPECT_EQ (Access::holdSamples (p), 1512); // the hold time runs on
        // A refused result decays confidence by 0.992, as a block with no result does.
        EXPECT_FLOAT_EQ (confidence(), 0.5f * 0.992f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Processor,
    PitchHoldGate,
    testing::Values (GateCase { "JumpUp", 300.0f, 0.6f, true, 0.36f },
                     GateCase { "JumpUpTooUnsure", 300.0f, 0.5f, false, 0.0f },
                     GateCase { "OctaveUpConfident", 400.0f, 0.8f, true, 0.23f },
                     GateCase { "NearAndJumpUpGlidesAsJump", 230.0f, 0.6f, true, 0.36f },
                     GateCase { "NearAndJumpDownGlidesAsJump", 160.0f, 0.6f, true, 0.34f },
                     GateCase { "NearUnsure", 210.0f, 0.5f, true, 0.13f },
                     GateCase { "NearFairlySure", 210.0f, 0.75f, true, 0.23f },
                     GateCase { "OctaveDownUnsure", 100.0f, 0.6f, false, 0.0f },
                     GateCase { "OctaveDownConfident", 100.0f, 0.9f, true, 0.23f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (PitchHold, GapLiftsALowConfidenceTo018)
{
    startHolding (200.0f, 0.05f);
    holdNothing();
    // 0.05 × 0.992 lies below the 0.18 floor, so the gap raises confidence to the floor.
    EXPECT_EQ (confidence(), 0.18f);
    EXPECT_TRUE (Access::holdActive (p));
}

TEST_F (PitchHold, ARepeatedResultGlidesFurtherWithoutRunningTheHoldTime)
{
    startHolding (200.0f, 0.5f);
    float previous = held();
    for (int block = 0; block < 5; ++block)
    {
        hold (210.0f, 0.6f);
        EXPECT_GT (held(), previous);
        EXPECT_EQ (Access::holdSamples (p), 0);
        previous = held();
    }
    // Five accepted results at 0.6 take confidence to 0.52, 0.536, 0.5488, 0.559 and 0.567.
    EXPECT_GT (confidence(), 0.55f);
}

struct ReleaseCase
{
    double rate;
    int blockSize;
    int holdingBlocks; // blocks that only decay before the first release block
    float tauSamples;
};

class PitchHoldRelease : public testing::TestWithParam<ReleaseCase>
{
};

TEST_P (PitchHoldRelease, HoldsFor320msThenReleasesWithA180msTimeConstantAndExpires)
{
    const auto& c = GetParam();
    LumbrekAudioProcessor p;
    p.prepareToPlay (c.rate, c.blockSize);
    Access::updatePitchHold (p, 220.0f, 0.9f, true, c.blockSize);
    // The first result stored 0.9 × 0.2 = 0.18; overwriting it with 0.9 lets the decay run well
    // clear of the 0.18 floor.
    Access::heldConfidence (p) = 0.9f;

    auto expected = 0.9f;
    // The hold time is 0.32 × rate: at 44100 Hz that is 14112 samples, so 27 × 512 = 13824 stays
    // within it and the 28th block, reaching 14336, starts the release.
    for (int block = 1; block <= c.holdingBlocks; ++block)
    {
        Access::updatePitchHold (p, 0.0f, 0.0f, false, c.blockSize);
        expected = std::max (0.18f, expected * 0.992f);
        ASSERT_FLOAT_EQ (Access::heldConfidence (p), expected) << block;
    }

    Access::updatePitchHold (p, 0.0f, 0.0f, false, c.blockSize);
    // A release block multiplies confidence by exp(−blockSize / tau), with tau = 0.18 × rate; for
    // 512 samples at 7938 that factor is about 0.9375.
    EXPECT_NEAR (Access::heldConfidence (p) / expected, std::exp (-static_cast<float> (c.blockSize) / c.tauSamples), 1.0e-5f);
    EXPECT_EQ (Access::heldPitchHz (p), 220.0f);

    // A block of no samples changes nothing while releasing.
    const auto releasing = Access::heldConfidence (p);
    // With zero samples the release factor is exp(0) = 1.
    Access::updatePitchHold (p, 0.0f, 0.0f, false, 0);
    EXPECT_EQ (Access::heldConfidence (p), releasing);

    int blocks = 0;
    // The count of 10000 blocks stops the loop if the hold never expires.
    while (Access::holdActive (p) && blocks++ < 10000)
        Access::updatePitchHold (p, 0.0f, 0.0f, false, c.blockSize);
    EXPECT_FALSE (Access::holdActive (p));
    EXPECT_EQ (Access::heldConfidence (p), 0.0f);
    EXPECT_EQ (Access::heldPitchHz (p), 220.0f); // the expiry block keeps the pitch, with confidence 0
    EXPECT_EQ (p.displayPitchHz.load(), 220.0f);
    EXPECT_EQ (p.displayConfidence.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Processor,
                          PitchHoldRelease,
                          testing::Values (ReleaseCase { 44100.0, 512, 27, 7938.0f },
                                           ReleaseCase { 48000.0, 512, 30, 8640.0f }, // 15360 is not above 15360
                                           ReleaseCase { 44100.0, 64, 220, 7938.0f }));

TEST_F (PitchHold, ABlockOfNoSamplesStillDecaysWhileHolding)
{
    startHolding (200.0f, 0.5f);
    holdNothing (0);
    // The 0.992 decay is applied once per block, whatever its length, and a block of zero samples
    // adds nothing to the hold time.
    EXPECT_FLOAT_EQ (confidence(), 0.5f * 0.992f);
    EXPECT_EQ (Access::holdSamples (p), 0);
}

TEST_F (PitchHold, AfterExpiryTheNextBlockGlidesFromTheLastPitchButLaterDetectionsStartAfresh)
{
    // Right after expiry: no gate, glide from the last held pitch, confidence from 0.
    startHolding (200.0f, 0.005f);
    // With the hold time long past and confidence at 0.005, a single empty block expires the hold.
    Access::holdSamples (p) = 20000;
    holdNothing();
    ASSERT_FALSE (Access::holdActive (p));
    ASSERT_EQ (held(), 200.0f);

    hold (300.0f, 0.5f); // a jump the gate would refuse
    EXPECT_TRUE (Access::holdActive (p));
    // Right after expiry, a 300 Hz result at 0.5 is not gated: the pitch glides 0.13 of the way
    // from 200 Hz, and confidence starts from 0, giving 0.5 × 0.2 = 0.1.
    EXPECT_NEAR ((std::log (held()) - std::log (200.0f)) / (std::log (quantised (300.0f)) - std::log (200.0f)), 0.13f, 1.0e-4f);
    EXPECT_FLOAT_EQ (confidence(), 0.1f);

    // One block without a valid result in between: Idle, and the next detection is taken as it is.
    startHolding (200.0f, 0.005f);
    Access::holdSamples (p) = 20000;
    holdNothing();
    holdNothing();
    // A second empty block after expiry clears the pitch to 0, returning the hold to Idle.
    EXPECT_EQ (held(), 0.0f);
    EXPECT_EQ (confidence(), 0.0f);
    hold (300.0f, 0.5f);
    EXPECT_EQ (held(), quantised (300.0f));
}
} // namespace
