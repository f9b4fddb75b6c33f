#pragma once
// One recursive mutex of the operating system that knows which thread
// holds it.
#include <atomic>
#include <mutex>
#include <thread>

class KIT_Mutex {
 public:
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
    if (--mDepth == 0) mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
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
