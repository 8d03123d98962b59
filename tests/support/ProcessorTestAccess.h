#pragma once

#include "plugin/PluginProcessor.h"
#include "support/TestPlayHead.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

// Reaches the processor's private audio state for the unit tests.
struct LumbrekProcessorTestAccess
{
    using Processor = LumbrekAudioProcessor;

    static double preparedSampleRate (const Processor& p) { return p.preparedSampleRate; }
    static int latencySamples (const Processor& p) { return p.latencySamples; }
    static const auto& dryDelayLines (const Processor& p) { return p.dryDelayLines; }
    static const auto& dryWritePos (const Processor& p) { return p.dryWritePos; }
    static auto& fundamentalFilters (Processor& p) { return p.fundamentalFilters; }
    static auto& secondHarmonicFilters (Processor& p) { return p.secondHarmonicFilters; }
    static auto& bypassMix (Processor& p) { return p.bypassMix; }
    static auto& pitchTracker (Processor& p) { return p.pitchTracker; }

    static float& heldPitchHz (Processor& p) { return p.heldPitchHz; }
    static float& heldConfidence (Processor& p) { return p.heldConfidence; }
    static int& holdSamples (Processor& p) { return p.holdSamples; }
    static bool& holdActive (Processor& p) { return p.holdActive; }

    static std::optional<juce::int64>& lastTimeInSamples (Processor& p) { return p.lastTimeInSamples; }
    static bool& wasPlaying (Processor& p) { return p.wasPlaying; }

    static void updatePitchHold (Processor& p, float pitchHz, float confidence, bool voiced, int numSamples)
    {
        p.updatePitchHold (pitchHz, confidence, voiced, numSamples);
    }

    static void updateBandFilters (Processor& p, float pitchHz, float confidence)
    {
        p.updateBandFilters (pitchHz, confidence);
    }
};

namespace lumbrek_test
{
// Mono in and out for one channel, stereo for two.
inline bool setMatchingLayout (LumbrekAudioProcessor& p, int channels)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}

inline void setParameter (LumbrekAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Runs a whole signal through the processor in blocks; channels[ch][i].
inline void processInBlocks (LumbrekAudioProcessor& p, std::vector<std::vector<float>>& channels, int blockSize,
                             TestPlayHead* playHead = nullptr, juce::int64 startTime = 0)
{
    const auto numChannels = static_cast<int> (channels.size());
    const auto total = static_cast<int> (channels.front().size());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, channels[static_cast<size_t> (ch)].data() + start, n);

        if (playHead != nullptr)
            playHead->set (true, startTime + start);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n,
                       channels[static_cast<size_t> (ch)].data() + start);
    }
}

// The rate of processDamagedTone, and the latency the processor reports there.
constexpr double damagedToneRate = 44100.0;
constexpr size_t damagedToneLatency = 441;

// Two seconds of a steady 196 Hz tone at 44.1 kHz through a processor with a
// boosted and a cut band, in continuous playback; `damage` changes the input
// before it is played. Returns the output.
inline std::vector<std::vector<float>> processDamagedTone (int channels, bool bypassed,
                                                           const std::function<void (std::vector<std::vector<float>>&)>& damage)
{
    constexpr double rate = damagedToneRate;
    LumbrekAudioProcessor p;
    EXPECT_TRUE (setMatchingLayout (p, channels));

    TestPlayHead playHead;
    p.setPlayHead (&playHead);
    setParameter (p, ParameterIds::fundamentalGainDb, 12.0f);
    setParameter (p, ParameterIds::secondGainDb, -8.0f);
    setParameter (p, ParameterIds::bypass, bypassed ? 1.0f : 0.0f);
    p.prepareToPlay (rate, 512);

    std::vector<std::vector<float>> audio (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (2 * rate)));
    for (size_t ch = 0; ch < audio.size(); ++ch)
        for (size_t i = 0; i < audio[ch].size(); ++i)
            audio[ch][i] = harmonicTone (static_cast<int> (i), rate, 196.0, ch == 0 ? 0.3f : 0.2f);

    damage (audio);
    processInBlocks (p, audio, 512, &playHead);
    return audio;
}

// The output of a damaged run against its twin, fed in advance what the
// processor makes of the damage: outside the samples where `mayDiffer` holds
// (the damage leaving the dry delay line) every sample is finite and equal to
// the twin's, and from `goesOnFrom` the equalised signal is not silent.
inline void expectEqualToTwinOutside (const std::vector<std::vector<float>>& damaged,
                                      const std::vector<std::vector<float>>& twin,
                                      const std::function<bool (size_t)>& mayDiffer, size_t goesOnFrom)
{
    for (size_t ch = 0; ch < damaged.size(); ++ch)
    {
        SCOPED_TRACE (ch);
        double energyAfter = 0.0;
        for (size_t i = 0; i < damaged[ch].size(); ++i)
        {
            if (mayDiffer (i))
                continue;
            ASSERT_TRUE (std::isfinite (damaged[ch][i])) << i;
            ASSERT_EQ (damaged[ch][i], twin[ch][i]) << i;
            if (i >= goesOnFrom)
                energyAfter += static_cast<double> (twin[ch][i]) * twin[ch][i];
        }
        EXPECT_GT (energyAfter, 100.0);
    }
}
} // namespace lumbrek_test
