/*
 * Checks what a VST3 host sees of the plug-in: its factory description, how a loaded instance
 * presents itself as an effect, its parameters, and which bus layouts it accepts. Each test except
 * the description test loads a fresh instance through lumbrek_test::loadPlugin, so no test depends
 * on state left by another. The layout test is parameterised over a table of input/output pairs.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

TEST (HostIdentity, FactoryDescribesLumbrek)
{
    const auto description = lumbrek_test::describePlugin();
    EXPECT_EQ (description.name, "Lumbrek");
    EXPECT_EQ (description.manufacturerName, "Obrent");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx|Vocals|EQ");
    EXPECT_FALSE (description.isInstrument);
}

TEST (HostIdentity, InstanceAnswersAsAnEffect)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Lumbrek");
    // Zero latency and zero tail mean a host needs no delay compensation and may stop processing
    // as soon as input ends.
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // With a single program the VST3 layer publishes no program list at all.
    EXPECT_EQ (plugin->getNumPrograms(), 0);
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

// One expected parameter row. The default is normalised to 0..1, and the two texts are what
// getText gives at normalised 0 and 1.
struct HostParameter
{
    const char* name;
    const char* label;
    float defaultNormalised;
    const char* textAtMinimum;
    const char* textAtMaximum;
};

TEST (HostIdentity, ParametersInOrderWithNamesLabelsRangesAndDefaults)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const HostParameter expected[] { { "Fundamental", "dB", 0.5f, "-30.0", "30.0" },
                                     { "Second Harmonic", "dB", 0.5f, "-30.0", "30.0" },
                                     { "Bypass", "", 0.0f, "Off", "On" } };

    // The VST3 layer adds its own host-bypass parameter, also named "Bypass";
    // the plug-in's three come first, in their declared order.
    const auto& params = plugin->getParameters();
    // Asserting at least three before the loop keeps params[i] in range for i < 3. The exact count
    // of four is checked only at the end, so name or range mismatches are still reported if the
    // VST3 layer's extra parameter is missing.
    ASSERT_GE (params.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* p = params[i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getLabel(), expected[i].label);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), expected[i].defaultNormalised);
        EXPECT_FLOAT_EQ (p->getValue(), expected[i].defaultNormalised);
        EXPECT_TRUE (p->isAutomatable());
        // getText takes a normalised value, so 0.0f and 1.0f probe the two ends of each range
        // rather than the current value.
        EXPECT_EQ (p->getText (0.0f, 100), expected[i].textAtMinimum);
        EXPECT_EQ (p->getText (1.0f, 100), expected[i].textAtMaximum);
    }

    // The switch has two states; the gains read in dB, snapped to 0.1 dB.
    EXPECT_EQ (params[2]->getNumSteps(), 2);
    EXPECT_EQ (params[0]->getText (0.5f, 100), "0.0");
    // The -30 to 30 dB span is 60 dB across 0..1. At 0.75 that gives -30 + 0.75 * 60 = 15.0.
    EXPECT_EQ (params[1]->getText (0.75f, 100), "15.0");
    // An offset of 0.12 / 60 in normalised terms is 0.12 dB, which must display as 0.1. This shows
    // the text is rounded to one decimal place.
    EXPECT_EQ (params[0]->getText (0.5f + 0.12f / 60.0f, 100), "0.1");

    ASSERT_EQ (params.size(), 4);
    EXPECT_EQ (params[3]->getName (100), "Bypass");
}

// The name field becomes the test-name suffix through the lambda in INSTANTIATE_TEST_SUITE_P.
struct HostLayoutCase
{
    const char* name;
    Set in, out;
    bool accepted;
};

class HostLayouts : public testing::TestWithParam<HostLayoutCase>
{
};

TEST_P (HostLayouts, OnlyMatchingMonoAndStereoAreAccepted)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& c = GetParam();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.in);
    layout.outputBuses.add (c.out);
    // Channel counts are compared only when the layout is accepted. Here AudioChannelSet::size
    // gives the count, for example 2 for stereo.
    EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted);
    if (c.accepted)
    {
        EXPECT_EQ (plugin->getMainBusNumInputChannels(), c.in.size());
        EXPECT_EQ (plugin->getMainBusNumOutputChannels(), c.out.size());
    }
}

// Of the seven cases, only mono to mono and stereo to stereo are expected to be accepted. Each
// case's name yields a test such as
// Host/HostLayouts.OnlyMatchingMonoAndStereoAreAccepted/MonoStereo.
INSTANTIATE_TEST_SUITE_P (Host,
                          HostLayouts,
                          testing::Values (HostLayoutCase { "MonoMono", Set::mono(), Set::mono(), true },
                                           HostLayoutCase { "StereoStereo", Set::stereo(), Set::stereo(), true },
                                           HostLayoutCase { "MonoStereo", Set::mono(), Set::stereo(), false },
                                           HostLayoutCase { "StereoMono", Set::stereo(), Set::mono(), false },
                                           HostLayoutCase { "Lcr", Set::createLCR(), Set::createLCR(), false },
                                           HostLayoutCase { "Quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
                                           HostLayoutCase { "Surround51", Set::create5point1(), Set::create5point1(), false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
