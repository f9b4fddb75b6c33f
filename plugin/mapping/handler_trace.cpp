#include "plugin/mapping/handler_trace.h"

namespace {
thread_local std::vector<HandlerCall>* tTrace = nullptr;
thread_local int32_t tDepth = 0;
}  // namespace

void SetHandlerTrace(std::vector<HandlerCall>* trace) { tTrace = trace; }

HandlerCallNote::HandlerCallNote(int32_t index) {
  if (tTrace) tTrace->push_back({index, tDepth});
  ++tDepth;
}

HandlerCallNote::~HandlerCallNote() { --tDepth; }
