// The rounded starts of levels 3 and 4, each compiled with its level's
// instruction set (the estimates differ: 12 bits at level 3, 14 at level 4).
#include <cstdlib>

#include "vector/kit/start_table.h"

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#define VP_LEVEL 3
#include "vector/kit/start_table_body.h"
#pragma GCC pop_options

namespace starttest {
const StartSet& roundedStartsAt4();
const StartSet& roundedStarts(int level) {
  if (level == 3) return vp::l3::start::table::kSet;
  if (level == 4) return roundedStartsAt4();
  std::abort();
}
}  // namespace starttest
