// libFuzzer target: any bytes restored as a state block keep the state
// sound (see CheckStateRead). One instance serves every input, as one
// instance in a host meets every block a project hands it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/recycling_allocator.h"
#include "plugin/state_properties.h"
#include "plugin/vellumtide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Vellumtide* plug = new Vellumtide(IPlugInstanceInfo{}, nullptr, new RecyclingAllocator);
  const std::string failed = CheckStateRead(*plug, data, size);
  if (!failed.empty()) {
    std::fprintf(stderr, "state read: %s\n", failed.c_str());
    std::abort();
  }
  return 0;
}
