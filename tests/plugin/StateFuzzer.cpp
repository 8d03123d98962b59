// libFuzzer target: any byte string handed to setStateInformation must leave a
// working processor behind, never a crash or a sanitizer report.
#include "plugin/PluginProcessor.h"

#include <cstddef>
#include <cstdint>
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

    // Whatever was accepted saves as a well-formed block, which restores again.
    // (Values need not survive: a malformed document with duplicate
    // attributes can leave the tree and the parameter apart.)
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    if (saved.getSize() < 9
        || juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4) != saved.getSize() - 9)
        __builtin_trap();

    LumbrekAudioProcessor again;
    again.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    return 0;
}
