#include "EditorTestAccess.h"

#include "support/MessageLoop.h"

namespace editor_tests
{
void dispatchPendingMessages()
{
    // Long enough to deliver what is posted, bounded so that a message that
    // keeps re-posting itself cannot hang a test.
    lumbrek_test::runMessageLoop (20);
}
} // namespace editor_tests
