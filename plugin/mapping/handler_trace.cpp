#include "plugin/mapping/handler_trace.h"

namespace {
thread_local std::vector<int32_t>* tTrace = nullptr;
}  // namespace

void SetHandlerTrace(std::vector<int32_t>* trace) { tTrace = trace; }

void NoteHandlerCall(int32_t index) {
  if (tTrace) tTrace->push_back(index);
}
