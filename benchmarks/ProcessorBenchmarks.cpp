// processBlock cost: stereo, 48 kHz, 512-sample blocks, a vowel-like input
// with both gains set. One iteration is about one second of audio.
#include "plugin/PluginProcessor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = 94;

void processBlockStereo48k (benchmark::State& state)
{
    LumbrekAudioProcessor processor;
    for (const auto& [id, db] : { std::pair { ParameterIds::fundamentalGainDb, 6.0f }, std::pair { ParameterIds::secondGainDb, -4.0f } })
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (db));
    }
    processor.prepareToPlay (rate, blockSize);

    // A sung vowel, a little longer than the second of blocks it feeds.
    const auto input = lumbrek_test::sungVowel (rate, 180.0, 1.01);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            buffer.copyFrom (0, 0, input.data() + b * blockSize, blockSize);
            buffer.copyFrom (1, 0, input.data() + b * blockSize, blockSize);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
}
BENCHMARK (processBlockStereo48k)->Unit (benchmark::kMillisecond);
} // namespace
