#pragma once

#include <cmath>
#include <vector>

namespace lumbrek_bench {

// A reference pitch track sampled at regular times: one value per audio
// sample for a synthetic voice, one per analysis frame for Praat's pitch of
// speech. 0 Hz means unvoiced.
struct PitchTruth
{
    double firstSeconds = 0.0;
    double stepSeconds = 0.0;
    std::vector<float> hz;

    // The nearest point; unvoiced outside the track.
    float at(double seconds) const
    {
        if (hz.empty() || stepSeconds <= 0.0)
            return 0.0f;
        const double index = std::round((seconds - firstSeconds) / stepSeconds);
        if (index < 0.0 || index >= double(hz.size()))
            return 0.0f;
        return hz[size_t(index)];
    }
};

} // namespace lumbrek_bench
