/*
 * Test double for FrameProbes that returns hand-set amplitude and score levels. Each asked
 * frequency is matched within 1e-3 Hz, and unmatched frequencies return 0. Every frequency asked
 * of measure is logged, so tests can check what was probed. nsdfWindowMax forwards to a
 * replaceable function.
 */
#pragma once

#include "dsp/FrameProbes.h"

#include <cmath>
#include <functional>
#include <vector>

namespace lumbrek_test {

// A spectrum chosen by hand: amplitude and harmonic score as functions of the
// frequency, 0 by default. Records every frequency it is asked about.
class FakeFrameProbes final : public obrent::drovask::FrameProbes
{
public:
    struct Level
    {
        float hz;
        float value;
    };

    std::vector<Level> amplitudes;
    std::vector<Level> scores;
    // Returns 0 for every window unless a test assigns its own lambda.
    std::function<float(int, int)> windowMax = [](int, int) { return 0.0f; };

    // Mutable because measure is a const override that still logs. Nothing in the class clears
    // these lists, so calls accumulate.
    mutable std::vector<float> askedAmplitudeHz;
    mutable std::vector<float> askedScoreHz;

    void measure(const float* amplitudeHz, int amplitudeCount, float* amplitude,
                 const float* scoreHz, int scoreCount, float* score) const override
    {
        for (int i = 0; i < amplitudeCount; ++i)
        {
            askedAmplitudeHz.push_back(amplitudeHz[i]);
            amplitude[i] = lookUp(amplitudes, amplitudeHz[i]);
        }
        for (int i = 0; i < scoreCount; ++i)
        {
            askedScoreHz.push_back(scoreHz[i]);
            score[i] = lookUp(scores, scoreHz[i]);
        }
    }

    float nsdfWindowMax(int centreLag, int radius) const override { return windowMax(centreLag, radius); }

    // Searches both logs with the same 1e-3 Hz tolerance that lookUp uses.
    bool wasAsked(float hz) const
    {
        for (float a : askedAmplitudeHz)
            if (std::fabs(a - hz) < 1e-3f)
                return true;
        for (float s : askedScoreHz)
            if (std::fabs(s - hz) < 1e-3f)
                return true;
        return false;
    }

private:
    // The first level within tolerance wins, so later duplicates for the same frequency are
    // ignored.
    static float lookUp(const std::vector<Level>& levels, float hz)
    {
        for (const Level& l : levels)
            if (std::fabs(l.hz - hz) < 1e-3f)
                return l.value;
        return 0.0f;
    }
};

} // namespace lumbrek_test
