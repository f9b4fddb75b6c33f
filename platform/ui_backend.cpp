/*
 * Supplies the default backend, which uses the steady clock, sleeps instead of waiting for input
 * and keeps links, pasteboard text and cursor position in memory. Callers reach a backend through
 * PlatformCurrentBackend, which prefers an installed one.
 */
#include "platform/ui_backend.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::atomic<PlatformBackend*> gInstalled{nullptr};

struct LinkLog {
  std::mutex lock;
  std::vector<std::string> links;
};
LinkLog& linkLog() {
  // Never destroyed, so links can still be recorded while the process shuts down.
  static auto* log = new LinkLog;
  return *log;
}

}  // namespace

PlatformBackend::~PlatformBackend() = default;

int64_t PlatformBackend::ClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PlatformBackend::WaitForEvents(int64_t deadlineNs, const char*) {
  const int64_t wait = deadlineNs - ClockNanoseconds();
  // Sleeps at most 50 ms: with a deadline 200 ms away it returns after about 50, so callers must
  // check the time and wait again.
  if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(wait, 50'000'000)));
}

bool PlatformBackend::OpenURL(const std::string& url) {
  LinkLog& log = linkLog();
  std::lock_guard<std::mutex> g(log.lock);
  log.links.push_back(url);
  return true;
}

bool PlatformBackend::ReadPasteboard(std::string* text) {
  // Text is present from the first write on, even if that text was empty; before it, the caller's
  // string is left alone.
  if (!mHasPasteboard) return false;
  *text = mPasteboard;
  return true;
}

void PlatformBackend::WritePasteboard(const std::string& text) {
  mPasteboard = text;
  mHasPasteboard = true;
}

bool PlatformBackend::SetCursorHidden(bool) { return true; }

bool PlatformBackend::MoveCursor(NSPoint position) {
  mCursor = position;
  return true;
}

NSPoint PlatformBackend::CursorPosition() { return mCursor; }

PlatformBackend& PlatformCurrentBackend() {
  static auto* base = new PlatformBackend;
  PlatformBackend* b = gInstalled.load(std::memory_order_acquire);
  return b ? *b : *base;
}

std::vector<std::string> PlatformRecordedLinks() {
  LinkLog& log = linkLog();
  std::lock_guard<std::mutex> g(log.lock);
  return log.links;
}

void PlatformClearRecordedLinks() {
  LinkLog& log = linkLog();
  std::lock_guard<std::mutex> g(log.lock);
  log.links.clear();
}

extern "C" {

// The backend stays the caller's and must outlive its use; null brings the default back. The
// release store pairs with the acquire load above, so other threads see a fully built object.
void PlatformInstallBackend(PlatformBackend* backend) { gInstalled.store(backend, std::memory_order_release); }

int64_t PlatformClockNanoseconds(void) { return PlatformCurrentBackend().ClockNanoseconds(); }
}
