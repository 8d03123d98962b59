#pragma once

namespace lumbrek_test
{
// Runs the framework's message loop on this (the message) thread for a while,
// delivering posted messages, timer callbacks and window events.
void runMessageLoop (int milliseconds);

// Delivers the messages the framework has posted (button clicks, async
// updates), as a host's event loop would: long enough for what is posted,
// bounded so that a message that keeps re-posting itself cannot hang a test.
inline void dispatchPendingMessages() { runMessageLoop (20); }
} // namespace lumbrek_test
