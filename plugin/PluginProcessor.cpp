#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "plugin/StateSaveSize.h"
#include "plugin/StateTreeNames.h"
#include "plugin/StateXmlGuard.h"

#include "dsp/DspMath.h"
#include "dsp/SampleRate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The framework reads "nan" as a number, and would hand the NaN to the
// parameter, the host and the next save: a value that is not a number reads
// as 0, in a restored project and in text typed into the host alike.
template <typename Number>
Number zeroIfNotANumber (Number value) noexcept
{
    return std::isnan (value) ? Number {} : value;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const juce::NormalisableRange<float> gainRange { -30.0f, 30.0f, 0.1f, 1.0f };
    // The framework's own reading of typed text, but for a NaN.
    const auto gainAttributes = juce::AudioParameterFloatAttributes().withLabel ("dB").withValueFromStringFunction (
        [] (const juce::String& text) { return zeroIfNotANumber (text.getFloatValue()); });

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIds::fundamentalGainDb, 1 },
                                                             "Fundamental", gainRange, 0.0f, gainAttributes));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIds::secondGainDb, 1 },
                                                             "Second Harmonic", gainRange, 0.0f, gainAttributes));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 1 }, "Bypass", false));
    return layout;
}

constexpr double latencyMilliseconds = 10.0;
constexpr double bypassRampSeconds = 0.012;

constexpr float flatFundamentalHz = 440.0f;
constexpr float flatSecondHz = 880.0f;
constexpr float lowestBandPitchHz = 40.0f;
constexpr float highestBandPitchOfNyquist = 0.45f;
constexpr float bandEngageConfidence = 0.03f;
constexpr float bandHeadroomHz = 100.0f;

constexpr juce::int64 smallestJumpThreshold = 2048;
constexpr juce::int64 jumpThresholdBlocks = 4;

// Pitch hold.
constexpr float referenceHz = 440.0f;
constexpr float referenceNote = 69.0f;
constexpr float gridStepsPerSemitone = 25.0f; // 4 cents
constexpr float validConfidence = 0.08f;
constexpr float lowestHeldHz = 40.0f;
constexpr float highestHeldHz = 1200.0f;
constexpr float nearOctaves = 0.42f;
constexpr float confidentResult = 0.78f;
constexpr float jumpConfidence = 0.52f;
constexpr float jumpUpLow = 1.12f, jumpUpHigh = 1.8f;
constexpr float jumpDownLow = 0.62f, jumpDownHigh = 0.88f;
constexpr float glideJumpUp = 0.36f, glideJumpDown = 0.34f;
constexpr float glideConfidentAbove = 0.72f;
constexpr float glideConfident = 0.23f, glideUnsure = 0.13f;
constexpr float confidenceSmoothing = 0.2f;
constexpr double holdMilliseconds = 320.0;
constexpr double releaseMilliseconds = 180.0;
constexpr float holdDecayPerBlock = 0.992f;
constexpr float holdConfidenceFloor = 0.18f;
constexpr float expiryConfidence = 0.01f;

float readGainDb (const std::atomic<float>* value) noexcept
{
    if (value == nullptr)
        return 0.0f;
    const auto gainDb = value->load (std::memory_order_relaxed);
    return std::isfinite (gainDb) ? gainDb : 0.0f;
}

// What the tracker and the band sections are fed for an input sample: a
// non-finite one, or one too large for them, reaches them as 0.
float analysableSample (float x) noexcept
{
    return std::abs (x) <= LumbrekAudioProcessor::largestAnalysedSample ? x : 0.0f;
}

// The tracked pitch snapped to the 4-cent grid around A440; 0 for no pitch.
float quantisePitch (float hz) noexcept
{
    if (hz <= 0.0f)
        return 0.0f;
    auto note = 12.0f * std::log2 (hz / referenceHz) + referenceNote;
    note = std::round (note * gridStepsPerSemitone) / gridStepsPerSemitone;
    return referenceHz * std::exp2 ((note - referenceNote) / 12.0f);
}

