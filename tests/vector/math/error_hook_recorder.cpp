/*
 * Hands each error report to the recorder registered on the calling thread; the constructor
 * registers it, the destructor clears it, and without one the report is dropped.
 */
#include "error_hook_recorder.h"

namespace {
thread_local HookRecorder* tRecorder = nullptr;
}

HookRecorder::HookRecorder(const double* s, const double* d) : src(s), dst(d) { tRecorder = this; }
HookRecorder::~HookRecorder() { tRecorder = nullptr; }

extern "C" void vpErrorHook(int32_t status, int32_t index, const double* src1, const double* src2,
                            double* dst1, double* dst2, const char* name) {
  HookRecorder* r = tRecorder;
  if (!r) return;
  bool match = src1 == r->src && src2 == r->src && dst1 == r->dst && dst2 == r->dst;
  // Stored before the overwrite below, so seenResult is the value the hook found.
  r->reports.push_back({status, index, match, dst1[index], name ? name : "(null)"});
  if (r->overwrite) dst1[index] = r->overwriteWith;
}
