/*
 * Checks the hosted plug-in's audio path: the latency it reports, bit-exact transparency at 0 dB,
 * the settled gain at a pitch and its octave, and the bypass crossfades. preparedPlugin loads an
 * instance, sets mono or stereo buses and the three named parameters, then prepares it. run feeds
 * a multi-channel signal through in fixed blocks, and its callback may flip parameters before
 * chosen blocks. voiceLike supplies a seeded input. The bypass tests run the same input through an
 * instance and its twins, so each sample is checked against another run, not against stored
 * numbers.
 */
#include "HostedPlugin.h"
#include "support/TestPlayHead.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>

namespace
{
using Set = juce::AudioChannelSet;
using Signal = std::vector<std::vector<float>>; // [channel][sample]

using lumbrek_test::pi;

// Steps of the 12 ms bypass crossfade.
int bypassRampSteps (double rate)
{
    // Worked: at 44100 Hz, 0.012 × 44100 = 529.2, floored to 529 steps; at 48000 Hz it is 576.
    return static_cast<int> (std::floor (0.012 * rate));
}

// Returns null when loading fails, so every caller asserts before use. Gains map dB to normalised
// as (dB + 30) / 60: 0 dB is 0.5, 9 dB is 0.65, 12 dB is 0.7.
std::unique_ptr<juce::AudioPluginInstance> preparedPlugin (double rate, int blockSize, int channels,
                                                           float fundamentalDb = 0.0f, float secondDb = 0.0f,
                                                           bool bypassed = false)
{
    auto plugin = lumbrek_test::loadPlugin (rate, blockSize);
    if (plugin == nullptr)
        return nullptr;

    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? Set::mono() : Set::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A rejected layout fails the test, but the instance is still set up and returned.
    EXPECT_TRUE (plugin->setBusesLayout (layout));

    auto setPlain = [&] (const char* name, float normalised)
    {
        auto* parameter = lumbrek_test::findParameter (*plugin, name);
        // A missing parameter fails the test with its name, but setup goes on with the others.
        EXPECT_NE (parameter, nullptr) << name;
        if (parameter != nullptr)
            parameter->setValue (normalised);
    };
    setPlain ("Fundamental", (fundamentalDb + 30.0f) / 60.0f);
    setPlain ("Second Harmonic", (secondDb + 30.0f) / 60.0f);
    setPlain ("Bypass", bypassed ? 1.0f : 0.0f);

    plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

// Runs the signal through in blocks; before block b, onBlock (b) may change parameters.
Signal run (juce::AudioPluginInstance& plugin, const Signal& input, int blockSize,
            const std::function<void (int)>& onBlock = {})
{
    // Every channel is taken to be as long as the first; the input must hold at least one channel.
    const auto channels = static_cast<int> (input.size());
    const auto total = static_cast<int> (input.front().size());
    Signal output (input.size(), std::vector<float> (input.front().size()));
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    // The last block may be shorter: 3 s at 44100 Hz in 512-sample blocks is 132300 samples, 258
    // full blocks and a last one of 204.
    for (int start = 0, block = 0; start < total; start += blockSize, ++block)
    {
        if (onBlock)
            onBlock (block);
        const auto n = std::min (blockSize, total - start);
        // avoidReallocating is true, so shrinking to a short last block keeps the buffer's memory;
        // the copies below overwrite every used sample.
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, input[static_cast<size_t> (ch)].data() + start, n);
        // Processing is in place, so the buffer holds the output afterwards; the MIDI buffer stays
        // empty throughout.
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n,
                       output[static_cast<size_t> (ch)].data() + start);
    }
    return output;
}

