// Damaged and crafted state blocks handed to the plug-in's VST3 component, as a
// host does when it opens a damaged project or someone else's preset. The
// restore must neither crash nor hang, and each parameter takes the saved value
// or keeps the one it had.
#include "HostedPlugin.h"
#include "support/AddressSpaceLimit.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
using lumbrek_test::componentState;
using lumbrek_test::privateSectionWrittenFor;
using lumbrek_test::processorBlockSize;
using lumbrek_test::restoreComponentState;
using lumbrek_test::withPrivateSection;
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

        // A reader that trusts a crafted count or size allocates until the
        // machine has no memory left; capped, it fails here within seconds.
        addressSpaceLimit.emplace (std::uint64_t { 1 } << 30);
        EXPECT_TRUE (addressSpaceLimit->isActive());
    }

    static void TearDownTestSuite()
    {
        addressSpaceLimit.reset();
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
    static inline std::optional<lumbrek_test::ScopedAddressSpaceLimit> addressSpaceLimit;
    static inline juce::MemoryBlock before, saved;
    static inline Values beforeValues, savedValues;
};

// Were the cap lost or far too high, a runaway reader would take the
// machine's memory before it failed.
TEST_F (DamagedState, RunsUnderACapOnTheAddressSpace)
{
    const size_t twoGiB = size_t { 2 } << 30;
    auto* reserved = mmap (nullptr, twoGiB, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    EXPECT_EQ (reserved, MAP_FAILED);
    if (reserved != MAP_FAILED)
        munmap (reserved, twoGiB);
}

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
                EXPECT_EQ (lumbrek_test::parameterOutOfRange (*plugin), nullptr) << "byte " << byte << " bit " << bit;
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
        DamageCase { "ProcessingInstruction", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<Parameters><?a?>x</Parameters>"); } },
        DamageCase { "EmptyProcessingInstruction", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<a><?" "?>x"); } },
        DamageCase { "SelfReferencingEntity", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<!DOCTYPE a [<!ENTITY a \"&xa;\">]><a>&a;</a>"); } },
        DamageCase { "DeepNesting", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, ("<Parameters>" + lumbrek_test::nested (30000) + "</Parameters>").toStdString()); } },
        DamageCase { "CutHexReference", [] (const juce::MemoryBlock& s) { return textWithTrailerOf (s, "<a>&#x"); } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Pieces of the private section (see privateSectionWrittenFor), to craft
// others from: the type, a property count, a name and its value, a child count.
const std::string sectionType ("JUCEPrivateData\0", 16);
const std::string bypassProperty = std::string ("\x01\x01", 2) + std::string ("Bypass\0", 7);
// One property of another name: an array value read as a bool is true, so
// the crafted arrays go here, where taking them turns the bypass off.
const std::string otherProperty = std::string ("\x01\x01", 2) + std::string ("Other\0", 6);
const std::string noChildren (1, '\0');

std::string repeated (const std::string& bytes, int times)
{
    std::string result;
    result.reserve (bytes.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        result += bytes;
    return result;
}

// Type "a", no properties, one child: about 5 bytes a level.
const std::string childWithOneChild ("a\0\0\x01\x01", 5);
// An array value of one element: its size, the array marker, the count.
const std::string arrayOfOne ("\x01\x05\x07\x01\x01", 5);

struct CraftedSection
{
    const char* name;
    std::string section;
};

void PrintTo (const CraftedSection& crafted, std::ostream* out)
{
    *out << crafted.name;
}

class CraftedPrivateSection : public DamagedState,
                              public testing::WithParamInterface<CraftedSection>
{
};

// The section is ignored: the host bypass keeps the value it had (on here),
// and the processor's block in front of it still restores. Every section of
// the table, were it read, would turn the bypass off (a "Bypass" of false, or
// none), so one that is taken shows.
TEST_P (CraftedPrivateSection, IsIgnoredAndTheProcessorStateStillRestores)
{
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    restoreComponentState (*plugin, withPrivateSection (before, privateSectionWrittenFor (true)));
    ASSERT_EQ (hostBypass->getValue(), 1.0f);

    restoreComponentState (*plugin, withPrivateSection (saved, GetParam().section));

    auto expected = savedValues;
    expected[static_cast<size_t> (hostBypass->getParameterIndex())] = 1.0f;
    EXPECT_EQ (valuesOf (*plugin), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Host,
    CraftedPrivateSection,
    testing::Values (
        CraftedSection { "NotATree", std::string (24, '\xff') },
        CraftedSection { "OfAnotherType", std::string ("Other\0\0\0", 8) },
        CraftedSection { "TypeAlone", sectionType },
        CraftedSection { "CutInsideTheValue", sectionType + bypassProperty + "\x01" },
        CraftedSection { "WithoutTheChildCount", sectionType + bypassProperty + "\x01\x01\x03" },
        CraftedSection { "WithAnotherProperty", sectionType + otherProperty + "\x01\x01\x02" + noChildren },
        CraftedSection { "WithAChild", sectionType + bypassProperty + "\x01\x01\x03" + std::string ("\x01\x01" "a\0\0\0", 6) },
        CraftedSection { "HugePropertyCount", sectionType + "\x04\xff\xff\xff\x7f" },
        CraftedSection { "HugeChildCount", sectionType + std::string ("\0\x04\xff\xff\xff\x7f", 6) },
        CraftedSection { "ChildCountBeyondTheDataBeforeOneChild", sectionType + std::string ("\0\x04\x00\x00\x80\x53" "a\0\0\0", 10) },
        CraftedSection { "ChildrenNested50000Deep", sectionType + std::string ("\0\x01\x01", 3) + repeated (childWithOneChild, 50000) + std::string ("a\0\0\0", 4) },
        CraftedSection { "ArrayValueNested100000Deep", sectionType + otherProperty + repeated (arrayOfOne, 100000) + "\x01\x01\x02" + noChildren },
        CraftedSection { "ArrayValueClaiming2To31Elements", sectionType + otherProperty + std::string ("\x01\x05\x07\x04\xff\xff\xff\x7f", 8) },
        CraftedSection { "StringValueLongerThanTheData", sectionType + bypassProperty + std::string ("\x04\xff\xff\xff\x7f\x05" "On", 8) + noChildren },
        CraftedSection { "BinaryValueLongerThanTheData", sectionType + bypassProperty + std::string ("\x04\xff\xff\xff\x7f\x08\x01", 7) + noChildren }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// What the framework writes restores the host bypass, whichever value it held.
TEST_F (DamagedState, TheSectionTheFrameworkWritesRestoresTheHostBypass)
{
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);

    for (const auto bypassed : { true, false, true })
    {
        restoreComponentState (*plugin, withPrivateSection (saved, privateSectionWrittenFor (bypassed)));
        EXPECT_EQ (hostBypass->getValue(), bypassed ? 1.0f : 0.0f);
    }

    // The section of a state the plug-in saves right now is the same form.
    hostBypass->setValue (1.0f);
    const auto savedBypassed = componentState (*plugin);
    const std::string savedBytes (static_cast<const char*> (savedBypassed.getData()), savedBypassed.getSize());
    EXPECT_NE (savedBytes.find (privateSectionWrittenFor (true)), std::string::npos);
    restoreComponentState (*plugin, withPrivateSection (saved, privateSectionWrittenFor (false)));
    restoreComponentState (*plugin, savedBypassed);
    EXPECT_EQ (hostBypass->getValue(), 1.0f);
}
} // namespace
