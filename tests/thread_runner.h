#pragma once
// A thread of its own that runs what a test hands it, one call at a time,
// each to its end before Run returns: a host's rendering thread that stays
// the same thread for a whole test.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ThreadRunner {
 public:
  ThreadRunner() : mThread([this] { Loop(); }) {}
  ~ThreadRunner() {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mStop = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  ThreadRunner(const ThreadRunner&) = delete;
  ThreadRunner& operator=(const ThreadRunner&) = delete;

  void Run(std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mLock);
    mTask = std::move(fn);
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return !mTask; });
  }
  std::thread::id Id() const { return mThread.get_id(); }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      mChanged.wait(lock, [this] { return mStop || mTask; });
      if (!mTask) return;
      lock.unlock();
      mTask();
      lock.lock();
      mTask = nullptr;
      mChanged.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mChanged;
  std::function<void()> mTask;
  bool mStop = false;
  std::thread mThread;  // last: starts once the rest is built
};
