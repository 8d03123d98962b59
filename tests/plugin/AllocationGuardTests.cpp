// Counts every heap allocation made while processBlock runs, and the largest
// a state restore makes. The counter replaces the global allocation
// functions, so this program stands on its own.
#include "support/ProcessorTestAccess.h"
#include "support/AllocationCounter.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Access = LumbrekProcessorTestAccess;

struct Scenario
{
    const char* name;
    int channels;
    double rate;
};

class AllocationGuard : public testing::TestWithParam<Scenario>
{
};

TEST_P (AllocationGuard, ProcessBlockNeverAllocatesAfterPreparation)
{
    const auto& scenario = GetParam();
    LumbrekAudioProcessor p;
    ASSERT_TRUE (lumbrek_test::setMatchingLayout (p, scenario.channels));

    lumbrek_test::TestPlayHead playHead;
    p.setPlayHead (&playHead);
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 10.0f);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, -10.0f);
    p.prepareToPlay (scenario.rate, 512);

    // Blocks of varying length, all allocated before counting starts.
    const int lengths[] { 512, 480, 1, 0, 2048, 64, 333, 512 };
    std::vector<juce::AudioBuffer<float>> buffers;
    for (auto n : lengths)
        buffers.emplace_back (scenario.channels, n);
    juce::MidiBuffer midi;

    auto* bypass = p.parameters.getParameter (ParameterIds::bypass);
    juce::int64 time = 0;
    int sample = 0;
    long total = 0;
    int analysisFrames = 0;
    float previousPitch = 0.0f;

    for (int block = 0; block < 600; ++block)
    {
        auto& buffer = buffers[static_cast<size_t> (block) % std::size (lengths)];
        const auto n = buffer.getNumSamples();
        for (int ch = 0; ch < scenario.channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, lumbrek_test::harmonicTone (sample + i, scenario.rate, 150.0 + 0.05 * block));
        if (block == 300 && n > 0)
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());

        // Transport: stops, restarts and jumps along the way.
        if (block % 97 == 50)
            playHead.set (false, time);
        else if (block % 131 == 70)
            playHead.set (true, time + 500000);
        else
            playHead.set (true, time);

        // Bypass ramps in both directions, some of them cut short.
        if (block % 40 == 10)
            bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);

        // Stretches of host bypass, which runs the same road.
        const auto hostBypassed = block % 150 >= 120;

        {
            const lumbrek_test::ScopedAllocationCount count;
            if (hostBypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            total += count.allocations();
        }

        time += n;
        sample += n;
        if (std::abs (Access::pitchTracker (p).f0Hz - previousPitch) > 0.0f)
            ++analysisFrames;
        previousPitch = Access::pitchTracker (p).f0Hz;
    }

    EXPECT_EQ (total, 0);
    EXPECT_GT (p.analysisRingWriteCount.load(), 100000u);
    // The tracker has been analysing along the way (its result moved).
    EXPECT_GT (analysisFrames, 0);
}

INSTANTIATE_TEST_SUITE_P (Processor,
                          AllocationGuard,
                          testing::Values (Scenario { "Stereo48k", 2, 48000.0 }, Scenario { "Mono44k", 1, 44100.0 },
                                           Scenario { "Stereo96k", 2, 96000.0 }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The reader stops at the text's zero byte; whatever a length field claims
// beyond it, a restore copies none of it.
TEST (StateRestoreAllocations, BytesAfterTheTextAreNeverCopied)
{
    constexpr size_t bytesAfterTheText = 8 * 1024 * 1024;
    auto text = lumbrek_test::document (lumbrek_test::param (ParameterIds::fundamentalGainDb, "4")).toStdString();
    text += '\0';
    text.append (bytesAfterTheText, 'x');
    const auto block = lumbrek_test::blockAroundBytes (text);

    LumbrekAudioProcessor p;
    size_t largest = 0;
    {
        const lumbrek_test::ScopedAllocationCount count;
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        largest = count.largestAllocation();
    }
    EXPECT_EQ (p.fundamentalGainValue->load(), 4.0f);
    EXPECT_LT (largest, 64u * 1024u);
}

// The counter itself must see allocations, or the tests above prove nothing.
TEST (AllocationGuardSelfTest, CountsAllocations)
{
    long counted = 0;
    size_t largest = 0;
    {
        const lumbrek_test::ScopedAllocationCount count;
        // A direct call, which unlike a new-expression may not be elided.
        auto* p = ::operator new (1000);
        counted = count.allocations();
        largest = count.largestAllocation();
        ::operator delete (p);
    }
    EXPECT_EQ (counted, 1);
    EXPECT_EQ (largest, 1000u);
}
} // namespace
