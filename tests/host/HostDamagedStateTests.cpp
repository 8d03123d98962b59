// Damaged and crafted state blocks handed to the plug-in's VST3 component, as a
// host does when it opens a damaged project or someone else's preset. The
// restore must neither crash nor hang, and each parameter takes the saved value
// or keeps the one it had.
#include "HostedPlugin.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using lumbrek_test::componentState;
using lumbrek_test::restoreComponentState;
using Values = std::vector<float>; // the host's parameters, normalised, in the host's order

Values valuesOf (juce::AudioPluginInstance& plugin)
{
    Values values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

constexpr size_t trailerIdentifierSize = 15; // "JUCEPrivateData"

size_t trailerSizeOffset (const juce::MemoryBlock& component)
{
    return component.getSize() - trailerIdentifierSize - sizeof (std::uint64_t);
}

std::uint64_t trailerSizeOf (const juce::MemoryBlock& component)
{
    std::uint64_t size = 0;
    for (size_t i = 0; i < sizeof (size); ++i)
        size |= static_cast<std::uint64_t> (static_cast<unsigned char> (component[trailerSizeOffset (component) + i])) << (8 * i);
    return size;
}

juce::MemoryBlock withTrailerSize (juce::MemoryBlock component, std::uint64_t size)
{
    for (size_t i = 0; i < sizeof (size); ++i)
        component[trailerSizeOffset (component) + i] = static_cast<char> ((size >> (8 * i)) & 0xff);
    return component;
}

// The processor's own part of a component block: header, text and zero byte.
size_t processorBlockSize (const juce::MemoryBlock& component)
{
    return 9 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
}

juce::MemoryBlock withPrivateSection (const juce::MemoryBlock& component, const std::string& section)
{
    juce::MemoryOutputStream out;
    out.write (component.getData(), processorBlockSize (component));
    out.writeInt64 (0);
    out.write (section.data(), section.size());
    out.writeInt64 (static_cast<juce::int64> (section.size()));
    out.write ("JUCEPrivateData", trailerIdentifierSize);
    return out.getMemoryBlock();
}

// A processor block around any text, followed by the trailer of `component`.
juce::MemoryBlock textWithTrailerOf (const juce::MemoryBlock& component, const std::string& text)
{
    juce::MemoryOutputStream out;
    out << lumbrek_test::blockAroundBytes (text);
    const auto processorBytes = processorBlockSize (component);
    out.write (static_cast<const char*> (component.getData()) + processorBytes, component.getSize() - processorBytes);
    return out.getMemoryBlock();
}

// One plug-in instance for every case: a restore is cheap, loading is not.
class DamagedState : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        plugin = lumbrek_test::loadPlugin (44100.0, 512);
        ASSERT_NE (plugin, nullptr);
        before = componentState (*plugin);
        beforeValues = valuesOf (*plugin);

        const std::pair<const char*, float> settings[] { { "Fundamental", (7.5f + 30.0f) / 60.0f },
                                                         { "Second Harmonic", (-12.3f + 30.0f) / 60.0f },
                                                         { "Bypass", 1.0f } };
        for (const auto& [name, normalised] : settings)
            if (auto* parameter = lumbrek_test::findParameter (*plugin, name))
                parameter->setValue (normalised);

        // One block carries the changes to the plug-in, as in a running host.
        plugin->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        plugin->releaseResources();

        saved = componentState (*plugin);
        savedValues = valuesOf (*plugin);
    }

    static void TearDownTestSuite()
    {
        plugin.reset();
    }

    void SetUp() override
    {
        ASSERT_NE (plugin, nullptr);
        ASSERT_GT (saved.getSize(), processorBlockSize (saved));
        ASSERT_NE (savedValues, beforeValues);
    }

    // Restores `before`, then `damaged`, and returns the indices of the
    // parameters that took a value other than the saved or the previous one.
    static std::vector<int> restoreAfterBefore (const juce::MemoryBlock& damaged)
    {
        restoreComponentState (*plugin, before);
        restoreComponentState (*plugin, damaged);
        std::vector<int> wrong;
        const auto values = valuesOf (*plugin);
        for (size_t i = 0; i < values.size(); ++i)
            if (! (std::abs (values[i] - savedValues[i]) < 1.0e-6f || std::abs (values[i] - beforeValues[i]) < 1.0e-6f))
                wrong.push_back (static_cast<int> (i));
        return wrong;
    }

    // Whether byte `offset` lies inside a stored value: a value="..." attribute
    // of the saved text, or the encoded "Bypass" value of the private section.
    static bool insideAValue (size_t offset)
    {
        const std::string bytes (static_cast<const char*> (saved.getData()), saved.getSize());
        const auto textEnd = processorBlockSize (saved);
        for (auto at = bytes.find ("value=\""); at < textEnd; at = bytes.find ("value=\"", at + 1))
        {
            const auto first = at + 7;
            if (offset >= first && offset < bytes.find ('"', first))
                return true;
        }
        const auto bypass = bytes.find (std::string ("Bypass\0", 7), textEnd);
        return bypass != std::string::npos && offset >= bypass + 7 && offset + 1 < trailerSizeOffset (saved);
    }

    static inline std::unique_ptr<juce::AudioPluginInstance> plugin;
    static inline juce::MemoryBlock before, saved;
    static inline Values beforeValues, savedValues;
};

