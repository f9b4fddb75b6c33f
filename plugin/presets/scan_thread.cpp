#include "plugin/presets/scan_thread.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace {

std::atomic<bool> gFailThreadStarts{false};

}  // namespace

OrdinaryThread StartScanThread(std::function<void()> fn) {
  if (gFailThreadStarts.load())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
  return OrdinaryThread([fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      // The instance goes on with the lists as the scan left them.
    }
  });
}

void FailScanThreadStartsForTest(bool fail) { gFailThreadStarts.store(fail); }
