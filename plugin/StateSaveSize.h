#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The most bytes of XML text a save of `state` can write, as the framework's
// copyXmlToBinary writes it, however the user then moves `parameters` and
// whichever theme the editor then sets. Each parameter's value counts at the
// longer of its value in `state` and its longest written form; a parameter
// without one gets one at the next save. `state` holds one child for each
// parameter, as after a restore.
int longestSaveTextBytes (const juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& parameters);
