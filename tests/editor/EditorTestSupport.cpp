#include "EditorTestAccess.h"

namespace juce::detail
{
// The framework's own message pump on Linux and Windows; tests call it to
// deliver posted messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace editor_tests
{
void dispatchPendingMessages()
{
    // Bounded, so a message that keeps re-posting itself cannot hang a test.
    for (int i = 0; i < 10000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace editor_tests
