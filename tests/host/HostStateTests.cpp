#include "HostedPlugin.h"

#include <gtest/gtest.h>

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
