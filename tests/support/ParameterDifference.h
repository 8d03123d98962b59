#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace lumbrek_test
{
// The first parameter whose value differs between the two as the parameter
// takes it, as "name was x, reloaded y" in the text the host shows, or an
// empty string when all are the same. The text, not the normalised value: a
// parameter keeps whatever normalised value a host hands it (a switch 0.3, a
// gain between two steps, which the hosting side's copy of it keeps too), but
// takes and saves the step it lies on. The saved bytes show any finer
// difference.
inline std::string parameterDifference (juce::AudioProcessor& before, juce::AudioProcessor& reloaded)
{
    const auto& a = before.getParameters();
    const auto& b = reloaded.getParameters();
    if (a.size() != b.size())
        return "the parameters differ in number";

    for (int i = 0; i < a.size(); ++i)
        if (const auto was = a[i]->getCurrentValueAsText(), now = b[i]->getCurrentValueAsText(); was != now)
            return a[i]->getName (100).toStdString() + " was " + was.toStdString() + ", reloaded " + now.toStdString();
    return {};
}
} // namespace lumbrek_test
