#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Test signals for every test program and the benchmarks. Plain C++, so the
// tracker's own tests can use them without the framework.
namespace lumbrek_test {

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// Naive (non-band-limited) sawtooth, rising from -peak to +peak once per period.
inline std::vector<float> sawtooth(double sampleRate, double hz, double seconds, float peak)
{
    std::vector<float> out(size_t(sampleRate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double phase = std::fmod(double(i) * hz / sampleRate, 1.0);
        out[i] = float(peak * (2.0 * phase - 1.0));
    }
    return out;
}

// Rectangular pulse train with the given duty cycle (0..1), mean not removed.
inline std::vector<float> pulseTrain(double sampleRate, double hz, double seconds, double duty, float peak)
{
    std::vector<float> out(size_t(sampleRate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double phase = std::fmod(double(i) * hz / sampleRate, 1.0);
        out[i] = phase < duty ? peak : 0.0f;
    }
    return out;
}

// The same pulse train built from its harmonics below Nyquist only. Sampled
// naively, a pulse whose period is not a whole number of samples repeats only
// after several periods (392 Hz at 44.1 kHz: 112.5 samples, so the sequence
// really has period 225 = 196 Hz); a band-limited one has exactly f0.
inline std::vector<float> bandLimitedPulseTrain(double sampleRate, double hz, double seconds, double duty, float peak)
{
    std::vector<double> weight(1, 0.0);
    for (int k = 1; double(k) * hz < 0.5 * sampleRate; ++k)
        weight.push_back(2.0 * peak / (pi * k) * std::sin(pi * k * duty));
    std::vector<float> out(size_t(sampleRate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
    {
        // cos(k·phi) by the Chebyshev recurrence, phi centred on the pulse.
        const double phi = 2.0 * pi * (std::fmod(double(i) * hz / sampleRate, 1.0) - 0.5 * duty);
        const double twoCos = 2.0 * std::cos(phi);
        double previous = 1.0, current = std::cos(phi);
        double x = peak * duty;
        for (size_t k = 1; k < weight.size(); ++k)
        {
            x += weight[k] * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        out[i] = float(x);
    }
    return out;
}

inline std::vector<float> sine(double sampleRate, double hz, double seconds, float peak)
{
    std::vector<float> out(size_t(sampleRate * seconds));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(peak * std::sin(2.0 * pi * hz * double(i) / sampleRate));
    return out;
}

// A steady, voice-like harmonic tone: f0 with falling harmonics, sample by
// sample. secondHarmonicPhase lets two channels differ slightly.
inline float harmonicTone(int index, double sampleRate, double f0Hz, float level = 0.3f,
                          double secondHarmonicPhase = 0.4)
{
    const double phase = 2.0 * pi * f0Hz * index / sampleRate;
    return level * static_cast<float>(std::sin(phase) + 0.6 * std::sin(2.0 * phase + secondHarmonicPhase)
                                      + 0.35 * std::sin(3.0 * phase + 1.1) + 0.2 * std::sin(4.0 * phase + 2.0));
}

// A sung "ah": harmonics under three formant peaks, with a light vibrato.
class SungVowel
{
public:
    SungVowel(double rate, double pitchHz) : sampleRate(rate), voicePitchHz(pitchHz) {}

    float next()
    {
        const auto vibrato = 1.0 + 0.006 * std::sin(twoPi * 5.5 * double(sampleCount++) / sampleRate);
        phase = std::fmod(phase + voicePitchHz * vibrato / sampleRate, 1.0);

        double sum = 0.0;
        for (int h = 1; h <= 20; ++h)
            sum += harmonicLevel(h * voicePitchHz) * std::sin(twoPi * h * phase);

        return float(0.12 * sum);
    }

private:
    double harmonicLevel(double hz) const
    {
        const auto formant = [hz](double centre, double width, double level)
        {
            const auto x = (hz - centre) / width;
            return level / (1.0 + x * x);
        };

        return 0.35 * voicePitchHz / hz + formant(700.0, 110.0, 1.0) + formant(1220.0, 140.0, 0.6)
               + formant(2600.0, 200.0, 0.25);
    }

    double sampleRate;
    double voicePitchHz;
    double phase = 0.0;
    long sampleCount = 0;
};

// `seconds` of a SungVowel.
inline std::vector<float> sungVowel(double sampleRate, double pitchHz, double seconds)
{
    SungVowel voice(sampleRate, pitchHz);
    std::vector<float> out(size_t(sampleRate * seconds));
    for (float& x : out)
        x = voice.next();
    return out;
}

// Small deterministic generator so random cases repeat on every platform.
class Lcg
{
public:
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // Uniform in [lo, hi).
    float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / 16777216.0f; }

private:
    uint32_t state;
};

} // namespace lumbrek_test
