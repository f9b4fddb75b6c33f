// IIR low-pass/high-pass design of one processor level: analog prototype
// poles, state-space realisation, frequency mapping, bilinear transform,
// eigenvalues of the discrete state matrix as the digital poles, then the
// polynomial expansion and the gain normalisation.
//
// Levels share the algorithm; DesignTraits names where they differ: fused
// multiply-adds at 3-4, and the grouping of the normalisation sum.
#include <cmath>

#include "vector/frame/level.h"
#include "vector/frame/memory_levels.h"
#include "vector/math/vm_level_entries.h"
#include "vector/math/vm_trig.h"
#include "vector/signal/iir.h"
#include "vector/signal/iir_design_levels.h"
#include "vector/signal/iir_levels.h"
#include "vector/signal/iir_state.h"
#include "vector/signal/scalar_math.h"
#include "vector/signal/x87_control.h"

namespace vp::VP_NS {
namespace {

// Each value names an order of additions. The mathematical sum is the same, but rounding differs,
// so changing an order can change the last bits of the taps.
enum class SumOrder { EightLanes, InOrder, FourLanesThenEach, FourLanesRestLast };

// Both members are fixed at compile time from the level, so code for the other levels sits in
// discarded branches or constant switches.
template <int L>
struct DesignTraits {
  static constexpr bool kFused = L >= 3;
  static constexpr SumOrder kSum = L <= 1   ? SumOrder::EightLanes
                                   : L == 2 ? SumOrder::InOrder
                                   : L == 3 ? SumOrder::FourLanesThenEach
                                            : SumOrder::FourLanesRestLast;
};
using Traits = DesignTraits<kLevel>;

// Called only where the level fuses (the other calls are discarded branches).
[[maybe_unused]] inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
// Computes a * b + c with one rounding on fused levels and two on the others.
inline double mulAdd(double a, double b, double c) {
  if constexpr (Traits::kFused) return fused(a, b, c);
  else return a * b + c;
}

// Absolute, not scaled by the matrix: eliminate() compares it with pivots and
// IirDesignInvertMatrix also with the finished determinant.
constexpr double kTiny = 0x1p-52;             // singularity threshold of the inverse
constexpr double kQrTol = 5e-14;              // relative split threshold of the QR iteration
constexpr double kTwoPi = 6.283185307179586;  // 0x401921FB54442D18
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// The budget is shared by the whole matrix rather than granted per eigenvalue: order 12 allows 720
// sweeps in total.
constexpr int32_t kSweepsPerOrder = 60;

// The high-accuracy vector-math services of this level on one element;
// their statuses are not examined.
double sqrtHigh(double x) {
  double r = x;
  vpSqrtHighF64(&r, &r, 1);
  return r;
}
double lnHigh(double x) {
  double r = x;
  vpLnHighF64(&r, &r, 1);
  return r;
}
double powHigh(double x, double y) {
  double r = x;
  vpPowConstHighF64(&r, y, &r, 1);
  return r;
}
double sinhHigh(double x) {
  double r;
  vpSinhHighF64(&x, &r, 1);
  return r;
}
double coshHigh(double x) {
  double r;
  vpCoshHighWrapper(&x, &r, 1);
  return r;
}

// Determinant by elimination with column exchanges. With `strict`, a pivot
// row at most kTiny in magnitude is a failure; otherwise it makes the
// determinant +0.
bool eliminate(double* w, int32_t n, bool strict, double* det) {
  // The matrix is packed row-major with n as its row length, and it is destroyed by the
  // elimination.
  auto W = [w, n](int32_t i, int32_t j) -> double& { return w[i * n + j]; };
  double d = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    double piv = W(k, k), big = __builtin_fabs(piv);
    int32_t c0 = k;
    // The search runs along row k, so the exchange below swaps columns. Each exchange flips the
    // sign of the determinant.
    for (int32_t c = k + 1; c < n; ++c)
      if (__builtin_fabs(W(k, c)) > big) {
        piv = W(k, c);
        big = __builtin_fabs(piv);
        c0 = c;
      }
    if (big <= kTiny) {
      if (strict) return false;
      *det = 0.0;
      return true;
    }
    if (c0 != k) {
      for (int32_t r = k; r < n; ++r) {
        const double t = W(r, k);
        W(r, k) = W(r, c0);
        W(r, c0) = t;
      }
      d = -d;
    }
    d = d * piv;
    // Scaling the row makes its diagonal 1, so the factor for a lower row is simply that row's
    // entry in column k. The pivot is kept in piv because the first division overwrites W(k, k).
    for (int32_t c = k; c < n; ++c) W(k, c) = W(k, c) / piv;
    for (int32_t r = k + 1; r < n; ++r) {
      // Copied first because the pass at c == k overwrites W(r, k). For rows (1, 2) and (3, 4),
      // the exchange gives (2, 1) and (4, 3), d becomes -2, f is 4, the last pivot is 3 - 0.5 * 4
      // = 1, and the result is -2.
      const double f = W(r, k);
      for (int32_t c = k; c < n; ++c) {
        if constexpr (Traits::kFused) W(r, c) = fused(-W(k, c), f, W(r, c));
        else W(r, c) = W(r, c) - W(k, c) * f;
      }
    }
  }
  *det = d;
  return true;
}

}  // namespace