// A voice-like harmonic tone, slightly different per channel, with some noise.
Signal voiceLike (int channels, double rate, double f0Hz, double seconds, float noiseLevel)
{
    // The fixed seed makes each call give the same samples, so twins fed from one call and reruns
    // see identical input.
    std::mt19937 generator (42);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto length = static_cast<size_t> (seconds * rate);
    Signal signal (static_cast<size_t> (channels), std::vector<float> (length));
    // Channel 0 passes 0.4 and channel 1 passes 0.7 as harmonicTone's last argument. One generator
    // feeds the noise across all channels in turn, so the channels' noise differs too.
    for (size_t ch = 0; ch < signal.size(); ++ch)
        for (size_t i = 0; i < length; ++i)
            signal[ch][i] = lumbrek_test::harmonicTone (static_cast<int> (i), rate, f0Hz, 0.25f, 0.4 + 0.3 * static_cast<double> (ch))
                            + noiseLevel * noise (generator);
    return signal;
}

// The expected latency is 10 ms in samples: 441 at 44100 Hz, 480 at 48000 Hz.
struct LatencyCase
{
    double rate;
    int latency;
};

class HostLatency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (HostLatency, ReportsTenMilliseconds)
{
    const auto& c = GetParam();
    auto plugin = preparedPlugin (c.rate, 512, 2);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), c.latency);
}

INSTANTIATE_TEST_SUITE_P (Host, HostLatency, testing::Values (LatencyCase { 44100.0, 441 }, LatencyCase { 48000.0, 480 }));

class HostTransparency : public testing::TestWithParam<int>
{
};

TEST_P (HostTransparency, AtZeroDecibelsTheOutputIsTheInputDelayedBitForBit)
{
    const auto channels = GetParam();
    // 480-sample blocks at 48000 Hz, so the block length equals the latency.
    auto plugin = preparedPlugin (48000.0, 480, channels);
    ASSERT_NE (plugin, nullptr);
    const auto latency = static_cast<size_t> (plugin->getLatencySamples());
    ASSERT_EQ (latency, 480u);

    const auto input = voiceLike (channels, 48000.0, 180.0, 2.0, 0.05f);
    const auto output = run (*plugin, input, 480);

    // Exact equality: the first 480 samples must be zero, and every later one the input 480
    // earlier; output[ch][500] must equal input[ch][20].
    for (size_t ch = 0; ch < input.size(); ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            ASSERT_EQ (output[ch][i], i < latency ? 0.0f : input[ch][i - latency]) << ch << ":" << i;
}

INSTANTIATE_TEST_SUITE_P (Host, HostTransparency, testing::Values (1, 2),
                          [] (const auto& caseInfo) { return caseInfo.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });

// The magnitude response of the peaking design, evaluated independently in double.
double peakingMagnitude (double rate, double centreHz, double q, double gainDb, double atHz)
{
    // Peaking biquad with A = 10^(gain/40) and alpha = sin(w0)/(2Q), evaluated at z^-1 =
    // e^(-j·2π·atHz/rate); a common scale of the coefficients cancels in the ratio. At atHz =
    // centreHz the magnitude is A², so a 9 dB band gives 10^(9/20) ≈ 2.818.
    const auto w0 = 2.0 * pi * centreHz / rate;
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto alpha = std::sin (w0) / (2.0 * q);
    const auto z1 = std::polar (1.0, -2.0 * pi * atHz / rate);
    const auto z2 = z1 * z1;
    const auto numerator = (1.0 + alpha * a) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * a) * z2;
    const auto denominator = (1.0 + alpha / a) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / a) * z2;
    return std::abs (numerator / denominator);
}

// One DFT bin at hz over `length` samples from `start`. The tests only use ratios of two such
// sums, so no normalisation is needed.
double componentMagnitude (const std::vector<float>& signal, size_t start, size_t length, double hz, double rate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < length; ++i)
        sum += static_cast<double> (signal[start + i]) * std::polar (1.0, -2.0 * pi * hz * static_cast<double> (i) / rate);
    return std::abs (sum);
}

