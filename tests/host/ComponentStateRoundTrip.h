#pragma once

#include "HostedPlugin.h"
#include "support/ParameterDifference.h"

#include <memory>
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

// An instance to restore into, a second one to reload what it saves, and the
// state of a fresh instance: what a round-trip check needs.
struct RoundTripInstances
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = loadPlugin();
    std::unique_ptr<juce::AudioPluginInstance> reloaded = loadPlugin();
    juce::MemoryBlock freshState = plugin != nullptr ? componentState (*plugin) : juce::MemoryBlock {};

    bool loaded() const { return plugin != nullptr && reloaded != nullptr; }

    // Whether what `plugin` holds now comes back the same; empty when it does.
    std::string roundTripDifference() const { return componentStateRoundTripDifference (*plugin, *reloaded, freshState); }
};
} // namespace lumbrek_test
