/*
 * Runs the framework's dispatch loop on the calling thread, for a bounded time.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace lumbrek_test
{
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace lumbrek_test
