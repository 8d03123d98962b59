#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/StateTreeNames.h"
#include "support/ParameterDifference.h"

#include <string>

// What a restore accepts must come back the same after the user's next save
// and reload: the save, restored into a fresh instance, gives the same
// parameter values and the same theme, and that instance saves the same bytes.
namespace lumbrek_test
{
// The XML text of a saved block, for messages.
inline std::string textOfSavedBlock (const juce::MemoryBlock& block)
{
    return block.getSize() < 9 ? std::string {} : std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

// The first way the save of `restored` fails to come back the same, or an
// empty string when it does.
inline std::string saveRoundTripDifference (LumbrekAudioProcessor& restored)
{
    juce::MemoryBlock saved;
    restored.getStateInformation (saved);

    LumbrekAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    if (auto difference = parameterDifference (restored, reloaded); ! difference.empty())
        return difference;

    const juce::Identifier theme { StateTreeNames::theme };
    if (! restored.parameters.state.getProperty (theme).equalsWithSameType (reloaded.parameters.state.getProperty (theme)))
        return "theme was '" + restored.parameters.state.getProperty (theme).toString().toStdString() + "', reloaded '"
               + reloaded.parameters.state.getProperty (theme).toString().toStdString() + "'";

    juce::MemoryBlock savedAgain;
    reloaded.getStateInformation (savedAgain);
    if (savedAgain != saved)
        return "the reloaded instance saves other bytes:\n  " + textOfSavedBlock (saved) + "\n  " + textOfSavedBlock (savedAgain);
    return {};
}
} // namespace lumbrek_test
