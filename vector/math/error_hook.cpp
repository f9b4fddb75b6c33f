#include "vector/math/error_hook.h"

// The frame's hook does nothing. It is weak so that a program (a test, for
// one) can supply its own to watch the reports.
extern "C" __attribute__((weak)) void vpErrorHook(int32_t, int32_t, const double*, const double*,
                                                  double*, double*, const char*) {}
