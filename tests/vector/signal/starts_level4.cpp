// The rounded start of level 4 (a file of its own: the start header is
// read once per file, for one level).
#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512vl")
#define VP_LEVEL 4
#include "starts_level_table.h"
#pragma GCC pop_options

namespace starttest {
const StartSet& roundedStartsAt4() { return vp::l4::start::table::kSet; }
}  // namespace starttest
