#pragma once
// The Chebyshev type I low-pass and high-pass of order 2 or 4 as
// second-order sections, one for each pole pair of the analog prototype,
// taken through the bilinear transform with the cut-off pre-warped
// (tan(pi f)). The product of the sections is the response of the single
// direct form the vector library designs for the same order, cut-off and
// ripple (the pass band's peak at unit gain), without its iteration: a
// closed form, cheap enough for every step of a glide on the rendering
// thread, and a cascade whose sections each carry their own memory.
#include <cstdint>

// Taps for order / 2 sections, six each as a cascade takes them (b0 b1 b2
// a0 a1 a2, a0 = 1), into `sos`. freq is cut-off / rate in (0, 0.5),
// ripple in decibels in (0, 29]. Returns false, with `sos` untouched, for an
// order other than 2 or 4 or values out of those ranges.
//
// Each section passes the untouched end of the band (DC for the low-pass,
// Nyquist for the high-pass) at unit gain, so the signal between them
// stays at the input's level there whatever the cut-off, and a glide moves
// it little; the ripple's gain, the one constant factor (it follows the
// ripple, not the cut-off), goes on the last section, whose output is the
// filter's. The more lightly damped pole pair (the one nearest the unit
// circle) comes first: of the two orders, on moves of a tone, it rang less
// for a high-pass over a tone below its cut-off and no more near the top of
// the range.
bool ChebyshevSections(bool high, int32_t order, double freq, double ripple, double* sos);
