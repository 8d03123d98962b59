#include "ComponentStateRoundTrip.h"
#include "HostedPlugin.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace
{
TEST (HostState, SavedThroughTheHostRestoresIntoAFreshInstance)
{
    auto original = lumbrek_test::loadPlugin (44100.0, 512);
    ASSERT_NE (original, nullptr);

    struct Setting
    {
        const char* name;
        float normalised;
        const char* text;
    };
    const Setting settings[] { { "Fundamental", (7.5f + 30.0f) / 60.0f, "7.5" },
                               { "Second Harmonic", (-12.3f + 30.0f) / 60.0f, "-12.3" },
                               { "Bypass", 1.0f, "On" } };
    for (const auto& s : settings)
    {
        auto* parameter = lumbrek_test::findParameter (*original, s.name);
        ASSERT_NE (parameter, nullptr) << s.name;
        parameter->setValue (s.normalised);
    }

    // One block carries the changes to the plug-in, as in a running host.
    original->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    original->processBlock (buffer, midi);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = lumbrek_test::loadPlugin (44100.0, 512);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        auto* parameter = lumbrek_test::findParameter (*restored, s.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getValue(), s.normalised, 1.0e-6f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), s.text);
    }
}

TEST (HostState, GarbageStateLeavesTheInstanceAsItWas)
{
    auto plugin = lumbrek_test::loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto* fundamental = lumbrek_test::findParameter (*plugin, "Fundamental");
    ASSERT_NE (fundamental, nullptr);
    const auto before = fundamental->getValue();

    const char garbage[] = "VC2!\x10\x00\x00\x00<Parameters><PARAM";
    plugin->setStateInformation (garbage, static_cast<int> (sizeof (garbage)));
    EXPECT_EQ (fundamental->getValue(), before);
}
} // namespace

