#pragma once
// One recursive mutex of the operating system. It knows which thread holds
// it, and it can hand what that thread leaves behind on to it once the
// mutex is free: the instance mutex holds back host notifications this
// way, so that no host code runs while the mutex is held.
#include <atomic>
#include <mutex>
#include <thread>

class KIT_Mutex {
 public:
  // take(owner) runs on a thread that releases the mutex for the last time
  // (the outermost release of its recursive hold), while it still holds it;
  // send(taken) runs on that thread once the mutex is free, when take gave
  // something. Neither may touch the mutex: send runs when the object that
  // holds the mutex may already be gone.
  using TakeHook = void* (*)(void* owner);
  using SendHook = void (*)(void* taken);
  void SetReleaseHooks(TakeHook take, SendHook send, void* owner) {
    mTake = take;
    mSend = send;
    mHookOwner = owner;
  }

  void Lock() {
    mMutex.lock();
    Entered();
  }
  // Never waits: false when another thread holds the mutex.
  bool TryLock() {
    if (!mMutex.try_lock()) return false;
    Entered();
    return true;
  }
  void Unlock() {
    if (mDepth > 1) {
      --mDepth;
      mMutex.unlock();
      return;
    }
    void* taken = mTake ? mTake(mHookOwner) : nullptr;
    const SendHook send = mSend;
    mDepth = 0;
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
    if (taken) send(taken);
  }
  // Whether the calling thread holds the mutex.
  bool HeldByThisThread() const { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  void Entered() {
    if (mDepth++ == 0) mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  std::recursive_mutex mMutex;
  std::atomic<std::thread::id> mOwner{};
  int mDepth = 0;  // the holder's
  TakeHook mTake = nullptr;
  SendHook mSend = nullptr;
  void* mHookOwner = nullptr;
};

class KIT_Lock {
 public:
  explicit KIT_Lock(KIT_Mutex& m) : mMutex(m) { mMutex.Lock(); }
  ~KIT_Lock() { mMutex.Unlock(); }
  KIT_Lock(const KIT_Lock&) = delete;
  KIT_Lock& operator=(const KIT_Lock&) = delete;

 private:
  KIT_Mutex& mMutex;
};
