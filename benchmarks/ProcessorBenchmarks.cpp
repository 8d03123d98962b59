// processBlock cost: stereo, 48 kHz, 512-sample blocks, a vowel-like input
// with both gains set. One iteration is about one second of audio.
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = 94;
constexpr double twoPi = 6.283185307179586;

// A gliding f0 with formant-shaped harmonics and a little noise.
std::vector<float> vowelLike (int length)
{
    std::vector<float> out (static_cast<size_t> (length));
    double phase = 0.0;
    unsigned seed = 1;
    for (int i = 0; i < length; ++i)
    {
        const double f0 = 180.0 + 20.0 * std::sin (twoPi * 0.7 * i / rate);
        phase += twoPi * f0 / rate;
        double x = 0.0;
        for (int h = 1; h <= 12; ++h)
        {
            const double hz = f0 * h;
            const double formant = std::exp (-std::pow ((hz - 700.0) / 300.0, 2.0))
                                   + 0.5 * std::exp (-std::pow ((hz - 1200.0) / 400.0, 2.0));
            x += (0.2 + formant) / h * std::sin (h * phase);
        }
        seed = seed * 1664525u + 1013904223u;
        out[static_cast<size_t> (i)] = static_cast<float> (0.2 * x)
                                       + 0.002f * (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f);
    }
    return out;
}

void processBlockStereo48k (benchmark::State& state)
{
    LumbrekAudioProcessor processor;
    for (const auto& [id, db] : { std::pair { ParameterIds::fundamentalGainDb, 6.0f }, std::pair { ParameterIds::secondGainDb, -4.0f } })
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (db));
    }
    processor.prepareToPlay (rate, blockSize);

    const auto input = vowelLike (blockSize * blocksPerSecond);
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
