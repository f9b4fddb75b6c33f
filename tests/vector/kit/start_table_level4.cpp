// The rounded start of level 4 (a file of its own: the start header is
// read once per file, for one level).
#include "tests/vector/level4_begin.h"
#define VP_LEVEL 4
#include "vector/kit/start_table_body.h"
#include "tests/vector/level4_end.h"

namespace starttest {
const StartSet& roundedStartsAt4() { return vp::l4::start::table::kSet; }
}  // namespace starttest
