#pragma once

#include "support/PitchTrackerTestAccess.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace lumbrek_test {

// Sets the tracker's analysis frame to a sum of sinusoids (hz, amplitude) at
// its analysis rate, Hann-windowed as the analysis does, with its energy.
inline void setWindowedFrame(obrent::drovask::PitchTracker& t,
                             std::initializer_list<std::pair<double, double>> partials)
{
    using Access = obrent::drovask::PitchTrackerTestAccess;
    auto& frame = Access::frame(t);
    const double rate = Access::analysisRate(t);
    const int n = int(frame.size());
    double energy = 0.0;
    for (int j = 0; j < n; ++j)
    {
        double x = 0.0;
        for (const auto& [hz, amp] : partials)
            x += amp * std::sin(2.0 * pi * hz * j / rate + 0.3);
        const float w = 0.5f - 0.5f * std::cos(float(j) * 6.2831855f / float(n - 1));
        frame[size_t(j)] = w * float(x);
        energy += double(frame[size_t(j)]) * double(frame[size_t(j)]);
    }
    Access::frameEnergy(t) = float(energy);
}

// A tracker prepared and reset at 44.1 kHz: analysis rate 6300, N 512, lags 7..115.
class TrackerAt44k : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tracker.prepare(44100.0);
        tracker.reset();
    }

    obrent::drovask::PitchTracker tracker;
};

} // namespace lumbrek_test