const juce::Identifier parameterChildType { StateTreeNames::parameterChild };
const juce::Identifier parameterIdProperty { StateTreeNames::parameterId };
const juce::Identifier parameterValueProperty { StateTreeNames::parameterValue };

// The framework binds a parameter to a child of any type that carries its ID.
bool hasParameterChild (const juce::ValueTree& state, const juce::String& parameterId)
{
    return state.getChildWithProperty (parameterIdProperty, parameterId).isValid();
}

// Of two children carrying one parameter's ID, a restore binds the parameter to
// the last, a change of either's value rebinds it to that one, and the next
// restore of the save takes the last again: the user's edit could land in a
// copy that the reopened project never reads.
bool carriesAParameterIdTwice (const juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        int carriers = 0;
        for (const auto& child : state)
            if (child.getProperty (parameterIdProperty).toString() == ranged->getParameterID() && ++carriers > 1)
                return true;
    }
    return false;
}

void readNotANumberAsZero (juce::ValueTree& state)
{
    for (auto child : state)
        if (child.hasProperty (parameterValueProperty))
            if (const auto value = static_cast<double> (child[parameterValueProperty]); std::isnan (value))
                child.setProperty (parameterValueProperty, zeroIfNotANumber (value), nullptr);
}
} // namespace

LumbrekAudioProcessor::LumbrekAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      fundamentalGainValue (parameters.getRawParameterValue (ParameterIds::fundamentalGainDb)),
      secondGainValue (parameters.getRawParameterValue (ParameterIds::secondGainDb)),
      bypassValue (parameters.getRawParameterValue (ParameterIds::bypass))
{
}

LumbrekAudioProcessor::~LumbrekAudioProcessor() = default;

float LumbrekAudioProcessor::currentFundamentalGainDb() const noexcept { return readGainDb (fundamentalGainValue); }
float LumbrekAudioProcessor::currentSecondGainDb() const noexcept { return readGainDb (secondGainValue); }

bool LumbrekAudioProcessor::isBypassSwitchOn() const noexcept
{
    return bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) >= 0.5f;
}

const juce::String LumbrekAudioProcessor::getName() const { return "Lumbrek"; }

void LumbrekAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // An unusable rate would leave the latency, ramp and hold lengths undefined;
    // the tracker takes the same fallback.
    preparedSampleRate = obrent::drovask::usableSampleRate (sampleRate);

    latencySamples = std::max (1, obrent::drovask::roundHalfAway (preparedSampleRate * latencyMilliseconds / 1000.0));
    setLatencySamples (latencySamples);

    // resetAnalysis() below resets the freshly prepared tracker and the sections.
    pitchTracker.prepare (preparedSampleRate);

    for (auto& line : dryDelayLines)
        line.assign (static_cast<size_t> (latencySamples) + 1, 0.0f);
    dryWritePos = { 0, 0 };

    bypassMix.reset (preparedSampleRate, bypassRampSeconds);
    bypassMix.setCurrentAndTargetValue (isBypassSwitchOn() ? 1.0f : 0.0f);

    for (auto& sample : analysisRing)
        sample.store (0.0f, std::memory_order_relaxed);
    analysisRingWriteCount.store (0, std::memory_order_relaxed);

    updateBandFilters (0.0f, 0.0f);

    // The tracker, the hold and the published values start from nothing.
    resetAnalysis();

    lastTimeInSamples.reset();
    wasPlaying = false;
}

void LumbrekAudioProcessor::releaseResources() {}

void LumbrekAudioProcessor::resetAnalysis() noexcept
{
    pitchTracker.reset();

    heldPitchHz = 0.0f;
    heldConfidence = 0.0f;
    holdSamples = 0;
    holdActive = false;

    displayPitchHz.store (0.0f, std::memory_order_relaxed);
    displayConfidence.store (0.0f, std::memory_order_relaxed);

    for (auto* sections : { &fundamentalFilters, &secondHarmonicFilters })
        for (auto& section : *sections)
            section.reset();
}

void LumbrekAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

void LumbrekAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, true);
}

void LumbrekAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    // A conforming host always hands over at least as many channels as the
    // layout has; never reach past the buffer when one does not.
    const auto numIns = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto numOuts = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = numIns; channel < numOuts; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Transport: start afresh when playback starts or jumps.
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (! position->getIsPlaying())
            {
                wasPlaying = false;
                lastTimeInSamples.reset();
            }
            else
            {
                auto jumped = ! wasPlaying;

                if (const auto timeInSamples = position->getTimeInSamples())
                {
                    const auto blockLength = static_cast<juce::int64> (numSamples);
                    if (lastTimeInSamples.has_value())
                    {
                        // Playback has moved on by the previous block's length,
                        // whatever length this block has.
                        const auto deviation = std::abs (*timeInSamples - (*lastTimeInSamples + lastBlockLength));
                        const auto threshold = std::max (jumpThresholdBlocks * blockLength, smallestJumpThreshold);
                        if (deviation > threshold)
                            jumped = true;
                    }
                    lastTimeInSamples = *timeInSamples;
                    lastBlockLength = blockLength;
                }

                wasPlaying = true;

                if (jumped)
                    resetAnalysis();
            }
        }
    }

    // Feed the tracker and the display ring with the undelayed mono input.
    auto trackedPitchHz = pitchTracker.f0Hz;
    auto trackedConfidence = pitchTracker.confidence;
    auto trackedVoiced = pitchTracker.voiced;

    if (numIns >= 1 && numSamples > 0 && buffer.getReadPointer (0) != nullptr)
    {
        const auto* first = buffer.getReadPointer (0);
        const auto* second = numIns >= 2 ? buffer.getReadPointer (1) : first;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = analysableSample ((first[i] + second[i]) * 0.5f);

            const auto count = analysisRingWriteCount.load (std::memory_order_relaxed);
            analysisRing[count % static_cast<std::uint32_t> (analysisRingSize)].store (x, std::memory_order_relaxed);
            analysisRingWriteCount.store (count + 1, std::memory_order_relaxed);

            if (pitchTracker.pushSample (x))
            {
                trackedPitchHz = pitchTracker.f0Hz;
                trackedConfidence = pitchTracker.confidence;
                trackedVoiced = pitchTracker.voiced;
            }
        }
    }

    updatePitchHold (trackedPitchHz, trackedConfidence, trackedVoiced, numSamples);
    updateBandFilters (heldPitchHz, heldConfidence);

    // Either bypass drives the one crossfade, so engaging or releasing either
    // ramps from wherever the mix is.
    bypassMix.setTargetValue (hostBypassed || isBypassSwitchOn() ? 1.0f : 0.0f);

    if (numSamples <= 0)
        return;

    if (numOuts <= 0)
    {
        for (int i = 0; i < numSamples; ++i)
            bypassMix.getNextValue();
        return;
    }

    const auto numPaths = std::min (numOuts, 2);
    std::array<float*, 2> samples { buffer.getWritePointer (0), numPaths > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mix = bypassMix.getNextValue();

        for (size_t ch = 0; ch < static_cast<size_t> (numPaths); ++ch)
        {
            auto& sample = samples[ch][i];
            const auto x = sample;
            auto dry = x;

            auto& line = dryDelayLines[ch];
            if (! line.empty() && latencySamples > 0)
            {
                const auto length = static_cast<int> (line.size());
                auto& writePos = dryWritePos[ch];
                auto readPos = writePos - latencySamples;
                while (readPos < 0)
                    readPos += length;

                dry = line[static_cast<size_t> (readPos)];
                line[static_cast<size_t> (writePos)] = x;
                if (++writePos >= length)
                    writePos = 0;
            }

            // A non-finite or huge dry sample still reaches the output once,
            // but the sections get 0 for it so their state stays finite and
            // the equalised signal resumes with the next sample.
            const auto y1 = fundamentalFilters[ch].processSample (analysableSample (dry));
            const auto y2 = secondHarmonicFilters[ch].processSample (y1);
            // The crossfade at 1 can round; the host's bypass, once ramped,
            // passes the delayed input exactly.
            sample = hostBypassed && mix >= 1.0f ? dry : y2 + (dry - y2) * mix;
        }
    }
}

