#pragma once
// The plug-in's worker: one thread for the whole process that runs the
// parameter changes the rendering thread had to leave, and the other jobs
// an instance asks of it (see IEffectBase, "parameter changes", and
// RequestWorkerTasks).
//
// This departs from the plug-in's design elsewhere, where nothing runs of
// its own and a set-parameter call runs the handler on the caller's thread.
// The plug-in keeps this one thread of its own because a host that
// automates on its rendering thread in real time may never call in on
// another thread: a change that must build or replace objects, or
// re-define a parameter, would otherwise wait for an editor tick or an
// unrelated host call, and take effect at a moment that depends on them.
//
// The thread is started by the first instance (an open, never a render
// call), at ordinary priority whatever thread opens (OrdinaryThread); it is
// held on the heap, never as a static object, so a host that exits with
// instances still open does not end in a static thread's destructor. It sleeps while no
// instance has work: no periodic wake-up. The rendering thread wakes it
// with one non-blocking post (a futex word raised, then one wake system
// call) when it defers a change or the queue overflows, never once per
// block; a post made while the worker is busy is not lost, as the worker
// looks at the word again before it sleeps. The worker pins one instance
// at a time (a use count, under its registry lock, which is a leaf: never
// held while another lock is taken), try-locks its mutex and runs its
// pass; an instance whose mutex was busy is retried after a short sleep.
// It sends the notifications of a pass after it has unlocked and unpinned
// the instance, so closing an instance never waits for a host callback and
// a listener may close the instance it hears from.
//
// The last instance to leave stops the worker and joins it, unless the
// worker is in a host callback (on another thread, or on the worker itself
// when a listener closed the last instance): then the worker is told to
// stop and returns by itself, saying so as its last step. The next
// instance's start joins only a stopped worker that has returned, so
// opening never waits for a host callback (a listener that waits for a lock
// the host holds while it opens). The module's unload first waits for the
// closes the stand-in's close thread was handed (the last instance's close
// stops and joins the worker), then joins every stopped worker, so no
// module code runs on a thread of ours after the unload; with nothing
// posted and no worker stopped it returns at once. The unload is never
// called from a callback or a rendering thread.
#include <cstdint>

class IEffectBase;

class PluginWorker {
 public:
  // An instance joins when it is built (the first one starts the thread;
  // throws std::system_error when no thread can be started) and leaves
  // before it is destroyed: Leave takes it out of the registry and waits,
  // without holding the instance's mutex, until the worker has left it.
  // Leave is safe to repeat.
  static void Join(IEffectBase* instance);
  static void Leave(IEffectBase* instance);

  // Any thread, the rendering thread too: wakes the worker to look at the
  // instances. No lock, no allocation; one system call at most.
  static void Wake();

  // Tests and fuzz targets turn the worker off to run the queues
  // themselves, so that every run is the same. Turning it off waits until
  // the worker is out of every instance.
  static void SetEnabled(bool enabled);
  static bool Enabled();
  // Whether the thread runs (an instance exists).
  static bool Running();
  // Whether the calling thread is the worker.
  static bool OnWorkerThread();
  // For tests: how many times the worker has woken from its sleep (a post,
  // a busy instance's retry), and how many posts were made.
  static uint64_t WakeUpCount();
  static uint64_t WakePostCount();
  // The module's unload: joins a worker that was told to stop.
  static void JoinStopped();

 private:
  // The thread's body; worker is its own record.
  static void Run(void* worker);
};

// Turns the worker off for a scope (a test's) and back as it was after.
class PluginWorkerOff {
 public:
  PluginWorkerOff() : mWasEnabled(PluginWorker::Enabled()) { PluginWorker::SetEnabled(false); }
  ~PluginWorkerOff() { PluginWorker::SetEnabled(mWasEnabled); }
  PluginWorkerOff(const PluginWorkerOff&) = delete;
  PluginWorkerOff& operator=(const PluginWorkerOff&) = delete;

 private:
  bool mWasEnabled;
};
