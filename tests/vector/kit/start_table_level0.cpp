// The plain start, compiled as level 0 builds it (levels 1 and 2 run the
// same operations).
#define VP_LEVEL 0
#include "vector/kit/start_table_body.h"

namespace starttest {
const StartSet& plainStarts() { return vp::l0::start::table::kSet; }
}  // namespace starttest
