#include "plugin/StateSaveSize.h"

#include "plugin/StateTreeNames.h"

#include <algorithm>
#include <map>

namespace
{
const juce::Identifier parameterIdProperty { StateTreeNames::parameterId };
const juce::Identifier parameterValueProperty { StateTreeNames::parameterValue };
const juce::Identifier themeProperty { StateTreeNames::theme };

const auto singleLine = juce::XmlElement::TextFormat().singleLine();

int writtenBytes (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream out;
    element.writeTo (out, format);
    return static_cast<int> (out.getDataSize());
}

// A property's value as the writer puts it into an attribute, escapes and all.
int writtenValueBytes (const juce::String& value)
{
    juce::XmlElement probe ("a");
    probe.setAttribute ("v", juce::String());
    const auto empty = writtenBytes (probe, singleLine.withoutHeader());
    probe.setAttribute ("v", value);
    return writtenBytes (probe, singleLine.withoutHeader()) - empty;
}

// The longest text the framework writes into the tree for the parameter: it
// writes the value the parameter holds, one of the values on its interval.
// Every one of those is the value of some normalised value within half a
// step of it, so twice as many, evenly spread, reach them all.
juce::String longestWrittenValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    jassert (range.interval > 0.0f); // ours all snap; a continuous one would take any float of its range
    const auto samples = 2 * juce::roundToInt ((range.end - range.start) / range.interval);

    juce::String longest;
    for (int i = 0; i <= samples; ++i)
    {
        const auto written = juce::var (parameter.convertFrom0to1 (static_cast<float> (i) / static_cast<float> (samples))).toString();
        if (written.getNumBytesAsUTF8() > longest.getNumBytesAsUTF8())
            longest = written;
    }
    return longest;
}

std::map<juce::String, juce::String> longestWrittenValues (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::map<juce::String, juce::String> longest;
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            longest[ranged->getParameterID()] = longestWrittenValue (*ranged);
    return longest;
}

juce::String longerOf (const juce::String& a, const juce::String& b)
{
    return a.getNumBytesAsUTF8() >= b.getNumBytesAsUTF8() ? a : b;
}

// Sets `property` to `longest` where that writes more than its value now.
void widen (juce::ValueTree& tree, const juce::Identifier& property, const juce::String& longest)
{
    if (! tree.hasProperty (property) || writtenValueBytes (tree[property].toString()) < static_cast<int> (longest.getNumBytesAsUTF8()))
        tree.setProperty (property, longest, nullptr);
}
} // namespace

int longestSaveTextBytes (const juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // Computed once: every instance has the same parameters.
    static const auto longestValues = longestWrittenValues (parameters);

    auto widest = state.createCopy();
    for (const auto& [id, longest] : longestValues)
        if (auto child = widest.getChildWithProperty (parameterIdProperty, id); child.isValid())
            widen (child, parameterValueProperty, longest);

    widen (widest, themeProperty, longerOf (StateTreeNames::lightTheme, StateTreeNames::darkTheme));

    const auto xml = widest.createXml();
    return xml != nullptr ? writtenBytes (*xml, singleLine) : 0;
}
