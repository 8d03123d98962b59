/*
 * Runs a freshly prepared pitch tracker over a whole clip and scores its results against reference
 * pitch. trackPitch stamps each result with the centre time of the audio it analysed, and SetScore
 * pools those frames over every clip of a set. addClip turns the clip's change samples into
 * seconds and then runs the frame, step-settling and held-note voicing passes in turn, each
 * filling its own counters or lists. The accessors turn those into percentages, medians and
 * extremes, giving NaN when there is nothing to measure.
 */
#include "PitchScoring.h"

#include "support/PitchTrackerTestAccess.h"
#include "dsp/PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbrek_bench {

namespace {

using obrent::drovask::PitchTracker;
using obrent::drovask::PitchTrackerTestAccess;

// Signed distance in cents: 220 Hz against 200 Hz gives 1200 · log2(1.1), about +165 ct.
double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

// Takes its argument by value because nth_element reorders it; for an even count it returns the
// upper of the two middle values (index 2 of 4) without averaging.
double median(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// NaN when the whole is zero, so empty sets print a dash instead of dividing by zero.
double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : std::numeric_limits<double>::quiet_NaN(); }

bool withinGross(const TrackedFrame& frame, float referenceHz)
{
    // A frame is within the limit only when both the tracker and the reference call it voiced.
    return frame.voiced && referenceHz > 0.0f
           && std::fabs(centsBetween(frame.f0Hz, referenceHz)) <= grossErrorCents;
}

} // namespace

std::vector<TrackedFrame> trackPitch(const std::vector<float>& samples, double sampleRate)
{
    PitchTracker tracker;
    tracker.prepare(sampleRate);
    tracker.reset();

    // Each result is scored against the reference at the centre of the frame
    // it analysed, not at the moment it is reported: the frame holds the last
    // window of kept (decimated) samples, so the tracker cannot know of a
    // change before about half a window has passed, whatever its rules. What
    // the smoothing adds on top is the tracker's own delay and counts. The
    // band-limiting filters' delay (well under a millisecond) is left out.
    const int decimation = PitchTrackerTestAccess::decimation(tracker);
    const int window = PitchTrackerTestAccess::windowSize(tracker);
    // Half the span of input samples behind the last kept one: a window of 512 kept samples at a
    // decimation of 4 would give 0.5 · 511 · 4 = 1022 samples.
    const double halfSpan = 0.5 * double(window - 1) * double(decimation);

    std::vector<TrackedFrame> frames;
    for (size_t n = 0; n < samples.size(); ++n)
        if (tracker.pushSample(samples[n]))
            frames.push_back({ (double(n) - halfSpan) / sampleRate, tracker.f0Hz, tracker.voiced });
    return frames;
}

void SetScore::addFrames(const PitchTruth& truth, const std::vector<TrackedFrame>& frames,
                         const std::vector<double>& changeSeconds)
{
    for (const TrackedFrame& frame : frames)
    {
        const float referenceHz = truth.at(frame.centreSeconds);
        // Frames the reference calls unvoiced are skipped entirely, so voicing reported in silence
        // does not show in these figures.
        if (referenceHz <= 0.0f)
            continue;
        // A frame is left out when its centre falls in [change, change + settlingSeconds) of any
        // change; 0.15 s after a change at 1.00 s covers 1.00 up to 1.15 s.
        const bool settling = std::any_of(changeSeconds.begin(), changeSeconds.end(), [&frame](double change) {
            return frame.centreSeconds >= change && frame.centreSeconds < change + settlingSeconds;
        });
        if (settling)
            continue;
        // Counted only after both skips, so referenceVoiced is the base for the reported-voiced
        // percentage.
        ++referenceVoiced;
        if (!frame.voiced)
            continue;
        ++reportedVoiced;
        const double cents = std::fabs(centsBetween(frame.f0Hz, referenceHz));
        absoluteCents.push_back(cents);
        if (cents > grossErrorCents)
            ++grossErrors;
    }
}

void SetScore::addClip(const VoiceClip& clip, const std::vector<TrackedFrame>& frames)
{
    std::vector<double> changeSeconds;
    for (const Change& change : clip.changes)
        changeSeconds.push_back(double(change.sample) / clip.sampleRate);
    addFrames(clip.truth, frames, changeSeconds);
    addSettling(clip, frames);
    addNoteVoicing(clip, frames);
}

void SetScore::addSettling(const VoiceClip& clip, const std::vector<TrackedFrame>& frames)
{
    // From the step to the first frame within the gross-error limit of the new
    // pitch, looked for until the sung stretch that starts there ends.
    for (const Change& change : clip.changes)
    {
        if (!change.isStep)
            continue;
        // Each step is expected to begin a sung span in clip.spans, since the span found here is
        // dereferenced for its end.
        const auto span = std::find_if(clip.spans.begin(), clip.spans.end(),
                                       [&change](const SungSpan& s) { return s.begin == change.sample; });
        const double start = double(change.sample) / clip.sampleRate;
        const double end = double(span->end) / clip.sampleRate;
        const auto settled = std::find_if(frames.begin(), frames.end(), [&](const TrackedFrame& frame) {
            return frame.centreSeconds >= start && frame.centreSeconds < end
                   && withinGross(frame, clip.truth.at(frame.centreSeconds));
        });
        if (settled == frames.end() || settled->centreSeconds >= end)
            ++unsettledSteps;
        else
            settleMs.push_back(1000.0 * (settled->centreSeconds - start));
    }
}

void SetScore::addNoteVoicing(const VoiceClip& clip, const std::vector<TrackedFrame>& frames)
{
    for (const SungSpan& span : clip.spans)
    {
        // Only held notes are measured, from settlingSeconds after their start to their end.
        if (!span.held)
            continue;
        const double start = double(span.begin) / clip.sampleRate + settlingSeconds;
        const double end = double(span.end) / clip.sampleRate;
        int inside = 0, voiced = 0;
        for (const TrackedFrame& frame : frames)
            if (frame.centreSeconds >= start && frame.centreSeconds < end)
            {
                ++inside;
                voiced += frame.voiced ? 1 : 0;
            }
        // A note with no frame centred in its measured stretch records nothing and so is missing
        // from every note figure.
        if (inside > 0)
            noteVoicedFractions.push_back(double(voiced) / double(inside));
    }
}

double SetScore::reportedVoicedPercent() const { return percent(reportedVoiced, referenceVoiced); }

double SetScore::grossErrorPercent() const { return percent(grossErrors, reportedVoiced); }

double SetScore::medianErrorCents() const { return median(absoluteCents); }

double SetScore::medianSettleMs() const { return median(settleMs); }

double SetScore::maxSettleMs() const
{
    return settleMs.empty() ? std::numeric_limits<double>::quiet_NaN()
                            : *std::max_element(settleMs.begin(), settleMs.end());
}

double SetScore::lowestNoteVoicedPercent() const
{
    return noteVoicedFractions.empty()
               ? std::numeric_limits<double>::quiet_NaN()
               : 100.0 * *std::min_element(noteVoicedFractions.begin(), noteVoicedFractions.end());
}

int SetScore::notesBelowPercent(double limit) const
{
    // Strictly below the limit: a note voiced for exactly 95 % of its frames passes.
    return int(std::count_if(noteVoicedFractions.begin(), noteVoicedFractions.end(),
                             [limit](double f) { return 100.0 * f < limit; }));
}

} // namespace lumbrek_bench