namespace
{
using lumbrek_test::blockAround;
using lumbrek_test::document;
using lumbrek_test::param;

// A processor block with no trailer after it, which the VST3 layer hands to
// the processor whole. A host sees the parameters' IDs only in these blocks.
struct CraftedBlock
{
    const char* name;
    juce::MemoryBlock block;
    const char* fundamental; // the host's text for each gain afterwards
    const char* second;
};

void PrintTo (const CraftedBlock& crafted, std::ostream* out)
{
    *out << crafted.name;
}

// Each case starts from 5 dB and -7 dB. A block is taken or refused whole, and
// what is taken comes back the same after the next save and a reload.
class CraftedState : public testing::TestWithParam<CraftedBlock>
{
protected:
    lumbrek_test::RoundTripInstances instances;
};

TEST_P (CraftedState, IsTakenOrRefusedWholeAndWhatIsTakenComesBackTheSame)
{
    ASSERT_TRUE (instances.loaded());
    auto& plugin = *instances.plugin;
    lumbrek_test::restoreComponentState (plugin, blockAround (document (param ("fundamentalGainDb", "5") + param ("secondGainDb", "-7"),
                                                                        "Parameters", " ui_theme=\"dark\"")));

    lumbrek_test::restoreComponentState (plugin, GetParam().block);

    EXPECT_EQ (lumbrek_test::findParameter (plugin, "Fundamental")->getCurrentValueAsText(), GetParam().fundamental);
    EXPECT_EQ (lumbrek_test::findParameter (plugin, "Second Harmonic")->getCurrentValueAsText(), GetParam().second);
    EXPECT_EQ (instances.editedRoundTripDifference(), "");
}

// The processor's own document, fresh, with a foreign attribute padding it to
// `textBytes` of text, `extra` at the start of the attribute's value.
juce::MemoryBlock ownDocumentPaddedTo (int textBytes, const juce::String& extra = {})
{
    const auto body = param ("bypass", "0") + param ("fundamentalGainDb", "0") + param ("secondGainDb", "0");
    return blockAround (lumbrek_test::documentWithANotePaddedTo (body, textBytes, extra));
}

const auto fundamentalOnAForeignChild = juce::String ("<Foo id=\"fundamentalGainDb\" value=\"7.0\"/>");

INSTANTIATE_TEST_SUITE_P (
    Host,
    CraftedState,
    testing::Values (
        CraftedBlock { "Taken", blockAround (document (param ("fundamentalGainDb", "12.5"))), "12.5", "-7.0" },
        CraftedBlock { "RepeatedValueRefused", blockAround (document ("<PARAM id=\"fundamentalGainDb\" value=\"-30\" value=\"30\"/>")), "5.0", "-7.0" },
        CraftedBlock { "RepeatedThemeRefused", blockAround (document ({}, "Parameters", " ui_theme=\"light\" ui_theme=\"dark\"")), "5.0", "-7.0" },
        CraftedBlock { "NamesTheRestoreAddsPastTheBoundRefused", blockAround (document ({}, "Parameters", lumbrek_test::manyAttributes (63))), "5.0", "-7.0" },
        CraftedBlock { "ReferencesTheSaveWritesPastTheBoundRefused", blockAround (document ({}, "Parameters", " ui_theme=\"" + juce::String::repeatedString (">", 65) + "\"")), "5.0", "-7.0" },
        CraftedBlock { "TextPastTheSizeBoundRefused", blockAround (document (param ("fundamentalGainDb", "12.5")) + juce::String::repeatedString (" ", 16 * 1024)), "5.0", "-7.0" },
        CraftedBlock { "ExponentBeyondTheIntRange", blockAround (document (param ("secondGainDb", "1e4294967297"))), "5.0", "30.0" },
        CraftedBlock { "NegativeExponentBeyondTheIntRange", blockAround (document (param ("fundamentalGainDb", "1e-4294967297"))), "0.0", "-7.0" },
        // Each save of what a restore takes fits the size bound, however the user then edits it.
        CraftedBlock { "OwnDocumentPaddedToTheTextBoundRefused", ownDocumentPaddedTo (16 * 1024), "5.0", "-7.0" },
        CraftedBlock { "OwnDocumentWithALineBreakPaddedToTheTextBoundRefused", ownDocumentPaddedTo (16 * 1024, "\n"), "5.0", "-7.0" },
        CraftedBlock { "BareRootAtTheTextBoundRefused", blockAround (lumbrek_test::bareRootPaddedTo (16 * 1024)), "5.0", "-7.0" },
        CraftedBlock { "OwnDocumentWellWithinTheBoundTaken", ownDocumentPaddedTo (15 * 1024, "\n"), "0.0", "0.0" },
        // One child per parameter ID.
        CraftedBlock { "ParameterIdTwiceRefused", blockAround (document (param ("fundamentalGainDb", "7.0") + param ("fundamentalGainDb", "5.0"))), "5.0", "-7.0" },
        CraftedBlock { "ParameterIdOnAForeignChildAfterItsOwnRefused", blockAround (document (param ("fundamentalGainDb", "5.0") + fundamentalOnAForeignChild)), "5.0", "-7.0" },
        CraftedBlock { "ParameterIdOnAForeignChildBeforeItsOwnRefused", blockAround (document (fundamentalOnAForeignChild + param ("fundamentalGainDb", "5.0"))), "5.0", "-7.0" },
        CraftedBlock { "ParameterIdOnlyOnAForeignChildTaken", blockAround (document (fundamentalOnAForeignChild)), "7.0", "-7.0" },
        CraftedBlock { "ForeignChildrenWithoutParameterIdsTaken", blockAround (document ("<Foo id=\"volume\"/><Foo id=\"volume\"/>" + param ("secondGainDb", "1"))), "5.0", "1.0" },
        // Comments, which the save drops.
        CraftedBlock { "CommentsTaken", blockAround ("<!-- lead --><Parameters><!-- a -->" + param ("fundamentalGainDb", "3") + "</Parameters><!-- b -->"), "3.0", "-7.0" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A number a host's user types goes through the same reader.
TEST (HostState, TypedNumbersBeyondTheExponentRangeReadAsTheEndOfTheRange)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* fundamental = lumbrek_test::findParameter (*plugin, "Fundamental");
    ASSERT_NE (fundamental, nullptr);

    EXPECT_EQ (fundamental->getValueForText ("1e4294967297"), 1.0f);
    EXPECT_EQ (fundamental->getValueForText ("-1e4294967297"), 0.0f);
    EXPECT_EQ (fundamental->getValueForText ("1e-4294967297"), 0.5f);
}

// A NaN a host hands for any parameter, to the edit controller or in a process
// call's parameter changes, changes nothing the plug-in holds or saves.
TEST (HostState, NotANumberFromTheHostChangesNothing)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    lumbrek_test::restoreComponentState (*plugin, blockAround (document (param ("fundamentalGainDb", "5") + param ("secondGainDb", "-7"))));
    // The whole component state, its bytes readable in a message.
    const auto saved = [&plugin]
    {
        const auto state = lumbrek_test::componentState (*plugin);
        return std::string (static_cast<const char*> (state.getData()), state.getSize());
    };
    const auto before = saved();

    plugin->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto* parameter : plugin->getParameters())
    {
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (saved(), before) << parameter->getName (100) << ", to the edit controller";

        buffer.clear();
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (saved(), before) << parameter->getName (100) << ", in a process call";
    }
}

// Text the host's user types that is not a finite number still gives a value
// in range, as the same text in a restored project does; any other text reads
// as the framework's default reading has it.
TEST (HostState, TypedTextGivesAValueInRange)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    struct Typed
    {
        const char* parameter;
        const char* text;
        float normalised;
    };
    const Typed table[] {
        { "Fundamental", "nan", 0.5f },        { "Fundamental", "-nan", 0.5f },    { "Second Harmonic", "NaN", 0.5f },
        { "Fundamental", "nan dB", 0.5f },     { "Fundamental", "inf", 1.0f },     { "Fundamental", "-inf", 0.0f },
        { "Fundamental", "1e400", 1.0f },      { "Fundamental", "12 dB", 0.7f },   { "Second Harmonic", "-12.3", 0.295f },
        { "Second Harmonic", "loud", 0.5f },   { "Bypass", "nan", 0.0f },          { "Bypass", "On", 1.0f },
    };
    for (const auto& typed : table)
    {
        auto* parameter = lumbrek_test::findParameter (*plugin, typed.parameter);
        ASSERT_NE (parameter, nullptr) << typed.parameter;
        EXPECT_NEAR (parameter->getValueForText (typed.text), typed.normalised, 1.0e-6f) << typed.parameter << " \"" << typed.text << "\"";
    }
}
} // namespace
