#pragma once

// Vowel-like synthetic voices with a known pitch for the accuracy benchmark.
// A band-limited sawtooth (the spectrum of a glottal pulse after lip
// radiation, falling 6 dB per octave) runs through a cascade of formant
// resonators; optional aspiration noise through the same formants sets the
// harmonics-to-noise ratio. Each sung stretch is brought to the set level on
// its own. The pitch is kept sample by sample.

#include "PitchTruth.h"
#include "support/TestSignals.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace lumbrek_bench {

enum class Vowel { a, e, i, o, u };

// One sung stretch: the pitch moves exponentially from startHz to endHz over
// its length (equal for a held note) with an optional sinusoidal vibrato.
struct Contour
{
    double startHz = 0.0;
    double endHz = 0.0;
    double vibratoHz = 0.0;
    double vibratoCents = 0.0; // peak deviation

    static Contour held(double hz) { return { hz, hz }; }
};

struct SungSpan
{
    size_t begin = 0; // first sample
    size_t end = 0;   // one past the last sample
    bool held = true; // a note, with or without vibrato, rather than a glide
};

// A pitch change the tracker has to follow: a note after silence or a jump
// between legato notes. The first note of a clip is not a step.
struct Change
{
    size_t sample = 0;
    bool isStep = false;
};

struct VoiceClip
{
    double sampleRate = 0.0;
    std::vector<float> samples;
    PitchTruth truth;             // one value per sample, 0 where nothing is sung
    std::vector<Change> changes;  // in order
    std::vector<SungSpan> spans;  // each sing() call
};

struct VoiceSettings
{
    double sampleRate = 48000.0;
    double levelDbfs = -20.0;   // RMS of every sung stretch
    double hnrDb = std::numeric_limits<double>::infinity(); // harmonics-to-noise ratio
    uint32_t seed = 1;          // fixes the noise
    // Trained singers raise the first formant to the pitch on high notes;
    // otherwise each vowel keeps its spoken formants and a high note's
    // fundamental lies above the first formant.
    bool firstFormantFollowsPitch = false;
};

class VoiceBuilder
{
public:
    explicit VoiceBuilder(const VoiceSettings& settings);

    void sing(double seconds, const Contour& contour, Vowel vowel);
    void silence(double seconds);

    VoiceClip finish();

private:
    struct Resonator
    {
        double b = 0.0, c = 0.0, a = 0.0, y1 = 0.0, y2 = 0.0;
        void tune(double hz, double bandwidthHz, double sampleRate);
        double process(double x);
    };
    struct Tract
    {
        Resonator formants[4];
        void tune(Vowel vowel, double f0Hz, double sampleRate, bool firstFormantFollowsPitch);
        void tuneLike(const Tract& other); // the other's coefficients, this tract's own state
        double process(double x);
    };

    double sawtoothSample(double phase, double hz) const;

    VoiceClip clip;
    bool firstFormantFollowsPitch;
    double levelRms;
    double noiseToHarmonics; // amplitude ratio
    lumbrek_test::Lcg noise;
    double phase = 0.0;
    double lastHz = 0.0; // end pitch of the previous stretch, 0 after silence
    bool anySung = false;
    Tract voiceTract, noiseTract;
};

} // namespace lumbrek_bench
