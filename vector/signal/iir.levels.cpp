// IIR state building, delay-line transfer and the filter run, one copy per
// processor level. The levels share the algorithm; IirTraits (iir_steps.h)
// names where they differ.
#include "vector/frame/level.h"
#include "vector/frame/memory_levels.h"
#include "vector/signal/iir_kernels.h"
#include "vector/signal/iir_levels.h"
#include "vector/signal/iir_state.h"
#include "vector/signal/iir_steps.h"

namespace vp::VP_NS {
namespace {

using iirk::fused;

using iirk::Traits;
using iirk::cascadeStep;
using iirk::directStep;

// ---- state building -------------------------------------------------------

template <class T>
void buildDirectMatrix(double* L, const double* ap, int32_t N) {
  // ap[j] = a'_j (j = 1..N); c_j = -a'_j, absent beyond N.
  auto c = [&](int32_t j) { return -ap[j]; };
  // Column m of row j is the weight that the output j samples back has in output m of a group of
  // four, with the recursion already unrolled. Terms beyond order N do not exist, so c2 and c3 are
  // zero for short filters.
  const double c1 = c(1), c2 = N >= 2 ? c(2) : 0.0, c3 = N >= 3 ? c(3) : 0.0;
  auto row = [L](int32_t j) { return L + 4 * static_cast<size_t>(j - 1); };
  for (int32_t j = 1; j <= N; ++j) row(j)[0] = c(j);
  // Output 1 sees the past directly through c(j + 1) and again through output 0 times c1. With N =
  // 2, c1 = 0.5 and c2 = 0.25, row 1 gets 0.25 + 0.25 = 0.5 and row 2 gets 0.125.
  for (int32_t j = 1; j <= N; ++j) {
    double v = c(j) * c1;
    if (j + 1 <= N) v = v + c(j + 1);
    row(j)[1] = v;
  }
  for (int32_t j = 1; j <= N; ++j) {
    const double* r = row(j);
    double v;
    if constexpr (T::kFused) v = fused(c1, r[1], c2 * r[0]);
    else v = c1 * r[1] + c2 * r[0];
    if (j + 2 <= N) v = v + c(j + 2);
    row(j)[2] = v;
  }
  // Each column reads the columns to its left, so they must be built in this order. The fused and
  // plain forms are the same sum and differ only in rounding.
  for (int32_t j = 1; j <= N; ++j) {
    const double* r = row(j);
    double v;
    if constexpr (T::kFused) v = fused(c3, r[0], fused(c1, r[2], c2 * r[1]));
    else v = (c1 * r[2] + c2 * r[1]) + c3 * r[0];
    if (j + 3 <= N) v = v + c(j + 3);
    row(j)[3] = v;
  }
  // Row 1 doubles as the impulse response h1, h2, h3 of the recursion. The three rows added after
  // row N weight the group's first three feed-forward values, and their zeros keep an output from
  // seeing a later input; L therefore needs 4(N + 3) doubles.
  const double h1 = row(1)[0], h2 = row(1)[1], h3 = row(1)[2];
  double* in = row(N + 1);
  const double rows[12] = {1.0, h1, h2, h3, 0.0, 1.0, h1, h2, 0.0, 0.0, 1.0, h1};
  for (int i = 0; i < 12; ++i) in[i] = rows[i];
}

// Block table of orders 2..8: 2N+8 rows of 8 columns.
template <class T>
void buildBlockTable(double* Tb, const double* b, const double* ap, int32_t N) {
  // Column k holds the weights of output k of a group of eight. Rows 0 to N + 7 stand for inputs
  // x[-N] to x[7], the remaining N for outputs y[-N] to y[-1]. For N = 2 there are 12 rows: row 2
  // is x[0] and row 10 is y[-2].
  const int32_t rows = 2 * N + 8;
  vpZeroF64(Tb, rows * 8);
  auto at = [Tb](int32_t r, int32_t k) -> double& { return Tb[8 * r + k]; };
  for (int32_t k = 0; k < 8; ++k)
    for (int32_t m = 0; m <= N; ++m) at(k + m, k) = b[N - m];
  // Output j reaches the earlier outputs only through lags greater than j. For N = 2, column 0
  // gets -a2 in row 10 and -a1 in row 11, while column 1 gets just -a2 in row 11.
  for (int32_t j = 0; j < N; ++j)
    for (int32_t m = 0; m <= N - 1 - j; ++m) at(N + 8 + j + m, j) = -ap[N - m];
  // Substitutes the group's own earlier outputs: column k - m is already expressed in inputs and
  // past outputs, so subtracting a_m times it removes y[k - m]. This holds only if the columns are
  // finished from left to right.
  for (int32_t k = 1; k < 8; ++k) {
    for (int32_t r = 0; r < rows; ++r) {
      // Order 2 sums its two lags in a grouping of its own from column 2 on; regrouping would
      // change the last bits of the table.
      if (N == 2 && k >= 2) {
        if constexpr (T::kFused) {
          const double u = fused(ap[1], at(r, k - 1), -at(r, k));
          at(r, k) = fused(-ap[2], at(r, k - 2), -u);
        } else {
          at(r, k) = (-(ap[1] * at(r, k - 1)) - ap[2] * at(r, k - 2)) + at(r, k);
        }
        continue;
      }
      double x = at(r, k);
      const int32_t top = k < N ? k : N;
      if constexpr (T::kFused) {
        int32_t m = 1;
        // Lags are taken two at a time and a leftover one alone: top = 3 subtracts lags 1 and 2
        // together, then lag 3.
        for (; m + 1 <= top; m += 2) {
          const double p = fused(ap[m + 1], at(r, k - m - 1), ap[m] * at(r, k - m));
          x = x - p;
        }
        if (m <= top) x = fused(-ap[m], at(r, k - m), x);
      } else {
        for (int32_t m = 1; m <= top; ++m) x = x + (-ap[m]) * at(r, k - m);
      }
      at(r, k) = x;
    }
  }
}

// Carves the state out of the caller's buffer, scales the taps by 1 / a0 and builds the table its
// block path needs. The state pointer is handed out before a0 is checked, so it is set even when
// kDivideByZero is returned. The buffer must outlive the state.
template <class T>
VectorStatus initDirect(IirState** state, const double* taps, int32_t N, const double* dly,
                        uint8_t* buffer) {
  if (!taps || !state || !buffer) return iir::kNullPointer;
  if (N < 1) return iir::kOrderError;
  const size_t n = static_cast<size_t>(N);
  const size_t lookDoubles = iir::directLookaheadDoubles(N, T::kBlockTable);
  uint8_t* base = iir::alignUp(buffer, 32);
  IirState* s = reinterpret_cast<IirState*>(base);
  *state = s;
  // The kind stays invalid until the state is complete, so a state whose
  // build failed is refused by every later operation.
  s->kind = 0;
  uint8_t* p = base + iir::kHeaderBytes;
  s->taps = reinterpret_cast<double*>(p);
  p += 16 * n + 16;
  s->delayLine = reinterpret_cast<double*>(p);
  // Room for N + 1 doubles rounded up to 16 bytes: N = 2 gives 39 & ~15 = 32 bytes for three
  // values.
  p += (8 * n + 23) & ~size_t{15};
  s->tapPairs = reinterpret_cast<double*>(p);
  p += 16 * n + 16;
  s->lookahead = reinterpret_cast<double*>(p);
  p += 8 * lookDoubles;
  s->workArea = reinterpret_cast<double*>(p);
  s->stepTaps = nullptr;
  s->delayLength = N;
  s->sectionCount = 0;

  if (dly) vpCopyF64(dly, s->delayLine, N);
  else vpZeroF64(s->delayLine, N);
  // This extra slot lies outside delayLength, so loading and saving the delays do not touch it.
  s->delayLine[n] = 0.0;

  const double a0 = taps[n + 1];
  if (a0 == 0.0) return iir::kDivideByZero;
  const double g = 1.0 / a0;
  double* t = s->taps;
  for (size_t k = 0; k <= n; ++k) t[k] = g * taps[k];
  // a0 is dropped, so a'_1 directly follows b_N. For N = 1 the taps 2, 4, 2, 1 become 1, 2, 0.5.
  for (size_t k = 1; k <= n; ++k) t[n + k] = g * taps[n + 1 + k];
  // ap[0] is really b_N, so loops over ap must start at index 1.
  const double* ap = t + n;  // ap[k] = a'_k

  if constexpr (T::kBlockTable) {
    // These orders return without filling tapPairs, so directBlock must branch on exactly the same
    // range and keep them off the paths that use it.
    if (N >= 2 && N <= 8) {
      buildBlockTable<T>(s->lookahead, t, ap, N);
      s->kind = iir::kKindDirect;
      return iir::kOk;
    }
  }
  for (size_t k = 0; k <= n; ++k) s->tapPairs[2 * k] = s->tapPairs[2 * k + 1] = t[k];
  buildDirectMatrix<T>(s->lookahead, ap, N);
  s->kind = iir::kKindDirect;
  return iir::kOk;
}

// The order-2 counterpart of buildDirectMatrix: four weights for y[-1], four for y[-2], then three
// rows for the feed-forward values. With c1 = 0.5 and c2 = 0.25 the first two rows are 0.5, 0.5,
// 0.375, 0.3125 and 0.25, 0.125, 0.125, 0.09375.
template <class T>
void buildSectionLookahead(double* L, double g, double a2, double c1, double c2) {
  double h2, D2, D3, E2, E3;
  if constexpr (T::kFused) {
    h2 = fused(c1, c1, c2);
    // a2 * g equals -c2, so t is -(h2 + c2) and D2 agrees with the plain form up to rounding.
    const double t = fused(a2, g, -h2);
    D2 = -(t * c1);
    const double p = h2 * c2;
    D3 = fused(D2, c1, p);
    E2 = p;
    E3 = fused(c2, c2, p) * c1;
  } else {
    h2 = c1 * c1 + c2;
    D2 = (h2 + c2) * c1;
    D3 = c1 * D2 + h2 * c2;
    E2 = c2 * c2 + c1 * (c1 * c2);
    E3 = c2 * (c1 * c2) + c1 * E2;
  }
  const double v[20] = {c1,  h2,  D2, D3, c2,  c1 * c2, E2,  E3,  1.0, c1,
                        h2,  D2,  0.0, 1.0, c1, h2,      0.0, 0.0, 1.0, c1};
  for (int i = 0; i < 20; ++i) L[i] = v[i];
}

// Lays out and fills a cascade state. Every section is checked and scaled before any derived table
// is built, and a failure at a later section leaves the earlier taps written but the kind at 0.
template <class T>
VectorStatus initCascade(IirState** state, const double* taps, int32_t S, const double* dly,
                         uint8_t* buffer) {
  if (!taps || !state || !buffer) return iir::kNullPointer;
  // A count whose state size the size query refuses has no buffer to live in.
  if (S < 1 || iir::cascadeStateBytes(S) > INT32_MAX) return iir::kOrderError;
  const size_t n = static_cast<size_t>(S);
  uint8_t* base = iir::alignUp(buffer, 32);
  IirState* s = reinterpret_cast<IirState*>(base);
  *state = s;
  s->kind = 0;  // valid only once every section is built
  uint8_t* p = base + iir::kHeaderBytes;
  s->taps = reinterpret_cast<double*>(p);
  // Five doubles a section can end halfway through 16 bytes, so the size is rounded up: one
  // section takes 48 bytes, not 40. The later arrays are multiples of 16 already.
  p += (40 * n + 15) & ~size_t{15};
  s->delayLine = reinterpret_cast<double*>(p);
  p += 16 * n;
  s->tapPairs = reinterpret_cast<double*>(p);
  p += 48 * n;
  s->lookahead = reinterpret_cast<double*>(p);
  p += 160 * n;
  s->stepTaps = reinterpret_cast<double*>(p);
  p += 48 * n;
  s->workArea = reinterpret_cast<double*>(p);
  s->sectionCount = S;
  s->delayLength = 2 * S;

  if (dly) vpCopyF64(dly, s->delayLine, s->delayLength);
  else vpZeroF64(s->delayLine, s->delayLength);

  for (size_t k = 0; k < n; ++k) {
    const double* c = taps + 6 * k;
    if (c[3] == 0.0) return iir::kDivideByZero;
    // A zero b0 is refused with the same status as a zero a0.
    if (c[0] == 0.0) return iir::kDivideByZero;
    const double g = 1.0 / c[3];
    double* t = s->taps + 5 * k;
    t[0] = g * c[0];
    t[1] = g * c[1];
    t[2] = g * c[2];
    t[3] = g * c[4];
    t[4] = g * c[5];
  }
  for (size_t k = 0; k < n; ++k) {
    const double* c = taps + 6 * k;
    const double g = 1.0 / c[3];
    const double b0 = g * c[0], b1 = g * c[1], b2 = g * c[2];
    // The feedback taps are negated here so the recursions can add them, whereas s->taps keeps the
    // sign of a1 and a2.
    const double c1 = (-g) * c[4], c2 = (-g) * c[5];
    double* tp = s->tapPairs + 6 * k;
    tp[0] = tp[1] = b0;
    tp[2] = tp[3] = b1;
    tp[4] = tp[5] = b2;
    double* st = s->stepTaps + 6 * k;
    st[0] = st[1] = b0;
    st[2] = b1;
    st[3] = b2;
    st[4] = c1;
    st[5] = c2;
    // The raw a2 is passed beside g because the fused form multiplies the two inside a single
    // rounding.
    buildSectionLookahead<T>(s->lookahead + 20 * k, g, c[5], c1, c2);
  }
  s->kind = iir::kKindCascade;
  return iir::kOk;
}

// ---- block paths ------------------------------------------------------------

// F Cascade states of one section count over blocks of n samples, one
// state per filter; their sections' recursions run side by side (the
// blocks must not overlap from one filter to another; each may be in
// place). Each filter's values are those of its run alone.
template <class T, int F>
void cascadeBlocks(const double* const (&src)[F], double* const (&dst)[F], int32_t n, IirState* const (&s)[F]) {
  const int32_t S = s[0]->sectionCount;
  // Short runs go sample by sample through all sections. Past this point n is at least 5, so the
  // first two and the last two samples of a block are distinct.
  if (n <= 4 * S) {
    for (int f = 0; f < F; ++f)
      for (int32_t k = 0; k < n; ++k) dst[f][k] = cascadeStep<T>(src[f][k], s[f]);
    return;
  }
  for (int32_t sec = 0; sec < S; ++sec) {
    iirk::SectionRecursion r[F];
    double d0[F], d1[F];
    for (int f = 0; f < F; ++f) {
      const double* x = sec == 0 ? src[f] : dst[f];
      const double* t = s[f]->taps + 5 * sec;
      const double b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[3];
      const double* d = s[f]->delayLine + 2 * sec;
      // Must come before dst is written: from the second section on, x is dst itself, and the
      // first may be in place too.
      iirk::sectionFeedForward(x, s[f]->workArea, n - 2, s[f]->tapPairs + 6 * sec);
      const double x0 = x[0], x1 = x[1];
      double y0, y1;
      if constexpr (T::kFused) {
        y0 = fused(x0, b0, d[0]);
        y1 = fused(x0, b1, fused(b0, x1, fused(-y0, a1, d[1])));
        d0[f] = fused(x[n - 2], b2, b1 * x[n - 1]);
      } else {
        y0 = b0 * x0 + d[0];
        y1 = ((d[1] - a1 * y0) + b0 * x1) + b1 * x0;
        d0[f] = b2 * x[n - 2] + b1 * x[n - 1];
      }
      // Together with d0 this is the input half of the next delays, saved now because the feedback
      // pass may overwrite x.
      d1[f] = b2 * x[n - 1];
      dst[f][0] = y0;
      dst[f][1] = y1;
      r[f] = {s[f]->workArea, dst[f], s[f]->lookahead + 20 * sec, y0, y1};
    }
    // The first two outputs came from the delay line, so the recursion covers the other n - 2 and
    // starts from y0 and y1.
    iirk::sectionFeedback<F>(r, n - 2);
    for (int f = 0; f < F; ++f) {
      const double last2 = r[f].y0, last = r[f].y1;  // dst[n - 2], dst[n - 1]
      // Adds the output half of the delays: d[0] becomes b2 x[n-2] + b1 x[n-1] + c2 y[n-2] + c1
      // y[n-1], and d[1] becomes b2 x[n-1] + c2 y[n-1]. The next block or section run resumes from
      // these.
      const double c1 = r[f].L[0], c2 = r[f].L[4];
      double* d = s[f]->delayLine + 2 * sec;
      if constexpr (T::kFused) {
        d[0] = fused(last, c1, fused(last2, c2, d0[f]));
        d[1] = fused(last, c2, d1[f]);
      } else {
        d[0] = (c2 * last2 + c1 * last) + d0[f];
        d[1] = c2 * last + d1[f];
      }
    }
  }
}

template <class T>
void cascadeBlock(const double* src, double* dst, int32_t n, IirState* s) {
  const double* const in[1] = {src};
  double* const out[1] = {dst};
  IirState* const states[1] = {s};
  cascadeBlocks<T, 1>(in, out, n, states);
}

// Carried state of a Direct block from its last N inputs...
template <class T>
void carryFeedForward(const double* x, int32_t n, IirState* s) {
  const int32_t N = s->delayLength;
  const double* b = s->taps;
  double* d = s->delayLine;
  // Overwrites the delay line instead of adding to it, so the old delays must be used up first.
  // For N = 2, d[0] = b2 x[n-2] + b1 x[n-1] and d[1] = b2 x[n-1]. It needs n >= N.
  for (int32_t i = 0; i < N; ++i) {
    double v = 0.0;
    for (int32_t t = 0; t <= N - 1 - i; ++t) {
      if constexpr (T::kFused) v = fused(b[N - t], x[n - N + i + t], v);
      else v = v + b[N - t] * x[n - N + i + t];
    }
    d[i] = v;
  }
}

// ...and its last N outputs.
template <class T>
void carryFeedback(const double* y, int32_t n, IirState* s) {
  const int32_t N = s->delayLength;
  const double* a = s->taps + N;
  double* d = s->delayLine;
  // Subtracts the feedback share from what carryFeedForward left, so it must run second and once
  // the last N outputs are final.
  for (int32_t i = 0; i < N; ++i) {
    double v = d[i];
    for (int32_t t = 0; t <= N - 1 - i; ++t) {
      if constexpr (T::kFused) v = fused(-a[N - t], y[n - N + i + t], v);
      else v = v - a[N - t] * y[n - N + i + t];
    }
    d[i] = v;
  }
}

// Runs the first N samples through the delay line, computes the rest from earlier inputs and
// outputs, then rebuilds the delay line from the block's tail. Blocks too short for that go sample
// by sample.
template <class T>
void directBlock(const double* src, double* dst, int32_t n, IirState* s) {
  const int32_t N = s->delayLength;
  if (N < 1) {
    // Never built by the init; kept as the plain scaling the layout allows.
    const double f = s->tapPairs[0];
    for (int32_t k = 0; k < n; ++k) dst[k] = f * src[k];
    return;
  }
  if constexpr (T::kBlockTable) {
    if (N >= 2 && N <= 8) {
      if (n <= N) {
        for (int32_t k = 0; k < n; ++k) dst[k] = directStep<T>(src[k], s);
        return;
      }
      // The block reads inputs after writing earlier outputs, so in place
      // the outputs are staged in the work area.
      double* out = src == dst ? s->workArea : dst;
      for (int32_t k = 0; k < N; ++k) out[k] = directStep<T>(src[k], s);
      // Follows the N steps, which still need the old delays, and precedes the copy, which
      // replaces the inputs when in place.
      carryFeedForward<T>(src, n, s);
      iirk::lowOrderBlock<T::kFused>(src, out + N, n - N, s);
      if (out != dst) vpCopyF64(out, dst, n);
      carryFeedback<T>(dst, n, s);
      return;
    }
  }
  if (n <= 4 * N) {
    for (int32_t k = 0; k < n; ++k) dst[k] = directStep<T>(src[k], s);
    return;
  }
  // The feed-forward pass reads src before the steps below write to dst, which keeps filtering in
  // place correct.
  iirk::directFeedForward(src, s->workArea, n - N, s->tapPairs, N);
  for (int32_t k = 0; k < N; ++k) dst[k] = directStep<T>(src[k], s);
  // Has to run before directFeedback, which would overwrite the last N inputs when in place; the N
  // steps above touch only the start of the block.
  carryFeedForward<T>(src, n, s);
  iirk::directFeedback(s->workArea, dst, n - N, s->lookahead, N);
  carryFeedback<T>(dst, n, s);
}

// A run of n samples in pieces of at most the work area's block:
// piece(at, len) for each, in order.
template <class Piece>
void inPieces(int32_t n, Piece piece) {
  for (int32_t done = 0; done < n;) {
    const int32_t len = n - done < iir::kBlock ? n - done : iir::kBlock;
    piece(done, len);
    done += len;
  }
}

template <class T>
VectorStatus run(const double* src, double* dst, int32_t n, IirState* s) {
  // Any kind other than Cascade is run as Direct, so callers must have checked validKind first.
  // The delay line carries the filter from one piece to the next.
  const bool cascade = s->kind == iir::kKindCascade;
  inPieces(n, [&](int32_t at, int32_t len) {
    if (cascade) cascadeBlock<T>(src + at, dst + at, len, s);
    else directBlock<T>(src + at, dst + at, len, s);
  });
  return iir::kOk;
}

// A caller's memory into the state, and back: a few values each way, plain
// copies without a call per copy.
void takeDelay(IirState* s, const double* dly) {
  for (int32_t i = 0; i < s->delayLength; ++i) s->delayLine[i] = dly[i];
}
void giveDelay(const IirState* s, double* dly) {
  for (int32_t i = 0; i < s->delayLength; ++i) dly[i] = s->delayLine[i];
}

// Half-open ranges: blocks that merely touch, such as [0, 4) and [4, 8), do not overlap.
bool overlap(const double* a, int64_t na, const double* b, int64_t nb) { return a < b + nb && b < a + na; }

// Whether two filters' blocks can run side by side: two Cascade states of
// one section count, and nothing one filter writes is what the other reads
// or writes.
bool cascadePair(const double* src0, double* dst0, const double* src1, double* dst1, int32_t n, IirState* s0,
                 IirState* s1, double* dly0, double* dly1) {
  // A false result is not an error: the caller then filters one after the other, and those calls
  // report any bad argument. One state used twice is excluded because both runs would share its
  // delay line and work area.
  if (!src0 || !dst0 || !src1 || !dst1 || !s0 || !s1 || !dly0 || !dly1 || n < 1 || s0 == s1) return false;
  if (s0->kind != iir::kKindCascade || s1->kind != iir::kKindCascade) return false;
  if (s0->sectionCount != s1->sectionCount) return false;
  const int64_t m = s0->delayLength;
  // The two sources are not compared, since reading the same input twice changes nothing.
  return !overlap(dst0, n, src1, n) && !overlap(dst0, n, dst1, n) && !overlap(dst1, n, src0, n) &&
         !overlap(dly0, m, dly1, m);
}

}  // namespace

// ---- level entries ------------------------------------------------------------

VectorStatus IirCascadeStateSize(int32_t sections, int32_t* size) {
  if (!size) return iir::kNullPointer;
  if (sections < 1) return iir::kOrderError;
  // The size is compared in 64 bits before narrowing. The arrays take 312 bytes a section, so
  // 7,000,000 sections would need over 2,184,000,000 bytes and are refused, with *size left
  // unwritten.
  const int64_t bytes = iir::cascadeStateBytes(sections);
  if (bytes > INT32_MAX) return iir::kOrderError;
  *size = static_cast<int32_t>(bytes);
  return iir::kOk;
}

VectorStatus IirInitDirectF64(IirState** state, const double* taps, int32_t order,
                              const double* dly, uint8_t* buffer) {
  return initDirect<Traits>(state, taps, order, dly, buffer);
}

VectorStatus IirInitCascadeF64(IirState** state, const double* taps, int32_t sections,
                               const double* dly, uint8_t* buffer) {
  return initCascade<Traits>(state, taps, sections, dly, buffer);
}

VectorStatus IirLoadDelayF64(IirState* state, const double* src) {
  if (!state) return iir::kNullPointer;
  if (!iir::validKind(state)) return iir::kWrongState;
  // A null source is a request to put the filter at rest, not an error; saving, by contrast,
  // refuses a null destination.
  if (src) vpCopyF64(src, state->delayLine, state->delayLength);
  else vpZeroF64(state->delayLine, state->delayLength);
  return iir::kOk;
}

VectorStatus IirSaveDelayF64(IirState* state, double* dst) {
  if (!state || !dst) return iir::kNullPointer;
  if (!iir::validKind(state)) return iir::kWrongState;
  vpCopyF64(state->delayLine, dst, state->delayLength);
  return iir::kOk;
}

VectorStatus IirFilterF64(const double* src, double* dst, int32_t n, IirState* state) {
  if (!state || !src || !dst) return iir::kNullPointer;
  if (n < 1) return iir::kLengthError;
  if (!iir::validKind(state)) return iir::kWrongState;
  return run<Traits>(src, dst, n, state);
}

VectorStatus IirFilterInPlaceF64(double* x, int32_t n, IirState* state) {
  if (!state || !x) return iir::kNullPointer;
  if (n < 1) return iir::kLengthError;
  if (!iir::validKind(state)) return iir::kWrongState;
  return run<Traits>(x, x, n, state);
}

VectorStatus IirFilterWithDelayF64(const double* src, double* dst, int32_t n, IirState* state, double* dly) {
  if (!state || !src || !dst || !dly) return iir::kNullPointer;
  if (n < 1) return iir::kLengthError;
  if (!iir::validKind(state)) return iir::kWrongState;
  takeDelay(state, dly);
  const VectorStatus st = run<Traits>(src, dst, n, state);
  giveDelay(state, dly);
  return st;
}

VectorStatus IirFilterPairWithDelayF64(const double* src0, double* dst0, double* dly0, IirState* s0,
                                       const double* src1, double* dst1, double* dly1, IirState* s1, int32_t n) {
  // Running in sequence preserves chained use: with src1 equal to dst0 the second filter must see
  // the finished output of the first. The second call is made even when the first fails.
  if (!cascadePair(src0, dst0, src1, dst1, n, s0, s1, dly0, dly1)) {
    const VectorStatus first = IirFilterWithDelayF64(src0, dst0, n, s0, dly0);
    const VectorStatus second = IirFilterWithDelayF64(src1, dst1, n, s1, dly1);
    return first != iir::kOk ? first : second;
  }
  // Both memories are loaded before either is written back, which matches the sequential result
  // only because cascadePair ruled out overlapping memories.
  takeDelay(s0, dly0);
  takeDelay(s1, dly1);
  IirState* const states[2] = {s0, s1};
  inPieces(n, [&](int32_t at, int32_t len) {
    const double* const in[2] = {src0 + at, src1 + at};
    double* const out[2] = {dst0 + at, dst1 + at};
    cascadeBlocks<Traits, 2>(in, out, len, states);
  });
  giveDelay(s0, dly0);
  giveDelay(s1, dly1);
  return iir::kOk;
}

}  // namespace vp::VP_NS
