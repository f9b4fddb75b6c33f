#pragma once
// Calls of registered host callbacks (listeners) that their removal waits
// for. Once a removal returns, no call of that callback runs on another
// thread, so the host may free the callback's data; a callback may remove
// itself while it runs (its own call goes on once the removal returns).
//
// One gate holds the lock of a set of callbacks; each callback keeps its
// record (GatedCallback) beside its own data, under that lock. The owner
// takes the gate's lock for its own lists too, so that finding a callback
// and removing it are one step.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct GatedCallback {
  bool removed = false;
  // One entry per call of it running: the thread it runs on.
  std::vector<std::thread::id> running;
};

class CallbackGate {
 public:
  // The lock of the callbacks' records (and of the owner's lists). Never
  // held while a callback runs.
  std::mutex& Lock() { return mLock; }

  // Runs call() with the lock released, unless the callback has been
  // removed or skip() (asked under the lock) says to leave this one out.
  // False only when the callback has been removed: nothing of it runs again.
  template <class Skip, class Call>
  bool Run(GatedCallback& c, Skip skip, Call call) {
    const std::thread::id me = std::this_thread::get_id();
    {
      std::lock_guard<std::mutex> g(mLock);
      if (c.removed) return false;
      if (skip()) return true;
      c.running.push_back(me);
    }
    call();
    std::lock_guard<std::mutex> g(mLock);
    c.running.erase(std::find(c.running.begin(), c.running.end(), me));
    mCallEnded.notify_all();
    return true;
  }

  // With the lock held by `held`: no call of c starts from now on, and this
  // returns once none runs on another thread.
  void RemoveLocked(std::unique_lock<std::mutex>& held, GatedCallback& c) {
    c.removed = true;
    AwaitOthersLocked(held, c);
  }
  // With the lock held: no call of c starts from now on. The caller waits
  // for the calls running on other threads with AwaitOthers, once it has
  // let go of whatever those calls may wait for.
  void MarkRemovedLocked(GatedCallback& c) { c.removed = true; }
  void AwaitOthers(GatedCallback& c) {
    std::unique_lock<std::mutex> held(mLock);
    AwaitOthersLocked(held, c);
  }

 private:
  void AwaitOthersLocked(std::unique_lock<std::mutex>& held, GatedCallback& c) {
    const std::thread::id me = std::this_thread::get_id();
    mCallEnded.wait(held, [&] {
      return std::all_of(c.running.begin(), c.running.end(), [me](std::thread::id t) { return t == me; });
    });
  }

  std::mutex mLock;
  std::condition_variable mCallEnded;
};