// Inverts by cofactors: each entry is a signed minor divided by the determinant. The source is
// read again for every minor, so neither work nor dst may overlap it. work needs n * n doubles. A
// singular matrix is reported before anything is written to dst.
VectorStatus IirDesignInvertMatrix(const double* src, int32_t srcRow, int32_t srcCol,
                                   double* work, double* dst, int32_t dstRow, int32_t dstCol,
                                   int32_t n) {
  if (!src || !dst || !work) return iir::kNullPointer;
  if (n < 1) return iir::kLengthError;
  // Strides are in bytes, so they must be positive multiples of the size of a double.
  for (int32_t s : {srcRow, srcCol, dstRow, dstCol})
    if (s < 1 || s % 8 != 0) return iir::kStrideError;
  auto S = [&](int32_t i, int32_t j) {
    return *reinterpret_cast<const double*>(reinterpret_cast<const uint8_t*>(src) +
                                            int64_t{i} * srcRow + int64_t{j} * srcCol);
  };
  auto Dst = [&](int32_t i, int32_t j) -> double& {
    return *reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(dst) + int64_t{i} * dstRow +
                                      int64_t{j} * dstCol);
  };
  if (n == 1) {
    const double v = S(0, 0);
    // Written as a negated comparison so that NaN is refused together with tiny values.
    if (!(__builtin_fabs(v) > kTiny)) return iir::kSingularMatrix;
    Dst(0, 0) = 1.0 / v;
    return iir::kOk;
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) work[i * n + j] = S(i, j);
  double det;
  if (!eliminate(work, n, true, &det)) return iir::kSingularMatrix;
  // Pivots that each pass the threshold can still multiply to less than it: two pivots of 1e-9
  // give 1e-18.
  if (__builtin_fabs(det) <= kTiny) return iir::kSingularMatrix;
  const double inv = 1.0 / det;
  const int32_t m = n - 1;
  // The minor drops row c and column r but lands in Dst(r, c), which supplies the transpose that
  // the cofactor formula needs. For rows (1, 2) and (3, 4), c = 1 and r = 0 leave the single value
  // 2; the odd sign and inv = -0.5 make it 1.
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t r = 0; r < n; ++r) {
      // Minor without row c and column r.
      for (int32_t i = 0, mi = 0; i < n; ++i) {
        if (i == c) continue;
        for (int32_t j = 0, mj = 0; j < n; ++j) {
          if (j == r) continue;
          work[mi * m + mj++] = S(i, j);
        }
        ++mi;
      }
      double d;
      // Non-strict, because a singular minor only means a zero entry in the inverse. The
      // determinant in inv was taken earlier, so work can be reused here.
      eliminate(work, m, false, &d);
      Dst(r, c) = (((r + c) & 1) ? -d : d) * inv;
    }
  }
  return iir::kOk;
}