TEST_F (DamagedState, TheUndamagedBlockRestoresTheSavedValues)
{
    restoreComponentState (*plugin, before);
    restoreComponentState (*plugin, saved);
    EXPECT_EQ (valuesOf (*plugin), savedValues);
}

TEST_F (DamagedState, AValueThatIsNotANumberReadsAsZero)
{
    restoreComponentState (*plugin, saved);
    restoreComponentState (*plugin, textWithTrailerOf (saved, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>"
                                                              "<PARAM id=\"bypass\" value=\"NaN\"/>"
                                                              "<PARAM id=\"fundamentalGainDb\" value=\"nan\"/>"
                                                              "<PARAM id=\"secondGainDb\" value=\"-nan\"/></Parameters>"));
    for (const auto* name : { "Fundamental", "Second Harmonic" })
    {
        auto* parameter = lumbrek_test::findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_EQ (parameter->getValue(), 0.5f) << name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), "0.0") << name;
    }
    for (auto value : valuesOf (*plugin))
        EXPECT_TRUE (std::isfinite (value));
}

TEST_F (DamagedState, EverySingleBitFlip)
{
    for (size_t byte = 0; byte < saved.getSize(); ++byte)
    {
        for (int bit = 0; bit < 8; ++bit)
        {
            auto damaged = saved;
            damaged[byte] = static_cast<char> (damaged[byte] ^ (1 << bit));
            const auto wrong = restoreAfterBefore (damaged);

            // A flip inside a number still reads as a number, which the
            // parameter takes, limited to its range.
            if (insideAValue (byte))
            {
                for (auto value : valuesOf (*plugin))
                    EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << "byte " << byte << " bit " << bit;
                continue;
            }
            EXPECT_TRUE (wrong.empty()) << "byte " << byte << " bit " << bit << ": parameter " << wrong.front();
        }
    }
}

TEST_F (DamagedState, EveryTruncation)
{
    for (size_t size = 0; size < saved.getSize(); ++size)
    {
        const auto wrong = restoreAfterBefore (juce::MemoryBlock (saved.getData(), size));
        EXPECT_TRUE (wrong.empty()) << "size " << size << ": parameter " << wrong.front();
    }
}

struct DamageCase
{
    const char* name;
    juce::MemoryBlock (*make) (const juce::MemoryBlock& saved);
};

class DamagedStateCases : public DamagedState,
                          public testing::WithParamInterface<DamageCase>
{
};

TEST_P (DamagedStateCases, RestoresTheSavedOrKeepsThePreviousValues)
{
    const auto wrong = restoreAfterBefore (GetParam().make (saved));
    EXPECT_TRUE (wrong.empty()) << "parameter " << wrong.front();
}

INSTANTIATE_TEST_SUITE_P (
    Host,
    DamagedStateCases,
    testing::Values (
        DamageCase { "TrailerSizeZero", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, 0); } },
        DamageCase { "TrailerSizeJustBeyondTheBlock", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, s.getSize() - trailerIdentifierSize - 15); } },
        DamageCase { "TrailerSizeLargerThanTheBlock", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, s.getSize() + 1); } },
        DamageCase { "TrailerSizeWithAFlippedHighBit", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, trailerSizeOf (s) ^ (std::uint64_t { 1 } << 40)); } },
        DamageCase { "TrailerSizeTopBitSet", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, std::uint64_t { 1 } << 63); } },
        DamageCase { "TrailerSizeCloseTo2To64", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, ~std::uint64_t { 0 } - 7); } },
        DamageCase { "TrailerSizeAllOnes", [] (const juce::MemoryBlock& s) { return withTrailerSize (s, ~std::uint64_t { 0 }); } },
        DamageCase { "PrivateSectionNotATree", [] (const juce::MemoryBlock& s) { return withPrivateSection (s, std::string (24, '\xff')); } },
        DamageCase { "PrivateSectionOfAnotherType", [] (const juce::MemoryBlock& s) { return withPrivateSection (s, std::string ("Other\0\0\0", 8)); } },
        DamageCase { "PrivateSectionWithAHugePropertyCount", [] (const juce::MemoryBlock& s) { return withPrivateSection (s, std::string ("JUCEPrivateData\0\x04\xff\xff\xff\x7f", 21)); } },
        DamageCase { "PrivateSectionWithAHugeChildCount", [] (const juce::MemoryBlock& s) { return withPrivateSection (s, std::string ("JUCEPrivateData\0\0\x04\xff\xff\xff\x7f", 21)); } },
        DamageCase { "ProcessingInstruction", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<Parameters><?a?>x</Parameters>"); } },
        DamageCase { "EmptyProcessingInstruction", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<a><?" "?>x"); } },
        DamageCase { "SelfReferencingEntity", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<!DOCTYPE a [<!ENTITY a \"&xa;\">]><a>&a;</a>"); } },
        DamageCase { "DeepNesting", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, ("<Parameters>" + lumbrek_test::nested (30000) + "</Parameters>").toStdString()); } },
        DamageCase { "CutHexReference", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<a>&#x"); } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