TEST (HostTone, SettledGainAtThePitchAndItsOctaveMatchesTheDesignedBands)
{
    constexpr double rate = 44100.0;
    constexpr double f0 = 220.0; // on the hold's 4-cent grid
    constexpr float fundamentalDb = 9.0f;
    constexpr float secondDb = -6.0f;

    auto plugin = preparedPlugin (rate, 512, 2, fundamentalDb, secondDb);
    ASSERT_NE (plugin, nullptr);
    const auto latency = static_cast<size_t> (plugin->getLatencySamples());

    const auto input = voiceLike (2, rate, f0, 3.0, 0.0f);
    const auto output = run (*plugin, input, 512);

    // Half a second holds whole periods of f0 and 2·f0, so the components separate exactly.
    const size_t start = static_cast<size_t> (2.0 * rate);
    // 0.5 × 44100 = 22050 samples: 110 whole periods of 220 Hz and 220 of 440 Hz.
    const size_t length = static_cast<size_t> (0.5 * rate);
    for (size_t ch = 0; ch < 2; ++ch)
        for (const double hz : { f0, 2.0 * f0 })
        {
            SCOPED_TRACE (std::to_string (ch) + " at " + std::to_string (hz) + " Hz");
            // The output window is shifted by the latency, so it lines up with the input window;
            // the dB ratio is the gain at hz.
            const auto measured = 20.0 * std::log10 (componentMagnitude (output[ch], start + latency, length, hz, rate)
                                                     / componentMagnitude (input[ch], start, length, hz, rate));
            // Both bands act at both frequencies: the expected gain is the product of the band at
            // f0 (Q 2.1) and the band at 2·f0 (Q 2.6).
            const auto expected = 20.0 * std::log10 (peakingMagnitude (rate, f0, 2.1f, fundamentalDb, hz)
                                                     * peakingMagnitude (rate, 2.0 * f0, 2.6f, secondDb, hz));
            EXPECT_NEAR (measured, expected, 0.3);
        }
}

TEST (HostBypass, SwitchingOnCrossfadesLinearlyFromTheEqualisedToTheDelayedDrySignal)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    // The switch lands at sample 200 × 512 = 102400, two seconds after the start of playback at
    // 44100 Hz.
    constexpr int switchBlock = 200;
    const int rampSteps = bypassRampSteps (rate);

    auto equalised = preparedPlugin (rate, blockSize, 2, 12.0f, -9.0f);
    auto bypassed = preparedPlugin (rate, blockSize, 2, 12.0f, -9.0f, true);
    auto switched = preparedPlugin (rate, blockSize, 2, 12.0f, -9.0f);
    ASSERT_TRUE (equalised != nullptr && bypassed != nullptr && switched != nullptr);

    const auto input = voiceLike (2, rate, 200.0, 3.0, 0.02f);
    const auto a = run (*equalised, input, blockSize);
    const auto b = run (*bypassed, input, blockSize);
    auto* bypass = lumbrek_test::findParameter (*switched, "Bypass");
    ASSERT_NE (bypass, nullptr);
    const auto c = run (*switched, input, blockSize, [&] (int block) {
        if (block == switchBlock)
            bypass->setValue (1.0f);
    });

    const auto latency = static_cast<size_t> (switched->getLatencySamples());
    const auto switchAt = static_cast<size_t> (switchBlock * blockSize);

    // Reference ramp: linear from 0 to 1 over rampSteps. The first getNextValue gives 1/529 at
    // 44100 Hz, and the 529th sample from the switch reaches 1.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix;
    mix.reset (rampSteps);
    mix.setCurrentAndTargetValue (0.0f);
    mix.setTargetValue (1.0f);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        float largestStepAB = 0.0f, largestStepC = 0.0f;
        // A copy for each channel, so each channel's ramp starts again at 0.
        auto ramp = mix;
        for (size_t i = 1; i < input[ch].size(); ++i)
        {
            // The check starts after the first second (44100 samples).
            if (i > rate) // the bypassed twin has settled onto the delayed dry signal
            {
                ASSERT_NEAR (b[ch][i], input[ch][i - latency], 1.0e-6f) << i;
            }

            // Before the switch, the switched output must equal the equalised run bit for bit;
            // from the switch on, it must stay within 2e-6 of a + (b − a)·m.
            const auto m = i < switchAt ? 0.0f : ramp.getNextValue();
            const auto expected = a[ch][i] + (b[ch][i] - a[ch][i]) * m;
            if (i < switchAt)
                ASSERT_EQ (c[ch][i], a[ch][i]) << i;
            else
                ASSERT_NEAR (c[ch][i], expected, 2.0e-6f) << i;

            // The loop starts at i = 1 so that i − 1 is a valid index.
            largestStepAB = std::max ({ largestStepAB, std::abs (a[ch][i] - a[ch][i - 1]), std::abs (b[ch][i] - b[ch][i - 1]) });
            largestStepC = std::max (largestStepC, std::abs (c[ch][i] - c[ch][i - 1]));
        }
        // Allows the crossfade at most 5% more than the largest step either steady run takes.
        EXPECT_LE (largestStepC, largestStepAB * 1.05f);
        // The twins differ enough for the check to mean something, and the ramp
        // really ran: midway the output sits between them.
        const auto mid = switchAt + static_cast<size_t> (rampSteps / 2);
        // mid is 102400 + 264 at 44100 Hz, halfway through the 529-step ramp.
        EXPECT_NE (c[ch][mid], a[ch][mid]);
        EXPECT_NE (c[ch][mid], b[ch][mid]);
        float largestDifference = 0.0f;
        for (size_t i = switchAt; i < switchAt + static_cast<size_t> (rampSteps); ++i)
            largestDifference = std::max (largestDifference, std::abs (a[ch][i] - b[ch][i]));
        EXPECT_GT (largestDifference, 0.05f);
    }
}

