#pragma once
// One recursive mutex of the operating system.
#include <mutex>

class KIT_Mutex {
 public:
  void Lock() { mMutex.lock(); }
  // Never waits: false when another thread holds the mutex.
  bool TryLock() { return mMutex.try_lock(); }
  void Unlock() { mMutex.unlock(); }

 private:
  std::recursive_mutex mMutex;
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
