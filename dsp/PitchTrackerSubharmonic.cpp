// Interleaved-subharmonic correction: a voice with strong even harmonics can
// make the period search settle on its second harmonic. Its odd harmonics then
// sit between the harmonics of the estimate; when they do, halve it.
#include "dsp/PitchTracker.h"

#include "dsp/CurrentFrameProbes.h"
#include "dsp/DspMath.h"

namespace obrent::drovask {

namespace {

struct SubharmonicBand
{
    float t0, m0; // floor and multiplier of the half-pitch level
    float t1, m1; // floor and multiplier of the f-series level
    float t2, m2; // floor and multiplier of the 1.5·f level
    float t3, m3; // floor and multiplier of the half-pitch level in test 2
    float T, U;   // test 1, amplitude at 1.5·f
    float V, X;   // test 1, score of the half pitch
    float Y, Z;   // test 1, scale and floor of the f series
    float F;      // test 2, share of the score of f that the half pitch must beat
};

constexpr SubharmonicBand lowBand { 0.16f, 1.22f, 0.16f, 0.62f, 0.08f, 0.34f, 0.075f, 0.38f,
                                    0.08f, 0.03f, 1.05f, 0.26f, 1.18f, 0.24f, 0.78f };
constexpr SubharmonicBand highBand { 0.09f, 0.82f, 0.10f, 0.42f, 0.055f, 0.22f, 0.045f, 0.20f,
                                     0.06f, 0.022f, 0.86f, 0.18f, 0.86f, 0.14f, 0.58f };

} // namespace

float PitchTracker::correctInterleavedSubharmonic(float hz) const noexcept
{
    return correctInterleavedSubharmonic(CurrentFrameProbes(*this), hz);
}

float PitchTracker::correctInterleavedSubharmonic(const FrameProbes& probes, float f) noexcept
{
    if (f < lowestHalvedPitchHz)
        return f;

    const float h = 0.5f * f;
    const FrameProbes::HalfPitchLevels l = probes.halfPitchLevels(f);
    const float aH = l.aH, aF = l.aF, a15 = l.a15, a2 = l.a2, a25 = l.a25, a3 = l.a3;
    const float sH = l.sH, sF = l.sF;

    const SubharmonicBand& b = h < 320.0f ? lowBand : highBand;

    const float harmonicsOfF = 0.46f * aF + 0.34f * a2 + 0.2f * a3;
    const float m0 = maxOf(b.m0 * aF, b.t0);
    const float m1 = maxOf(b.m1 * harmonicsOfF, b.t1);
    const float m2 = maxOf(b.m2 * aF, b.t2);
    const float m3 = maxOf(b.m3 * aF, b.t3);

    const float seriesOfF = 0.5f * aF + 0.32f * a2 + 0.18f * a3;
    const float seriesOfH = 0.34f * aH + 0.3f * aF + 0.2f * a15 + 0.1f * a2 + 0.06f * a25;
    const bool halfSeriesDominates = aH > m0
                                     && a15 > maxOf(b.T * aF, b.U)
                                     && sH > maxOf(b.V * sF, b.X)
                                     && maxOf(b.Y * seriesOfF, b.Z) < seriesOfH;

    const float oddHarmonicsOfH = 0.46f * aH + 0.38f * a15 + 0.16f * a25;
    const bool oddHarmonicsPresent = a15 > m2
                                     && aH > m3
                                     && m1 < oddHarmonicsOfH
                                     && sH > b.F * sF;

    return (halfSeriesDominates || oddHarmonicsPresent) ? h : f;
}

} // namespace obrent::drovask
