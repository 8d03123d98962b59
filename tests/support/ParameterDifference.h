#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace lumbrek_test
{
// The first parameter whose normalised value differs between the two, as
// "name was x, reloaded y", or an empty string when all are the same.
inline std::string parameterDifference (juce::AudioProcessor& before, juce::AudioProcessor& reloaded)
{
    const auto& a = before.getParameters();
    const auto& b = reloaded.getParameters();
    if (a.size() != b.size())
        return "the parameters differ in number";

    for (int i = 0; i < a.size(); ++i)
        if (! juce::exactlyEqual (a[i]->getValue(), b[i]->getValue()))
            return a[i]->getName (100).toStdString() + " was " + std::to_string (a[i]->getValue()) + ", reloaded "
                   + std::to_string (b[i]->getValue());
    return {};
}
} // namespace lumbrek_test
