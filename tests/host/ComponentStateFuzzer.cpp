// libFuzzer target: any byte string a host hands to the plug-in's
// IComponent::setState, processor block and the VST3 layer's trailer alike,
// must leave a working plug-in behind, never a crash, a hang or a sanitizer
// report, and whatever the restore accepted must come back the same after a
// save and a reload into a fresh instance, unedited and after two rounds of
// new values for every parameter through the host, each saved and reopened. It drives the built Lumbrek.vst3
// through the framework's VST3 hosting, so the fuzzer reaches the trailer's
// reader in the format layer too.
#include "ComponentStateRoundTrip.h"
#include "HostedPlugin.h"
#include "support/FuzzEdits.h"
#include "support/MessageLoop.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// libFuzzer's entry points, declared for the warning on definitions without one.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
// Loaded once and never unloaded: a plug-in is slow to load, and a static
// destructor would run after the framework's own statics at exit.
juce::AudioPluginInstance* plugin = nullptr;
juce::AudioPluginInstance* reloaded = nullptr; // put back to freshState for each reload
juce::MemoryBlock freshState;
lumbrek_test::HostEdit longestWriting;
int inputsSinceMessages = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
    plugin = lumbrek_test::loadPlugin().release();
    reloaded = lumbrek_test::loadPlugin().release();
    if (plugin == nullptr || reloaded == nullptr)
        __builtin_trap();
    freshState = lumbrek_test::componentState (*plugin);
    longestWriting = lumbrek_test::longestWritingHostEdit (*plugin);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Each input starts from the same state, so a finding replays on its own.
    lumbrek_test::restoreComponentState (*plugin, freshState);
    lumbrek_test::restoreComponentState (*plugin, juce::MemoryBlock (data, size));

    if (lumbrek_test::parameterOutOfRange (*plugin) != nullptr)
        __builtin_trap();

    // Whatever was accepted saves as a state that restores again, the same;
    // so too after the user's edits, in the restored instance and then in
    // the one its save reopened in.
    const std::vector<lumbrek_test::HostEdit> edits { lumbrek_test::fuzzEditValues (data, size, 1, longestWriting),
                                                      lumbrek_test::fuzzEditValues (data, size, 2, longestWriting) };
    if (const auto difference = lumbrek_test::editedComponentStateRoundTripDifference (*plugin, *reloaded, freshState, edits);
        ! difference.empty())
    {
        std::fprintf (stderr, "the saved state does not come back the same: %s\n", difference.c_str());
        __builtin_trap();
    }

    // A restore posts messages, as in a host whose event loop delivers them;
    // left queued they would grow without bound over a long run.
    if (++inputsSinceMessages == 16)
    {
        inputsSinceMessages = 0;
        lumbrek_test::runMessageLoop (1);
    }
    return 0;
}
