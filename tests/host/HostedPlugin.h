#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

// Loads the Lumbrek.vst3 bundle from the build tree through JUCE's VST3
// hosting, exactly as a VST3 host would.
namespace lumbrek_test
{
juce::File pluginBundle();

// The description the VST3 factory publishes for the bundle.
juce::PluginDescription describePlugin();

// A new plug-in instance, or nullptr (with a failed test assertion) when the
// bundle does not load.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 44100.0, int blockSize = 512);

// The host's parameter with this name ("Fundamental", "Second Harmonic",
// "Bypass"), or nullptr. VST3 hosts see hashed numeric IDs, so names are what
// a host can go by.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

// The first parameter whose normalised value lies outside 0..1 (or is NaN),
// or nullptr: whatever a restore accepted must leave none behind.
juce::AudioProcessorParameter* parameterOutOfRange (juce::AudioPluginInstance&);

// The bytes the plug-in's IComponent::getState writes: the processor's block,
// then the VST3 layer's trailer (a zero word, a private section, its 8-byte
// size and "JUCEPrivateData").
juce::MemoryBlock componentState (juce::AudioPluginInstance&);

// Hands these bytes to the plug-in's IComponent::setState (and the edit
// controller's setComponentState), the way the host's own restore does.
void restoreComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock& component);

// The processor's own part of a component block: the binary XML header, the
// text and its zero byte. The VST3 layer's trailer follows it.
size_t processorBlockSize (const juce::MemoryBlock& component);

// The processor's part of `component`, then a trailer around `section`.
juce::MemoryBlock withPrivateSection (const juce::MemoryBlock& component, const std::string& section);

// The private section the VST3 layer writes, which holds only the host bypass.
std::string privateSectionWrittenFor (bool hostBypassed);
} // namespace lumbrek_test
