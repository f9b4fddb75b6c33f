#include "plugin/mapping/handler_trace.h"

#include <atomic>

namespace {
// The thread-locals are touched only while some thread traces: the first
// touch of a thread-local of a loaded library may allocate, and the
// handler also runs on the audio thread.
std::atomic<int32_t> gTracingThreads{0};
thread_local std::vector<HandlerCall>* tTrace = nullptr;
thread_local int32_t tDepth = 0;
}  // namespace

void SetHandlerTrace(std::vector<HandlerCall>* trace) {
  if (trace && !tTrace) gTracingThreads.fetch_add(1);
  if (!trace && tTrace) gTracingThreads.fetch_sub(1);
  tTrace = trace;
}

HandlerCallNote::HandlerCallNote(int32_t index) {
  if (gTracingThreads.load(std::memory_order_relaxed) == 0) return;
  if (tTrace) tTrace->push_back({index, tDepth});
  ++tDepth;
  mCounted = true;
}

HandlerCallNote::~HandlerCallNote() {
  if (mCounted) --tDepth;
}
