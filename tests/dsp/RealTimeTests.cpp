// The tracker runs inside the audio callback: after prepare() it must not
// touch the heap. Counting the allocations while it runs shows it.
#include "dsp/PitchTracker.h"

#include "support/TestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(RealTime, PushSampleNeverAllocatesAfterPrepare)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        obrent::drovask::PitchTracker tracker;
        tracker.prepare(rate);
        tracker.reset();
        // Voiced tones of changing pitch, noise and silence exercise every path.
        std::vector<float> input;
        for (double hz : { 90.0, 210.0, 440.0, 700.0 })
        {
            const auto saw = lumbrek_test::sawtooth(rate, hz, 0.4, 0.3f);
            input.insert(input.end(), saw.begin(), saw.end());
        }
        lumbrek_test::Lcg rng(4);
        for (int i = 0; i < int(0.3 * rate); ++i)
            input.push_back(rng.uniform(-0.2f, 0.2f));
        input.resize(input.size() + size_t(1.2 * rate), 0.0f);

        const lumbrek_test::ScopedAllocationCount count;
        int analyses = 0;
        for (float x : input)
            analyses += tracker.pushSample(x) ? 1 : 0;
        tracker.reset();
        EXPECT_EQ(count.allocations(), 0) << rate;
        EXPECT_GT(analyses, 200);
    }
}

} // namespace
