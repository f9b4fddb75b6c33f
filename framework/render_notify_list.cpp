/*
 * Edits the list by copying it: under mEditLock, Add and Remove free ended snapshots, build a
 * complete new one and swap it in through Publish. Publish stamps the replaced snapshot with the
 * render entry count and chains it as retired, and FreeEnded compares that stamp with the exit
 * count. The swap has to come before the stamp: a count read earlier could miss a render that
 * still picks up the old pointer.
 */
#include "framework/render_notify_list.h"

#include <new>

namespace {

// A snapshot holding count entries: the first `keep` of old's, skipping
// index `skip`, then `extra` if it has a procedure. Null when allocation
// fails.
RenderNotifyList::Snapshot* build(const RenderNotifyList::Snapshot* old, int32_t skip,
                                  RenderNotifyList::Entry extra) {
  int32_t oldCount = old ? old->mCount : 0;
  int32_t count = oldCount - (skip >= 0 ? 1 : 0) + (extra.mFunc ? 1 : 0);
  auto* s = new (std::nothrow) RenderNotifyList::Snapshot;
  if (!s) return nullptr;
  s->mEntries = new (std::nothrow) RenderNotifyList::Entry[size_t(count)];
  if (!s->mEntries) {
    delete s;
    return nullptr;
  }
  int32_t n = 0;
  for (int32_t i = 0; i < oldCount; ++i)
    if (i != skip) s->mEntries[n++] = old->mEntries[i];
  if (extra.mFunc) s->mEntries[n++] = extra;
  s->mCount = n;
  return s;
}

}  // namespace

RenderNotifyList::~RenderNotifyList() {
  // Takes no lock and checks no render counts, so rendering and edits must have finished before
  // destruction.
  delete mCurrent.load();
  while (Snapshot* s = mRetired) {
    mRetired = s->mNextRetired;
    delete s;
  }
}

bool RenderNotifyList::Add(AURenderCallback func, void* userData) {
  std::lock_guard<std::mutex> lock(mEditLock);
  FreeEnded();
  Snapshot* next = build(mCurrent.load(), -1, Entry{func, userData});
  if (!next) return false;
  Publish(next);
  return true;
}

bool RenderNotifyList::Remove(AURenderCallback func) {
  std::lock_guard<std::mutex> lock(mEditLock);
  FreeEnded();
  const Snapshot* old = mCurrent.load();
  int32_t found = -1;
  for (int32_t i = 0; old && i < old->mCount && found < 0; ++i)
    if (old->mEntries[i].mFunc == func) found = i;
  // An absent procedure counts as success, since nothing has to change.
  if (found < 0) return true;
  Snapshot* next = nullptr;
  // Removing the last entry publishes null, which needs no allocation.
  if (old->mCount > 1) {
    next = build(old, found, Entry{nullptr, nullptr});
    if (!next) return false;
  }
  Publish(next);
  return true;
}

int32_t RenderNotifyList::Count() const {
  // The lock keeps a concurrent edit from freeing the snapshot while it is read.
  std::lock_guard<std::mutex> lock(mEditLock);
  const Snapshot* s = mCurrent.load();
  return s ? s->mCount : 0;
}

RenderNotifyList::Entry RenderNotifyList::At(int32_t i) const {
  std::lock_guard<std::mutex> lock(mEditLock);
  const Snapshot* s = mCurrent.load();
  return s && i >= 0 && i < s->mCount ? s->mEntries[i] : Entry{nullptr, nullptr};
}

void RenderNotifyList::Publish(Snapshot* next) {
  Snapshot* old = mCurrent.exchange(next);
  if (!old) return;
  // Sequentially consistent with the render path's count-in and load: a
  // render call that read `old` has been counted in before this read.
  old->mEntriesWhenReplaced = mRenderEntries.load();
  old->mNextRetired = mRetired;
  mRetired = old;
  FreeEnded();
}

void RenderNotifyList::FreeEnded() {
  uint64_t ended = mRenderExits.load(std::memory_order_acquire);
  Snapshot** link = &mRetired;
  while (Snapshot* s = *link) {
    // A snapshot stamped 7 stays while 6 renders have ended and goes once the seventh has.
    if (s->mEntriesWhenReplaced <= ended) {
      *link = s->mNextRetired;
      delete s;
    } else {
      link = &s->mNextRetired;
    }
  }
}