// The host's own bypass switch against the plug-in's "Bypass" parameter, both
// engaged for the same stretch of continuous playback: the same crossfade in,
// then the delayed input itself.
TEST (HostBypass, PassesTheDelayedInputAndReleasesWithoutStaleAudioOrReset)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    // Engage at sample 48000 and release at 96000; at 48000 Hz the ramp is 576 steps, so rampedAt
    // is 48575.
    constexpr int engageBlock = 100;
    constexpr int releaseBlock = 200;

    auto hostBypassed = preparedPlugin (rate, blockSize, 2, 12.0f, -9.0f);
    auto ownBypassed = preparedPlugin (rate, blockSize, 2, 12.0f, -9.0f);
    ASSERT_TRUE (hostBypassed != nullptr && ownBypassed != nullptr);

    auto* hostSwitch = hostBypassed->getBypassParameter();
    auto* ownSwitch = lumbrek_test::findParameter (*ownBypassed, "Bypass");
    ASSERT_TRUE (hostSwitch != nullptr && ownSwitch != nullptr);
    // The host's bypass must be its own parameter, not the plug-in's "Bypass"; otherwise the two
    // runs would test the same switch.
    ASSERT_NE (hostSwitch, lumbrek_test::findParameter (*hostBypassed, "Bypass"));

    // Each instance gets its own play head, moved to block × blockSize while playing, so both see
    // continuous transport.
    lumbrek_test::TestPlayHead hostTransport, ownTransport;
    hostBypassed->setPlayHead (&hostTransport);
    ownBypassed->setPlayHead (&ownTransport);

    // The callbacks capture the switch and play head by reference; both outlive the two run calls
    // that use them.
    auto switchAt = [&] (juce::AudioProcessorParameter& bypass, lumbrek_test::TestPlayHead& transport)
    {
        return [&bypass, &transport] (int block)
        {
            transport.set (true, static_cast<juce::int64> (block) * blockSize); // playing on, block after block
            if (block == engageBlock)
                bypass.setValue (1.0f);
            if (block == releaseBlock)
                bypass.setValue (0.0f);
        };
    };

    const auto input = voiceLike (2, rate, 190.0, 3.0, 0.02f);
    const auto host = run (*hostBypassed, input, blockSize, switchAt (*hostSwitch, hostTransport));
    const auto own = run (*ownBypassed, input, blockSize, switchAt (*ownSwitch, ownTransport));

    const auto latency = static_cast<size_t> (hostBypassed->getLatencySamples());
    ASSERT_EQ (latency, 480u);
    const auto engageAt = static_cast<size_t> (engageBlock * blockSize);
    const auto releaseAt = static_cast<size_t> (releaseBlock * blockSize);
    const auto rampedAt = engageAt + static_cast<size_t> (bypassRampSteps (rate)) - 1; // the ramp's last step reaches 1

    for (size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        for (size_t i = 0; i < input[ch].size(); ++i)
        {
            // Between rampedAt and the release, the host-bypassed output must be the delayed
            // input; everywhere else, including the ramp in and all samples after the release, it
            // must match the own-bypassed twin bit for bit.
            if (i >= rampedAt && i < releaseAt)
                ASSERT_EQ (host[ch][i], input[ch][i - latency]) << i; // aligned, bit for bit
            else
                ASSERT_EQ (host[ch][i], own[ch][i]) << i; // same states: nothing stale, no reset
        }

        // The bands are at work again once the release ramp has run.
        float largestDifference = 0.0f;
        // 1200 to 6000 samples after the release, that is 25 to 125 ms at 48000 Hz, well past the
        // 576-step release ramp.
        for (size_t i = releaseAt + 1200; i < releaseAt + 6000; ++i)
            largestDifference = std::max (largestDifference, std::abs (host[ch][i] - input[ch][i - latency]));
        EXPECT_GT (largestDifference, 0.05f);
    }
}

