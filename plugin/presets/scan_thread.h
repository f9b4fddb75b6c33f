#pragma once
// The thread the preset-folder scan runs on while an instance is built.
#include <functional>

#include "platform/ordinary_thread.h"

// Runs fn on a new thread at ordinary priority; destroying the result waits
// for it. Throws std::system_error when no thread can be started. An
// exception fn throws ends the scan and is dropped.
OrdinaryThread StartScanThread(std::function<void()> fn);

// Tests: starting the scan thread fails as if the system had no thread left.
void FailScanThreadStartsForTest(bool fail);
