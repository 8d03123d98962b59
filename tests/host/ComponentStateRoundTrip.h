#pragma once

#include "HostedPlugin.h"
#include "support/ParameterDifference.h"

#include <string>

// What a restore accepts must come back the same after the user's next save
// and reload, through the host as through the processor: the saved component
// state, restored into a fresh instance, gives the same parameter values (the
// host's bypass among them), and that instance saves the same bytes, which
// carry the theme.
namespace lumbrek_test
{
// The first way the state `restored` saves fails to come back the same when
// `reloaded`, first put back to `freshState`, restores it; empty when it does.
inline std::string componentStateRoundTripDifference (juce::AudioPluginInstance& restored,
                                                      juce::AudioPluginInstance& reloaded,
                                                      const juce::MemoryBlock& freshState)
{
    const auto saved = componentState (restored);
    restoreComponentState (reloaded, freshState);
    restoreComponentState (reloaded, saved);

    if (auto difference = parameterDifference (restored, reloaded); ! difference.empty())
        return difference;

    if (componentState (reloaded) != saved)
        return "the reloaded instance saves other bytes";
    return {};
}
} // namespace lumbrek_test
