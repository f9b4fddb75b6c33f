#include "platform/ns_object.h"

#include <vector>

namespace {

struct PoolStack {
  std::vector<std::vector<NSObject*>> pools;  // pools[0] is the implicit one
  PoolStack() : pools(1) {}
  ~PoolStack() {
    while (!pools.empty()) {
      drainTop();
      pools.pop_back();
    }
  }
  // Releasing may autorelease more objects into the same pool, so the pool
  // is emptied until nothing is left.
  void drainTop() {
    while (!pools.back().empty()) {
      std::vector<NSObject*> objects;
      objects.swap(pools.back());
      for (NSObject* o : objects) o->release();
    }
  }
};

PoolStack& threadPools() {
  thread_local PoolStack stack;
  return stack;
}

}  // namespace

NSObject::~NSObject() = default;

NSObject* NSObject::retain() {
  mRefs.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void NSObject::release() {
  if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NSObject* NSObject::autorelease() {
  threadPools().pools.back().push_back(this);
  return this;
}

NSAutoreleasePool::NSAutoreleasePool() { threadPools().pools.emplace_back(); }

NSAutoreleasePool::~NSAutoreleasePool() {
  PoolStack& s = threadPools();
  if (s.pools.size() < 2) return;
  s.drainTop();
  s.pools.pop_back();
}

extern "C" void NSDrainImplicitAutoreleasePool(void) {
  PoolStack& s = threadPools();
  if (s.pools.size() != 1) return;  // inside a scoped pool: that one drains first
  s.drainTop();
}
