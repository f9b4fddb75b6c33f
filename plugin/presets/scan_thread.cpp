#include "plugin/presets/scan_thread.h"

#include <atomic>
#include <system_error>

namespace {

std::atomic<bool> gFailThreadStarts{false};

}  // namespace

std::future<void> StartScanThread(std::function<void()> fn) {
  if (gFailThreadStarts.load())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
  return std::async(std::launch::async, std::move(fn));
}

void FailScanThreadStartsForTest(bool fail) { gFailThreadStarts.store(fail); }
