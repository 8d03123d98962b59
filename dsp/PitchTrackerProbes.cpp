// Read-only probes of the current analysis frame: Goertzel power, harmonic
// spectral score and NSDF window maximum.
#include "dsp/PitchTracker.h"

#include "dsp/DspMath.h"
#include "dsp/GoertzelBank.h"

#include <algorithm>
#include <cmath>

namespace obrent::drovask {

namespace {

// Frames whose energy is at or below this value count as silent and get zero power and zero score;
// the same value also floors the normaliser's denominator so it never divides by zero.
constexpr float silentEnergy = 1e-9f;
constexpr int scoredHarmonics = 8;
constexpr int probesPerHarmonic = 3; // detuned below, on, detuned above
// One score needs at most 8 harmonics × 3 probes = 24 frequencies.
constexpr int probesPerScore = scoredHarmonics * probesPerHarmonic;

// Amplitudes and scores are gathered into one Goertzel bank in chunks of this size.
constexpr int amplitudesPerChunk = 24;
constexpr int scoresPerChunk = 8;
// 24 + 8 × 24 = 216 slots, which sizes the stack arrays in measureProbes for the largest possible
// chunk.
constexpr int probesPerChunk = amplitudesPerChunk + scoresPerChunk * probesPerScore;

// Detune of the side probes in octaves: 58 cents from the third harmonic up, 42 cents below.
constexpr float detuneOctaves[2] = { 0.048333332f, 0.035f };

} // namespace

// A frequency is skipped, and reports power 0, if it is at or below 5 Hz, at or above 0.49 of
// analysisRate (just under Nyquist), or if the frame is silent.
bool PitchTracker::goertzelSkips(float hz) const noexcept
{
    return hz <= 5.0f || hz >= float(0.49 * analysisRate) || frameEnergy <= silentEnergy;
}

// Returns the recurrence coefficient 2·cos(2π·hz/rate); for example, a quarter of the rate gives
// cos(π/2) = 0, so the coefficient is 0.
float PitchTracker::goertzelCoefficient(float hz) const noexcept
{
    const float c = std::cos(hz * twoPi<float> / float(analysisRate));
    return c + c;
}

// Turns the two final Goertzel states into the squared bin magnitude, then scales it by windowSize
// × frameEnergy and doubles it. The result is clamped to [0, 1], so scores built from it stay
// comparable across frames.
float PitchTracker::normalisedGoertzelPower(float s1, float s2, float coeff) const noexcept
{
    const float power = (s1 * s1 + s2 * s2) - (coeff * s1) * s2;
    return clamp01(2.0f * (power / maxOf(float(windowSize) * frameEnergy, silentEnergy)));
}

// Single-frequency path: it runs its own pass over the frame and neither reads nor fills
// probeCache.
float PitchTracker::goertzelPower(float hz) const noexcept
{
    if (goertzelSkips(hz))
        return 0.0f;
    const float coeff = goertzelCoefficient(hz);
    float s1 = 0.0f;
    float s2 = 0.0f;
    runGoertzel(frame.data(), windowSize, coeff, s1, s2);
    return normalisedGoertzelPower(s1, s2, coeff);
}

// Works in batches of up to 64. Each entry is zeroed first, so a skipped frequency reads 0 and a
// cache hit overwrites it. Only the misses go into one bank run. Their results are stored only
// after that run, so a frequency repeated within one batch is measured twice.
void PitchTracker::goertzelPowers(const float* hz, float* power, int count) const noexcept
{
    constexpr int chunk = 64;
    float coeffs[chunk];
    float s1[chunk];
    float s2[chunk];
    int probeIndex[chunk];
    for (int first = 0; first < count; first += chunk)
    {
        const int end = std::min(count, first + chunk);
        int active = 0;
        for (int i = first; i < end; ++i)
        {
            power[i] = 0.0f;
            if (goertzelSkips(hz[i]) || probeCache.find(hz[i], power[i]))
                continue;
            coeffs[active] = goertzelCoefficient(hz[i]);
            probeIndex[active++] = i;
        }
        runGoertzelBank(frame.data(), windowSize, coeffs, active, s1, s2, simdLevel);
        for (int a = 0; a < active; ++a)
        {
            const int i = probeIndex[a];
            power[i] = normalisedGoertzelPower(s1[a], s2[a], coeffs[a]);
            probeCache.store(hz[i], power[i]);
        }
    }
}

// Writes three probes (flat, on, sharp) for each harmonic and returns how many harmonics were
// written; probeHz must have room for 24 floats. It returns 0 for an out-of-range pitch or a
// silent frame. It stops at the first harmonic above min(0.48·rate, 1840 Hz); for example, if 300
// Hz is in range, 2100 Hz ends the loop, leaving 6 harmonics and 18 probes.
int PitchTracker::harmonicProbeFrequencies(float hz, float* probeHz) const noexcept
{
    if (hz < lowestPitchHz || hz > highestPitchHz || frameEnergy <= silentEnergy)
        return 0;
    const float limit = std::min(float(0.48 * analysisRate), 1840.0f);
    int harmonics = 0;
    for (int k = 1; k <= scoredHarmonics; ++k)
    {
        const float h = float(k) * hz;
        if (h > limit)
            break;
        // Harmonics 1 and 2 use the narrower 0.035-octave detune; harmonics from 3 up use the
        // wider one.
        const float d = std::exp2(detuneOctaves[k < 3 ? 1 : 0]);
        probeHz[probesPerHarmonic * harmonics + 0] = h / d;
        probeHz[probesPerHarmonic * harmonics + 1] = h;
        probeHz[probesPerHarmonic * harmonics + 2] = h * d;
        ++harmonics;
    }
    return harmonics;
}

// The strongest of each harmonic's three probes is taken and square-rooted into an amplitude, and
// these are combined in a weighted mean. The result is 0.78 × mean plus a bonus of up to 0.22, so
// it stays in [0, 1]. For example, one harmonic with power 0.25 gives a = 0.5, then 0.39 + 0.22 =
// 0.61.
float PitchTracker::harmonicScoreFromPowers(const float* power, int harmonics) noexcept
{
    float sum = 0.0f;
    float sumW = 0.0f;
    float aMax = 0.0f;
    float a1 = 0.0f;
    for (int i = 0; i < harmonics; ++i)
    {
        const float* p = power + probesPerHarmonic * i;
        const float strongest = std::max(std::max(p[0], p[1]), p[2]);
        const float a = std::sqrt(clamp01(strongest));
        const float w = 1.0f / std::sqrt(float(i + 1)); // favours the lower harmonics
        sum += w * a;
        sumW += w;
        aMax = std::max(aMax, a);
        if (i == 0)
            a1 = a;
    }
    if (sumW <= 0.0f)
        return 0.0f;
    // A voice whose fundamental is its strongest partial earns a bonus.
    const float bonus = aMax > 1e-5f ? 0.22f * clamp01(a1 / aMax) : 0.0f;
    return 0.78f * (sum / sumW) + bonus;
}

// Packs each chunk (up to 24 amplitudes and 8 scores) into one goertzelPowers call. Amplitude
// probes come first, then each score's 3 × harmonics probes. The second pass reads the powers back
// in exactly that order. The loop runs until both lists are done, so either count may be zero.
void PitchTracker::measureProbes(const float* amplitudeHz, int amplitudeCount, float* amplitude,
                                 const float* scoreHz, int scoreCount, float* score) const noexcept
{
    float probeHz[probesPerChunk];
    float power[probesPerChunk];
    int harmonics[scoresPerChunk];
    int doneA = 0;
    int doneS = 0;
    while (doneA < amplitudeCount || doneS < scoreCount)
    {
        const int nA = std::min(amplitudeCount - doneA, amplitudesPerChunk);
        const int nS = std::min(scoreCount - doneS, scoresPerChunk);
        int probes = 0;
        for (int i = 0; i < nA; ++i)
            probeHz[probes++] = amplitudeHz[doneA + i];
        for (int i = 0; i < nS; ++i)
        {
            harmonics[i] = harmonicProbeFrequencies(scoreHz[doneS + i], probeHz + probes);
            probes += probesPerHarmonic * harmonics[i];
        }

        goertzelPowers(probeHz, power, probes);

        int next = 0;
        for (int i = 0; i < nA; ++i)
            amplitude[doneA + i] = std::sqrt(power[next++]);
        for (int i = 0; i < nS; ++i)
        {
            score[doneS + i] = harmonicScoreFromPowers(power + next, harmonics[i]);
            next += probesPerHarmonic * harmonics[i];
        }
        doneA += nA;
        doneS += nS;
    }
}

// Score only, with no amplitudes, through the same batched and cached path.
float PitchTracker::harmonicSpectralScore(float hz) const noexcept
{
    float score = 0.0f;
    measureProbes(nullptr, 0, nullptr, &hz, 1, &score);
    return score;
}

void PitchTracker::harmonicSpectralScores(const float* hz, float* score, int count) const noexcept
{
    measureProbes(nullptr, 0, nullptr, hz, count, score);
}

// Returns the largest NSDF value in the window around centreLag, with the window clipped to
// [minLag, maxLag]. If centreLag is outside that range the search starts from 0, so negative
// values never win. If the clipped window is empty, the result is that starting value.
float PitchTracker::nsdfWindowMax(int centreLag, int radius) const noexcept
{
    float m = (centreLag >= minLag && centreLag <= maxLag) ? nsdf[size_t(centreLag)] : 0.0f;
    const int lo = std::max(centreLag - radius, minLag);
    const int hi = std::min(centreLag + radius, maxLag);
    for (int k = lo; k <= hi; ++k)
        if (nsdf[size_t(k)] > m)
            m = nsdf[size_t(k)];
    return m;
}

} // namespace obrent::drovask
