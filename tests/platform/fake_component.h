#pragma once
// The component the component manager's tests open: it does nothing (and,
// unless it keeps storage, never allocates) except what the selectors below
// ask. One entry, shaped at compile time by FakeOptions:
//
//   FakeEntry<FakeOptions{}>                           nothing made at open
//   FakeEntry<FakeOptions{.ownStorage = true}>         storage made at open, freed at close
//
// With its own storage a call that runs on a closed instance touches freed
// memory, which the sanitizers catch, and is counted in gRanClosed.
#include <atomic>
#include <cstdint>
#include <new>

#include "platform/audio_unit.h"

constexpr SInt16 kNest = 100;       // word 1: calls itself this many deep
constexpr SInt16 kCloseSelf = 101;  // closes its instance from inside
constexpr SInt16 kThrow = 102;      // leaves by an exception

struct FakeOptions {
  // The open selector makes the instance's storage (a FakeLive), the close
  // selector frees it.
  bool ownStorage = false;
  // kCloseSelf notes what it sees in gSelfClose, opens another instance
  // meanwhile and returns 7; otherwise it closes and returns noErr.
  bool noteSelfClose = false;
};

// An instance's storage.
struct FakeLive {
  bool open = true;  // plain on purpose: a call racing the close is a race
  std::atomic<int> calls{0};
};

// What kCloseSelf saw inside its own call.
struct SelfClose {
  OSStatus closed = noErr;
  int closeSelectorsInside = -1;
  ComponentResult callAfterClose = noErr;
  ComponentInstance openedMeanwhile = nullptr;
};
inline SelfClose gSelfClose;
inline std::atomic<int> gCloseSelectors{0};
inline std::atomic<int> gRanClosed{0};

template <FakeOptions kOptions>
ComponentResult FakeEntry(ComponentParameters* p, void* storage) {
  const auto self = reinterpret_cast<ComponentInstance>(uintptr_t(p->params[0]));
  auto* live = static_cast<FakeLive*>(storage);
  switch (p->what) {
    case kComponentOpenSelect:
      if constexpr (kOptions.ownStorage)
        SetComponentInstanceStorage(reinterpret_cast<ComponentInstance>(uintptr_t(p->params[1])), new FakeLive);
      return noErr;
    case kComponentCloseSelect:
      gCloseSelectors.fetch_add(1);
      if constexpr (kOptions.ownStorage) {
        live->open = false;
        delete live;
      }
      return noErr;
    case kNest: {
      if constexpr (kOptions.ownStorage) {
        // No storage: the pointer, kept since an earlier close, names an
        // instance whose open is still going on.
        if (!live) {
          gRanClosed.fetch_add(1);
          return noErr;
        }
        if (!live->open) gRanClosed.fetch_add(1);
        live->calls.fetch_add(1, std::memory_order_relaxed);
      }
      if (p->params[1] == 0) return noErr;
      const UInt64 deeper[1] = {p->params[1] - 1};
      const ComponentResult r = CallComponent(self, kNest, deeper, 1);
      // A nested call fails only when the instance began closing meanwhile.
      return r == badComponentInstance ? noErr : r;
    }
    case kCloseSelf:
      if constexpr (kOptions.noteSelfClose) {
        gSelfClose.closed = CloseComponent(self);
        gSelfClose.closeSelectorsInside = gCloseSelectors.load();
        gSelfClose.callAfterClose = CallComponent(self, kNest, nullptr, 0);
        // Its record stays out of use while this call goes on.
        OpenComponentWithEntry(FakeEntry<kOptions>, nullptr, &gSelfClose.openedMeanwhile);
        return 7;
      } else {
        CloseComponent(self);
        return noErr;
      }
    case kThrow:
      throw std::bad_alloc();
    default:
      return noErr;
  }
}
