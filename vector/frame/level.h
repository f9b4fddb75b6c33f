#pragma once
// Included by every *.levels.cpp file. The build compiles such a file once
// per processor level with VP_LEVEL set to 0..4 and that level's instruction
// set enabled; everything the file defines goes into namespace vp::VP_NS
// (vp::l0 .. vp::l4) so the five copies never meet at link time.
//
//   #include "vector/frame/level.h"
//   namespace vp::VP_NS { VectorStatus AddF64(...) { ... } }
#include "vector/frame/status.h"

#ifndef VP_LEVEL
#error "level sources are compiled through vt_add_level_sources"
#endif

#define VP_NS_JOIN2(a, b) a##b
#define VP_NS_JOIN(a, b) VP_NS_JOIN2(a, b)
#define VP_NS VP_NS_JOIN(l, VP_LEVEL)

namespace vp::VP_NS {
inline constexpr int kLevel = VP_LEVEL;
}  // namespace vp::VP_NS
