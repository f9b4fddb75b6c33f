#pragma once
// The thread the preset-folder scan runs on while an instance is built.
#include <functional>
#include <future>

// Runs fn on a new thread; destroying the future waits for it. Throws
// std::system_error when no thread can be started.
std::future<void> StartScanThread(std::function<void()> fn);

// Tests: starting the scan thread fails as if the system had no thread left.
void FailScanThreadStartsForTest(bool fail);
