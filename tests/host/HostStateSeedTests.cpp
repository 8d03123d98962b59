// Every component state in the component-state fuzzer's seed directory, among
// them each input the fuzzer has ever stopped on, restores through the VST3
// host without harm and saves a state that restores again.
#include "HostedPlugin.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class ComponentStateSeed : public testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite() { plugin = lumbrek_test::loadPlugin(); }
    static void TearDownTestSuite() { plugin.reset(); }
    static inline std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P (ComponentStateSeed, RestoresToValuesInRangeAndSavesAgain)
{
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock seed;
    ASSERT_TRUE (juce::File (LUMBREK_COMPONENT_FUZZ_SEEDS_DIR).getChildFile (GetParam()).loadFileAsData (seed));

    lumbrek_test::restoreComponentState (*plugin, seed);
    const auto saved = lumbrek_test::componentState (*plugin);
    lumbrek_test::restoreComponentState (*plugin, saved);

    if (auto* outOfRange = lumbrek_test::parameterOutOfRange (*plugin))
        ADD_FAILURE() << outOfRange->getName (100) << ": " << outOfRange->getValue();
    EXPECT_EQ (lumbrek_test::componentState (*plugin), saved);
}

INSTANTIATE_TEST_SUITE_P (Seeds, ComponentStateSeed,
                          testing::ValuesIn (lumbrek_test::seedFileNames (LUMBREK_COMPONENT_FUZZ_SEEDS_DIR)),
                          [] (const auto& caseInfo) { return lumbrek_test::testNameOf (caseInfo.param); });
} // namespace
