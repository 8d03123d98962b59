// Every component state in the component-state fuzzer's seed directory, among
// them each input the fuzzer has ever stopped on, restores through the VST3
// host without harm and saves a state that comes back the same in a fresh
// instance. The seeds made by hand restore to the values they hold.
#include "ComponentStateRoundTrip.h"
#include "HostedPlugin.h"
#include "support/SeedFiles.h"
#include "support/StateBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
juce::MemoryBlock loadSeed (const std::string& name)
{
    juce::MemoryBlock seed;
    EXPECT_TRUE (juce::File (LUMBREK_COMPONENT_FUZZ_SEEDS_DIR).getChildFile (name).loadFileAsData (seed)) << name;
    return seed;
}

class ComponentStateSeed : public testing::TestWithParam<std::string>
{
protected:
    lumbrek_test::RoundTripInstances instances;
};

TEST_P (ComponentStateSeed, RestoresToValuesInRangeAndSavesAgain)
{
    ASSERT_TRUE (instances.loaded());
    auto& plugin = *instances.plugin;

    // As in the fuzzer, whose instance has a past: every parameter has moved
    // and come back to the fresh state.
    using namespace lumbrek_test;
    restoreComponentState (plugin, blockAround (document (param ("bypass", "1") + param ("fundamentalGainDb", "10")
                                                          + param ("secondGainDb", "10"))));
    restoreComponentState (plugin, instances.freshState);

    lumbrek_test::restoreComponentState (plugin, loadSeed (GetParam()));
    const auto saved = lumbrek_test::componentState (plugin);
    EXPECT_EQ (instances.editedRoundTripDifference(), "");

    lumbrek_test::restoreComponentState (plugin, saved);

    if (auto* outOfRange = lumbrek_test::parameterOutOfRange (plugin))
        ADD_FAILURE() << outOfRange->getName (100) << ": " << outOfRange->getValue();
    EXPECT_EQ (lumbrek_test::componentState (plugin), saved);
}

INSTANTIATE_TEST_SUITE_P (Seeds, ComponentStateSeed,
                          testing::ValuesIn (lumbrek_test::seedFileNames (LUMBREK_COMPONENT_FUZZ_SEEDS_DIR)),
                          [] (const auto& caseInfo) { return lumbrek_test::testNameOf (caseInfo.param); });

// What a component state sets, as the host and a later save see it.
struct Holding
{
    juce::String fundamental, second; // the gains' text, in dB
    bool bypass;                      // the plug-in's own switch
    bool hostBypassed;                // kept in the VST3 layer's trailer
    bool lightTheme;                  // kept in the processor's block only
};

bool operator== (const Holding& a, const Holding& b)
{
    return std::tie (a.fundamental, a.second, a.bypass, a.hostBypassed, a.lightTheme)
           == std::tie (b.fundamental, b.second, b.bypass, b.hostBypassed, b.lightTheme);
}

void PrintTo (const Holding& h, std::ostream* out)
{
    *out << std::boolalpha << "{ Fundamental " << h.fundamental << ", Second Harmonic " << h.second << ", Bypass " << h.bypass
         << ", host bypass " << h.hostBypassed << ", light theme " << h.lightTheme << " }";
}

//                                           Fundamental  Second  Bypass  host bypass  light theme
const std::map<std::string, Holding> seedsHold { { "fresh.bin",         { "0.0", "0.0",   false, false, false } },
                                                 { "host-bypassed.bin", { "0.0", "0.0",   false, true,  false } },
                                                 { "light-theme.bin",   { "7.5", "-12.3", true,  false, true } },
                                                 { "saved-values.bin",  { "7.5", "-12.3", true,  true,  false } } };

// Inputs a fuzzer stopped on hold whatever they hold: they only have to
// restore without harm.
bool isRegression (const std::string& seedName)
{
    return seedName.rfind ("regression-", 0) == 0;
}

std::vector<std::string> handMadeSeedNames()
{
    auto names = lumbrek_test::seedFileNames (LUMBREK_COMPONENT_FUZZ_SEEDS_DIR);
    names.erase (std::remove_if (names.begin(), names.end(), isRegression), names.end());
    return names;
}

Holding holdingOf (juce::AudioPluginInstance& plugin)
{
    // The host lists the plug-in's "Bypass" and its own under the same name.
    auto* hostBypass = plugin.getBypassParameter();
    const juce::AudioProcessorParameter* bypass = nullptr;
    for (auto* parameter : plugin.getParameters())
        if (parameter != hostBypass && parameter->getName (100) == "Bypass")
            bypass = parameter;

    auto* fundamental = lumbrek_test::findParameter (plugin, "Fundamental");
    auto* second = lumbrek_test::findParameter (plugin, "Second Harmonic");
    if (hostBypass == nullptr || bypass == nullptr || fundamental == nullptr || second == nullptr)
    {
        ADD_FAILURE() << "the host does not list every parameter";
        return {};
    }

    const auto component = lumbrek_test::componentState (plugin);
    const auto processorBlock = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
    const auto lightTheme = processorBlock != nullptr && processorBlock->getStringAttribute ("ui_theme").equalsIgnoreCase ("light");

    return { fundamental->getCurrentValueAsText(), second->getCurrentValueAsText(), bypass->getValue() >= 0.5f,
             hostBypass->getValue() >= 0.5f, lightTheme };
}

juce::MemoryBlock componentStateHolding (const Holding& h)
{
    using namespace lumbrek_test;
    const auto text = document (param ("bypass", h.bypass ? "1.0" : "0.0") + param ("fundamentalGainDb", h.fundamental)
                                    + param ("secondGainDb", h.second),
                                "Parameters", juce::String (" ui_theme=\"") + (h.lightTheme ? "light" : "dark") + "\"");
    return withPrivateSection (blockAround (text), privateSectionWrittenFor (h.hostBypassed));
}

// A holding that differs from `h` in every value.
Holding otherThan (const Holding& h)
{
    return { h.fundamental == "-20.0" ? "20.0" : "-20.0", h.second == "20.0" ? "-20.0" : "20.0", ! h.bypass,
             ! h.hostBypassed, ! h.lightTheme };
}

class HandMadeComponentStateSeed : public ComponentStateSeed
{
};

TEST_P (HandMadeComponentStateSeed, RestoresTheValuesItHolds)
{
    ASSERT_TRUE (instances.loaded());
    auto& plugin = *instances.plugin;
    const auto expected = seedsHold.find (GetParam());
    ASSERT_NE (expected, seedsHold.end()) << GetParam() << " has no entry in seedsHold: add what it holds, or name an "
                                             "input a fuzzer stopped on regression-*.bin";

    // From a state that differs in every value, so that a value the restore
    // drops shows.
    const auto other = otherThan (expected->second);
    lumbrek_test::restoreComponentState (plugin, componentStateHolding (other));
    ASSERT_EQ (holdingOf (plugin), other);

    lumbrek_test::restoreComponentState (plugin, loadSeed (GetParam()));
    EXPECT_EQ (holdingOf (plugin), expected->second);
}

INSTANTIATE_TEST_SUITE_P (Seeds, HandMadeComponentStateSeed, testing::ValuesIn (handMadeSeedNames()),
                          [] (const auto& caseInfo) { return lumbrek_test::testNameOf (caseInfo.param); });
} // namespace
