#pragma once

namespace lumbrek_test
{
// Runs the framework's message loop on this (the message) thread for a while,
// delivering posted messages, timer callbacks and window events.
void runMessageLoop (int milliseconds);
} // namespace lumbrek_test