// Overwrites a and finds eigenvalues from the bottom of the matrix upwards, splitting off one or
// two at a time. A complex pair takes adjacent slots, negative imaginary part first. The status is
// kOk even when the sweep budget runs out, so callers must look for NaN.
VectorStatus IirDesignEigenvalues(double* a, int32_t N, double* re, double* im) {
  if (N <= 0) return iir::kOk;
  auto A = [a, N](int32_t i, int32_t j) -> double& { return a[i * N + j]; };
  auto fabs = [](double v) { return __builtin_fabs(v); };

  // Reduction to upper Hessenberg form by stabilised elementary transforms.
  for (int32_t m = 1; m <= N - 2; ++m) {
    double x = 0.0;
    int32_t i = m;
    // Taking the largest entry of the column as pivot keeps every multiplier y at most 1 in
    // magnitude, which limits error growth.
    for (int32_t j = m; j < N; ++j)
      if (fabs(A(j, m - 1)) > fabs(x)) {
        x = A(j, m - 1);
        i = j;
      }
    if (i != m) {
      for (int32_t t = m - 1; t < N; ++t) {
        const double v = A(i, t);
        A(i, t) = A(m, t);
        A(m, t) = v;
      }
      // The row exchange has to be matched by the same column exchange, otherwise the eigenvalues
      // would change.
      for (int32_t t = 0; t < N; ++t) {
        const double v = A(t, i);
        A(t, i) = A(t, m);
        A(t, m) = v;
      }
    }
    if (x != 0.0) {
      for (int32_t i2 = m + 1; i2 < N; ++i2) {
        double y = A(i2, m - 1);
        if (y == 0.0) continue;
        y = y / x;
        // The multiplier stays in the slot that is mathematically zero now. Nothing reads it as a
        // matrix entry, because each sweep first clears the positions below the subdiagonal that
        // it uses.
        A(i2, m - 1) = y;
        for (int32_t j = m; j < N; ++j) {
          if constexpr (Traits::kFused) A(i2, j) = fused(-y, A(m, j), A(i2, j));
          else A(i2, j) = A(i2, j) - y * A(m, j);
        }
        // Adding y times column i2 to column m applies the inverse of the row operation,
        // completing the similarity transform.
        for (int32_t j = 0; j < N; ++j) {
          if constexpr (Traits::kFused) A(j, m) = fused(y, A(j, i2), A(j, m));
          else A(j, m) = A(j, m) + y * A(j, i2);
        }
      }
    }
  }

  // Sums the Hessenberg part only, and serves as the scale when the diagonal entries used in the
  // split test are both zero.
  double anorm = 0.0;
  for (int32_t i = 0; i < N; ++i)
    for (int32_t j = i > 0 ? i - 1 : 0; j < N; ++j) anorm = anorm + fabs(A(i, j));

  // Double-shift QR. Convergent inputs need a few sweeps per eigenvalue;
  // the bound stops inputs on which the iteration makes no progress, and
  // the eigenvalues it could not isolate come out as NaN.
  const int32_t maxSweeps = kSweepsPerOrder * N;
  int32_t sweeps = 0;
  int32_t nn = N - 1;
  while (nn >= 0) {
    // Scans upwards for a negligible subdiagonal entry. The active block is rows l to nn: size one
    // yields a real eigenvalue, size two is solved directly, and a larger one gets another sweep.
    int32_t l = nn;
    for (; l >= 1; --l) {
      double s = fabs(A(l - 1, l - 1)) + fabs(A(0, 0));
      if (s == 0.0) s = anorm;
      if (fabs(s * kQrTol) >= fabs(A(l, l - 1))) break;
    }
    double x = A(nn, nn);
    if (l == nn) {
      re[nn] = x;
      im[nn] = 0.0;
      --nn;
      continue;
    }
    double y = A(nn - 1, nn - 1);
    double w = A(nn, nn - 1) * A(nn - 1, nn);
    if (l == nn - 1) {
      // The eigenvalues of the trailing 2 by 2 block are x + p plus or minus the square root of q.
      // For rows (1, 2) and (3, 4): p = -1.5, w = 6, q = 8.25.
      const double p = 0.5 * (y - x);
      const double q = mulAdd(p, p, w);
      double z = vpScalarSqrt(fabs(q));
      if (q >= 0.0) {
        // Giving the root the sign of p avoids cancellation. The other eigenvalue then comes from
        // the product, as -w / z: in the example z is about -4.372, giving -0.372 and 5.372.
        z = p < 0.0 ? p - fabs(z) : p + fabs(z);
        re[nn - 1] = re[nn] = x + z;
        if (z != 0.0) re[nn] = x - w / z;
        im[nn - 1] = im[nn] = 0.0;
      } else {
        re[nn - 1] = re[nn] = x + p;
        im[nn] = z;
        im[nn - 1] = -z;
      }
      nn -= 2;
      continue;
    }
    if (++sweeps > maxSweeps) {
      // Indices above nn were already isolated and keep their values.
      for (int32_t i = 0; i <= nn; ++i) re[i] = im[i] = __builtin_nan("");
      break;
    }
    double p = 0, q = 0, r = 0, z = 0, s = 0;
    // Looks for the row where the sweep can start. p, q and r are the first column of the
    // double-shifted product, scaled by their sum; both shifts enter only through x, y and w, so
    // complex shifts need no complex arithmetic. The loop ends at l at the latest, which is at
    // most nn - 2 here.
    int32_t m = nn - 2;
    for (;; --m) {
      z = A(m, m);
      r = x - z;
      s = y - z;
      double rs;
      if constexpr (Traits::kFused) rs = fused(r, s, -w);
      else rs = r * s - w;
      p = rs / A(m + 1, m) + A(m, m + 1);
      q = ((A(m + 1, m + 1) - r) - s) - z;
      r = A(m + 2, m + 1);
      s = (fabs(p) + fabs(q)) + fabs(r);
      p = p / s;
      q = q / s;
      r = r / s;
      if (m == l) break;
      const double lhs = fabs((fabs(p) * kQrTol) * ((fabs(z) + fabs(A(m - 1, m - 1))) +
                                                    fabs(A(m + 1, m + 1))));
      if (lhs >= fabs(A(m, m - 1) * (fabs(q) + fabs(r)))) break;
    }
    // Clears stored multipliers and leftovers of earlier sweeps, which the steps below would
    // otherwise read as matrix entries.
    for (int32_t i = m + 2; i <= nn; ++i) {
      A(i, i - 2) = 0.0;
      if (i != m + 2) A(i, i - 3) = 0.0;
    }
    for (int32_t k = m; k <= nn - 1; ++k) {
      // After the first step, the reflection is built from the bulge that the previous step left
      // in column k - 1. The last step spans only two rows, so r is zero there.
      if (k != m) {
        p = A(k, k - 1);
        q = A(k + 1, k - 1);
        r = k != nn - 1 ? A(k + 2, k - 1) : 0.0;
        x = (fabs(p) + fabs(q)) + fabs(r);
        if (x != 0.0) {
          p = p / x;
          q = q / x;
          r = r / x;
        }
      }
      double sq;
      if constexpr (Traits::kFused) sq = fused(p, p, fused(r, r, q * q));
      else sq = (r * r + q * q) + p * p;
      s = vpScalarSqrt(sq);
      // With the sign of p, the sum p + s below cannot cancel.
      if (p < 0.0) s = -s;
      // A zero vector needs no reflection, and going on would divide by zero.
      if (s == 0.0) continue;
      if (k == m) {
        if (l != m) A(k, k - 1) = -A(k, k - 1);
      } else {
        // x undoes the scaling of p, q and r, so this is the full-size entry left after the
        // reflection.
        A(k, k - 1) = -(x * s);
      }
      // Splits the reflection into a column (x, y, z) and a row (1, q, r). For p = 3, q = 4, r =
      // 0: s = 5, x = 1.6, y = 0.8, q = 0.5. Applied to (3, 4), u is 5 and the result is (-5, 0).
      p = p + s;
      x = p / s;
      y = q / s;
      z = r / s;
      q = q / p;
      r = r / p;
      const bool three = k != nn - 1;
      for (int32_t j = k; j <= nn; ++j) {
        double u;
        if constexpr (Traits::kFused) {
          u = fused(q, A(k + 1, j), A(k, j));
          if (three) {
            u = fused(r, A(k + 2, j), u);
            A(k + 2, j) = fused(-z, u, A(k + 2, j));
          }
          A(k + 1, j) = fused(-y, u, A(k + 1, j));
          A(k, j) = fused(-x, u, A(k, j));
        } else {
          u = A(k, j) + q * A(k + 1, j);
          if (three) {
            u = u + r * A(k + 2, j);
            A(k + 2, j) = A(k + 2, j) - u * z;
          }
          A(k + 1, j) = A(k + 1, j) - u * y;
          A(k, j) = A(k, j) - u * x;
        }
      }
      // Below row k + 3 the three columns hold only zeros, so the column update stops there. Rows
      // above l are left alone because only eigenvalues are wanted, not the full triangular form.
      const int32_t top = nn < k + 3 ? nn : k + 3;
      for (int32_t i = l; i <= top; ++i) {
        double u;
        if constexpr (Traits::kFused) {
          u = fused(x, A(i, k), y * A(i, k + 1));
          if (three) {
            u = fused(z, A(i, k + 2), u);
            A(i, k + 2) = fused(-u, r, A(i, k + 2));
          }
          A(i, k + 1) = fused(-u, q, A(i, k + 1));
        } else {
          u = x * A(i, k) + y * A(i, k + 1);
          if (three) {
            u = u + z * A(i, k + 2);
            A(i, k + 2) = A(i, k + 2) - u * r;
          }
          A(i, k + 1) = A(i, k + 1) - u * q;
        }
        A(i, k) = A(i, k) - u;
      }
    }
  }
  return iir::kOk;
}

