#include "EditorTestAccess.h"

#include "support/MessageLoop.h"

namespace lumbrek_test
{
void dispatchPendingMessages()
{
    // Long enough to deliver what is posted, bounded so that a message that
    // keeps re-posting itself cannot hang a test.
    lumbrek_test::runMessageLoop (20);
}
} // namespace lumbrek_test
