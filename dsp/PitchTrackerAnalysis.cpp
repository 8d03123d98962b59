// One analysis per hop: windowed frame, silence gate, NSDF, peak picking,
// choice of the period, octave checks of that period and the frame confidence.
#include "dsp/PitchTracker.h"

#include "dsp/DspMath.h"
#include "dsp/Nsdf.h"

#include <algorithm>
#include <cmath>

namespace obrent::drovask {

namespace {

constexpr float silenceRms = 0.0007f;
// Above this pitch the silence gate no longer rises with the pitch: at about
// -42 dBFS it then matches what the gate lets through for low voices.
constexpr float flatGateHz = 250.0f;
constexpr float peakFloor = 0.18f;
constexpr float usableClarity = 0.36f;
// A period at least this share of the clearest peak's clarity competes as the
// fundamental when judging whether the voice lies above the range. 0.9 missed
// 970 Hz at 44.1 kHz, where the lag just below the range samples the peak at
// 0.88 of the best.
constexpr float nearlyAsClear = 0.85f;

} // namespace

void PitchTracker::analyseFrame() noexcept
{
    const float rms = buildWindowedFrame();
    if (frameIsSilent(rms))
    {
        updateSmoothedResult(f0Hz, 0.0f, false);
        return;
    }

    computeNsdf();
    collectNsdfPeaks();

    const Peak* best = nullptr;
    for (const Peak& p : peaks)
        if (best == nullptr || p.clarity > best->clarity)
            best = &p;
    // A voice above the range would otherwise be reported an octave or two low.
    if (best == nullptr || best->clarity < usableClarity || periodAboveTheRange(*best))
    {
        updateSmoothedResult(f0Hz, 0.0f, false);
        return;
    }

    float referenceScore = 0.0f;
    const Peak period = choosePeriod(*best, referenceScore);
    const Peak chosen = checkOctavesOfPeriod(period, referenceScore);

    const float rawF0 = float(analysisRate) / std::max(chosen.lag, 1.0f);
    const float rawHz = correctInterleavedSubharmonic(rawF0);
    const float frameConfidence = frameConfidenceFor(rms, chosen.clarity);
    updateSmoothedResult(rawHz, frameConfidence, frameConfidence > 0.04f);
}

int PitchTracker::lowestProbedLag() const noexcept
{
    // Half the shortest lag, less one: a voice up to an octave above the range
    // shows its period there.
    return std::max(1, minLag / 2 - 1);
}

bool PitchTracker::periodAboveTheRange(const Peak& best) const noexcept
{
    const float nearlyBest = nearlyAsClear * best.clarity;
    // A clear NSDF maximum below the shortest lag, with the NSDF below zero
    // within the next few lags: the true period is shorter than the range.
    // A low voice's NSDF only falls over these lags, and stays positive for a
    // quarter of its long period.
    for (int lag = lowestProbedLag() + 1; lag < minLag; ++lag)
    {
        const float previous = nsdf[size_t(lag - 1)];
        const float v = nsdf[size_t(lag)];
        const float next = nsdf[size_t(lag + 1)];
        // Few lags per period sample a peak well below its top: refine it.
        if (v < previous || v <= next || refinePeak(lag, previous, v, next).clarity < nearlyBest)
            continue;
        for (int later = lag + 1; later <= 2 * minLag && later <= maxLag; ++later)
            if (nsdf[size_t(later)] < 0.0f)
                return true;
        // A later maximum would look over part of the same lags, no more.
        break;
    }
    // Otherwise the shortest period nearly as clear as the best decides.
    for (const Peak& p : peaks)
        if (p.clarity >= nearlyBest)
            return float(analysisRate) / p.lag > highestPitchHz;
    return false;
}

PitchTracker::Peak PitchTracker::checkOctavesOfPeriod(Peak chosen, float referenceScore) const noexcept
{
    // A period an octave off can still beat the chosen one on its own merits.
    const int lag = roundHalfAway(chosen.lag);
    const int halfLag = lag / 2;
    const int doubleLag = 2 * lag;
    const bool halfInRange = halfLag >= minLag && halfLag <= maxLag;
    const bool doubleInRange = doubleLag >= minLag && doubleLag <= maxLag;
    const Peak half { float(halfLag), halfInRange ? nsdfWindowMax(halfLag, 2) : 0.0f };
    const Peak twice { float(doubleLag), doubleInRange ? nsdfWindowMax(doubleLag, 3) : 0.0f };
    const bool halfCompetes = halfInRange && half.clarity >= usableClarity;
    const bool doubleCompetes = doubleInRange && twice.clarity >= usableClarity;

    // Both candidates' harmonic scores in one batch.
    const float rate = float(analysisRate);
    float candidateHz[2];
    float harmonicScore[2];
    int count = 0;
    if (halfCompetes)
        candidateHz[count++] = rate / std::max(half.lag, 1.0f);
    if (doubleCompetes)
        candidateHz[count++] = rate / std::max(twice.lag, 1.0f);
    harmonicSpectralScores(candidateHz, harmonicScore, count);

    if (halfCompetes)
    {
        const float s = scorePeriodCandidate(half, harmonicScore[0]);
        if (s > referenceScore + 0.04f)
        {
            chosen = half;
            referenceScore = s;
        }
    }
    if (doubleCompetes && scorePeriodCandidate(twice, harmonicScore[count - 1]) > referenceScore + 0.08f)
        chosen = twice;
    return chosen;
}

float PitchTracker::buildWindowedFrame() noexcept
{
    // Oldest first: from the write position to the end, then the start.
    const int n = windowSize;
    const auto split = ring.begin() + ringWritePos;
    std::copy(ring.begin(), split, std::copy(split, ring.end(), frame.begin()));

    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += double(frame[size_t(j)]);
    const float mean = float(sum / double(n));
    probeCache.invalidate();

    double energy = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const float windowed = hannWindow[size_t(j)] * (frame[size_t(j)] - mean);
        frame[size_t(j)] = windowed;
        const double wide = double(windowed);
        frameWide[size_t(j)] = wide;
        frameSquares[size_t(j)] = wide * wide; // exact: a float squared fits a double
        energy += wide * wide;
    }
    frameEnergy = float(energy);
    return float(std::sqrt(energy / double(n)));
}