VectorStatus ZeroComplexF64(double* dst, int32_t n) { return vpZeroComplexF64(dst, n); }

VectorStatus CopyComplexF64(const double* src, double* dst, int32_t n) {
  return vpCopyComplexF64(src, dst, n);
}

// Turns poles into a chain of first- and second-order sections. p is reordered in place, complex
// pairs first and real poles last; F, G and H are work space. A is n by n, row-major.
void IirDesignPolesToStateSpace(double* p, double* A, double* B, double* C, double* D,
                                double* F, double k, double* G, int32_t* H, int32_t n,
                                double* /*M*/) {
  auto sq = [](double re, double im) { return mulAdd(re, re, im * im); };
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum = sum + sq(p[2 * i], p[2 * i + 1]);
  const double norm = vpScalarSqrt(sum);
  // The tolerance grows with the order and with the norm of all poles. A pole counts as real when
  // its imaginary part is at most tol times its modulus, which absorbs the rounding of a sine that
  // should be zero.
  const double tol = mulAdd(n * 2.220446049250313e-10, norm, 0x1p-52);
  CopyComplexF64(p, F, n);
  vpZeroI32(H, n);
  ZeroComplexF64(G, n);
  int32_t nr = 0;
  for (int32_t i = 0; i < n; ++i)
    if (vpScalarSqrt(sq(p[2 * i], p[2 * i + 1])) * tol >= __builtin_fabs(p[2 * i + 1]))
      H[nr++] = i;
  const int32_t nc = n - nr;
  // Real poles go to the tail of G, at the same indices they will take in p.
  for (int32_t j = 0; j < nr; ++j) G[2 * (n - 1 - j)] = p[2 * H[j]];
  for (int32_t q = n - 1; q >= n - nr + 1; --q)
    if (G[2 * (q - 1)] > G[2 * q]) {
      const double t = G[2 * (q - 1)];
      G[2 * (q - 1)] = G[2 * q];
      G[2 * q] = t;
    }
  if (nc > 0) {
    auto swap2 = [F](int32_t a, int32_t b) {
      for (int c = 0; c < 2; ++c) {
        const double t = F[2 * a + c];
        F[2 * a + c] = F[2 * b + c];
        F[2 * b + c] = t;
      }
    };
    // H is ascending, so one cursor is enough to skip the real poles while the complex ones are
    // packed to the front of F.
    for (int32_t i = 0, j = 0, h = 0; i < n; ++i) {
      if (h < nr && H[h] == i) {
        ++h;
        continue;
      }
      F[2 * j] = p[2 * i];
      F[2 * j + 1] = p[2 * i + 1];
      ++j;
    }
    // Conjugates share their real part, up to rounding, so sorting by it puts them side by side.
    // The next loop then orders each pair by imaginary part.
    for (int32_t pass = 0; pass < nc; ++pass)
      for (int32_t j = 0; j + 1 < nc; ++j)
        if (F[2 * j] > F[2 * (j + 1)]) swap2(j, j + 1);
    for (int32_t j = 0; j < nc - 1; j += 2)
      if (F[2 * j + 1] > F[2 * j + 3]) swap2(j, j + 1);
    CopyComplexF64(F, p, nc);
    for (int32_t j = nc; j < n; ++j) {
      p[2 * j] = G[2 * j];
      p[2 * j + 1] = 0.0;
    }
  }

  vpZeroF64(A, n * n);
  vpZeroF64(B, n);
  vpZeroF64(C, n);
  double d = 1.0;
  const int32_t odd = n & 1;
  // An odd order starts with the section 1 / (s - p) for the last pole. Setting d to zero
  // afterwards keeps the input out of later sections.
  if (odd) {
    A[0] = p[2 * (n - 1)];
    B[0] = 1.0;
    C[0] = 1.0;
    d = 0.0;
  }
  for (int32_t i = 0; i < (n - odd) / 2; ++i) {
    // Each pair gives the denominator with linear coefficient s and constant term q. Poles -1 + 2i
    // and -1 - 2i give s = 2 and q = 5.
    const double a = p[4 * i], b = p[4 * i + 1], c = p[4 * i + 2], e = p[4 * i + 3];
    const int32_t o = 2 * i + odd;
    const double s = (0.0 - a) - c;
    double q;
    if constexpr (Traits::kFused) q = fused(a, c, -(b * e));
    else q = a * c - b * e;
    double wn = vpScalarSqrt(__builtin_fabs(q));
    // A zero product would make g infinite; any nonzero wn serves, since it only scales the second
    // state.
    if (wn == 0.0) wn = 1.0;
    const double g = 1.0 / wn;
    A[o * n + o] = -s;
    A[o * n + o + 1] = -(g * q);
    A[(o + 1) * n + o] = wn;
    // Feeds the previous section's output into this one. It must run before C is cleared, because
    // C still describes that output.
    if (o > 0) A[o * n + o - 1] = C[o - 1];
    B[o] = d;
    for (int32_t t = 0; t <= o; ++t) C[t] = 0.0;
    C[o + 1] = g;
    d = 0.0;
  }
  // Only the last entry of C is nonzero by now, so scaling it scales the whole output.
  C[n - 1] = C[n - 1] * k;
  *D = k * d;
}

