/*
 * Probes the presets root by opening and closing it, and starts a given function on its own thread
 * unless the test flag makes the start throw.
 */
#include "plugin/presets/scan_standin.h"

#include <dirent.h>

#include <cstdio>
#include <system_error>

namespace {

std::atomic<bool> gFailThreadStarts{false};

}  // namespace

void ScanPresetsRoot(const std::string& root, std::atomic<int32_t>* message) {
  DIR* dir = root.empty() ? nullptr : opendir(root.c_str());
  if (!dir) {
    // Stored on failure alone: a root that opens leaves the earlier value.
    message->store(kPresetsFolderMissingMessage);
    std::fprintf(stderr, "could not open directory: %s\n", root.c_str());
    std::fflush(stderr);
    return;
  }
  closedir(dir);
}

std::future<void> StartScanThread(std::function<void()> fn) {
  if (gFailThreadStarts.load())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
  // Without launch::async the library could defer fn until the future is waited on.
  return std::async(std::launch::async, std::move(fn));
}

void FailScanThreadStartsForTest(bool fail) { gFailThreadStarts.store(fail); }
