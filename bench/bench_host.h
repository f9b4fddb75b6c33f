#pragma once
// The host the engine benchmarks give a bare engine: a fixed rate and tempo,
// a stopped transport, two connected inputs and no messages.
#include "engine/engine.h"

class BenchHost : public EngineHost {
 public:
  BenchHost() = default;
  explicit BenchHost(double r) : rate(r) {}
  double HostSampleRate() override { return rate; }
  double HostTempo() override { return 120.0; }
  void ReadHostTransport(EngineTransport*) override {}
  void ApplyLatency(int32_t) override {}
  bool InputConnected(int32_t channel) override { return channel < 2; }
  int32_t EditorFramesPerSecond() override { return 25; }
  void PostMessage(int32_t) override {}
  double rate = 44100.0;
};
