#pragma once

#include "HostedPlugin.h"
#include "support/ParameterDifference.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What a restore accepts must come back the same after the user's next save
// and reload, with whatever the user changed through the host in between,
// through the host as through the processor: the saved component state,
// restored into a fresh instance, gives the same parameter values (the host's
// bypass among them), and that instance saves the same bytes, which carry the
// theme.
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

// A new normalised value for every parameter the host sees, in its order, as
// the host's automation or its own controls set them.
using HostEdit = std::vector<float>;

inline void applyHostEdit (juce::AudioPluginInstance& plugin, const HostEdit& edit)
{
    const auto& parameters = plugin.getParameters();
    for (size_t i = 0; i < edit.size() && i < static_cast<size_t> (parameters.size()); ++i)
        parameters[static_cast<int> (i)]->setValue (edit[i]);
}

// For each parameter, the value of the 600 steps of a gain (both ends of a
// switch among them) whose saved state is the longest; of equals, the last.
inline HostEdit longestWritingHostEdit (juce::AudioPluginInstance& plugin)
{
    constexpr int steps = 600;
    const auto& parameters = plugin.getParameters();
    HostEdit longest (static_cast<size_t> (parameters.size()), 0.0f);
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto before = parameters[i]->getValue();
        size_t mostBytes = 0;
        for (int k = 0; k <= steps; ++k)
        {
            const auto normalised = static_cast<float> (k) / static_cast<float> (steps);
            parameters[i]->setValue (normalised);
            if (const auto bytes = componentState (plugin).getSize(); bytes >= mostBytes)
            {
                mostBytes = bytes;
                longest[static_cast<size_t> (i)] = normalised;
            }
        }
        parameters[i]->setValue (before);
    }
    return longest;
}

// New values for the gains and the switches named "Bypass" (the plug-in's
// and the host's); the rest as they are.
inline HostEdit hostEdit (juce::AudioPluginInstance& plugin, float fundamental, float second, float bypass)
{
    HostEdit edit;
    for (auto* parameter : plugin.getParameters())
    {
        const auto name = parameter->getName (100);
        edit.push_back (name == "Fundamental"       ? fundamental
                        : name == "Second Harmonic" ? second
                        : name == "Bypass"          ? bypass
                                                    : parameter->getValue());
    }
    return edit;
}

// Fundamental to 12 dB, Second Harmonic to -12.3 dB, Bypass on.
inline HostEdit typicalHostEdit (juce::AudioPluginInstance& plugin)
{
    return hostEdit (plugin, (12.0f + 30.0f) / 60.0f, (-12.3f + 30.0f) / 60.0f, 1.0f);
}

// Values a host's automation may hand over between the steps: Fundamental
// near 12 dB, Second Harmonic near -12.3 dB, the switches at 0.3 (off).
inline HostEdit betweenStepsHostEdit (juce::AudioPluginInstance& plugin)
{
    return hostEdit (plugin, 0.70083f, 0.29517f, 0.3f);
}

// The first way what `restored` holds fails to come back the same: saved as it
// is, then after `edits` in turn, each made in the instance the one before
// reopened in. `restored` and `reloaded` take turns. Empty when it always
// comes back the same.
inline std::string editedComponentStateRoundTripDifference (juce::AudioPluginInstance& restored,
                                                            juce::AudioPluginInstance& reloaded,
                                                            const juce::MemoryBlock& freshState,
                                                            const std::vector<HostEdit>& edits)
{
    if (auto difference = componentStateRoundTripDifference (restored, reloaded, freshState); ! difference.empty())
        return "unedited: " + difference;

    auto* current = &restored;
    auto* next = &reloaded;
    for (size_t round = 0; round < edits.size(); ++round)
    {
        applyHostEdit (*current, edits[round]);
        if (auto difference = componentStateRoundTripDifference (*current, *next, freshState); ! difference.empty())
            return "after edit " + std::to_string (round + 1) + ": " + difference;
        std::swap (current, next);
    }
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

    // Whether what `plugin` holds comes back the same, then after `edits`.
    std::string editedRoundTripDifference (const std::vector<HostEdit>& edits) const
    {
        return editedComponentStateRoundTripDifference (*plugin, *reloaded, freshState, edits);
    }

    // Three rounds: every value at its longest, a typical edit, then values
    // between the steps.
    std::string editedRoundTripDifference() const
    {
        static const auto longest = longestWritingHostEdit (*loadPlugin());
        return editedRoundTripDifference ({ longest, typicalHostEdit (*plugin), betweenStepsHostEdit (*plugin) });
    }
};
} // namespace lumbrek_test
