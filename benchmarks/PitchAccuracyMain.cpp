// Pitch accuracy of the tracker against a known pitch: synthetic voices with
// the pitch they were made with, and optionally speech against a reference
// track (Praat's, made by pitch_accuracy.sh). Prints one Markdown table.
//
//   lumbrek_pitch_accuracy [--speech LIST]
//
// Each line of LIST names one speech clip in four tab-separated fields: a set
// name, the sample rate, a file of raw 32-bit float samples and a reference
// pitch file with one "seconds hertz" line per frame at a regular step (0 Hz
// where unvoiced).
#include "PitchScoring.h"
#include "VoiceSynthesis.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumbrek_bench;

constexpr Vowel vowels[] = { Vowel::a, Vowel::e, Vowel::i, Vowel::o, Vowel::u };

// Cycles through the five vowels by index: n = 7 gives 7 % 5 = 2, Vowel::i.
Vowel vowelNumber(size_t n) { return vowels[n % 5]; }

// A clean voice at a normal singing level.
VoiceSettings voiceAt(double rate, uint32_t seed)
{
    // Only the rate and the seed are set; every other setting keeps its default, so clips differ
    // only by seed unless a caller changes more.
    VoiceSettings settings;
    settings.sampleRate = rate;
    settings.seed = seed;
    return settings;
}

// Equal-tempered step: 80 Hz raised 12 semitones gives 160 Hz, and 5 semitones about 106.8 Hz.
double semitonesAbove(double hz, double semitones) { return hz * std::pow(2.0, semitones / 12.0); }

// Every semitone from 80 Hz to 880 Hz, each note after a short silence, sung
// as five rising runs of fourths: neighbouring notes a semitone apart would
// hide a held pitch that does not follow a leap.
std::vector<VoiceClip> steadyNotes(double rate, bool firstFormantFollowsPitch)
{
    VoiceSettings settings = voiceAt(rate, 1);
    settings.firstFormantFollowsPitch = firstFormantFollowsPitch;
    VoiceBuilder voice(settings);
    std::vector<double> notes;
    // Run r takes semitones r, r+5, r+10 and so on, so the five runs together cover every semitone
    // exactly once; the last one below 870 Hz is semitone 41, about 854.3 Hz.
    for (int run = 0; run < 5; ++run)
        for (int n = run; semitonesAbove(80.0, n) < 870.0; n += 5)
            notes.push_back(semitonesAbove(80.0, n));
    // 880 Hz is not a whole semitone above 80 Hz (about 41.5), so it is added by hand as the top
    // note.
    notes.push_back(880.0);
    for (size_t n = 0; n < notes.size(); ++n)
    {
        voice.silence(0.3);
        // Every note is held for 1.2 s after 0.3 s of silence, and the vowel changes with the
        // note's index.
        voice.sing(1.2, Contour::held(notes[n]), vowelNumber(n));
    }
    voice.silence(0.3);
    // All the notes go into a single clip, so this set scores one long clip.
    return { voice.finish() };
}

// Steps up and down between 80 and 300 Hz, each pair a clip of its own.
std::vector<VoiceClip> intervalSteps(double rate, bool legato)
{
    // Intervals are in semitones, lower notes in hertz.
    const double intervals[] = { 2, 3, 4, 5, 7, 12 };
    const double lowerNotes[] = { 80, 98, 120, 147, 180, 220, 262 };
    std::vector<VoiceClip> clips;
    uint32_t seed = 1;
    for (double interval : intervals)
        for (double lower : lowerNotes)
        {
            const double upper = semitonesAbove(lower, interval);
            // Pairs whose upper note passes 300 Hz are dropped: 262 Hz plus 2 semitones is 294.1
            // Hz and is kept, plus 3 semitones is 311.6 Hz and is skipped.
            if (upper > 300.0)
                continue;
            // Each pair gives two clips, rising and falling, each with its own seed; both notes of
            // a clip share one vowel.
            for (bool up : { true, false })
            {
                VoiceBuilder voice(voiceAt(rate, seed));
                // The seed picks the vowel and is then advanced, so the next clip gets a new seed
                // and the next vowel.
                const Vowel vowel = vowelNumber(seed++);
                voice.silence(0.1);
                voice.sing(0.8, Contour::held(up ? lower : upper), vowel);
                // Legato clips go straight from the first note to the second; the others leave 0.3
                // s of silence between them.
                if (!legato)
                    voice.silence(0.3);
                voice.sing(0.8, Contour::held(up ? upper : lower), vowel);
                voice.silence(0.1);
                clips.push_back(voice.finish());
            }
        }
    return clips;
}