void LumbrekAudioProcessor::updatePitchHold (float trackedPitchHz, float trackedConfidence,
                                             bool trackedVoiced, int numSamples) noexcept
{
    const auto r = trackedConfidence;
    auto h = heldPitchHz;
    auto c = heldConfidence;

    const auto q = quantisePitch (trackedPitchHz);
    const auto valid = trackedVoiced && r > validConfidence && q >= lowestHeldHz && q <= highestHeldHz;

    auto accepted = valid;
    auto up = false;
    auto down = false;

    if (valid && holdActive)
    {
        const auto near = q > 0.0f && h > 0.0f && std::abs (std::log2 (q / h)) < nearOctaves;
        up = q > jumpUpLow * h && q < jumpUpHigh * h && r > jumpConfidence;
        down = q > jumpDownLow * h && q < jumpDownHigh * h && r > jumpConfidence;
        accepted = near || r > confidentResult || up || down;
    }

    if (accepted)
    {
        holdSamples = 0;
        holdActive = true;

        if (h > 0.0f)
        {
            const auto k = up ? glideJumpUp
                         : down ? glideJumpDown
                         : r > glideConfidentAbove ? glideConfident
                                                   : glideUnsure;
            h = std::exp (std::log (h) + (std::log (q) - std::log (h)) * k);
        }
        else
        {
            h = q;
        }

        c = obrent::drovask::clamp01 (c + (r - c) * confidenceSmoothing);
    }
    else if (holdActive)
    {
        holdSamples += numSamples;

        const auto holdLimit = static_cast<int> (preparedSampleRate * holdMilliseconds / 1000.0);
        if (holdSamples > holdLimit)
        {
            const auto tau = std::max (static_cast<float> (preparedSampleRate * releaseMilliseconds / 1000.0), 1.0f);
            c = c + (0.0f - c) * (1.0f - std::exp (-static_cast<float> (numSamples) / tau));
        }
        else
        {
            c = std::max (holdConfidenceFloor, c * holdDecayPerBlock);
        }

        if (c < expiryConfidence)
        {
            c = 0.0f;
            holdActive = false;
        }
    }
    else
    {
        h = 0.0f;
        c = 0.0f;
    }

    heldPitchHz = h;
    heldConfidence = c;
    displayPitchHz.store (h, std::memory_order_relaxed);
    displayConfidence.store (c, std::memory_order_relaxed);
}

void LumbrekAudioProcessor::updateBandFilters (float pitchHz, float confidence) noexcept
{
    const auto nyquist = static_cast<float> (0.5 * preparedSampleRate);

    const auto follows = pitchHz >= lowestBandPitchHz
                         && pitchHz < highestBandPitchOfNyquist * nyquist
                         && confidence >= 0.0f
                         && std::min (confidence, 1.0f) > bandEngageConfidence;

    auto fundamentalHz = flatFundamentalHz;
    auto secondHz = flatSecondHz;
    auto fundamentalGainDb = 0.0f;
    auto secondGainDb = 0.0f;

    if (follows)
    {
        fundamentalHz = std::min (pitchHz, nyquist - bandHeadroomHz);
        secondHz = std::min (2.0f * pitchHz, nyquist - bandHeadroomHz);
        fundamentalGainDb = currentFundamentalGainDb();
        secondGainDb = currentSecondGainDb();
    }

    // One design per band, copied to the other channel: identical
    // coefficients, separate state words.
    using obrent::drovask::designPeaking;
    designPeaking (fundamentalFilters[0], preparedSampleRate, fundamentalHz, fundamentalBandQ, fundamentalGainDb);
    designPeaking (secondHarmonicFilters[0], preparedSampleRate, secondHz, secondBandQ, secondGainDb);

    for (auto* sections : { &fundamentalFilters, &secondHarmonicFilters })
    {
        const auto& designed = (*sections)[0];
        auto& other = (*sections)[1];
        other.b0 = designed.b0;
        other.b1 = designed.b1;
        other.b2 = designed.b2;
        other.a1 = designed.a1;
        other.a2 = designed.a2;
    }
}

double LumbrekAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LumbrekAudioProcessor::acceptsMidi() const { return false; }
bool LumbrekAudioProcessor::producesMidi() const { return false; }
bool LumbrekAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* LumbrekAudioProcessor::createEditor()
{
    return new LumbrekAudioProcessorEditor (*this);
}

bool LumbrekAudioProcessor::hasEditor() const { return true; }

int LumbrekAudioProcessor::getNumPrograms() { return 1; }
int LumbrekAudioProcessor::getCurrentProgram() { return 0; }
void LumbrekAudioProcessor::setCurrentProgram (int) {}
const juce::String LumbrekAudioProcessor::getProgramName (int) { return {}; }
void LumbrekAudioProcessor::changeProgramName (int, const juce::String&) {}

void LumbrekAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void LumbrekAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreParameterState (data, sizeInBytes);

    // The reader puts every tag and attribute name it meets into the
    // framework's string pool, which drops unused ones only every 30 s. A
    // host restoring project after project, each full of new names, would
    // pile them up meanwhile, and each new name costs more to insert than the
    // one before. The parsed document is gone by now, so its names go too.
    juce::StringPool::getGlobalPool().garbageCollect();
}

void LumbrekAudioProcessor::restoreParameterState (const void* data, int sizeInBytes)
{
    // Anything that is not our binary XML block is ignored, keeping the current
    // state. The reader is handed only the text it reads, not what follows it.
    const auto bytesToRead = stateXmlBytesToRead (data, sizeInBytes);
    if (! bytesToRead.has_value())
        return;

    const auto xml = getXmlFromBinary (data, *bytesToRead);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (carriesAParameterIdTwice (restored, getParameters()))
        return;
    readNotANumberAsZero (restored);

    // A parameter the block does not mention keeps its current value; left
    // alone, the framework would set it to its default.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || hasParameterChild (restored, ranged->getParameterID()))
            continue;

        juce::ValueTree child (parameterChildType);
        child.setProperty (parameterIdProperty, ranged->getParameterID(), nullptr);
        child.setProperty (parameterValueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        restored.appendChild (child, nullptr);
    }

    // Whatever the user does next, the project must reopen from its save:
    // a save grows by escapes, by values the user writes longer and by what
    // the restore and the editor add, and one past the bound would be refused.
    if (longestSaveTextBytes (restored, getParameters()) > StateXmlLimits::textBytes)
        return;

    parameters.replaceState (restored);

    // A child whose value the parameter did not take as it stands (limited,
    // snapped, or read as a switch) now holds the value taken, by the rule
    // the framework's own update of the tree follows. That update runs only
    // for a parameter that changed, and a fresh instance's first change always
    // counts: left alone, one project would save as given from an instance
    // whose parameters had moved before and as taken from a fresh one.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto taken = ranged->convertFrom0to1 (ranged->getValue());
        for (auto child : parameters.state)
            if (child.getProperty (parameterIdProperty).toString() == ranged->getParameterID()
                && ! juce::approximatelyEqual (static_cast<float> (child.getProperty (parameterValueProperty, taken)), taken))
                child.setProperty (parameterValueProperty, taken, nullptr);
    }
}

bool LumbrekAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A side without a bus counts as the disabled (empty) set.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    if (out == juce::AudioChannelSet::mono())
        return true;

    return out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumbrekAudioProcessor();
}
