/*
 * Checks the fixed face LumbrekAudioProcessor shows a host. This covers the bus layouts it
 * accepts, its default buses, its program and MIDI answers, and the order, names, ranges and
 * defaults of its three parameters. It also covers the shape of the parameter state tree and the
 * raw atomic values that track each parameter. Every test builds its own instance and none
 * prepares or processes audio.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// One layout query and whether checkBusesLayoutSupported should accept it.
struct LayoutCase
{
    const char* name;
    Set in, out;
    bool supported;
};

// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout makeLayout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

class LayoutRule : public testing::TestWithParam<LayoutCase>
{
};

// Only matching mono or stereo pairs pass. Discrete sets of one and two channels have the same
// counts as mono and stereo and are still refused, so the check compares channel sets, not channel
// counts.
TEST_P (LayoutRule, AcceptsOnlyMatchingMonoOrStereo)
{
    LumbrekAudioProcessor processor;
    const auto& c = GetParam();
    EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.supported);
}

// Test names come from each row's name field, so a failure names the layout pair.
INSTANTIATE_TEST_SUITE_P (
    Processor,
    LayoutRule,
    testing::Values (LayoutCase { "MonoMono", Set::mono(), Set::mono(), true },
                     LayoutCase { "StereoStereo", Set::stereo(), Set::stereo(), true },
                     LayoutCase { "MonoStereo", Set::mono(), Set::stereo(), false },
                     LayoutCase { "StereoMono", Set::stereo(), Set::mono(), false },
                     LayoutCase { "DisabledDisabled", Set::disabled(), Set::disabled(), false },
                     LayoutCase { "DisabledStereo", Set::disabled(), Set::stereo(), false },
                     LayoutCase { "OneDiscrete", Set::discreteChannels (1), Set::discreteChannels (1), false },
                     LayoutCase { "TwoDiscrete", Set::discreteChannels (2), Set::discreteChannels (2), false },
                     LayoutCase { "ThreeDiscrete", Set::discreteChannels (3), Set::discreteChannels (3), false },
                     LayoutCase { "Lcr", Set::createLCR(), Set::createLCR(), false },
                     LayoutCase { "Surround51", Set::create5point1(), Set::create5point1(), false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A layout with no buses at all is refused rather than read as a trivial match.
TEST (ProcessorShell, LayoutWithoutBusesIsRefused)
{
    LumbrekAudioProcessor processor;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (juce::AudioProcessor::BusesLayout {}));
}

// One stereo bus each way, enabled, named as hosts will show them. An input bus cannot be added
// and the output bus cannot be removed.
TEST (ProcessorShell, BusesAreStereoInputAndOutputByDefault)
{
    LumbrekAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

// Program calls are inert. There is one unnamed program at index 0, and indexes 1 and −1 still
// give an empty name. setCurrentProgram (3) and a rename leave the current program and its name
// unchanged.
TEST (ProcessorShell, ConstantAnswers)
{
    LumbrekAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Lumbrek");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int index : { 0, 1, -1 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    // No host bypass parameter is exposed, although one of the three parameters is a bypass.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

struct ParameterFacts
{
    const char* id;
    const char* name;
    const char* label;
};

// Hosts can address parameters by index and projects store them by ID, so both the order and the
// spelled-out IDs are pinned here.
TEST (ProcessorShell, ParametersInOrderWithNamesLabelsAndRanges)
{
    LumbrekAudioProcessor processor;
    // The IDs as hosts and saved projects know them, written out.
    const ParameterFacts expected[] { { "fundamentalGainDb", "Fundamental", "dB" },
                                      { "secondGainDb", "Second Harmonic", "dB" },
                                      { "bypass", "Bypass", "" } };
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        // Allowing up to 100 characters returns the full name unshortened.
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getLabel(), expected[i].label);
        // All three parameters must carry version hint 1.
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    // The two gains run from −30 to +30 dB in 0.1 dB steps with no skew and default to 0 dB. That
    // is halfway in normalised terms: (0 − (−30)) / 60 = 0.5.
    for (int i = 0; i < 2; ++i)
    {
        auto* gain = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (gain, nullptr);
        EXPECT_EQ (gain->range.start, -30.0f);
        EXPECT_EQ (gain->range.end, 30.0f);
        EXPECT_EQ (gain->range.interval, 0.1f);
        EXPECT_EQ (gain->range.skew, 1.0f);
        EXPECT_FALSE (gain->range.symmetricSkew);
        EXPECT_EQ (gain->get(), 0.0f);
        EXPECT_FLOAT_EQ (params[i]->getDefaultValue(), 0.5f);
    }

    // The bypass is a plain bool parameter that defaults to off, which is 0 normalised.
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (params[2]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (params[2]->getDefaultValue(), 0.0f);
}

// The tree is typed Parameters and has one PARAM child per parameter carrying its id. There is no
// undo manager, and a fresh instance has no ui_theme property yet.
TEST (ProcessorShell, StateTreeHoldsOneParamChildPerParameter)
{
    LumbrekAudioProcessor processor;
    const auto state = processor.parameters.state;
    EXPECT_EQ (state.getType().toString(), "Parameters");
    EXPECT_EQ (processor.parameters.undoManager, nullptr);
    EXPECT_FALSE (state.hasProperty ("ui_theme"));

    juce::StringArray ids;
    for (const auto& child : state)
    {
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ids.add (child.getProperty ("id").toString());
    }
    // Sorting, with case taken into account, makes the check independent of the order in which the
    // children were added.
    ids.sort (false);
    EXPECT_EQ (ids.joinIntoString (","), "bypass,fundamentalGainDb,secondGainDb");
}

// The raw pointers hold dB and 0/1 values, not normalised ones. The normalised ends map to −30 and
// +30 dB, and each change shows as soon as setValueNotifyingHost returns.
TEST (ProcessorShell, RawValuesFollowTheParameters)
{
    LumbrekAudioProcessor processor;
    ASSERT_NE (processor.fundamentalGainValue, nullptr);
    ASSERT_NE (processor.secondGainValue, nullptr);
    ASSERT_NE (processor.bypassValue, nullptr);
    EXPECT_EQ (processor.fundamentalGainValue->load(), 0.0f);
    EXPECT_EQ (processor.secondGainValue->load(), 0.0f);
    EXPECT_EQ (processor.bypassValue->load(), 0.0f);

    auto* fundamental = processor.parameters.getParameter (ParameterIds::fundamentalGainDb);
    auto* bypass = processor.parameters.getParameter (ParameterIds::bypass);
    fundamental->setValueNotifyingHost (fundamental->convertTo0to1 (-30.0f));
    EXPECT_EQ (processor.fundamentalGainValue->load(), -30.0f);
    fundamental->setValueNotifyingHost (fundamental->convertTo0to1 (30.0f));
    EXPECT_EQ (processor.fundamentalGainValue->load(), 30.0f);
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.bypassValue->load(), 1.0f);
}

// Each new instance must report zero latency, zero display values, an empty analysis ring and a 0
// dB fundamental, even though the previous one was altered.
TEST (ProcessorShell, FreshInstancesStartClean)
{
    // Several in a row, one of them changed before it dies: nothing carries over.
    for (int round = 0; round < 5; ++round)
    {
        LumbrekAudioProcessor processor;
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (processor.displayPitchHz.load(), 0.0f);
        EXPECT_EQ (processor.displayConfidence.load(), 0.0f);
        EXPECT_EQ (processor.analysisRingWriteCount.load(), 0u);
        for (const auto& sample : processor.analysisRing)
            ASSERT_EQ (sample.load(), 0.0f);
        EXPECT_EQ (processor.fundamentalGainValue->load(), 0.0f);

        auto* second = processor.parameters.getParameter (ParameterIds::secondGainDb);
        // Normalised 1 puts the second gain at +30 dB just before the instance is destroyed.
        second->setValueNotifyingHost (1.0f);
        processor.displayPitchHz.store (220.0f);
    }
}
} // namespace
