#pragma once
// Decibels to linear gain, 10^(dB / 20) written as e^(dB x ln(10) / 20):
// every level rule uses this one constant, so that gains agree bit for bit
// wherever they are computed.
#include <cmath>

inline constexpr double kDbToLn = 0.1151292546497;

inline double DbToGain(double dB) { return std::exp(dB * kDbToLn); }
