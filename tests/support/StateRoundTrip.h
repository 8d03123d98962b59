#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/StateTreeNames.h"
#include "support/ParameterDifference.h"

#include <memory>
#include <string>
#include <vector>

// What a restore accepts must come back the same after the user's next save
// and reload, with whatever the user changed in between: the save, restored
// into a fresh instance, gives the same parameter values and the same theme,
// and that instance saves the same bytes.
namespace lumbrek_test
{
// The XML text of a saved block, for messages.
inline std::string textOfSavedBlock (const juce::MemoryBlock& block)
{
    return block.getSize() < 9 ? std::string {} : std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

// The first way the save of `restored` fails to come back the same in
// `reloaded`, a fresh instance, or an empty string when it does.
inline std::string saveRoundTripDifference (LumbrekAudioProcessor& restored, LumbrekAudioProcessor& reloaded)
{
    juce::MemoryBlock saved;
    restored.getStateInformation (saved);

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

inline std::string saveRoundTripDifference (LumbrekAudioProcessor& restored)
{
    LumbrekAudioProcessor reloaded;
    return saveRoundTripDifference (restored, reloaded);
}

// What the user may change between a restore and the next save: a new value
// for every parameter, in the processor's order, as the host or the editor's
// knobs set it, and the theme, as the editor's button switches it.
struct UserEdit
{
    std::vector<float> normalisedValues;
    bool switchTheme = true;
};

inline void applyEdit (LumbrekAudioProcessor& p, const UserEdit& edit)
{
    const auto& parameters = p.getParameters();
    for (size_t i = 0; i < edit.normalisedValues.size() && i < static_cast<size_t> (parameters.size()); ++i)
        parameters[static_cast<int> (i)]->setValueNotifyingHost (edit.normalisedValues[i]);

    if (edit.switchTheme)
    {
        auto& state = p.parameters.state;
        const juce::Identifier theme { StateTreeNames::theme };
        const bool light = state.getProperty (theme).toString().equalsIgnoreCase (StateTreeNames::lightTheme);
        state.setProperty (theme, light ? StateTreeNames::darkTheme : StateTreeNames::lightTheme, nullptr);
    }
}

// For each parameter, the value whose save writes the most bytes, found by
// saving every value on the parameters' interval; the light theme, which is
// the longer name.
inline const UserEdit& longestWritingEdit()
{
    static const UserEdit edit = []
    {
        LumbrekAudioProcessor p;
        const auto& parameters = p.getParameters();
        UserEdit longest { std::vector<float> (static_cast<size_t> (parameters.size()), 0.0f), true };
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto& range = dynamic_cast<juce::RangedAudioParameter&> (*parameters[i]).getNormalisableRange();
            const auto steps = juce::roundToInt ((range.end - range.start) / range.interval);
            size_t mostBytes = 0;
            for (int k = 0; k <= steps; ++k)
            {
                const auto normalised = static_cast<float> (k) / static_cast<float> (steps);
                parameters[i]->setValueNotifyingHost (normalised);
                juce::MemoryBlock saved;
                p.getStateInformation (saved);
                // Of equals the last, a change from most restored values: a
                // switch restored as "0" and set to 0 again writes nothing.
                if (saved.getSize() >= mostBytes)
                {
                    mostBytes = saved.getSize();
                    longest.normalisedValues[static_cast<size_t> (i)] = normalised;
                }
            }
        }
        return longest;
    }();
    return edit;
}

// The edit of a user who sets Fundamental to 12 dB, Second Harmonic to
// -12.3 dB and turns Bypass on (the processor's parameters in their order).
inline UserEdit typicalEdit()
{
    return { { (12.0f + 30.0f) / 60.0f, (-12.3f + 30.0f) / 60.0f, 1.0f }, true };
}

// The first way what `restored` holds fails to come back the same: saved as
// it is, then after each of `edits` in turn, each applied to the instance the
// one before reopened in. Empty when it always comes back the same.
inline std::string editedRoundTripDifference (LumbrekAudioProcessor& restored, const std::vector<UserEdit>& edits)
{
    if (auto difference = saveRoundTripDifference (restored); ! difference.empty())
        return "unedited: " + difference;

    auto* current = &restored;
    std::vector<std::unique_ptr<LumbrekAudioProcessor>> reopened;
    for (size_t round = 0; round < edits.size(); ++round)
    {
        applyEdit (*current, edits[round]);
        reopened.push_back (std::make_unique<LumbrekAudioProcessor>());
        if (auto difference = saveRoundTripDifference (*current, *reopened.back()); ! difference.empty())
            return "after edit " + std::to_string (round + 1) + ": " + difference;
        current = reopened.back().get();
    }
    return {};
}

// Values a host's automation may hand over between the steps: Fundamental
// near 12 dB, Second Harmonic near -12.3 dB, Bypass at 0.3 (off).
inline UserEdit betweenStepsEdit()
{
    return { { 0.70083f, 0.29517f, 0.3f }, false };
}

// Three rounds of edit, save and reopen: every value at its longest, a
// typical edit, then values between the steps.
inline std::string editedRoundTripDifference (LumbrekAudioProcessor& restored)
{
    return editedRoundTripDifference (restored, { longestWritingEdit(), typicalEdit(), betweenStepsEdit() });
}
} // namespace lumbrek_test
