#pragma once
// Event-driven waits of the tests: a real event loop of the calling thread runs
// while the test waits, so that queued signals and deferred deletions happen
// as in the program.

#include <functional>

namespace testsupport {

// Runs the calling thread's event loop until pred holds or timeoutMs pass;
// true when pred held.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Lets events run for ms (to show that something does NOT happen).
void settle(int ms);

} // namespace testsupport
