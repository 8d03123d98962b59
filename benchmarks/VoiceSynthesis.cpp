/*
 * Builds a synthetic vowel clip stretch by stretch, recording the exact pitch of every sample
 * alongside the audio. Each sing call draws a tapered harmonic series at the moving pitch and
 * filters it through one four-resonator tract. It filters uniform noise through a second tract
 * that copies the first one's coefficients. It then mixes the two at the set noise ratio and
 * scales the stretch to the target RMS. silence fades out what came before, appends zeros and
 * resets the tracts. Phase, lastHz and anySung carry across calls and decide fades, change markers
 * and the step flag. finish hands the accumulated clip over.
 */
#include "VoiceSynthesis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumbrek_bench {

namespace {

using lumbrek_test::pi;
using lumbrek_test::twoPi;
constexpr double fadeSeconds = 0.01;      // onset and release ramps, so no click starts a note
constexpr double highestHarmonicHz = 8000.0; // far above what the tracker analyses
constexpr double harmonicTaperHz = 1000.0;   // harmonics fade in below the cap, so glides do not click

struct Formant
{
    double hz;
    double bandwidthHz;
};

// Adult formants (after Peterson and Barney), the fourth shared by all.
struct VowelFormants
{
    // Ordered first to fourth formant; Tract::tune tunes resonator k from entry k.
    Formant formant[4];
};

VowelFormants formantsOf(Vowel vowel)
{
    switch (vowel)
    {
    case Vowel::a: return { { { 730, 90 }, { 1090, 110 }, { 2440, 160 }, { 3500, 250 } } };
    case Vowel::e: return { { { 530, 60 }, { 1840, 150 }, { 2480, 200 }, { 3500, 250 } } };
    case Vowel::i: return { { { 270, 60 }, { 2290, 200 }, { 3010, 400 }, { 3500, 250 } } };
    case Vowel::o: return { { { 570, 80 }, { 840, 100 }, { 2410, 200 }, { 3500, 250 } } };
    case Vowel::u: return { { { 300, 60 }, { 870, 100 }, { 2240, 200 }, { 3500, 250 } } };
    }
    // Reached only for a value outside the five enumerators, which falls back to the a vowel.
    return formantsOf(Vowel::a);
}

double rmsOf(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    // An empty buffer yields 0, which the noise-gain check in sing relies on.
    return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

} // namespace

void VoiceBuilder::Resonator::tune(double hz, double bandwidthHz, double sampleRate)
{
    // Unity gain at DC, so a low fundamental passes at its own level.
    const double t = 1.0 / sampleRate;
    // With pole radius r = exp(-π·bandwidth/rate), c = -r² and b = 2r·cos(2π·hz/rate); a = 1 - b -
    // c makes the response at 0 Hz exactly 1.
    c = -std::exp(-twoPi * bandwidthHz * t);
    b = 2.0 * std::exp(-pi * bandwidthHz * t) * std::cos(twoPi * hz * t);
    a = 1.0 - b - c;
}

double VoiceBuilder::Resonator::process(double x)
{
    // An all-pole recursion: y1 and y2 hold the last two outputs and persist until the tract is
    // replaced.
    const double y = a * x + b * y1 + c * y2;
    y2 = y1;
    y1 = y;
    return y;
}

void VoiceBuilder::Tract::tune(Vowel vowel, double f0Hz, double sampleRate, bool firstFormantFollowsPitch)
{
    VowelFormants vowelFormants = formantsOf(vowel);
    if (firstFormantFollowsPitch)
    {
        // Keeps F1 at least 10% above the pitch; for vowel i at 300 Hz, F1 moves from 270 to 330
        // Hz, and F2 must stay 300 Hz above F1.
        vowelFormants.formant[0].hz = std::max(vowelFormants.formant[0].hz, 1.1 * f0Hz);
        vowelFormants.formant[1].hz = std::max(vowelFormants.formant[1].hz, vowelFormants.formant[0].hz + 300.0);
    }
    for (int k = 0; k < 4; ++k)
        formants[k].tune(vowelFormants.formant[k].hz, vowelFormants.formant[k].bandwidthHz, sampleRate);
}

void VoiceBuilder::Tract::tuneLike(const Tract& other)
{
    for (int k = 0; k < 4; ++k)
    {
        // Only coefficients are copied; y1 and y2 stay this tract's own, so breath gets the
        // voice's formants without sharing its filter history.
        formants[k].a = other.formants[k].a;
        formants[k].b = other.formants[k].b;
        formants[k].c = other.formants[k].c;
    }
}

double VoiceBuilder::Tract::process(double x)
{
    // Cascade from F1 to F4; since each resonator has unity gain at 0 Hz, the chain does too.
    for (auto& formant : formants)
        x = formant.process(x);
    return x;
}

VoiceBuilder::VoiceBuilder(const VoiceSettings& settings)
    : firstFormantFollowsPitch(settings.firstFormantFollowsPitch),
      levelRms(std::pow(10.0, settings.levelDbfs / 20.0)),
      noiseToHarmonics(std::isfinite(settings.hnrDb) ? std::pow(10.0, -settings.hnrDb / 20.0) : 0.0),
      noise(settings.seed)
{
    clip.sampleRate = settings.sampleRate;
    clip.truth.stepSeconds = 1.0 / settings.sampleRate;
}

double VoiceBuilder::sawtoothSample(double cyclePhase, double hz) const
{
    // sum of sin(k phi) / k, by the Chebyshev recurrence for sin(k phi)
    const double cap = std::min(highestHarmonicHz, 0.45 * clip.sampleRate);
    const double phi = twoPi * cyclePhase;
    const double twoCos = 2.0 * std::cos(phi);
    double previous = 0.0, current = std::sin(phi);
    double sum = 0.0;
    for (int k = 1; double(k) * hz < cap; ++k)
    {
        // Harmonics within harmonicTaperHz of the cap fade linearly; at 220 Hz, k = 36 sits at
        // 7920 Hz with weight 0.08, and k = 37 (8140 Hz) ends the loop.
        const double taper = std::min(1.0, (cap - double(k) * hz) / harmonicTaperHz);
        sum += taper * current / double(k);
        // Uses sin((k+1)φ) = 2cosφ·sin(kφ) − sin((k−1)φ), so each harmonic needs no sin call.
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

void VoiceBuilder::sing(double seconds, const Contour& contour, Vowel vowel)
{
    const double rate = clip.sampleRate;
    const size_t begin = clip.samples.size();
    const size_t length = size_t(std::lround(seconds * rate));
    const bool afterSilence = lastHz == 0.0;
    // Marks a change after silence or on a start more than one cent from the last end pitch;
    // afterSilence is tested first so log2 never sees lastHz 0, and anySung makes only the clip's
    // first note a non-step.
    if (afterSilence || std::fabs(1200.0 * std::log2(contour.startHz / lastHz)) > 1.0)
        clip.changes.push_back({ begin, anySung });

    std::vector<double> harmonic(length), breath(length);
    std::vector<float> pitch(length);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = double(i) / rate;
        // Exponential glide reaching endHz/startHz at t = seconds; the last sample stops one step
        // short of it.
        const double glide = std::pow(contour.endHz / contour.startHz, t / seconds);
        // A 50-cent peak swings the factor between about 0.971 and 1.029.
        const double vibrato = std::pow(2.0, contour.vibratoCents / 1200.0 * std::sin(twoPi * contour.vibratoHz * t));
        const double hz = contour.startHz * glide * vibrato;
        pitch[i] = float(hz);
        // Retuned every sample because the pitch moves, and with firstFormantFollowsPitch the
        // formants move with it.
        voiceTract.tune(vowel, hz, rate, firstFormantFollowsPitch);
        noiseTract.tuneLike(voiceTract);
        harmonic[i] = voiceTract.process(sawtoothSample(phase, hz));
        breath[i] = noiseTract.process(double(noise.uniform(-1.0f, 1.0f)));
        // Phase stays in [0, 1) and carries across sing calls, so a legato note continues the
        // waveform without a jump.
        phase += hz / rate;
        phase -= std::floor(phase);
    }

    const double harmonicRms = rmsOf(harmonic);
    const double breathRms = rmsOf(breath);
    // Scales breath so its RMS is noiseToHarmonics times this stretch's harmonic RMS.
    const double noiseGain = breathRms > 0.0 ? noiseToHarmonics * harmonicRms / breathRms : 0.0;
    std::vector<double> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = harmonic[i] + noiseGain * breath[i];
    // Each stretch is levelled on its own; the 1e-12 floor avoids dividing by zero for an empty or
    // silent stretch.
    const double gain = levelRms / std::max(rmsOf(out), 1e-12);
    const size_t fadeLength = size_t(fadeSeconds * rate);
    for (size_t i = 0; i < length; ++i)
    {
        // 480 samples at 48 kHz, and only after silence; legato notes start at full level.
        const double fade = afterSilence && i < fadeLength ? double(i) / double(fadeLength) : 1.0;
        clip.samples.push_back(float(gain * fade * out[i]));
    }
    clip.truth.hz.insert(clip.truth.hz.end(), pitch.begin(), pitch.end());
    // held is true for vibrato notes too, as long as the start and end pitch match.
    clip.spans.push_back({ begin, begin + length, contour.startHz == contour.endHz });
    lastHz = contour.endHz;
    anySung = true;
}

void VoiceBuilder::silence(double seconds)
{
    // A short release, then nothing; the next note starts from a quiet tract.
    const size_t fadeLength = std::min(size_t(fadeSeconds * clip.sampleRate), clip.samples.size());
    const size_t end = clip.samples.size();
    for (size_t i = 0; i < fadeLength; ++i)
        clip.samples[end - 1 - i] *= float(double(i) / double(fadeLength));
    const size_t length = size_t(std::lround(seconds * clip.sampleRate));
    clip.samples.insert(clip.samples.end(), length, 0.0f);
    clip.truth.hz.insert(clip.truth.hz.end(), length, 0.0f);
    // The next sing then counts as after silence, fades in and records a change; silence itself
    // adds no span or change.
    lastHz = 0.0;
    // Fresh tracts clear the filter histories; their zero coefficients are replaced on the next
    // sing's first sample, and phase is left as it was.
    voiceTract = Tract {};
    noiseTract = Tract {};
}

VoiceClip VoiceBuilder::finish()
{
    // Moves the clip out, leaving the builder's own clip moved-from.
    return std::move(clip);
}

} // namespace lumbrek_bench
