#pragma once
// Helpers of the effect tests: running a block over a long signal, test
// signals, and spectra (FFTW, Hann window).
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/dsp_shell.h"

namespace fxtest {

using Signal = std::vector<double>;

Signal Sine(double hz, double rate, int64_t n, double amplitude = 1.0);
Signal Impulse(int64_t n, int64_t at = 0);

// Runs `block` over `in` (a whole number of 32-sample blocks), channel 1
// from in to the returned signal; channel 2 reads zeros.
Signal Render(DSPShell& block, const Signal& in);
// Both channels; `in2` may be empty (zeros).
void RenderStereo(DSPShell& block, const Signal& in1, const Signal& in2, Signal* out1, Signal* out2);
// Runs `n` samples of silence through channel 1 (and 2).
void Settle(DSPShell& block, int64_t n);

// Checks that the value of a sample-and-hold output changes exactly every
// `period` samples (after its first change); returns how often it changed.
int HoldChanges(const Signal& y, int period);

struct Spectrum {
  std::vector<double> magnitude;  // bins 0 .. n/2
  double binHz = 0.0;
  // The bin frequency of the largest magnitude between lo and hi Hz.
  double PeakHz(double lo, double hi) const;
  // The largest magnitude (dB) within +-halfWidth Hz of hz.
  double LevelDb(double hz, double halfWidth) const;
};
Spectrum Analyse(const Signal& x, double rate);

// The largest magnitude (dBFS) of what x holds above hz: x, its ends
// tapered over `taper` samples, cut off below hz through its spectrum (a
// brick wall), read between the tapers.
double PeakAboveDb(const Signal& x, double rate, double hz, int64_t taper = 2048);

// The magnitude (dB) of a block's response at hz, from its impulse
// response of n samples.
double ResponseDb(const Signal& impulseResponse, double rate, double hz);
// The frequencies between lo and hi Hz where that response dips to a
// notch (or, with peaks, rises to a peak) standing out by `depthDb` from
// its surroundings, found on a grid a thousandth of hi apart and refined.
std::vector<double> ResponseExtremaHz(const Signal& impulseResponse, double rate, double lo, double hi,
                                      bool peaks, double depthDb);
// Those of a block made at `rate`, settled for a second of silence, from
// its impulse response of a tenth of a second.
std::vector<double> SettledExtremaHz(DSPShell& block, double rate, double lo, double hi, bool peaks, double depthDb);
// Checks that a block set for 44.1 kHz keeps its notches or peaks in hertz
// at 48, 88.2, 96 and 192 kHz: `extremaAt(rate)` finds as many at each
// (at least `fewest` at 44.1 kHz), each within `tolerance` of its ratio 1
// to the one at 44.1 kHz.
void ExpectExtremaKeepTheirHertz(const std::function<std::vector<double>(double rate)>& extremaAt, size_t fewest,
                                 double tolerance);

// The engine value of slot parameter k of effect `id` (and of master
// parameter k of master choice c, 1..7) for a normalised x, as the
// parameter mapping delivers them.
double SlotValue(int32_t id, int32_t k, double x);
double MasterValue(int32_t c, int32_t k, double x, double rate);

}  // namespace fxtest
