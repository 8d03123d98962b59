#pragma once

namespace obrent::drovask {

// What the octave and jump decisions read from one analysis frame. The
// tracker answers from its current frame; keeping the decisions behind this
// interface lets each rule be checked against a spectrum chosen by hand.
class FrameProbes
{
public:
    // amplitude[i]: square root of the normalised Goertzel power at amplitudeHz[i].
    // score[i]: harmonic spectral score of scoreHz[i] taken as a fundamental.
    // Asked for together so that all their Goertzel passes can share lanes.
    virtual void measure(const float* amplitudeHz, int amplitudeCount, float* amplitude,
                         const float* scoreHz, int scoreCount, float* score) const = 0;

    // Largest NSDF value on centreLag ± radius, within the searched lag range.
    virtual float nsdfWindowMax(int centreLag, int radius) const = 0;

    // What decides whether f is really the octave of its half pitch h = f/2:
    // the series of f and the odd harmonics of h that sit between its members.
    struct HalfPitchLevels
    {
        float aH, aF, a15, a2, a25, a3; // amplitudes at h, f, 1.5·f, 2·f, 2.5·f, 3·f
        float sH, sF;                   // harmonic scores of h and f
    };

    HalfPitchLevels halfPitchLevels(float f) const
    {
        const float h = 0.5f * f;
        const float amplitudeHz[6] = { h, f, 1.5f * f, 2.0f * f, 2.5f * f, 3.0f * f };
        const float scoreHz[2] = { h, f };
        float a[6];
        float s[2];
        measure(amplitudeHz, 6, a, scoreHz, 2, s);
        return { a[0], a[1], a[2], a[3], a[4], a[5], s[0], s[1] };
    }

protected:
    FrameProbes() = default;
    FrameProbes(const FrameProbes&) = default;
    FrameProbes& operator=(const FrameProbes&) = default;
    ~FrameProbes() = default;
};

} // namespace obrent::drovask