// A slow octave up and down, then a quick fifth up and down.
std::vector<VoiceClip> glides(double rate)
{
    std::vector<VoiceClip> clips;
    uint32_t seed = 1;
    for (double low : { 98.0, 147.0, 220.0, 330.0 })
    {
        VoiceBuilder voice(voiceAt(rate, seed));
        const Vowel vowel = vowelNumber(seed++);
        // For low = 98 Hz the octave is 196 Hz and the fifth about 146.8 Hz.
        const double octave = 2.0 * low, fifth = semitonesAbove(low, 7.0);
        voice.silence(0.1);
        voice.sing(0.5, Contour::held(low), vowel);
        // Glides take 1.0 s each way for the octave but only 0.25 s each way for the fifth, with a
        // held note between the moves.
        voice.sing(1.0, { low, octave }, vowel);
        voice.sing(0.5, Contour::held(octave), vowel);
        voice.sing(1.0, { octave, low }, vowel);
        voice.sing(0.5, Contour::held(low), vowel);
        voice.sing(0.25, { low, fifth }, vowel);
        voice.sing(0.5, Contour::held(fifth), vowel);
        voice.sing(0.25, { fifth, low }, vowel);
        voice.sing(0.5, Contour::held(low), vowel);
        voice.silence(0.1);
        clips.push_back(voice.finish());
    }
    return clips;
}

std::vector<VoiceClip> vibratos(double rate, double vibratoHz, double cents)
{
    std::vector<VoiceClip> clips;
    uint32_t seed = 1;
    for (double hz : { 110.0, 165.0, 247.0, 370.0, 554.0 })
    {
        VoiceBuilder voice(voiceAt(rate, seed));
        voice.silence(0.1);
        // One 2 s note per pitch, five clips in all; vibratoHz and cents come straight from the
        // set's row label.
        voice.sing(2.0, { hz, hz, vibratoHz, cents }, vowelNumber(seed++));
        voice.silence(0.1);
        clips.push_back(voice.finish());
    }
    return clips;
}

std::vector<VoiceClip> breathyVowels(double rate, double hnrDb)
{
    std::vector<VoiceClip> clips;
    uint32_t seed = 1;
    for (double hz : { 110.0, 196.0, 330.0, 523.0 })
        for (Vowel vowel : { Vowel::a, Vowel::i })
        {
            VoiceSettings settings = voiceAt(rate, seed++);
            // Only the noise level changes between the two breathy sets; four pitches by two
            // vowels make eight clips, each with its own seed.
            settings.hnrDb = hnrDb;
            VoiceBuilder voice(settings);
            voice.silence(0.1);
            voice.sing(1.5, Contour::held(hz), vowel);
            voice.silence(0.1);
            clips.push_back(voice.finish());
        }
    return clips;
}

// One table line: the set name, its sample rate and the score pooled over all of that set's clips
// at that rate.
struct Row
{
    std::string set;
    double rate = 0.0;
    SetScore score;
};

// The set is built at the given rate, and each clip is tracked with a freshly prepared tracker at
// the clip's own sample rate before it is added to the pooled score.
Row scoreSynthetic(const std::string& set, double rate, const std::function<std::vector<VoiceClip>(double)>& make)
{
    Row row { set, rate, {} };
    for (const VoiceClip& clip : make(rate))
        row.score.addClip(clip, trackPitch(clip.samples, clip.sampleRate));
    return row;
}

std::vector<Row> syntheticRows()
{
    using Maker = std::function<std::vector<VoiceClip>(double)>;
    const std::pair<const char*, Maker> sets[] = {
        { "steady notes 80–880 Hz", [](double rate) { return steadyNotes(rate, false); } },
        { "steady notes, F1 raised to f0", [](double rate) { return steadyNotes(rate, true); } },
        { "steps, legato", [](double rate) { return intervalSteps(rate, true); } },
        { "steps after 0.3 s gap", [](double rate) { return intervalSteps(rate, false); } },
        { "glides", glides },
        { "vibrato 5.5 Hz, ±50 ct", [](double rate) { return vibratos(rate, 5.5, 50.0); } },
        { "vibrato 6 Hz, ±100 ct", [](double rate) { return vibratos(rate, 6.0, 100.0); } },
        { "breathy, 20 dB HNR", [](double rate) { return breathyVowels(rate, 20.0); } },
        { "breathy, 10 dB HNR", [](double rate) { return breathyVowels(rate, 10.0); } },
    };
    // Nine sets at two rates make 18 rows, each scored on its own thread.
    std::vector<std::future<Row>> pending;
    for (const auto& [name, make] : sets)
        for (double rate : { 44100.0, 48000.0 })
            pending.push_back(std::async(std::launch::async, scoreSynthetic, std::string(name), rate, make));
    std::vector<Row> rows;
    // Results are gathered in launch order, so the table keeps the sets' order whichever thread
    // ends first; get() blocks and rethrows anything a thread threw.
    for (auto& row : pending)
        rows.push_back(row.get());
    return rows;
}

// Reads whole floats in the machine's byte order until a read falls short, so a partial float at
// the end is dropped and a missing file gives an empty vector.
std::vector<float> readRawFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float x = 0.0f;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x))
        samples.push_back(x);
    return samples;
}

