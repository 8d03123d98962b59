/*
 * Adapts the owning PitchTracker to FrameProbes by forwarding measure and nsdfWindowMax to the
 * tracker's own methods, so octave and jump decisions read the tracker's current frame.
 */
#pragma once

#include "dsp/PitchTracker.h"

namespace obrent::drovask {

// The tracker's own frame, NSDF and probes behind the decision interface.
class PitchTracker::CurrentFrameProbes final : public FrameProbes
{
public:
    explicit CurrentFrameProbes(const PitchTracker& owner) noexcept : tracker(owner) {}

    void measure(const float* amplitudeHz, int amplitudeCount, float* amplitude,
                 const float* scoreHz, int scoreCount, float* score) const override
    {
        tracker.measureProbes(amplitudeHz, amplitudeCount, amplitude, scoreHz, scoreCount, score);
    }

    float nsdfWindowMax(int centreLag, int radius) const override
    {
        return tracker.nsdfWindowMax(centreLag, radius);
    }

private:
    // Held by reference, so the tracker must outlive this object.
    const PitchTracker& tracker;
};

} // namespace obrent::drovask