bool PitchTracker::frameIsSilent(float rms) const noexcept
{
    if (rms >= silenceRms)
        return false;
    // The one-pole between the pre-filters tilts the spectrum down 6 dB per
    // octave, so on its level alone a high note would need to be far louder
    // than a low one to pass. The frame's sample-to-sample slope undoes that
    // tilt: above flatGateHz a note is gated at the level the gate has there.
    const float quietSlopeRms = silenceRms * 2.0f * std::sin(pi<float> * flatGateHz / float(analysisRate));
    // A slope is at most twice the level, so a frame this quiet needs no look.
    if (rms + rms < quietSlopeRms)
        return true;
    double slopeEnergy = 0.0;
    for (size_t j = 1; j < size_t(windowSize); ++j)
    {
        const double slope = double(frame[j]) - double(frame[j - 1]);
        slopeEnergy += slope * slope;
    }
    const float slopeRms = float(std::sqrt(slopeEnergy / double(windowSize)));
    return slopeRms < quietSlopeRms;
}

void PitchTracker::computeNsdf() noexcept
{
    std::fill(nsdf.begin(), nsdf.end(), 0.0f);
    peaks.clear();
    // Lags below the range as well: the one next to it lets a period just above
    // minLag be a peak, and the others show a voice above the range.
    obrent::drovask::computeNsdf(frameWide.data(), frameSquares.data(), windowSize, lowestProbedLag(), maxLag,
                                 nsdf.data(), simdLevel);
}

PitchTracker::Peak PitchTracker::refinePeak(int lag, float previous, float value, float next) noexcept
{
    // Parabola through the three values; a flat top keeps the integer lag.
    const float denominator = (previous - (value + value)) + next;
    if (std::fabs(denominator) > 1e-8f)
    {
        const float delta = (0.5f * (previous - next)) / denominator;
        return { float(lag) + delta, ((previous - next) * -0.25f) * delta + value };
    }
    return { float(lag), value };
}