// Engaging a bypass, the host's or the plug-in's own, against the own "Bypass"
// alone switched at the same blocks: the largest sample-to-sample step while
// the switches act is no larger than the twin's.
enum class Switch
{
    host,
    own
};

struct SwitchEvent
{
    int block;
    Switch which;
    bool on;
};

// Events name block indices. Several may share a block, and they are applied in the listed order.
struct BypassStepCase
{
    const char* name;
    double rate;
    int blockSize;
    std::vector<SwitchEvent> switches;
};

// Makes gtest print only the case's name.
void PrintTo (const BypassStepCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostBypassStep : public testing::TestWithParam<BypassStepCase>
{
};

TEST_P (HostBypassStep, EngagingStepsNoMoreThanTheOwnBypassAlone)
{
    const auto& c = GetParam();
    auto subject = preparedPlugin (c.rate, c.blockSize, 2, 12.0f, -12.0f);
    auto twin = preparedPlugin (c.rate, c.blockSize, 2, 12.0f, -12.0f);
    ASSERT_TRUE (subject != nullptr && twin != nullptr);

    auto* subjectHost = subject->getBypassParameter();
    auto* subjectOwn = lumbrek_test::findParameter (*subject, "Bypass");
    auto* twinOwn = lumbrek_test::findParameter (*twin, "Bypass");
    ASSERT_TRUE (subjectHost != nullptr && subjectOwn != nullptr && twinOwn != nullptr);

    const auto input = voiceLike (2, c.rate, 150.0, 2.0, 0.02f);
    // The subject routes each event to its host or own switch; the twin sends every event to its
    // own "Bypass" alone.
    const auto subjectOut = run (*subject, input, c.blockSize, [&] (int block) {
        for (const auto& event : c.switches)
            if (event.block == block)
                (event.which == Switch::host ? subjectHost : subjectOwn)->setValue (event.on ? 1.0f : 0.0f);
    });
    const auto twinOut = run (*twin, input, c.blockSize, [&] (int block) {
        for (const auto& event : c.switches)
            if (event.block == block)
                twinOwn->setValue (event.on ? 1.0f : 0.0f);
    });

    // From the sample before the first switch to well past the last one's ramp.
    const auto [first, last] = std::minmax_element (c.switches.begin(), c.switches.end(),
                                                    [] (const auto& a, const auto& b) { return a.block < b.block; });
    // For HostEngages44k: start 1800 × 37 = 66600, end 1801 × 37 + 2 × 529 = 67695. The first
    // switch's block must be above 0, so that index i − 1 stays valid.
    const auto windowStart = static_cast<size_t> (first->block * c.blockSize);
    const auto windowEnd = static_cast<size_t> ((last->block + 1) * c.blockSize + 2 * bypassRampSteps (c.rate));
    // The window must end inside the 2 s input (88200 samples at 44100 Hz, 96000 at 48000 Hz).
    ASSERT_LT (windowEnd, input.front().size());

    auto largestStep = [&] (const Signal& signal)
    {
        float largest = 0.0f;
        for (const auto& channel : signal)
            for (auto i = windowStart; i < windowEnd; ++i)
                largest = std::max (largest, std::abs (channel[i] - channel[i - 1]));
        return largest;
    };
    const auto subjectStep = largestStep (subjectOut);
    const auto twinStep = largestStep (twinOut);
    // Writes both largest steps into the test report, for comparing runs.
    RecordProperty ("largestStep", std::to_string (subjectStep));
    RecordProperty ("ownBypassTwinLargestStep", std::to_string (twinStep));

    // Once its ramp is done the host's bypass passes the input exactly, where
    // the twin's crossfade may round it by an ulp.
    EXPECT_LE (subjectStep, twinStep + 1.0e-6f) << "own Bypass alone: " << twinStep;

    // The bands are at work before the switches, so a cut would show.
    const auto latency = static_cast<size_t> (subject->getLatencySamples());
    float largestDifference = 0.0f;
    // Looks back one ramp length before the window. windowStart must exceed rampSteps plus the
    // latency, here 66600 against 529 + 441.
    for (auto i = windowStart - static_cast<size_t> (bypassRampSteps (c.rate)); i < windowStart; ++i)
        largestDifference = std::max (largestDifference, std::abs (twinOut[0][i] - input[0][i - latency]));
    // The twin must differ from the delayed input by more than 0.05 before any switch, so the step
    // comparison covers a real change of signal.
    EXPECT_GT (largestDifference, 0.05f);
}

// At 37-sample blocks a ramp spans 15 blocks, at 480 just over one; a switch
// in the next block lands inside the ramp the first one started.
INSTANTIATE_TEST_SUITE_P (
    Host,
    HostBypassStep,
    testing::Values (
        BypassStepCase { "HostEngages44k", 44100.0, 37, { { 1800, Switch::host, true } } },
        BypassStepCase { "HostEngages48k", 48000.0, 480, { { 150, Switch::host, true } } },
        BypassStepCase { "HostEngagesDuringOwnRamp44k", 44100.0, 37, { { 1800, Switch::own, true }, { 1806, Switch::host, true } } },
        BypassStepCase { "HostEngagesDuringOwnRamp48k", 48000.0, 480, { { 150, Switch::own, true }, { 151, Switch::host, true } } },
        BypassStepCase { "OwnEngagesDuringHostRamp44k", 44100.0, 37, { { 1800, Switch::host, true }, { 1806, Switch::own, true } } },
        BypassStepCase { "HostEngagesDuringOwnRelease44k", 44100.0, 37,
                         { { 1500, Switch::own, true }, { 1800, Switch::own, false }, { 1806, Switch::host, true } } },
        BypassStepCase { "HostReengagesDuringItsRelease48k", 48000.0, 480,
                         { { 120, Switch::host, true }, { 150, Switch::host, false }, { 151, Switch::host, true } } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
