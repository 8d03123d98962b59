#pragma once

// Runs the pitch tracker over a clip and scores its results against a
// reference pitch track.

#include "PitchTruth.h"
#include "VoiceSynthesis.h"

#include <vector>

namespace lumbrek_bench {

constexpr double grossErrorCents = 50.0;
constexpr double settlingSeconds = 0.15; // left out after each change, and at the start of each note's voicing figure

struct TrackedFrame
{
    double centreSeconds = 0.0; // middle of the audio the frame analysed
    float f0Hz = 0.0f;
    bool voiced = false;
};

// A freshly prepared tracker over the whole clip, one entry per result.
std::vector<TrackedFrame> trackPitch(const std::vector<float>& samples, double sampleRate);

// Figures gathered over all clips of one set.
class SetScore
{
public:
    // Frame by frame against the reference, leaving out settlingSeconds after
    // each change (pass none for speech).
    void addFrames(const PitchTruth& truth, const std::vector<TrackedFrame>& frames,
                   const std::vector<double>& changeSeconds);
    // Synthetic clips add the settling time of every step and the voiced
    // fraction of every held note after its first settlingSeconds.
    void addClip(const VoiceClip& clip, const std::vector<TrackedFrame>& frames);

    int referenceVoicedFrames() const { return referenceVoiced; }
    double reportedVoicedPercent() const;
    double grossErrorPercent() const; // of the frames both call voiced
    double medianErrorCents() const;
    bool hasSteps() const { return !settleMs.empty() || unsettledSteps > 0; }
    double medianSettleMs() const;
    double maxSettleMs() const;
    int stepsNeverSettled() const { return unsettledSteps; }
    int steps() const { return int(settleMs.size()) + unsettledSteps; }
    bool hasNotes() const { return !noteVoicedFractions.empty(); }
    double lowestNoteVoicedPercent() const;
    int notesBelowPercent(double percent) const;
    int noteCount() const { return int(noteVoicedFractions.size()); }

private:
    void addSettling(const VoiceClip& clip, const std::vector<TrackedFrame>& frames);
    void addNoteVoicing(const VoiceClip& clip, const std::vector<TrackedFrame>& frames);

    int referenceVoiced = 0;
    int reportedVoiced = 0; // of referenceVoiced
    int grossErrors = 0;
    std::vector<double> absoluteCents; // frames both call voiced
    std::vector<double> settleMs;
    int unsettledSteps = 0;
    std::vector<double> noteVoicedFractions;
};

} // namespace lumbrek_bench
