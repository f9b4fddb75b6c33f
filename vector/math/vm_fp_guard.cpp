#include "vector/math/vm_fp_guard.h"

namespace vp {

// Out of line: it runs at most once per call, on the special-lane path.
int vmDeferredX87Guard(uint16_t* saved, uint16_t* masked) noexcept {
  uint16_t w = vmReadX87Control();
  *saved = w;
  if ((w & 0x3F) == 0x3F) return 0;
  *masked = static_cast<uint16_t>(w | 0x3F);
  vmClearX87Flags();
  vmLoadX87Control(*masked);
  return 1;
}

}  // namespace vp
