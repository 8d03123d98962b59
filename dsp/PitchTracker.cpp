// Configuration from the host rate, reset and the per-sample input stage.
#include "dsp/PitchTracker.h"

#include "dsp/DspMath.h"
#include "dsp/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace obrent::drovask {

namespace {

constexpr double targetAnalysisRate = 6500.0;
constexpr int smallestWindow = 512;
constexpr int largestWindow = 2048;
constexpr int smallestHop = 64;
constexpr int largestHop = 256;
constexpr float twoPiTimesForty = 40.0f * twoPi<float>; // corner of the one-pole between the pre-filters

int smallestPowerOfTwoAtLeast(int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

void PitchTracker::prepare(double hostSampleRate)
{
    // An unusable rate would make the integer conversions below undefined.
    sampleRate = usableSampleRate(hostSampleRate);

    decimation = roundHalfAway(sampleRate / targetAnalysisRate);
    if (decimation < 2)
        decimation = 1;
    analysisRate = sampleRate / double(decimation);

    minLag = int(std::floor(analysisRate / double(highestPitchHz)));
    if (minLag < 3)
        minLag = 2;
    maxLag = std::max(minLag + 4, int(std::ceil(analysisRate / double(lowestPitchHz))));

    windowSize = std::clamp(smallestPowerOfTwoAtLeast(4 * maxLag), smallestWindow, largestWindow);
    hopSize = std::clamp(roundHalfAway(analysisRate * 0.01), smallestHop, largestHop);

    // Without the reset that should follow, the running indices must still
    // lie inside a ring that has shrunk.
    ringWritePos %= windowSize;
    ringFilled = std::min(ringFilled, windowSize);

    const auto n = size_t(windowSize);
    ring.assign(n, 0.0f);
    frame.assign(n, 0.0f);
    frameWide.assign(n, 0.0);
    frameSquares.assign(n, 0.0);
    nsdf.assign(size_t(maxLag) + 2, 0.0f);
    peaks.clear();
    peaks.reserve(size_t(maxLag) + 1);
    // Room for every peak plus the held pitch.
    peakHz.assign(size_t(maxLag) + 2, 0.0f);
    peakScores.assign(size_t(maxLag) + 2, 0.0f);

    hannWindow.resize(n);
    const float span = float(windowSize - 1);
    for (int j = 0; j < windowSize; ++j)
        hannWindow[size_t(j)] = 0.5f - 0.5f * std::cos(float(j) * twoPi<float> / span);

    designHighPass(highPass, sampleRate, 45.0f);
    designLowPass(lowPass, sampleRate, 1600.0f);
    smoothingCoeff = 1.0f - std::exp(-twoPiTimesForty / float(sampleRate));
}

void PitchTracker::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(frame.begin(), frame.end(), 0.0f);
    std::fill(nsdf.begin(), nsdf.end(), 0.0f);
    peaks.clear();
    probeCache.invalidate();
    highPass.reset();
    lowPass.reset();
    smoothingState = 0.0f;
    decimationCounter = 0;
    hopCounter = 0;
    ringWritePos = 0;
    ringFilled = 0;
    unvoicedFrames = 0;
    challengerFrames = 0;
    challengerHz = 0.0f;
    frameEnergy = 0.0f;
    f0Hz = 0.0f;
    confidence = 0.0f;
    voiced = false;
    hasEstimate = false;
}

bool PitchTracker::pushSample(float x) noexcept
{
    const float highPassed = highPass.processSample(x);
    smoothingState = (highPassed - smoothingState) * smoothingCoeff + smoothingState;
    const float bandLimited = lowPass.processSample(smoothingState);

    if (++decimationCounter < decimation)
        return false;
    decimationCounter = 0;

    if (!ring.empty())
    {
        ring[size_t(ringWritePos)] = bandLimited;
        ringWritePos = (ringWritePos + 1) % windowSize;
        ringFilled = std::min(ringFilled + 1, windowSize);
    }
    if (ringFilled < windowSize)
        return false;

    // The hop count starts with the sample that fills the ring.
    if (++hopCounter < hopSize)
        return false;
    hopCounter = 0;
    analyseFrame();
    return true;
}

} // namespace obrent::drovask