// Replaces the continuous system by its bilinear image in place, mapping an eigenvalue p to (1 + h
// p) / (1 - h p) with h = 1 / (2 fs). W needs 4 n * n + 2 n + 5 doubles, which is 605 for order
// 12.
void IirDesignBilinearStateSpace(double* A, double* B, double* C, double* D, int32_t n,
                                 double* W, double fs) {
  if (n < 1) return;
  const size_t nn = static_cast<size_t>(n);
  double* T1 = W;
  double* T2 = W + nn * nn;
  double* Q = W + 2 * nn * nn;
  double* v = W + 3 * nn * nn;
  double* wv = v + nn;
  double* invWork = wv + nn + 5;
  vpZeroF64(T1, n * n);
  vpZeroF64(T2, n * n);
  vpZeroF64(v, n);
  vpZeroF64(wv, n);
  const double t = 1.0 / fs;
  const double r = vpScalarSqrt(t);
  const double h = 0.5 * t;
  for (size_t i = 0; i < nn * nn; ++i) {
    T1[i] = A[i] * h;
    T2[i] = -(A[i] * h);
  }
  for (size_t i = 0; i < nn; ++i) {
    T1[i * nn + i] = T1[i * nn + i] + 1.0;
    T2[i * nn + i] = T2[i * nn + i] + 1.0;
  }
  // Q receives the inverse of I - h A. Row strides are 8 * n because they count bytes.
  IirDesignInvertMatrix(T2, 8 * n, 8, invWork, Q, 8 * n, 8, n);
  auto dot = [](const double* a, size_t as, const double* b, size_t bs, size_t len) {
    double s = a[0] * b[0];
    for (size_t i = 1; i < len; ++i) s = mulAdd(a[i * as], b[i * bs], s);
    return s;
  };
  for (size_t j = 0; j < nn; ++j)
    for (size_t k = 0; k < nn; ++k) A[j * nn + k] = dot(Q + j * nn, 1, T1 + k, nn, nn);
  const double scale = t / r;
  // Results go to v and wv first: the update of D still needs the old B and the unscaled wv, so B
  // and C are replaced last.
  for (size_t i = 0; i < nn; ++i) v[i] = dot(Q + i * nn, 1, B, 1, nn) * scale;
  for (size_t l = 0; l < nn; ++l) wv[l] = dot(C, 1, Q + l, nn, nn);
  *D = mulAdd(h, dot(wv, 1, B, 1, nn), *D);
  for (size_t l = 0; l < nn; ++l) {
    C[l] = wv[l] * r;
    B[l] = v[l];
  }
}

