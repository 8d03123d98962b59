#include "HostedPlugin.h"

#include "support/MessageLoop.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <dlfcn.h>
#include <malloc.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
    #define LUMBREK_HOST_TESTS_ASAN 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define LUMBREK_HOST_TESTS_ASAN 1
    #endif
#endif

#if LUMBREK_HOST_TESTS_ASAN
// AddressSanitizer's own count of live heap bytes: its allocator takes over
// malloc, so glibc's mallinfo2 does not see the heap.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
// Closes the connection below at exit, after the framework has closed its own.
struct XDisplayCloser
{
    using CloseDisplay = int (*) (void*);
    CloseDisplay closeDisplay = nullptr;

    void operator() (void* display) const { closeDisplay (display); }
};

using XDisplayPtr = std::unique_ptr<void, XDisplayCloser>;

// A bare X server (Xvfb in CI) has no window manager, so atoms such as
// WM_PROTOCOLS do not exist yet; the framework only looks them up and would
// then send X requests with a null atom, which Xlib's default handler treats as
// fatal. Creating them first, as any window manager does, runs before main and
// so before either copy of the framework (host's or plug-in's) connects.
// The connection stays open for the whole run: Xvfb resets, dropping the
// atoms, when its last client disconnects.
const XDisplayPtr windowManagerAtomsConnection = []() -> XDisplayPtr
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return {};

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    const auto closeDisplay = reinterpret_cast<XDisplayCloser::CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
        return {};

    XDisplayPtr display (openDisplay (nullptr), XDisplayCloser { closeDisplay });

    if (display == nullptr)
        return {};

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR" })
        internAtom (display.get(), name, 0);

    return display;
}();

// What a leaking window would leave behind in the host's process.
struct ProcessFootprint
{
    juce::int64 residentKiB = 0;
    juce::int64 liveHeapKiB = 0;
    int threads = 0;
    int openFiles = 0;

    static ProcessFootprint now()
    {
        ProcessFootprint f;
       #if LUMBREK_HOST_TESTS_ASAN
        f.liveHeapKiB = (juce::int64) __sanitizer_get_current_allocated_bytes() / 1024;
       #else
        const auto heap = mallinfo2();
        f.liveHeapKiB = (juce::int64) (heap.uordblks + heap.hblkhd) / 1024;
       #endif
        juce::StringArray status;
        status.addLines (juce::File ("/proc/self/status").loadFileAsString());

        for (const auto& line : status)
        {
            if (line.startsWith ("VmRSS:"))
                f.residentKiB = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            else if (line.startsWith ("Threads:"))
                f.threads = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        }

        f.openFiles = juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
        return f;
    }
};

// The host's side of an open plug-in window, shown on the desktop so that the
// plug-in's view is attached as a real host would attach it.
std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());

    if (window != nullptr)
    {
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
    }

    return window;
}

// JUCE's loop wakes for the host's X connection only when bytes arrive on its
// socket. Events that Xlib has already read into its queue while waiting for a
// reply (the XSync when the host destroys its window) wait there for the next
// bytes; in the slower sanitizer build those hardly ever come, and the host's
// queue grew by eight events a window. A host would handle them: give each
// source the loop watches its turn, ready or not.
void dispatchWhatTheHostHasQueued()
{
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

//==============================================================================
TEST (HostEditor, OpensAtAFixedSizeAndClosesCleanly)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    auto window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (plugin->getActiveEditor(), window.get());

    lumbrek_test::runMessageLoop (300);
    EXPECT_EQ (window->getWidth(), 800);
    EXPECT_EQ (window->getHeight(), 404);
    EXPECT_FALSE (window->isResizable());

    // A host that resizes its frame anyway leaves the plug-in's view alone.
    window->setSize (1000, 600);
    lumbrek_test::runMessageLoop (100);
    ASSERT_EQ (window->getNumChildComponents(), 1);
    EXPECT_EQ (window->getChildComponent (0)->getWidth(), 800);
    EXPECT_EQ (window->getChildComponent (0)->getHeight(), 404);

    window.reset();
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    lumbrek_test::runMessageLoop (100);
}

TEST (HostEditor, WindowKeepsWorkingWhileAudioRuns)
{
    auto plugin = lumbrek_test::loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    auto window = openWindow (*plugin);
    ASSERT_NE (window, nullptr);

    const auto tone = lumbrek_test::sine (48000.0, 150.0, 0.6, 0.3f); // 100 blocks and a little more
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 100; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, tone.data() + block * 256, 256);

        plugin->processBlock (buffer, midi);

        if (block % 10 == 0)
            lumbrek_test::runMessageLoop (40);
    }

    window.reset();
    plugin->releaseResources();
    lumbrek_test::runMessageLoop (50);
}

// Opening and closing the same instance's window over and over must leave
// nothing behind: no memory, thread or file handle grows with the count.
TEST (HostEditor, ReopeningTheWindowLeaksNothing)
{
    auto plugin = lumbrek_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // The first openings make the process-wide things (font, logo, caches);
    // the footprint is taken after them and again after a hundred more. All
    // run through the same lines: AddressSanitizer keeps every distinct
    // allocation stack for good, and openings called from another line would
    // add some 1500 new ones, several hundred KiB.
    constexpr int warmUp = 10;
    constexpr int cycles = 100;
    ProcessFootprint before;

    for (int i = 0; i < warmUp + cycles; ++i)
    {
        if (i == warmUp)
            before = ProcessFootprint::now();

        auto window = openWindow (*plugin);
        ASSERT_NE (window, nullptr);
        lumbrek_test::runMessageLoop (15);
        EXPECT_EQ (window->getWidth(), 800);
        window.reset();
        ASSERT_EQ (plugin->getActiveEditor(), nullptr);
        lumbrek_test::runMessageLoop (5);
        dispatchWhatTheHostHasQueued();
    }

    const auto after = ProcessFootprint::now();

    EXPECT_EQ (after.threads, before.threads);
    EXPECT_EQ (after.openFiles, before.openFiles);

    // One leaked window would hold its editor, buffers and 800x404 backing
    // image, well over 10 KiB each time; allow for allocator noise only.
    EXPECT_LT (after.residentKiB - before.residentKiB, 1024)
        << "resident memory grew from " << before.residentKiB << " KiB to " << after.residentKiB << " KiB";

    // Live heap bytes carry no allocator noise, so they are held to a quarter
    // of that. What does stay, 100 to 200 bytes a window, is mostly the X
    // library's record of the colormap the framework makes for every window
    // and never frees.
    EXPECT_LT (after.liveHeapKiB - before.liveHeapKiB, 256)
        << "live heap grew from " << before.liveHeapKiB << " KiB to " << after.liveHeapKiB << " KiB";
}
} // namespace
