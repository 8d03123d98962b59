/*
 * Drives the built VST3 bundle through the framework's VST3 hosting and works on the raw state
 * bytes a host stores. The host-level state is an XML document whose IComponent child carries the
 * component bytes in base64: componentState unwraps that child, and restoreComponentState wraps
 * bytes the same way before handing them over. processorBlockSize and withPrivateSection split and
 * rebuild the component bytes where the processor's block meets the VST3 layer's trailer.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace lumbrek_test
{
juce::File pluginBundle()
{
    return juce::File (LUMBREK_VST3_BUNDLE);
}

juce::PluginDescription describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginBundle().getFullPathName());
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
    // void; when nothing is found, an empty description comes back and the load that uses it fails
    // in turn.
    EXPECT_EQ (found.size(), 1) << "bundle: " << pluginBundle().getFullPathName();
    return found.isEmpty() ? juce::PluginDescription {} : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describePlugin(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

juce::AudioProcessorParameter* parameterOutOfRange (juce::AudioPluginInstance& plugin)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // counts as out of range.
    for (auto* parameter : plugin.getParameters())
        if (const auto value = parameter->getValue(); ! (value >= 0.0f && value <= 1.0f))
            return parameter;
    return nullptr;
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    juce::MemoryBlock component;
    // A state that does not parse, or a document without an IComponent child, gives an empty
    // block.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
}

size_t processorBlockSize (const juce::MemoryBlock& component)
{
    // The block opens with four magic bytes, then the text length as a little-endian 32-bit int at
    // offset 4; those eight bytes plus the zero byte after the text add 9, so a length of 100
    // gives 109.
    return 9 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
}

juce::MemoryBlock withPrivateSection (const juce::MemoryBlock& component, const std::string& section)
{
    juce::MemoryOutputStream out;
    out.write (component.getData(), processorBlockSize (component));
    out.writeInt64 (0);
    out.write (section.data(), section.size());
    out.writeInt64 (static_cast<juce::int64> (section.size()));
    out.write ("JUCEPrivateData", 15);
    return out.getMemoryBlock();
}

// In the framework's binary tree form: the type, one property "Bypass" with
// its bool value (true 2, false 3), no children. Every framework version with
// a host bypass has written exactly these bytes.
std::string privateSectionWrittenFor (bool hostBypassed)
{
    return std::string ("JUCEPrivateData\0" "\x01\x01" "Bypass\0" "\x01\x01", 27) + (hostBypassed ? "\x02" : "\x03") + std::string (1, '\0');
}
} // namespace lumbrek_test
