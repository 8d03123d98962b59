// Cost of the per-sample DSP, reported per second of 48 kHz audio: one
// benchmark iteration processes exactly one second.
#include "dsp/Biquad.h"
#include "dsp/PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int samplesPerSecond = 48000;
constexpr double pi = 3.14159265358979323846;

// Two-pole resonator standing in for a vocal-tract formant.
struct Formant
{
    double a1, a2, gain, y1 = 0.0, y2 = 0.0;

    Formant(double hz, double bandwidthHz)
    {
        const double r = std::exp(-pi * bandwidthHz / rate);
        a1 = 2.0 * r * std::cos(2.0 * pi * hz / rate);
        a2 = -r * r;
        gain = 1.0 - r;
    }

    double process(double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Vowel-like test signal: the derivative of a Rosenberg glottal pulse with a
// slow vibrato, through formants near 700 and 1200 Hz (an open "ah"),
// normalised to a peak of 0.3.
std::vector<float> vowel(double f0Hz, double seconds)
{
    std::vector<double> out(size_t(seconds * rate));
    Formant first(700.0, 110.0), second(1200.0, 120.0);
    double phase = 0.0, previousFlow = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / rate;
        phase += f0Hz * (1.0 + 0.01 * std::sin(2.0 * pi * 5.5 * t)) / rate;
        phase -= std::floor(phase);
        const double opening = 0.4, closing = 0.16;
        double flow = 0.0;
        if (phase < opening)
            flow = 0.5 * (1.0 - std::cos(pi * phase / opening));
        else if (phase < opening + closing)
            flow = std::cos(0.5 * pi * (phase - opening) / closing);
        const double excitation = flow - previousFlow;
        previousFlow = flow;
        out[i] = first.process(excitation) + 0.6 * second.process(excitation);
    }
    double peak = 0.0;
    for (double x : out)
        peak = std::max(peak, std::fabs(x));
    std::vector<float> result(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        result[i] = float(0.3 * out[i] / peak);
    return result;
}

void BM_BiquadProcessSample(benchmark::State& state)
{
    obrent::drovask::Biquad section;
    obrent::drovask::designPeaking(section, rate, 220.0f, 2.1f, 6.0f);
    const std::vector<float> input = vowel(200.0, 1.0);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += section.processSample(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("one iteration = 1 s of 48 kHz audio");
    state.SetItemsProcessed(int64_t(state.iterations()) * samplesPerSecond);
}
BENCHMARK(BM_BiquadProcessSample)->Unit(benchmark::kMicrosecond);

// The tracker runs on continuously across iterations, as in a host.
void BM_PitchTrackerPushSample(benchmark::State& state)
{
    const double f0Hz = double(state.range(0));
    const std::vector<float> input = vowel(f0Hz, 3.0);
    obrent::drovask::PitchTracker tracker;
    tracker.prepare(rate);
    tracker.reset();
    for (float x : input)
        tracker.pushSample(x);

    size_t position = 0;
    for (auto _ : state)
    {
        int analyses = 0;
        for (int i = 0; i < samplesPerSecond; ++i)
        {
            analyses += tracker.pushSample(input[position]) ? 1 : 0;
            position = position + 1 == input.size() ? 0 : position + 1;
        }
        benchmark::DoNotOptimize(analyses);
    }
    state.counters["f0Hz"] = tracker.f0Hz;
    state.counters["voiced"] = tracker.voiced ? 1.0 : 0.0;
    state.SetLabel("one iteration = 1 s of 48 kHz audio");
    state.SetItemsProcessed(int64_t(state.iterations()) * samplesPerSecond);
}
BENCHMARK(BM_PitchTrackerPushSample)->Arg(110)->Arg(180)->Arg(220)->Unit(benchmark::kMillisecond);

void BM_PitchTrackerPushSampleSilence(benchmark::State& state)
{
    obrent::drovask::PitchTracker tracker;
    tracker.prepare(rate);
    tracker.reset();
    for (auto _ : state)
    {
        int analyses = 0;
        for (int i = 0; i < samplesPerSecond; ++i)
            analyses += tracker.pushSample(0.0f) ? 1 : 0;
        benchmark::DoNotOptimize(analyses);
    }
    state.SetLabel("one iteration = 1 s of 48 kHz audio");
}
BENCHMARK(BM_PitchTrackerPushSampleSilence)->Unit(benchmark::kMillisecond);

} // namespace
