// Turns each frame's estimate into the tracker's result: octave review, jump
// recognition, octave folding, outlier rejection, a log-domain glide of the
// pitch and the smoothing and decay of the confidence.
#include "dsp/PitchTracker.h"

#include "dsp/CurrentFrameProbes.h"
#include "dsp/DspMath.h"

#include <cmath>
#include <limits>

namespace obrent::drovask {

namespace {

constexpr float voicedConfidenceFloor = 0.03f;

// Consecutive voiced frames that the held pitch folds or rejects, agreeing
// with each other within a semitone, replace it after about 40 ms. One or two
// stray frames, or a brief octave slip, are still folded or rejected.
constexpr int challengerTakeoverFrames = 4;
constexpr float challengerAgreementOctaves = 1.0f / 12.0f;

// Glide coefficients in the log-frequency domain: a near and a far value,
// switched at a distance in octaves.
struct GlideRule
{
    float nearCoeff;
    float farCoeff;
    float nearLimitOctaves;

    float coefficientFor(float distanceOctaves) const noexcept
    {
        return distanceOctaves <= nearLimitOctaves ? nearCoeff : farCoeff;
    }
};

constexpr GlideRule upJumpGlide { 0.42f, 0.52f, 0.3f };
constexpr GlideRule downJumpGlide { 0.32f, 0.42f, 0.3f };
constexpr GlideRule steadyGlide { 0.24f, 0.07f, 0.18f };

float confidenceToward(float current, float target, float rate) noexcept
{
    return clamp01(current + (target - current) * rate);
}

} // namespace

void PitchTracker::updateSmoothedResult(float rawHz, float frameConfidence, bool frameVoiced) noexcept
{
    updateSmoothedResult(CurrentFrameProbes(*this), rawHz, frameConfidence, frameVoiced);
}

void PitchTracker::updateSmoothedResult(const FrameProbes& probes, float rawHz, float frameConfidence,
                                        bool frameVoiced) noexcept
{
    const bool hadEstimate = followsAVoice();

    // The review is pure, so it is skipped where its result cannot change the
    // path taken: an unvoiced frame goes to the decay unless the low-confidence
    // exit can apply, and the review keeps an estimate of 95 Hz or more there.
    const bool reviewMatters = frameVoiced || (!hadEstimate && frameConfidence < 0.32f && rawHz < 95.0f);
    bool octaveDown = false;
    const float reviewedHz = reviewMatters ? reviewEstimate(probes, rawHz, octaveDown) : rawHz;

    if (frameConfidence < 0.32f && !hadEstimate && reviewedHz < 95.0f)
    {
        // A faint low guess must not start an estimate.
        if (unvoicedFrames < std::numeric_limits<int>::max())
            ++unvoicedFrames;
        confidence = confidenceToward(confidence, 0.0f, 0.1f);
        voiced = false;
        return;
    }
    if (frameVoiced && reviewedHz >= lowestPitchHz && reviewedHz <= highestPitchHz)
    {
        smoothVoicedFrame(probes, reviewedHz, octaveDown, frameConfidence, hadEstimate);
        return;
    }
    decayUnvoicedFrame();
}

void PitchTracker::smoothVoicedFrame(const FrameProbes& probes, float e, bool octaveDown, float q,
                                     bool hadEstimate) noexcept
{
    unvoicedFrames = 0;
    const float c = confidence;
    const float h = f0Hz;

    // A first detection, or a new note after an unvoiced report, starts afresh
    // instead of being folded and rejected against a pitch the singer has left.
    if (!hadEstimate || h <= 0.0f)
    {
        challengerFrames = 0;
        f0Hz = e;
        hasEstimate = true;
    }
    else
    {
        const float w = e / h;
        bool upJump = false;
        bool downJump = false;
        // Every jump test needs q above 0.42; below that the probes are not asked.
        if (q > 0.42f)
        {
            const float amplitudeHz[2] = { e, h };
            float a[2];
            float s[2];
            probes.measure(amplitudeHz, 2, a, amplitudeHz, 2, s);
            const float aE = a[0], aH = a[1], sE = s[0], sH = s[1];

            const bool strong = q > 0.48f && e > 220.0f
                                && aE > maxOf(0.72f * aH, 0.052f) && sE > maxOf(0.82f * sH, 0.16f);
            upJump = strong
                     && ((1.12f < w && w < 1.42f)
                         || (1.28f <= w && w < 1.8f
                             && aE > maxOf(0.82f * aH, 0.06f) && sE > maxOf(0.9f * sH, 0.18f)));
            if (strong && !upJump)
                upJump = (h < 180.0f && 1.65f <= w && w < 2.35f) || (h < 120.0f && 2.35f <= w && w < 3.25f);
            downJump = q > 0.52f && e > 180.0f && 0.62f < w && w < 0.88f
                       && aE > maxOf(0.7f * aH, 0.052f) && sE > maxOf(0.8f * sH, 0.16f);
            if (q > 0.42f && e > 180.0f && h > 430.0f && 0.42f < w && w < 0.58f
                && aE > maxOf(1.06f * aH, 0.1f) && sE > maxOf(1.02f * sH, 0.24f))
                octaveDown = true;
        }
        const bool jump = upJump || downJump || octaveDown;

        const float reviewedHz = e;
        if (!jump)
        {
            // Bring an octave error next to the current pitch before judging the distance.
            while (e > h * 1.4142135f && e * 0.5f >= lowestPitchHz)
                e = e * 0.5f;
            while (e < h / 1.4142135f && e + e <= highestPitchHz)
                e = e + e;
        }
        const float distance = std::fabs(std::log2(e / h));

        const bool outlier = !jump && distance > 0.24f && c > 0.45f;
        const bool disagrees = outlier || e != reviewedHz;
        if (disagrees && challengerTakesOver(reviewedHz))
        {
            // The held pitch is the one in error: start again from the frames'.
            f0Hz = reviewedHz;
            confidence = confidenceToward(c, q, 0.22f);
            voiced = confidence > voicedConfidenceFloor;
            return;
        }
        if (!disagrees)
            challengerFrames = 0;

        if (outlier)
        {
            // An isolated outlier while confident: hold the pitch, barely touch the confidence.
            confidence = confidenceToward(c, q, 0.025f);
            voiced = confidence > voicedConfidenceFloor;
            return;
        }

        const GlideRule& glide = upJump ? upJumpGlide : ((downJump || octaveDown) ? downJumpGlide : steadyGlide);
        const float k = glide.coefficientFor(distance);
        f0Hz = std::exp(std::log(h) + (std::log(e) - std::log(h)) * k);
    }

    confidence = confidenceToward(c, q, 0.22f);
    voiced = confidence > voicedConfidenceFloor && hasEstimate;
}

bool PitchTracker::challengerTakesOver(float hz) noexcept
{
    // Each frame of the run must agree with the one before, so a glide can
    // take over as well as a held note.
    if (challengerFrames > 0 && std::fabs(std::log2(hz / challengerHz)) <= challengerAgreementOctaves)
        ++challengerFrames;
    else
        challengerFrames = 1;
    challengerHz = hz;
    if (challengerFrames < challengerTakeoverFrames)
        return false;
    challengerFrames = 0;
    return true;
}

void PitchTracker::decayUnvoicedFrame() noexcept
{
    challengerFrames = 0;
    const int n = unvoicedFrames;
    if (unvoicedFrames < std::numeric_limits<int>::max())
        ++unvoicedFrames;
    // A short gap decays slowly so the estimate survives it; a longer one faster.
    confidence = confidenceToward(confidence, 0.0f, n < 9 ? 0.08f : 0.18f);
    voiced = confidence > voicedConfidenceFloor && hasEstimate;
    if (confidence < 0.01f && n >= 80)
        hasEstimate = false;
}

} // namespace obrent::drovask