void PitchTracker::collectNsdfPeaks() noexcept
{
    for (int tau = minLag; tau <= maxLag - 1; ++tau)
    {
        const float previous = nsdf[size_t(tau - 1)];
        const float value = nsdf[size_t(tau)];
        const float next = nsdf[size_t(tau + 1)];
        // >= on the left: the last lag of a flat top is the peak.
        if (value > peakFloor && value >= previous && value > next)
            peaks.push_back(refinePeak(tau, previous, value, next));
    }
}

PitchTracker::Peak PitchTracker::choosePeriod(const Peak& best, float& referenceScore) noexcept
{
    const bool tracking = followsAVoice() && f0Hz > 0.0f;
    // Without an estimate only peaks nearly as clear as the best compete; with
    // one, every usable peak does, pulled towards the current pitch.
    const float threshold = tracking ? usableClarity : maxOf(0.78f * best.clarity, 0.46f);
    const float rate = float(analysisRate);

    // The harmonic scores of all competitors are measured in one batch.
    int count = 0;
    for (const Peak& p : peaks)
        if (p.clarity >= threshold)
            peakHz[size_t(count++)] = rate / std::max(p.lag, 1.0f);
    // The smoothing will ask about the held pitch on this frame; measured here
    // its probes fill lanes that are free anyway and are remembered.
    float heldAmplitude = 0.0f;
    const int held = tracking ? 1 : 0;
    peakHz[size_t(count)] = f0Hz;
    measureProbes(&f0Hz, held, &heldAmplitude, peakHz.data(), count + held, peakScores.data());

    Peak chosen = best;
    bool chosenScored = false;
    float chosenScore = 0.0f;
    float bestRanking = -1000.0f;
    int index = 0;
    for (const Peak& p : peaks)
    {
        if (p.clarity < threshold)
            continue;
        const float score = scorePeriodCandidate(p, peakScores[size_t(index++)]);
        float ranking = score;
        if (tracking)
        {
            const float octaves = std::min(std::fabs(std::log2(rate / p.lag / f0Hz)), 2.0f);
            ranking = score + octaves * -0.2f;
        }
        if (ranking > bestRanking)
        {
            bestRanking = ranking;
            chosen = p;
            chosenScore = score;
            chosenScored = true;
        }
    }
    referenceScore = chosenScored ? chosenScore : scorePeriodCandidate(chosen);
    return chosen;
}

float PitchTracker::scorePeriodCandidate(const Peak& candidate) const noexcept
{
    return scorePeriodCandidate(candidate, harmonicSpectralScore(float(analysisRate) / std::max(candidate.lag, 1.0f)));
}

float PitchTracker::scorePeriodCandidate(const Peak& p, float harmonicScore) const noexcept
{
    const int lag = roundHalfAway(p.lag);
    const float hz = float(analysisRate) / std::max(p.lag, 1.0f);

    float score = 0.72f * p.clarity + 0.52f * harmonicScore;
    // Multiples of a true period are NSDF peaks as well; sub-multiples should not be.
    if (2 * lag <= maxLag)
        score += 0.16f * nsdfWindowMax(2 * lag, 3);
    if (3 * lag <= maxLag)
        score += 0.08f * nsdfWindowMax(3 * lag, 4);
    if (lag / 2 >= minLag)
    {
        const float m = nsdfWindowMax(lag / 2, 2);
        score -= (hz < 180.0f && m > 0.64f * p.clarity) ? 0.34f * m : 0.10f * m;
    }
    if (lag / 3 >= minLag)
    {
        const float m3 = nsdfWindowMax(lag / 3, 2);
        if (m3 > 0.6f * p.clarity)
            score -= 0.16f * m3;
    }
    if (hz < 95.0f)
        score -= 0.08f;
    return score;
}

float PitchTracker::frameConfidenceFor(float rms, float clarity) noexcept
{
    const float levelTerm = clamp01((rms - silenceRms) / 0.012f);
    const float clarityTerm = clamp01((clarity - 0.25f) / 0.55f);
    return clamp01(clarityTerm * (levelTerm * 0.45f + 0.55f));
}

} // namespace obrent::drovask