PitchTruth readPitchTrack(const std::string& path)
{
    std::ifstream in(path);
    PitchTruth truth;
    std::vector<double> times;
    double seconds = 0.0, hz = 0.0;
    while (in >> seconds >> hz)
    {
        times.push_back(seconds);
        truth.hz.push_back(float(hz));
    }
    if (times.size() >= 2)
    {
        truth.firstSeconds = times.front();
        // The step is averaged over the whole track: 100 lines from 0.01 s to 1.00 s give 0.99 /
        // 99 = 0.01 s. With fewer than two lines the step stays 0, at() then reports unvoiced
        // everywhere and none of that clip's frames count.
        truth.stepSeconds = (times.back() - times.front()) / double(times.size() - 1);
    }
    return truth;
}

// Speech clips of one set are pooled; frames count where both call them voiced.
std::vector<Row> speechRows(const std::string& listPath)
{
    std::ifstream list(listPath);
    std::vector<Row> rows;
    // Maps each set and rate to its row, so clips sharing both pool into one row; rows stay in the
    // order their set first appears.
    std::map<std::pair<std::string, double>, size_t> rowOf;
    std::string line;
    while (std::getline(list, line))
    {
        std::istringstream fields(line);
        std::string set, rateText, samplesPath, pitchPath;
        // Lines with fewer than four tab-separated fields are skipped silently; anything after the
        // fourth field is ignored.
        if (!std::getline(fields, set, '\t') || !std::getline(fields, rateText, '\t')
            || !std::getline(fields, samplesPath, '\t') || !std::getline(fields, pitchPath, '\t'))
            continue;
        // A rate that is not a number makes std::stod throw, which ends the program.
        const double rate = std::stod(rateText);
        const auto key = std::pair { set, rate };
        if (rowOf.count(key) == 0)
        {
            rowOf[key] = rows.size();
            rows.push_back({ set, rate, {} });
        }
        const std::vector<float> samples = readRawFloats(samplesPath);
        // A clip with no samples is only reported; it yields no frames, so it adds nothing, yet
        // its row still appears.
        if (samples.empty())
            std::fprintf(stderr, "no samples in %s\n", samplesPath.c_str());
        // No change times are passed for speech, so no frames are left out, and the step and note
        // columns stay empty for these rows.
        rows[rowOf[key]].score.addFrames(readPitchTrack(pitchPath), trackPitch(samples, rate), {});
    }
    return rows;
}

std::string formatted(const char* format, double value)
{
    // Percentages and medians are NaN when nothing was measured; they print as a dash.
    if (!std::isfinite(value))
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string settleColumn(const SetScore& s)
{
    if (!s.hasSteps())
        return "";
    // Reads like "42 / 120 ms, 2 of 40 never"; when every step failed to settle, median and max
    // are NaN and print as "– / –".
    std::string text = formatted("%.0f", s.medianSettleMs()) + " / " + formatted("%.0f ms", s.maxSettleMs());
    if (s.stepsNeverSettled() > 0)
        text += ", " + std::to_string(s.stepsNeverSettled()) + " of " + std::to_string(s.steps()) + " never";
    return text;
}

std::string voicingColumn(const SetScore& s)
{
    if (!s.hasNotes())
        return "";
    // Counts notes at or above 95 %: 40 notes with 3 below give "37 of 40 (lowest 81 %)".
    return std::to_string(s.noteCount() - s.notesBelowPercent(95.0)) + " of " + std::to_string(s.noteCount())
           + formatted(" (lowest %.0f %%)", s.lowestNoteVoicedPercent());
}

void printTable(const std::vector<Row>& rows)
{
    // The doubled percent signs print as single ones through printf.
    std::printf("| Set | Rate | Frames | Reported voiced | Gross error | Median error | Step settles (median / max) "
                "| Notes voiced ≥ 95 %% after 150 ms |\n");
    std::printf("|---|---|--:|--:|--:|--:|---|---|\n");
    for (const Row& row : rows)
    {
        const SetScore& s = row.score;
        std::printf("| %s | %s | %d | %s | %s | %s | %s | %s |\n", row.set.c_str(),
                    formatted("%.1f kHz", row.rate / 1000.0).c_str(), s.referenceVoicedFrames(),
                    formatted("%.1f %%", s.reportedVoicedPercent()).c_str(),
                    formatted("%.1f %%", s.grossErrorPercent()).c_str(),
                    formatted("%.1f ct", s.medianErrorCents()).c_str(), settleColumn(s).c_str(),
                    voicingColumn(s).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string speechList;
    // Only two forms are accepted: no arguments, or exactly "--speech LIST"; anything else prints
    // usage and exits with 2.
    if (argc == 3 && std::strcmp(argv[1], "--speech") == 0)
        speechList = argv[2];
    else if (argc != 1)
    {
        std::fprintf(stderr, "usage: %s [--speech LIST]\n", argv[0]);
        return 2;
    }

    // Synthetic rows come first and any speech rows follow them.
    std::vector<Row> rows = syntheticRows();
    if (!speechList.empty())
        for (Row& row : speechRows(speechList))
            rows.push_back(std::move(row));
    printTable(rows);
    return 0;
}
