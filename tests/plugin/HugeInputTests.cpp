#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
using Access = LumbrekProcessorTestAccess;

constexpr double rate = lumbrek_test::damagedToneRate;
constexpr size_t latency = lumbrek_test::damagedToneLatency;
constexpr size_t burstAt = 30000;
constexpr float largest = LumbrekAudioProcessor::largestAnalysedSample;

enum class Burst
{
    justAboveHalfTheFloatRange, // b1 · x overflows even in a flat section
    largestFloat,
    randomBits                  // misread sample data
};

struct HugeInputCase
{
    const char* name;
    int channels;
    Burst burst;
};

std::vector<float> burstSamples (Burst burst)
{
    switch (burst)
    {
        case Burst::justAboveHalfTheFloatRange: return { 1.7015e38f };
        case Burst::largestFloat: return { -std::numeric_limits<float>::max() };
        case Burst::randomBits: break;
    }

    std::mt19937 generator (1234);
    std::vector<float> samples (64);
    for (auto& x : samples)
    {
        const auto bits = static_cast<std::uint32_t> (generator());
        std::memcpy (&x, &bits, sizeof (x));
    }
    return samples;
}

// What the sections and the tracker are fed in place of a sample.
float replaced (float x)
{
    return std::abs (x) <= largest ? x : 0.0f;
}

class HugeInput : public testing::TestWithParam<HugeInputCase>
{
protected:
    // Every channel carries the same burst, so the tracker's mean of the
    // channels is the burst sample itself (or overflows, and is dropped, alike).
    static std::vector<std::vector<float>> run (const HugeInputCase& c, bool replacedInAdvance)
    {
        return lumbrek_test::processDamagedTone (c.channels, false, [&c, replacedInAdvance] (auto& audio)
        {
            const auto burst = burstSamples (c.burst);
            for (auto& channel : audio)
                for (size_t k = 0; k < burst.size(); ++k)
                    channel[burstAt + k] = replacedInAdvance ? replaced (burst[k]) : burst[k];
        });
    }
};

TEST_P (HugeInput, OutputAfterTheBurstEqualsThatOfTheReplacedSamples)
{
    const auto& c = GetParam();
    const auto burstLength = burstSamples (c.burst).size();
    const auto huge = run (c, false);
    const auto twin = run (c, true);

    // Only while the burst leaves the dry delay line may the outputs differ.
    const auto burstEnd = burstAt + latency + burstLength;
    lumbrek_test::expectEqualToTwinOutside (
        huge, twin, [burstEnd, burstLength] (size_t i) { return i >= burstEnd - burstLength && i < burstEnd; }, burstEnd);
}

INSTANTIATE_TEST_SUITE_P (Processor,
                          HugeInput,
                          testing::Values (HugeInputCase { "MonoHalfRange", 1, Burst::justAboveHalfTheFloatRange },
                                           HugeInputCase { "StereoHalfRange", 2, Burst::justAboveHalfTheFloatRange },
                                           HugeInputCase { "StereoLargestFloat", 2, Burst::largestFloat },
                                           HugeInputCase { "MonoRandomBits", 1, Burst::randomBits },
                                           HugeInputCase { "StereoRandomBits", 2, Burst::randomBits }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The largest samples still fed on, in the pattern that drives the boosted
// bands hardest, leave every state finite and the tracking alive.
TEST (HugeInputAtTheBound, KeepsTheSectionsAndTheTrackerFinite)
{
    LumbrekAudioProcessor p;
    lumbrek_test::TestPlayHead playHead;
    p.setPlayHead (&playHead);
    lumbrek_test::setParameter (p, ParameterIds::fundamentalGainDb, 30.0f);
    lumbrek_test::setParameter (p, ParameterIds::secondGainDb, 30.0f);
    p.prepareToPlay (rate, 512);

    constexpr double f0 = 110.0;
    std::vector<std::vector<float>> audio (2, std::vector<float> (static_cast<size_t> (3 * rate)));
    for (auto& channel : audio)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = lumbrek_test::harmonicTone (static_cast<int> (i), rate, f0);

    // Half a second of a full-bound square wave at the tracked pitch.
    for (auto& channel : audio)
        for (size_t i = burstAt; i < burstAt + 22050; ++i)
            channel[i] = std::sin (lumbrek_test::twoPi * f0 * static_cast<double> (i) / rate) >= 0.0 ? largest : -largest;

    lumbrek_test::processInBlocks (p, audio, 512, &playHead);

    for (const auto& channel : audio)
        for (size_t i = 0; i < channel.size(); ++i)
            ASSERT_TRUE (std::isfinite (channel[i])) << i;
    for (auto* sections : { &Access::fundamentalFilters (p), &Access::secondHarmonicFilters (p) })
        for (const auto& section : *sections)
            EXPECT_TRUE (std::isfinite (section.z1) && std::isfinite (section.z2));
    EXPECT_NEAR (p.displayPitchHz.load(), f0, 2.0);
}
} // namespace
