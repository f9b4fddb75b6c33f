// libFuzzer target: the state-block reader alone, up to the point where it
// would apply anything. Whatever the bytes, it answers a status, and an
// accepted block's fields and value span lie inside the block.
#include <cstdio>
#include <cstdlib>

#include "plugin/params/param_index.h"
#include "plugin/state/state_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StateChunk chunk;
  if (!chunk.Append(data, int64_t(size))) return 0;
  const ParsedState parsed = ParseStateBlock(chunk, 0, pidx::kCount);
  if (parsed.status != StateStatus::kAccepted) return 0;
  const int64_t end = parsed.valuesPos + int64_t(parsed.valueCount) * int64_t(sizeof(double));
  if (parsed.valuesPos < 0 || parsed.valueCount < 0 || parsed.valueCount > pidx::kCount ||
      end > int64_t(size)) {
    std::fprintf(stderr, "state parse: values at %lld (%d) outside a block of %zu bytes\n",
                 static_cast<long long>(parsed.valuesPos), parsed.valueCount, size);
    std::abort();
  }
  return 0;
}
