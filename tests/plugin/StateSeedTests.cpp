// Every block in the state fuzzer's seed directory, among them each input the
// fuzzer has ever stopped on, restores without harm, and what it restored
// comes back the same after a save and a reload.
#include "support/ProcessorTestAccess.h"
#include "support/SeedFiles.h"
#include "support/StateBlocks.h"
#include "support/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class FuzzSeed : public testing::TestWithParam<std::string>
{
};

TEST_P (FuzzSeed, RestoresToFiniteValuesInRangeAndSavesAWellFormedBlock)
{
    juce::MemoryBlock seed;
    ASSERT_TRUE (juce::File (LUMBREK_FUZZ_SEEDS_DIR).getChildFile (GetParam()).loadFileAsData (seed));

    LumbrekAudioProcessor p;
    p.setStateInformation (seed.getData(), static_cast<int> (seed.getSize()));

    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (std::isfinite (value)) << parameter->getName (100);
        EXPECT_GE (value, 0.0f) << parameter->getName (100);
        EXPECT_LE (value, 1.0f) << parameter->getName (100);
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    ASSERT_GE (saved.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (saved.getData()), lumbrek_test::binaryXmlMagic);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4), saved.getSize() - 9);
    EXPECT_EQ (lumbrek_test::editedRoundTripDifference (p), "");
}

INSTANTIATE_TEST_SUITE_P (Seeds, FuzzSeed, testing::ValuesIn (lumbrek_test::seedFileNames (LUMBREK_FUZZ_SEEDS_DIR)),
                          [] (const auto& caseInfo) { return lumbrek_test::testNameOf (caseInfo.param); });
} // namespace
