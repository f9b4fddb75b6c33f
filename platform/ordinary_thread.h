#pragma once
// A thread of ours (the stand-in's close thread, the plug-in's worker, the
// preset scan) started at ordinary priority whatever thread starts it.
//
// A new thread inherits its creator's scheduling unless told otherwise, and
// a host may open or close a unit from its audio thread, which runs under a
// real-time policy: a thread started there would run every close, free and
// unmapping it does afterwards at the audio threads' priority and shut out
// ordinary threads on its core. So the attributes are explicit: SCHED_OTHER
// at static priority 0, and a raised nice value the creator had is dropped
// as the thread starts. Starting a thread allocates and makes system calls:
// it is never done on a rendering thread.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

class OrdinaryThread {
 public:
  OrdinaryThread() = default;
  // Starts fn on a new thread; throws std::system_error when no thread can
  // be started.
  explicit OrdinaryThread(std::function<void()> fn) {
    auto body = std::make_unique<std::function<void()>>(std::move(fn));
    pthread_attr_t attr;
    int err = pthread_attr_init(&attr);
    if (err == 0) {
      sched_param param{};
      param.sched_priority = 0;
      pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
      pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
      pthread_attr_setschedparam(&attr, &param);
      err = pthread_create(&mThread, &attr, &Body, body.get());
      pthread_attr_destroy(&attr);
    }
    if (err != 0) throw std::system_error(err, std::generic_category(), "no thread could be started");
    body.release();  // the thread's now
    mJoinable = true;
  }
  OrdinaryThread(OrdinaryThread&& o) noexcept
      : mThread(o.mThread), mJoinable(std::exchange(o.mJoinable, false)) {}
  OrdinaryThread& operator=(OrdinaryThread&& o) noexcept {
    if (this != &o) {
      Join();
      mThread = o.mThread;
      mJoinable = std::exchange(o.mJoinable, false);
    }
    return *this;
  }
  OrdinaryThread(const OrdinaryThread&) = delete;
  OrdinaryThread& operator=(const OrdinaryThread&) = delete;
  // A thread still running is waited for.
  ~OrdinaryThread() { Join(); }

  void Join() {
    if (!std::exchange(mJoinable, false)) return;
    pthread_join(mThread, nullptr);
  }
  // The thread lives on by itself (it is never joined).
  void Detach() {
    if (std::exchange(mJoinable, false)) pthread_detach(mThread);
  }
  // Whether the calling thread is this one.
  bool IsCurrent() const { return mJoinable && pthread_equal(mThread, pthread_self()); }

 private:
  static void* Body(void* arg) {
    const std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
    // A nice value below 0 is a raised priority the creator had (a host's
    // audio thread where real time is refused); a higher one is left, as
    // only a privileged thread may lower it again.
    const auto self = id_t(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice < 0) setpriority(PRIO_PROCESS, self, 0);
    (*fn)();
    return nullptr;
  }

  pthread_t mThread{};
  bool mJoinable = false;
};
