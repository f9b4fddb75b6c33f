#pragma once
// What the engine needs of the plug-in that hosts it. The main plug-in class
// implements it over its framework base; tests fake it. Called on the audio
// thread inside the render call, except where noted.
#include <cstdint>

// The host's musical time as the engine reads it. The engine keeps the
// record between calls: a field the host does not supply keeps its value.
struct EngineTransport {
  double tempo = 120.0;
  double beatPosition = 0.0;  // in quarter notes
  int32_t numerator = 4;
  int32_t denominator = 4;
  bool playing = false;
};

class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // The rate the host renders at: 8000..192000 Hz where the plug-in is the
  // host's; any other value is held to that range.
  virtual double HostSampleRate() = 0;
  // The host's tempo in BPM (the last one it gave).
  virtual double HostTempo() = 0;
  virtual void ReadHostTransport(EngineTransport* transport) = 0;
  // Reports the plug-in's latency in samples to the host.
  virtual void ApplyLatency(int32_t samples) = 0;
  // Whether the host connected input channel `channel` (2 and 3 are the
  // side-chain bus).
  virtual bool InputConnected(int32_t channel) = 0;
  // The editor's redraw rate (25).
  virtual int32_t EditorFramesPerSecond() = 0;
  // A message for the editor (code of the message table); recorded, shown
  // by the editor's own thread.
  virtual void PostMessage(int32_t code) = 0;
  // Engine::RunMemoryTasks is wanted: a line was switched on, or a reset
  // gave a running line new memory (which should become resident before
  // the line writes there) or let go of memory that held audio. On the
  // audio thread this only asks for it to run soon on another thread,
  // without waiting; another thread may run it at once.
  virtual void MemoryTasksWanted() {}
  // Engine::RunMemoryTasks, which calls this, left memory it could not make
  // resident (no memory for now, or a signal came): it is wanted again at
  // the worker's next pass, never at once.
  virtual void MemoryTasksAgain() {}
};
