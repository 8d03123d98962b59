/*
 * Exposes a PitchTracker's configuration, buffers and private analysis steps to tests through
 * static forwarders that take the tracker as their first argument. A test can set up a frame, run
 * a single stage and inspect its result without driving the whole tracker. Configuration comes
 * back by value or const reference. Running state comes back as mutable references, so a test can
 * plant a write position, estimate flag or unvoiced count directly. Writes through those
 * references bypass the tracker, so nothing inside it sees the change.
 */
#pragma once

#include "dsp/PitchTracker.h"

#include <vector>

namespace obrent::drovask {

// Test-only window onto the tracker's private state and operations.
struct PitchTrackerTestAccess
{
    using Peak = PitchTracker::Peak;

    // Configuration.
    static double analysisRate(const PitchTracker& t) { return t.analysisRate; }
    static int decimation(const PitchTracker& t) { return t.decimation; }
    static int windowSize(const PitchTracker& t) { return t.windowSize; }
    static int hopSize(const PitchTracker& t) { return t.hopSize; }
    static int minLag(const PitchTracker& t) { return t.minLag; }
    static int maxLag(const PitchTracker& t) { return t.maxLag; }
    static double sampleRate(const PitchTracker& t) { return t.sampleRate; }
    static float smoothingCoeff(const PitchTracker& t) { return t.smoothingCoeff; }
    static const Biquad& highPass(const PitchTracker& t) { return t.highPass; }
    static const Biquad& lowPass(const PitchTracker& t) { return t.lowPass; }

    // Buffers and running state.
    static std::vector<float>& ring(PitchTracker& t) { return t.ring; }
    // Handing out the frame or its energy for writing forgets the remembered probes.
    static std::vector<float>& frame(PitchTracker& t)
    {
        t.probeCache.invalidate();
        return t.frame;
    }
    static std::vector<float>& nsdf(PitchTracker& t) { return t.nsdf; }
    static std::vector<Peak>& peaks(PitchTracker& t) { return t.peaks; }
    // A read-only twin of frameEnergy below, which leaves the probe cache intact because nothing
    // can be written through it.
    static float frameEnergyOf(const PitchTracker& t) { return t.frameEnergy; }
    static float& frameEnergy(PitchTracker& t)
    {
        t.probeCache.invalidate();
        return t.frameEnergy;
    }
    // Only readable, unlike the write position next to it.
    static int ringFilled(const PitchTracker& t) { return t.ringFilled; }
    static int& ringWritePos(PitchTracker& t) { return t.ringWritePos; }
    static bool& hasEstimate(PitchTracker& t) { return t.hasEstimate; }
    static int& unvoicedFrames(PitchTracker& t) { return t.unvoicedFrames; }
    // Assigns the level as given, so one frame can be analysed at each level and the results
    // compared.
    static void setSimdLevel(PitchTracker& t, SimdLevel level) { t.simdLevel = level; }

    // Operations.
    static void analyseFrame(PitchTracker& t) { t.analyseFrame(); }
    static float goertzelPower(const PitchTracker& t, float hz) { return t.goertzelPower(hz); }
    static void goertzelPowers(const PitchTracker& t, const float* hz, float* p, int n) { t.goertzelPowers(hz, p, n); }
    static float harmonicSpectralScore(const PitchTracker& t, float hz) { return t.harmonicSpectralScore(hz); }
    static float nsdfWindowMax(const PitchTracker& t, int c, int r) { return t.nsdfWindowMax(c, r); }
    static float scorePeriodCandidate(const PitchTracker& t, const Peak& p) { return t.scorePeriodCandidate(p); }
    // `ref` is passed by reference, so whatever choosePeriod stores there reaches the caller, who
    // can hand it on to checkOctaves.
    static Peak choosePeriod(PitchTracker& t, const Peak& best, float& ref) { return t.choosePeriod(best, ref); }
    static Peak checkOctaves(const PitchTracker& t, const Peak& chosen, float ref) { return t.checkOctavesOfPeriod(chosen, ref); }
    static void collectNsdfPeaks(PitchTracker& t) { t.collectNsdfPeaks(); }
    // refinePeak and frameConfidenceFor are static in the tracker, so these two need no instance.
    static Peak refinePeak(int lag, float prev, float v, float next) { return PitchTracker::refinePeak(lag, prev, v, next); }
    static float frameConfidenceFor(float rms, float clarity) { return PitchTracker::frameConfidenceFor(rms, clarity); }
    static float correctInterleavedSubharmonic(const PitchTracker& t, float hz) { return t.correctInterleavedSubharmonic(hz); }
    // An overload that works from probes alone, through the tracker's static version, without
    // needing a tracker.
    static float correctInterleavedSubharmonic(const FrameProbes& p, float hz)
    {
        return PitchTracker::correctInterleavedSubharmonic(p, hz);
    }
    // `octaveDown` is an out-argument the tracker's review may set.
    static float reviewEstimate(const PitchTracker& t, const FrameProbes& p, float rawHz, bool& octaveDown)
    {
        return t.reviewEstimate(p, rawHz, octaveDown);
    }
    // Unlike the scoring helpers above, this one changes the tracker's smoothed state.
    static void updateSmoothedResult(PitchTracker& t, const FrameProbes& p, float rawHz, float q, bool frameVoiced)
    {
        t.updateSmoothedResult(p, rawHz, q, frameVoiced);
    }
};

} // namespace obrent::drovask
