#pragma once
// The procedures a host asks to have called before and after each render.
// The render path walks an immutable snapshot read through an atomic
// pointer; adding or removing builds and publishes a new snapshot, so the
// render path never locks, allocates or frees for the list. A replaced
// snapshot is freed by a later add or remove, or by the destructor, once
// every render call that could have read it has ended.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio_unit.h"

class RenderNotifyList {
 public:
  struct Entry {
    AURenderCallback mFunc;
    void* mUserData;
  };
  struct Snapshot {
    int32_t mCount = 0;
    Entry* mEntries = nullptr;
    // Replaced snapshots waiting to be freed, and the number of render
    // calls that had entered when this one was replaced.
    Snapshot* mNextRetired = nullptr;
    uint64_t mEntriesWhenReplaced = 0;
    ~Snapshot() { delete[] mEntries; }
  };

  RenderNotifyList() = default;
  ~RenderNotifyList();
  RenderNotifyList(const RenderNotifyList&) = delete;
  RenderNotifyList& operator=(const RenderNotifyList&) = delete;

  // Threads other than the rendering one. Add appends (duplicates allowed);
  // Remove drops the first entry with the procedure. False when the new
  // snapshot could not be allocated; the list is then unchanged.
  bool Add(AURenderCallback func, void* userData);
  bool Remove(AURenderCallback func);
  int32_t Count() const;
  // Entry i of the current list; a null procedure when there is none.
  Entry At(int32_t i) const;

  // The render path: a call is counted in, reads the snapshot current then
  // (null when the list is empty) for its whole length, its notifications
  // included, and is counted out after them, before the host's call
  // returns. Render calls of one instance never overlap (its buffers
  // already demand that), so a snapshot replaced when n calls had entered
  // is free once n calls have ended.
  const Snapshot* EnterRender() {
    mRenderEntries.fetch_add(1);
    return mCurrent.load();
  }
  void ExitRender() { mRenderExits.fetch_add(1, std::memory_order_release); }

 private:
  // Publishes next (null for an empty list) and retires the old snapshot.
  void Publish(Snapshot* next);
  void FreeEnded();

  std::atomic<Snapshot*> mCurrent{nullptr};
  std::atomic<uint64_t> mRenderEntries{0};
  std::atomic<uint64_t> mRenderExits{0};
  // Serialises add and remove of other threads; the render path never takes it.
  mutable std::mutex mEditLock;
  Snapshot* mRetired = nullptr;
};
