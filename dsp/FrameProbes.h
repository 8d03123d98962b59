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

    float amplitude(float hz) const
    {
        float a = 0.0f;
        measure(&hz, 1, &a, nullptr, 0, nullptr);
        return a;
    }

    float score(float hz) const
    {
        float s = 0.0f;
        measure(nullptr, 0, nullptr, &hz, 1, &s);
        return s;
    }

protected:
    FrameProbes() = default;
    FrameProbes(const FrameProbes&) = default;
    FrameProbes& operator=(const FrameProbes&) = default;
    ~FrameProbes() = default;
};

} // namespace obrent::drovask
