#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The framework's message manager and GUI singletons stand for the whole run,
// for the plug-in's own tests and for the host side of the VST3 tests alike.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
