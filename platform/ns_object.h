#pragma once
// Reference-counted objects of the window system. An object starts with
// one reference held by its creator; `release` of the last one deletes it.
// `autorelease` hands the reference to the innermost autorelease pool of
// the thread, which releases it when the pool drains; without a pool the
// thread's implicit pool takes it, drained by every run-loop pass.
#include <atomic>

#include "platform/types.h"

class VT_PLATFORM_API NSObject {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;

  NSObject* retain();
  void release();
  NSObject* autorelease();
  long retainCount() const { return mRefs.load(std::memory_order_relaxed); }

 protected:
  virtual ~NSObject();

 private:
  std::atomic<long> mRefs{1};
};

// Stores an object in a field that holds one reference to it: the new one
// is retained before the old one is released, so storing the object the
// field already holds keeps it alive.
template <class T>
void NSAssignRetained(T*& field, T* object) {
  if (object) object->retain();
  if (field) field->release();
  field = object;
}

// Scoped pool: objects autoreleased while it is the innermost pool of the
// thread are released when it ends.
class VT_PLATFORM_API NSAutoreleasePool {
 public:
  NSAutoreleasePool();
  ~NSAutoreleasePool();
  NSAutoreleasePool(const NSAutoreleasePool&) = delete;
  NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
};

extern "C" {
// Releases what the thread's implicit pool holds (the run loop calls it).
VT_PLATFORM_API void NSDrainImplicitAutoreleasePool(void);
}
