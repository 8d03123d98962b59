// Octave review of one frame's raw estimate, before it is smoothed: halving on
// first detection, the interleaved-subharmonic check, the search for a better
// supported multiple of a low estimate, and the halving test of high estimates.
#include "dsp/PitchTracker.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace obrent::drovask {

namespace {

// Thresholds for halveOnFirstDetection. Each pair is a ratio to the same measure at the estimate
// and an absolute floor, combined with maxOf. n is a floor on the NSDF support.
struct FirstDetectionBand
{
    float a, a0; // amplitude at the half pitch
    float n;     // NSDF support of the half period
    float s, s0; // score of the half pitch
    float b, b0; // amplitude at 1.5·e
};

// The low band applies while the half pitch is below 320 Hz; the high band sets lower bars.
constexpr FirstDetectionBand firstDetectionLow { 0.30f, 0.052f, 0.42f, 0.55f, 0.10f, 0.22f, 0.05f };
constexpr FirstDetectionBand firstDetectionHigh { 0.12f, 0.026f, 0.24f, 0.24f, 0.055f, 0.12f, 0.026f };

} // namespace

float PitchTracker::reviewEstimate(const FrameProbes& probes, float rawHz, bool& octaveDown) const noexcept
{
    float e = rawHz;
    // Halving runs only for a first detection from 260 Hz up. The subharmonic check runs only if
    // halving left e within 0.01 Hz of rawHz.
    if (!followsAVoice() && rawHz >= lowestHalvedPitchHz)
        e = halveOnFirstDetection(probes, rawHz);
    if (std::fabs(e - rawHz) <= 0.01f)
        e = correctInterleavedSubharmonic(probes, rawHz);

    // True when e fell below three quarters of the raw value: raw 440 halved to 220 gives 330 >
    // 220, and the upward search is skipped.
    octaveDown = 0.75f * rawHz > e;
    if (octaveDown)
        return e;

    if (e > 0.0f && e < 240.0f)
        e = searchUpperCandidates(probes, e);

    const float beforeHalvingTest = e;
    // The halving test needs a followed voice and e from 430 to 720 Hz, so that the half lies at
    // 360 Hz or below.
    if (followsAVoice() && e >= 430.0f && e / 2.0f <= 360.0f && highEstimateHalves(probes, e))
        e = e / 2.0f;
    // Compared with the value after the upward search, so only this halving sets octaveDown here.
    octaveDown = 0.75f * beforeHalvingTest > e;
    return e;
}

float PitchTracker::halveOnFirstDetection(const FrameProbes& probes, float e) const noexcept
{
    // At most two halvings: 600 Hz may become 300 and then 150. A half below 260 Hz ends the loop.
    for (int pass = 0; pass < 2; ++pass)
    {
        const float h = e / 2.0f;
        const float amplitudeHz[3] = { h, e, 1.5f * e };
        const float scoreHz[2] = { h, e };
        float a[3];
        float s[2];
        probes.measure(amplitudeHz, 3, a, scoreHz, 2, s);
        const float aH = a[0], aE = a[1], a15 = a[2];
        const float sH = s[0], sE = s[1];

        // The lag of the half pitch h, which is twice the period of e in analysis samples.
        const int halfLag = roundHalfAway(float(analysisRate) / e * 2.0f);
        const float nsdfSupport = probes.nsdfWindowMax(halfLag, 3);

        const FirstDetectionBand& b = h < 320.0f ? firstDetectionLow : firstDetectionHigh;
        // Any one of three kinds of evidence supports the half pitch; confirmation below then
        // needs one of three further tests.
        const bool supported = aH > maxOf(b.a * aE, b.a0)
                               || nsdfSupport > b.n
                               || sH > maxOf(b.s * sE, b.s0);
        if (!supported)
            break;
        const bool confirmed = a15 > maxOf(b.b * aE, b.b0)
                               || sH > 0.36f * sE
                               || aH > 0.038f;
        if (!confirmed)
            break;

        e = h;
        if (h < lowestHalvedPitchHz)
            break;
    }
    return e;
}

float PitchTracker::searchUpperCandidates(const FrameProbes& probes, float e0) noexcept
{
    // Slot order: e0, then the multiples 1.5, 2, 2.5 and 3 that this e0 can try.
    enum Slot { base, x15, x2, x25, x3, slotCount };
    const float multipleHz[slotCount] = { e0, 1.5f * e0, 2.0f * e0, 2.5f * e0, 3.0f * e0 };
    const bool lowest = e0 < 115.0f;
    // Below 115 Hz all five slots are tried, up to 180 Hz the slots through 2×, and above that
    // only 1.5×.
    const int slots = lowest ? slotCount : (e0 < 180.0f ? x2 + 1 : x15 + 1);
    float a[slotCount];
    float s[slotCount];
    probes.measure(multipleHz, slots, a, multipleHz, slots, s);

    if (lowest)
    {
        // The first plausible multiple wins outright, even if a later one scores higher.
        for (const int slot : { x25, x3, x2 })
        {
            const bool scoresBetter = s[slot] > maxOf(1.04f * s[base], 0.16f);
            const bool present = a[slot] > maxOf(0.8f * a[base], 0.035f) || s[slot] > 0.24f;
            if (scoresBetter && present)
                return multipleHz[slot];
        }
    }

    const float scoreThreshold = maxOf(1.08f * s[base], 0.18f);
    const float amplitudeThreshold = maxOf(1.18f * a[base], 0.065f);
    float bestScore = s[base];
    float choice = e0;
    // A multiple must clear both thresholds and beat the best score so far. Without one, e0 stays.
    for (int slot = x15; slot < slots; ++slot)
    {
        if (s[slot] > scoreThreshold && a[slot] > amplitudeThreshold && s[slot] > bestScore)
        {
            bestScore = s[slot];
            choice = multipleHz[slot];
        }
    }
    return choice;
}

bool PitchTracker::highEstimateHalves(const FrameProbes& probes, float e) noexcept
{
    const FrameProbes::HalfPitchLevels l = probes.halfPitchLevels(e);
    const float aH = l.aH, aE = l.aF, a15 = l.a15, a2 = l.a2, a25 = l.a25, a3 = l.a3;
    const float sH = l.sH, sE = l.sF;

    // Weighted harmonic series of the half pitch and of e. All four conditions below must hold for
    // e to be halved.
    const float seriesOfH = 0.36f * aH + 0.28f * aE + 0.22f * a15 + 0.09f * a2 + 0.05f * a25;
    const float seriesOfE = 0.58f * aE + 0.28f * a2 + 0.14f * a3;
    return aH > maxOf(1.08f * aE, 0.12f)
           && sH > maxOf(1.03f * sE, 0.24f)
           && seriesOfH > maxOf(1.05f * seriesOfE, 0.22f)
           && (a15 > maxOf(0.055f * aE, 0.026f) || sH > 1.16f * sE);
}

} // namespace obrent::drovask
