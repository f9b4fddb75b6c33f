#pragma once
// The plug-in's worker: one thread for the whole process that runs the
// parameter changes the rendering thread had to leave (see IEffectBase,
// "the rendering thread and parameter hand-over").
//
// This departs from the plug-in's design elsewhere, where nothing runs of
// its own and a set-parameter call runs the handler on the caller's thread.
// The plug-in keeps this one thread of its own because a host that
// automates on its rendering thread, or renders and automates on one thread
// (an offline bounce), may never call in on another thread: a change that
// must build or replace objects, or re-define a parameter, would otherwise
// wait for an editor tick or an unrelated host call, and take effect at a
// moment that depends on them.
//
// The thread is started by the first instance and joined when the last one
// leaves; it is held on the heap, never as a static object, so a host that
// exits with instances still open does not end in a static thread's
// destructor. It looks at the instances every few milliseconds, and at once
// after a wake, which the rendering thread gives with one atomic store (no
// lock, no system call). It try-locks an instance's mutex and skips a busy
// instance until its next look. Its registry lock is a leaf: never held
// while another lock is taken.
class IEffectBase;

class PluginWorker {
 public:
  // An instance joins when it is built (the first one starts the thread;
  // throws std::system_error when no thread can be started) and leaves
  // before it is destroyed: Leave takes it out of the registry and waits,
  // without holding the instance's mutex, until the worker has left it; the
  // last instance to leave joins the thread. Leave is safe to repeat.
  static void Join(IEffectBase* instance);
  static void Leave(IEffectBase* instance);

  // Any thread, the rendering thread too: asks the worker to look at the
  // instances now rather than at its next own turn.
  static void Wake();

  // Tests and fuzz targets turn the worker off to run the queues
  // themselves, so that every run is the same. Turning it off waits until
  // the worker is out of every instance.
  static void SetEnabled(bool enabled);
  static bool Enabled();
  // Whether the thread runs (an instance exists).
  static bool Running();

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