namespace {

// The denominator's value at the evaluation point, summed in the order of
// the level.
double normalisationSum(const double* t, int32_t N, bool highpass) {
  // Bounds are inclusive, and an empty range returns s unchanged.
  auto inOrder = [t](int32_t from, int32_t to, double s) {
    for (int32_t k = from; k <= to; ++k) s = s + t[k];
    return s;
  };
  switch (Traits::kSum) {
    case SumOrder::InOrder:
      return inOrder(0, N, 0.0);
    case SumOrder::EightLanes: {
      if (N <= 6) return inOrder(0, N, 0.0);
      // An even order above 6 is at least 8, so t[8] exists; the other grouping needs only t[7],
      // which order 7 already has.
      if (highpass && N % 2 == 0) {
        const double s = (((t[0] + t[1]) + t[3]) + (t[5] + t[7])) + ((t[2] + t[4]) + (t[6] + t[8]));
        return inOrder(9, N, s);
      }
      const double s = ((t[0] + t[2]) + (t[4] + t[6])) + ((t[1] + t[3]) + (t[5] + t[7]));
      return inOrder(8, N, s);
    }
    case SumOrder::FourLanesThenEach:
    case SumOrder::FourLanesRestLast: {
      if (!highpass || N <= 2) return inOrder(0, N, 0.0);
      // Rounds the N + 1 terms down to whole groups of four: N = 9 puts terms 0 to 7 in lanes and
      // leaves 8 and 9. The two orders differ only in whether these join s one by one or as their
      // own sum.
      const int32_t lanes = (N + 1) / 4 * 4;
      double u[4] = {0.0, 0.0, 0.0, 0.0};
      for (int32_t k = 0; k < lanes; ++k) u[k % 4] = u[k % 4] + t[k];
      const double s = (u[0] + u[2]) + (u[1] + u[3]);
      if (Traits::kSum == SumOrder::FourLanesThenEach) return inOrder(lanes, N, s);
      return s + inOrder(lanes, N, 0.0);
    }
  }
  return 0.0;
}

// Inputs are passed by value, so re and im may point at the variables that supplied them, as the
// gain product in design() does.
void complexMul(double zr, double zi, double pr, double pi, double* re, double* im) {
  if constexpr (Traits::kFused) {
    *re = fused(zr, pr, -(zi * pi));
    *im = fused(zr, pi, zi * pr);
  } else {
    *re = zr * pr - zi * pi;
    *im = pi * zr + zi * pr;
  }
}

// Finds the digital poles numerically, expands them into the denominator, and places all N zeros
// at one point of the unit circle. taps receives 2 N + 2 values. A type other than the two handled
// returns kOk with taps untouched, once the other arguments pass.
VectorStatus design(bool highpass, int32_t N, double* taps, int32_t type, uint8_t* buffer,
                    double freq, double ripple) {
  if (!taps || !buffer) return iir::kNullPointer;
  // Written so that a NaN frequency or ripple is refused too.
  if (!(freq > 0.0) || !(freq < 0.5)) return iir::kDesignFrequencyError;
  if (N < 1 || N > 12) return iir::kDesignOrderError;
  const bool cheby = type == iir::kChebyshevI;
  double e = 0.0;
  if (cheby) {
    if (!(ripple <= 29.0) || !(ripple > 0.0)) return iir::kDesignRippleError;
    // A ripple so small that 10^(r/10) rounds to 1 has no prototype.
    e = powHigh(10.0, ripple * 0.1);
    if (e - 1.0 == 0.0) return iir::kDesignRippleError;
  }
  if (type != iir::kButterworth && !cheby) return iir::kOk;
  const uint32_t savedCw = cheby ? vpGetX87ControlWord() : 0;

  // Regions: real work, complex work, index list, eigenvalue parts, scratch.
  uint8_t* r0 = iir::alignUp(buffer, 16);
  double* real = reinterpret_cast<double*>(r0);
  uint8_t* r1 = iir::alignUp(r0 + (highpass ? 6760 : 3040), 16);
  double* cplx = reinterpret_cast<double*>(r1);
  uint8_t* r2 = iir::alignUp(r1 + 2480, 16);
  int32_t* index = reinterpret_cast<int32_t*>(r2);
  double* eigRe = reinterpret_cast<double*>(iir::alignUp(r2 + 60, 16));
  double* eigIm = reinterpret_cast<double*>(iir::alignUp(reinterpret_cast<uint8_t*>(eigRe) + 120, 16));
  double* scratch = reinterpret_cast<double*>(iir::alignUp(reinterpret_cast<uint8_t*>(eigIm) + 120, 16));

  // Shifts the arrays from U to A by one element for high-pass; Ainv starts late enough for both
  // layouts.
  const int32_t hp = highpass ? 1 : 0;
  double* vecB = real;
  double* vecC = real + (N + 1);
  double* roots = real + (2 * N + 2);
  double* Q = real + (3 * N + 3);
  double* U = real + (4 * N + 4 + hp);
  double* X = real + (5 * N + 6 + hp);
  double* A = real + (6 * N + 8 + hp);
  double* Ainv = real + (N * N + 6 * N + 10);
  double* invWork = real + (2 * N * N + 6 * N + 11);
  auto cx = [cplx](int32_t i) { return cplx + 2 * i; };
  double* poles = cx(0);
  double* copy = cx(N + 1);
  // Chebyshev does not use the copy block, so its later blocks start one block earlier.
  double* F = cheby ? cx(N + 1) : cx(2 * N + 2);
  double* G = cheby ? cx(2 * N + 2) : cx(3 * N + 3);
  double* T = cheby ? cx(3 * N + 3) : cx(4 * N + 4);
  double* P = cheby ? cx(4 * N + 5) : cx(5 * N + 6);
  double* Z = cheby ? cx(5 * N + 7) : cx(6 * N + 8);

  // Prewarps the cutoff as tan(pi * freq). The factor 4 in omega cancels h = 0.25 of the bilinear
  // step at fs = 2, so a low-pass pole p ends at (1 + w p) / (1 - w p).
  const double w = vpScalarTan((kTwoPi * freq) * 0.5);
  const double omega = 4.0 * w;
  const double Nd = static_cast<double>(N);
  // Angles lie strictly between 90 and 270 degrees, so the poles are in the left half-plane: N = 2
  // gives 135 and 225 degrees.
  auto angle = [Nd](int32_t k) { return (static_cast<double>(2 * k + 1) * kPi) / (2.0 * Nd) + kHalfPi; };

  double eps = 0.0;
  if (cheby) {
    eps = sqrtHigh(e - 1.0);
    const double inv = 1.0 / eps;
    const double t = sqrtHigh(mulAdd(inv, inv, 1.0));
    // This is asinh(1 / eps) / N written with a logarithm. Its sinh and cosh are the half-axes of
    // the ellipse holding the poles.
    const double mu = lnHigh(t + inv) / Nd;
    const double sh = sinhHigh(mu), ch = coshHigh(mu);
    double th[12], sn[12], cs[12];
    for (int32_t k = 0; k < N; ++k) th[k] = angle(k);
    vpSinCosHighF64(th, sn, cs, N);
    for (int32_t k = 0; k < N; ++k) {
      poles[2 * k] = sh * cs[k];
      poles[2 * k + 1] = ch * sn[k];
    }
  } else {
    const int32_t m = N / 2;
    ZeroComplexF64(poles, N);
    ZeroComplexF64(copy, N);
    // Only the upper half is evaluated; the lower half is its mirror, so pairs are exact
    // conjugates. They are then interleaved, and an odd order adds the real pole -1.
    for (int32_t k = 0; k < m; ++k) {
      const double th = angle(k);
      const double c = vpScalarCos(th);
      const double s = vpScalarSin(th);
      poles[2 * k] = c;
      poles[2 * k + 1] = s;
      poles[2 * (m + k)] = c;
      poles[2 * (m + k) + 1] = -s;
    }
    CopyComplexF64(poles, copy, N);
    for (int32_t j = 0; j < m; ++j) {
      poles[4 * j] = copy[2 * j];
      poles[4 * j + 1] = copy[2 * j + 1];
      poles[4 * j + 2] = copy[2 * (m + j)];
      poles[4 * j + 3] = copy[2 * (m + j) + 1];
    }
    if (N & 1) {
      poles[2 * (N - 1)] = -1.0;
      poles[2 * (N - 1) + 1] = 0.0;
    }
  }

  // Prototype gain: carried through the realisation, never reaches the taps.
  double kr = 1.0, ki = 0.0;
  for (int32_t i = 0; i < N; ++i) complexMul(-poles[2 * i], -poles[2 * i + 1], kr, ki, &kr, &ki);
  if (cheby && N % 2 == 0) kr = kr / sqrtHigh(eps * eps + 1.0);
  double feed = 0.0;
  IirDesignPolesToStateSpace(poles, A, vecB, vecC, &feed, F, kr, G, index, N, scratch);

  const size_t nn = static_cast<size_t>(N) * N;
  // High-pass replaces each pole p by omega / p, which for the state matrix means inverting it. B
  // and C need no matching change, because only the eigenvalues of A are used afterwards.
  if (highpass) {
    IirDesignInvertMatrix(A, 8 * N, 8, invWork, Ainv, 8 * N, 8, N);
    for (size_t i = 0; i < nn; ++i) A[i] = Ainv[i] * omega;
  } else {
    for (size_t i = 0; i < nn; ++i) A[i] = A[i] * omega;
  }
  IirDesignBilinearStateSpace(A, vecB, vecC, &feed, N, scratch, 2.0);
  IirDesignEigenvalues(A, N, eigRe, eigIm);
  for (int32_t j = 0; j < N; ++j) {
    Z[2 * j] = eigRe[N - 1 - j];
    Z[2 * j + 1] = eigIm[N - 1 - j];
  }

  ZeroComplexF64(T, N + 1);
  ZeroComplexF64(P, N + 1);
  P[0] = 1.0;
  // Multiplies the polynomial by one factor 1 - z x per pole. T is completed before P changes, so
  // each product uses old coefficients. Poles 0.5 and 0.25 give 1, -0.75, 0.125.
  for (int32_t m = 0; m < N; ++m) {
    for (int32_t d = 0; d <= m; ++d)
      complexMul(Z[2 * m], Z[2 * m + 1], P[2 * d], P[2 * d + 1], &T[2 * d], &T[2 * d + 1]);
    for (int32_t d = 0; d < N; ++d) {
      P[2 * (d + 1)] = P[2 * (d + 1)] - T[2 * d];
      P[2 * (d + 1) + 1] = P[2 * (d + 1) + 1] - T[2 * d + 1];
    }
  }

  // An even-order Chebyshev response sits at the bottom of its ripple at the reference point: 1 dB
  // gives about 0.891.
  const double g = (cheby && N % 2 == 0) ? vpScalarPow(10.0, (-ripple) / 20.0) : 1.0;
  // Low-pass zeros lie at z = -1 and high-pass zeros at z = 1, so order 2 gives numerators 1, 2, 1
  // and 1, -2, 1.
  const double rho = highpass ? 1.0 : -1.0;
  for (int32_t i = 0; i < N; ++i) roots[i] = rho;
  vpZeroF64(Q, N + 1);
  vpZeroF64(U, N + 1);
  Q[0] = 1.0;
  for (int32_t m = 0; m < N; ++m) {
    for (int32_t d = 0; d <= m; ++d) U[d] = roots[m] * Q[d];
    for (int32_t d = 0; d < N; ++d) Q[d + 1] = Q[d + 1] - U[d];
  }
  // The gain is fixed at z = 1 for low-pass and z = -1 for high-pass, where the powers of z
  // alternate in sign.
  for (int32_t k = 0; k <= N; ++k) X[k] = highpass ? vpScalarCos(static_cast<double>(k) * kPi) : 1.0;
  double terms[13];
  // Imaginary parts are dropped, since conjugate poles cancel them up to rounding.
  for (int32_t k = 0; k <= N; ++k) terms[k] = highpass ? X[k] * P[2 * k] : P[2 * k];
  const double Sa = normalisationSum(terms, N, highpass);
  vpCopyF64(Q, U, N + 1);
  const double scale = g * Sa;
  for (int32_t k = 0; k <= N; ++k) Q[k] = Q[k] * scale;
  double Sb = 0.0;
  // Uses the unscaled numerator kept in U. Scaling by g * Sa / Sb makes the gain at the reference
  // point g. An order 1 low-pass at freq 0.25 has its pole at 0, so Sa = 1, Sb = 2 and the taps
  // are 0.5, 0.5, 1, 0.
  for (int32_t k = 0; k <= N; ++k) Sb = Sb + U[k] * X[k];
  for (int32_t k = 0; k <= N; ++k) taps[k] = Q[k] / Sb;
  // The layout is N + 1 numerator values, then the denominator with its leading 1.
  taps[N + 1] = 1.0;
  for (int32_t k = 1; k <= N; ++k) taps[N + 1 + k] = P[2 * k];

  // Only bit 2 of the control word is compared and put back; other bits stay as they are.
  if (cheby && ((vpGetX87ControlWord() ^ savedCw) & 4)) vpSetX87ControlWord(savedCw & 4, 4);
  return iir::kOk;
}

}  // namespace

// One size covers every order and both filter kinds. High-pass at order 12 uses 9540 bytes of
// fixed regions and 4840 of scratch, 14380 in all, plus alignment padding.
VectorStatus IirDesignBufferSize(int32_t order, int32_t* size) {
  if (!size) return iir::kNullPointer;
  if (order < 1 || order > 12) return iir::kDesignOrderError;
  *size = 16800;
  return iir::kOk;
}

// freq is a fraction of the sampling rate, strictly between 0 and 0.5. ripple is in decibels and
// is ignored for Butterworth.
VectorStatus IirDesignLowpassF64(int32_t order, double* taps, int32_t type, uint8_t* buffer,
                                 double freq, double ripple) {
  return design(false, order, taps, type, buffer, freq, ripple);
}

VectorStatus IirDesignHighpassF64(int32_t order, double* taps, int32_t type, uint8_t* buffer,
                                  double freq, double ripple) {
  return design(true, order, taps, type, buffer, freq, ripple);
}

}  // namespace vp::VP_NS
