#pragma once
// Stand-in for the preset-folder scan that runs on a thread of its own
// while an instance is constructed: it only checks that the presets root
// can be opened.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

// The message a missing presets folder shows.
inline constexpr int32_t kPresetsFolderMissingMessage = 4;

// Opens the presets root. When it cannot, records the message code in
// `message` and writes "could not open directory: <root>" to standard error
// (standard output may carry a host's results).
void ScanPresetsRoot(const std::string& root, std::atomic<int32_t>* message);

// Runs fn on a new thread; destroying the future waits for it. Throws
// std::system_error when no thread can be started.
std::future<void> StartScanThread(std::function<void()> fn);

// Tests: starting the scan thread fails as if the system had no thread left.
void FailScanThreadStartsForTest(bool fail);
