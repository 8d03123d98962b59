#pragma once

#include "dsp/Biquad.h"
#include "dsp/FrameProbes.h"
#include "dsp/ProbeCache.h"
#include "dsp/SampleRate.h"
#include "dsp/SimdLevel.h"

#include <vector>

namespace obrent::drovask {

// Monophonic pitch tracker. The host-rate input is band-limited, decimated to
// about 6.5 kHz and analysed every ~10 ms: Hann-windowed frame, NSDF period
// search, harmonic (Goertzel) scoring, octave/subharmonic correction and
// smoothing. Allocates only in prepare().
class PitchTracker
{
public:
    struct Peak
    {
        float lag = 0.0f;     // period in kept samples, fractional after refinement
        float clarity = 0.0f; // NSDF value at that period
    };

    // Derives the configuration from the host rate and sizes the buffers.
    // Call reset() before the next pushSample().
    void prepare(double hostSampleRate);

    // Clears all running state and the result; keeps the configuration.
    void reset() noexcept;

    // Feeds one host-rate sample. Returns true exactly when this call
    // completed an analysis frame, i.e. when the result may have changed.
    bool pushSample(float x) noexcept;

    // Result, written only by calls of pushSample() that return true.
    float f0Hz = 0.0f;       // smoothed pitch, 0 until the first estimate; kept over unvoiced frames
    float confidence = 0.0f; // smoothed, 0 to 1
    bool voiced = false;     // an estimate is held and confidence > 0.03

private:
    friend struct PitchTrackerTestAccess;
    class CurrentFrameProbes;

    // The tracked voice range.
    static constexpr float lowestPitchHz = 55.0f;
    static constexpr float highestPitchHz = 900.0f;

    // Estimates from here up may be the octave of the voice: the first
    // detection and the interleaved-subharmonic check look at halving them.
    static constexpr float lowestHalvedPitchHz = 260.0f;

    // Frame analysis.
    void analyseFrame() noexcept;
    float buildWindowedFrame() noexcept; // returns the windowed rms
    bool frameIsSilent(float rms) const noexcept;
    void computeNsdf() noexcept;
    void collectNsdfPeaks() noexcept;
    int lowestProbedLag() const noexcept;
    bool periodAboveTheRange(const Peak& best) const noexcept; // the voice lies above highestPitchHz
    Peak choosePeriod(const Peak& best, float& referenceScore) noexcept;
    Peak checkOctavesOfPeriod(Peak chosen, float referenceScore) const noexcept;
    float scorePeriodCandidate(const Peak& candidate) const noexcept;
    float scorePeriodCandidate(const Peak& candidate, float harmonicScore) const noexcept;
    static Peak refinePeak(int lag, float previous, float value, float next) noexcept;
    static float frameConfidenceFor(float rms, float clarity) noexcept;

    // Frame probes.
    float goertzelPower(float hz) const noexcept;
    void goertzelPowers(const float* hz, float* power, int count) const noexcept;
    float harmonicSpectralScore(float hz) const noexcept;
    void harmonicSpectralScores(const float* hz, float* score, int count) const noexcept;
    void measureProbes(const float* amplitudeHz, int amplitudeCount, float* amplitude,
                       const float* scoreHz, int scoreCount, float* score) const noexcept;
    int harmonicProbeFrequencies(float hz, float* probeHz) const noexcept;
    static float harmonicScoreFromPowers(const float* power, int harmonics) noexcept;
    bool goertzelSkips(float hz) const noexcept;
    float goertzelCoefficient(float hz) const noexcept;
    float normalisedGoertzelPower(float s1, float s2, float coeff) const noexcept;
    float nsdfWindowMax(int centreLag, int radius) const noexcept;

    // Interleaved-subharmonic correction.
    float correctInterleavedSubharmonic(float hz) const noexcept;
    static float correctInterleavedSubharmonic(const FrameProbes& probes, float hz) noexcept;

    // Octave review and smoothing of one frame's estimate.
    void updateSmoothedResult(float rawHz, float frameConfidence, bool frameVoiced) noexcept;
    void updateSmoothedResult(const FrameProbes& probes, float rawHz, float frameConfidence, bool frameVoiced) noexcept;
    float reviewEstimate(const FrameProbes& probes, float rawHz, bool& octaveDown) const noexcept;
    float halveOnFirstDetection(const FrameProbes& probes, float hz) const noexcept;
    static float searchUpperCandidates(const FrameProbes& probes, float hz) noexcept;
    static bool highEstimateHalves(const FrameProbes& probes, float hz) noexcept;
    void smoothVoicedFrame(const FrameProbes& probes, float reviewedHz, bool octaveDown,
                           float frameConfidence, bool hadEstimate) noexcept;
    void decayUnvoicedFrame() noexcept;
    bool challengerTakesOver(float hz) noexcept; // counts a frame that disagrees with the held pitch

    // An estimate is held and still reported voiced. Once the tracker has
    // reported unvoiced, the next note is analysed, reviewed and smoothed as a
    // first detection: the pitch the singer left must not steer it.
    bool followsAVoice() const noexcept { return hasEstimate && voiced; }

    // Configuration (written only by prepare).
    double sampleRate = fallbackSampleRate;
    double analysisRate = 11025.0;
    int decimation = 4;
    int windowSize = 1024;
    int hopSize = 128;
    int minLag = 12;
    int maxLag = 210;
    float smoothingCoeff = 1.0f;
    Biquad highPass;
    Biquad lowPass;

    // Running state.
    int decimationCounter = 0;
    int hopCounter = 0;
    int ringWritePos = 0;
    int ringFilled = 0;
    int unvoicedFrames = 0;
    int challengerFrames = 0;   // consecutive agreeing frames the held pitch folded or rejected
    float challengerHz = 0.0f;  // the latest of them, as reviewed
    float smoothingState = 0.0f;
    bool hasEstimate = false;

    // Buffers, sized in prepare().
    std::vector<float> ring;
    std::vector<float> frame;
    std::vector<float> nsdf;
    std::vector<Peak> peaks;
    std::vector<float> hannWindow;   // the window of frame, computed once per configuration
    std::vector<double> frameWide;   // frame widened to double for the NSDF sums
    std::vector<double> frameSquares;
    std::vector<float> peakHz;       // scratch: frequencies of one frame's competing peaks
    std::vector<float> peakScores;   // scratch: their harmonic scores
    float frameEnergy = 0.0f;
    mutable ProbeCache probeCache; // powers measured on the current frame
    SimdLevel simdLevel = detectedSimdLevel(); // lane width only; results are the same at every level
};

} // namespace obrent::drovask
