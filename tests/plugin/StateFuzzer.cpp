// libFuzzer target: any byte string handed to setStateInformation must leave a
// working processor behind, never a crash or a sanitizer report, and whatever
// the restore accepted must come back the same after a save and a reload,
// unedited and after two rounds of the user's edits, each saved and reopened.
#include "plugin/PluginProcessor.h"
#include "support/FuzzEdits.h"
#include "support/StateRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Started once and never shut down: a static initialiser would be torn
    // down after the framework's own statics at exit.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto processor = std::make_unique<LumbrekAudioProcessor>();
    processor->setStateInformation (data, static_cast<int> (size));

    // Whatever was accepted saves as a well-formed block...
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    if (saved.getSize() < 9
        || juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4) != saved.getSize() - 9)
        __builtin_trap();

    // ...that a fresh instance restores to the same values and theme, and
    // saves again byte for byte; so too after new values for every parameter
    // and a switch of the theme, twice.
    const auto& longest = lumbrek_test::longestWritingEdit().normalisedValues;
    const std::vector<lumbrek_test::UserEdit> edits { { lumbrek_test::fuzzEditValues (data, size, 1, longest), true },
                                                      { lumbrek_test::fuzzEditValues (data, size, 2, longest), true } };
    if (const auto difference = lumbrek_test::editedRoundTripDifference (*processor, edits); ! difference.empty())
    {
        std::fprintf (stderr, "the save does not come back the same: %s\n", difference.c_str());
        __builtin_trap();
    }
    return 0;
}
