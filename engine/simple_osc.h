#pragma once
// Oscillator base: a frequency, the per-sample phase increment derived from
// it at a fixed 44100 Hz, and a phase, with hooks around a frequency change.
// Effects built on it derive from it and from DSPShell; their owners see
// only the DSPShell part. SetFrequency runs where the block renders (the
// block's own code, or the engine on the audio thread).
namespace KVQ_DSPFunctions {

class SimpleOSC {
 public:
  SimpleOSC() = default;
  virtual ~SimpleOSC() = default;

  virtual void SetFrequency(double value) {
    frequency = value;
    BeforeFrequencyChange();
    phaseIncrement = frequency / sampleRate;
    halfIncrement = phaseIncrement * 0.5;
    AfterFrequencyChange();
  }
  virtual void BeforeFrequencyChange() {}
  virtual void AfterFrequencyChange() {}

  double phase = 0.0;
  double shapeValue = 0.0;
  double thirdValue = 0.0;
  double phaseIncrement = 0.0;
  double frequency = 0.0;
  double halfIncrement = 0.0;
  double sampleRate = 44100.0;
};

}  // namespace KVQ_DSPFunctions
