#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterIds.h"

#include "dsp/Biquad.h"
#include "dsp/PitchTracker.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// The processor the VST3, CLAP and AU format layers drive: it feeds the pitch
// tracker, holds the pitch, retunes the two peaking bands and crossfades them
// with the equally delayed dry signal.
class LumbrekAudioProcessor final : public juce::AudioProcessor
{
public:
    static constexpr int analysisRingSize = 4096;

    // The width of the bands at f0 and at 2·f0; the editor's curve uses them too.
    static constexpr float fundamentalBandQ = 2.1f;
    static constexpr float secondBandQ = 2.6f;

    // The largest input sample fed to the tracker and the band sections; a
    // larger one reaches them as 0, like a non-finite one. At worst the two
    // sections in cascade hold states about 1800 times their input (110 at the
    // output), and the tracker's input filters about 3 times. 2^40, some 240 dB
    // above full scale, leaves even float squares of that, summed over a
    // frame, far inside the float range.
    static constexpr float largestAnalysedSample = 0x1p40f;

    LumbrekAudioProcessor();
    ~LumbrekAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The host's own bypass: everything runs on as in processBlock, the output
    // crossfades to the dry signal as the Bypass parameter does and, once
    // there, is that signal with the reported latency, exactly.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The editor's controls attach to the parameters, and the editor keeps its
    // theme in their state, on the message thread.
    juce::AudioProcessorValueTreeState parameters;

    // The parameters' live values. The audio road and the editor read them
    // through the functions below; only tests use the pointers themselves.
    std::atomic<float>* fundamentalGainValue = nullptr;
    std::atomic<float>* secondGainValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;

    // The parameters as the audio road reads them: a gain the host left
    // non-finite reads as its default of 0 dB, fed into the design it would
    // poison the section state for good; the switch is on from 0.5.
    float currentFundamentalGainDb() const noexcept;
    float currentSecondGainDb() const noexcept;
    bool isBypassSwitchOn() const noexcept;

private:
    friend struct LumbrekProcessorTestAccess;

    // setStateInformation but for the string pool's collection.
    void restoreParameterState (const void* data, int sizeInBytes);

    // The one audio road of processBlock and processBlockBypassed.
    void processAudio (juce::AudioBuffer<float>&, bool hostBypassed);

    // Once per block: turns the tracker's latest result into the pitch and
    // confidence that drive the bands and the display.
    void updatePitchHold (float trackedPitchHz, float trackedConfidence, bool trackedVoiced, int numSamples) noexcept;

    // Redesigns the coefficients of the four peaking sections (never their
    // state): at the pitch and its octave while the confidence allows, else flat.
    void updateBandFilters (float pitchHz, float confidence) noexcept;

    // Transport start or jump: the analysis and the band states start afresh.
    void resetAnalysis() noexcept;

    double preparedSampleRate = obrent::drovask::fallbackSampleRate;
    int latencySamples = 0;

    obrent::drovask::PitchTracker pitchTracker;
    std::array<obrent::drovask::Biquad, 2> fundamentalFilters {};
    std::array<obrent::drovask::Biquad, 2> secondHarmonicFilters {};
    std::array<std::vector<float>, 2> dryDelayLines;
    std::array<int, 2> dryWritePos { 0, 0 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMix;

    float heldPitchHz = 0.0f;
    float heldConfidence = 0.0f;
    int holdSamples = 0;
    bool holdActive = false;

    std::optional<juce::int64> lastTimeInSamples;
    juce::int64 lastBlockLength = 0; // of the block that brought lastTimeInSamples
    bool wasPlaying = false;

public:
    // Published by the audio thread with relaxed stores, read by the editor
    // with relaxed loads; nothing else joins the two threads.
    std::array<std::atomic<float>, analysisRingSize> analysisRing {};
    std::atomic<std::uint32_t> analysisRingWriteCount { 0 };
    std::atomic<float> displayPitchHz { 0.0f };
    std::atomic<float> displayConfidence { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbrekAudioProcessor)
};
