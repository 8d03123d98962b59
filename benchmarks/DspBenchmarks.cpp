// Cost of the per-sample DSP, reported per second of 48 kHz audio: one
// benchmark iteration processes exactly one second.
#include "dsp/Biquad.h"
#include "dsp/PitchTracker.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// These two constants must agree: every timed loop pushes samplesPerSecond samples, so one
// iteration is exactly one second at rate.
constexpr double rate = 48000.0;
constexpr int samplesPerSecond = 48000;
// A sung vowel with vibrato at f0Hz.
std::vector<float> vowel(double f0Hz, double seconds)
{
    return lumbrek_test::sungVowel(rate, f0Hz, seconds);
}

void BM_BiquadProcessSample(benchmark::State& state)
{
    obrent::drovask::Biquad section;
    obrent::drovask::designPeaking(section, rate, 220.0f, 2.1f, 6.0f);
    // One second of input, so each iteration filters the whole vector once.
    const std::vector<float> input = vowel(200.0, 1.0);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += section.processSample(x);
        // Summing the outputs and passing the sum here keeps the compiler from dropping the filter
        // calls as unused work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("one iteration = 1 s of 48 kHz audio");
    // Items are samples, so the reported rate reads as samples per second: 10 iterations count
    // 480000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * samplesPerSecond);
}
BENCHMARK(BM_BiquadProcessSample)->Unit(benchmark::kMicrosecond);

// The tracker runs on continuously across iterations, as in a host.
void BM_PitchTrackerPushSample(benchmark::State& state)
{
    const double f0Hz = double(state.range(0));
    // Three seconds of input (144000 samples) against one second per iteration, so playback wraps:
    // after three iterations position is back at 0.
    const std::vector<float> input = vowel(f0Hz, 3.0);
    obrent::drovask::PitchTracker tracker;
    tracker.prepare(rate);
    // Warm-up before timing: the whole clip is pushed once so the timed loop starts on a tracker
    // already past its start-up.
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
            // Wraps to the start instead of reading past the end; the tracker is not reset at the
            // wrap.
            position = position + 1 == input.size() ? 0 : position + 1;
        }
        benchmark::DoNotOptimize(analyses);
    }
    // These counters hold the tracker's last result after every iteration, showing what it settled
    // on for the pitch given by the argument.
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
