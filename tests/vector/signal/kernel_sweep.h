#pragma once
// Sweeps for the kernels of the other sample types: every level that has a
// kernel (from its VP_LEVEL_TABLE), every count up to a limit, source and
// destination offsets around a 16-byte boundary, guard pages behind and in
// front of the data, in place where the kernel allows it, and with
// denormals-are-zero and flush-to-zero off and on. Each call is compared bit
// for bit with a per-level model the test supplies, and must leave the
// rounding, mask, DAZ and FTZ bits of the control register as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "vector/frame/dispatch.h"
#include "vector/kit/kit.h"

namespace sweep {

using vpkit::GuardSide;

// Control register values: defaults, and denormals-are-zero with flush-to-zero.
inline constexpr uint32_t kModes[2] = {0x1F80u, 0x9FC0u};

// The levels in [0, 4] whose slot of `table` is filled and that this
// machine runs; a filled level the machine lacks is reported as skipped.
template <class Fn>
std::vector<int> levelsOf(const vp::LevelTable<Fn>& table) {
  std::vector<int> out;
  for (int l = 0; l <= 4; ++l) {
    if (!table[l]) continue;
    if (vpkit::levelSupported(l)) out.push_back(l);
    else std::printf("[  SKIPPED ] level %d: this processor cannot run it\n", l);
  }
  return out;
}

// Byte offsets (mod 16) for vectors of elements aligned to `align` bytes;
// align 1 gives every offset, odd ones included.
inline std::vector<size_t> offsets(size_t align) {
  std::vector<size_t> v;
  for (size_t o = 0; o < 16; o += align) v.push_back(o);
  return v;
}

struct Layout {
  int n;
  std::vector<size_t> offs;  // one per vector, sources first, dst last
  GuardSide side;
};

inline std::string describe(const Layout& l, int level, uint32_t mode, const char* form) {
  std::ostringstream s;
  s << "level " << level << " n " << l.n << " offsets";
  for (size_t o : l.offs) s << ' ' << o;
  s << (l.side == GuardSide::Front ? " guard front" : " guard back") << " mxcsr " << std::hex << mode << std::dec
    << ' ' << form;
  return s.str();
}

// Every count 1..nMax; each destination offset, paired with the source
// offset at the same position in its list, the next one and the one half a
// list away (so every source offset and every relative alignment occurs);
// the guard page at the back for all of them, in front for the first pairing.
inline void forLayouts(int nMax, const std::vector<std::vector<size_t>>& offs, const std::function<void(const Layout&)>& fn) {
  const std::vector<size_t>& dst = offs.back();
  size_t longest = 0;
  for (const auto& o : offs) longest = std::max(longest, o.size());
  for (int n = 1; n <= nMax; ++n) {
    for (size_t idx = 0; idx < longest; ++idx) {
      std::set<std::vector<size_t>> seen;
      for (size_t shift : {size_t{0}, size_t{1}, longest / 2}) {
        Layout l{n, {}, GuardSide::Back};
        for (size_t v = 0; v + 1 < offs.size(); ++v) l.offs.push_back(offs[v][(idx + shift * (v + 1)) % offs[v].size()]);
        l.offs.push_back(dst[idx % dst.size()]);
        if (!seen.insert(l.offs).second) continue;
        fn(l);
        if (shift == 0) {
          l.side = GuardSide::Front;
          fn(l);
        }
      }
    }
  }
}

// Guarded vector of `count` values of T at a byte offset; values go in and
// out by byte copies, so any offset is fine.
template <class T>
class Vec {
 public:
  Vec(size_t count, size_t offset, GuardSide side) : buf_(count * sizeof(T), offset, side), count_(count) {}
  T* data() const { return reinterpret_cast<T*>(buf_.bytes()); }
  void set(const std::vector<T>& v) const { std::memcpy(buf_.bytes(), v.data(), count_ * sizeof(T)); }
  std::vector<T> get() const {
    std::vector<T> v(count_);
    std::memcpy(v.data(), buf_.bytes(), count_ * sizeof(T));
    return v;
  }
  uintptr_t addr() const { return reinterpret_cast<uintptr_t>(buf_.bytes()); }
  bool intact() const { return buf_.canariesIntact(); }

 private:
  vpkit::GuardedBytes buf_;
  size_t count_;
};

// Equal bit patterns; two NaN also count as equal, because the payload of a
// NaN made from two NaN operands may come from either (the compiler may
// order the operands of a commutative operation either way). Tests of the
// NaN patterns the kernels store themselves compare exact bits.
template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (a != a && b != b) return true;
  }
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
::testing::AssertionResult sameBits(const std::vector<T>& got, const std::vector<T>& want, const std::string& where,
                                    const std::function<std::string(size_t)>& input) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (!sameValue(got[i], want[i])) {
      std::ostringstream s;
      s.precision(17);
      s << where << ": value " << i << " got " << +got[i] << " want " << +want[i] << " (input " << input(i) << ")";
      return ::testing::AssertionFailure() << s.str();
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs `call` under control register `mode` and checks that it kept the
// rounding, mask, DAZ and FTZ bits.
template <class F>
auto underMode(uint32_t mode, F call) {
  vpkit::MxcsrGuard keep;
  vpkit::writeMxcsr(mode);
  auto r = call();
  const uint32_t after = vpkit::readMxcsr();
  EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu) << "control bits changed";
  return r;
}

template <class T>
std::string show(const std::vector<T>& v, size_t first, size_t count) {
  std::ostringstream s;
  s.precision(17);
  for (size_t k = 0; k < count; ++k) s << (k ? "," : "") << +v[first + k];
  return s.str();
}

// One source, one destination: `call(level, src, dst, n)` returns the
// kernel's flag (0 for kernels without one), `model(level, in, n, srcAddr,
// dstAddr, out)` the model's. `per` values make one element (2 for complex).
template <class S, class D>
struct Unary {
  int nMax = 40;
  int per = 1;
  size_t srcAlign = sizeof(S), dstAlign = sizeof(D);
  bool inPlace = true;
  std::vector<int> levels;
  // Called before each layout, for example to draw a scale factor; what it
  // returns goes into failure messages.
  std::function<std::string(std::mt19937_64&)> setup = [](std::mt19937_64&) { return std::string(); };
  std::function<S(std::mt19937_64&)> gen;
  std::function<int(int, const S*, D*, int)> call;
  std::function<int(int, const std::vector<S>&, int, uintptr_t, uintptr_t, std::vector<D>&)> model;

  void run(uint64_t seed) const {
    std::mt19937_64 rng(seed);
    forLayouts(nMax, {offsets(srcAlign), offsets(dstAlign)}, [&](const Layout& l) {
      if (::testing::Test::HasFatalFailure()) return;
      const size_t count = static_cast<size_t>(l.n) * per;
      const std::string params = setup(rng);
      Vec<S> src(count, l.offs[0], l.side);
      Vec<D> dst(count, l.offs[1], l.side);
      std::vector<S> in(count);
      for (S& v : in) v = gen(rng);
      auto input = [&](size_t i) { return show(in, i / per * per, per); };
      for (int level : levels) {
        for (uint32_t mode : kModes) {
          src.set(in);
          std::vector<D> want(count);
          const int wantFlag = underMode(mode, [&] { return model(level, in, l.n, src.addr(), dst.addr(), want); });
          const int flag = underMode(mode, [&] { return call(level, src.data(), dst.data(), l.n); });
          const std::string where = describe(l, level, mode, params.c_str());
          ASSERT_TRUE(sameBits(dst.get(), want, where, input));
          ASSERT_EQ(flag != 0, wantFlag != 0) << where;
          ASSERT_EQ(std::memcmp(src.get().data(), in.data(), count * sizeof(S)), 0) << where << " source changed";
          ASSERT_TRUE(src.intact() && dst.intact()) << where;
          if constexpr (std::is_same_v<S, D>) {
            if (!inPlace) continue;
            src.set(in);
            const int wantIn = underMode(mode, [&] { return model(level, in, l.n, src.addr(), src.addr(), want); });
            const int flagIn = underMode(mode, [&] { return call(level, src.data(), src.data(), l.n); });
            ASSERT_TRUE(sameBits(src.get(), want, where + " in place", input));
            ASSERT_EQ(flagIn != 0, wantIn != 0) << where << " in place";
          }
        }
      }
    });
  }
};

// Addresses of the two sources and the destination of one call.
struct Addrs {
  uintptr_t a, b, d;
};

// Two sources (a, b) and a destination, in place on either source.
template <class T>
struct Binary {
  int nMax = 40;
  int per = 1;
  size_t align = sizeof(T);
  std::vector<int> levels;
  std::function<T(std::mt19937_64&)> genA, genB;
  std::function<int(int, const T*, const T*, T*, int)> call;
  std::function<int(int, const std::vector<T>&, const std::vector<T>&, int, Addrs, std::vector<T>&)> model;

  void run(uint64_t seed) const {
    std::mt19937_64 rng(seed);
    const auto o = offsets(align);
    forLayouts(nMax, {o, o, o}, [&](const Layout& l) {
      if (::testing::Test::HasFatalFailure()) return;
      const size_t count = static_cast<size_t>(l.n) * per;
      Vec<T> a(count, l.offs[0], l.side), b(count, l.offs[1], l.side), d(count, l.offs[2], l.side);
      std::vector<T> ina(count), inb(count);
      for (size_t i = 0; i < count; ++i) ina[i] = genA(rng), inb[i] = genB(rng);
      auto input = [&](size_t i) { return show(ina, i / per * per, per) + " / " + show(inb, i / per * per, per); };
      for (int level : levels) {
        for (uint32_t mode : kModes) {
          const std::string where = describe(l, level, mode, "");
          std::vector<T> want(count);
          a.set(ina);
          b.set(inb);
          const int wantFlag = underMode(mode, [&] { return model(level, ina, inb, l.n, Addrs{a.addr(), b.addr(), d.addr()}, want); });
          const int flag = underMode(mode, [&] { return call(level, a.data(), b.data(), d.data(), l.n); });
          ASSERT_TRUE(sameBits(d.get(), want, where, input));
          ASSERT_EQ(flag != 0, wantFlag != 0) << where;
          ASSERT_TRUE(a.intact() && b.intact() && d.intact()) << where;
          // dst equal to a, then to b.
          const int wantA = underMode(mode, [&] { return model(level, ina, inb, l.n, Addrs{a.addr(), b.addr(), a.addr()}, want); });
          const int flagA = underMode(mode, [&] { return call(level, a.data(), b.data(), a.data(), l.n); });
          ASSERT_TRUE(sameBits(a.get(), want, where + " dst = a", input));
          ASSERT_EQ(flagA != 0, wantA != 0) << where;
          a.set(ina);
          const int wantB = underMode(mode, [&] { return model(level, ina, inb, l.n, Addrs{a.addr(), b.addr(), b.addr()}, want); });
          const int flagB = underMode(mode, [&] { return call(level, a.data(), b.data(), b.data(), l.n); });
          ASSERT_TRUE(sameBits(b.get(), want, where + " dst = b", input));
          ASSERT_EQ(flagB != 0, wantB != 0) << where;
        }
      }
    });
  }
};

// Reductions (src, n, out): `call` writes `outs` values through out.
template <class S, class R>
struct Reduce {
  int nMax = 40;
  int per = 1;
  int outs = 1;
  size_t align = sizeof(S);
  std::vector<int> levels;
  std::function<S(std::mt19937_64&)> gen;
  std::function<void(int, const S*, int, R*)> call;
  std::function<void(int, const std::vector<S>&, int, uintptr_t, R*)> model;

  void run(uint64_t seed) const {
    std::mt19937_64 rng(seed);
    for (int n = 1; n <= nMax; ++n) {
      for (size_t off : offsets(align)) {
        for (GuardSide side : {GuardSide::Back, GuardSide::Front}) {
          if (::testing::Test::HasFatalFailure()) return;
          const Layout l{n, {off}, side};
          const size_t count = static_cast<size_t>(n) * per;
          Vec<S> src(count, off, side);
          std::vector<S> in(count);
          for (S& v : in) v = gen(rng);
          src.set(in);
          for (int level : levels) {
            for (uint32_t mode : kModes) {
              R want[2] = {}, got[2] = {};
              underMode(mode, [&] { return model(level, in, n, src.addr(), want), 0; });
              underMode(mode, [&] { return call(level, src.data(), n, got), 0; });
              const std::string where = describe(l, level, mode, "");
              for (int k = 0; k < outs; ++k)
                ASSERT_TRUE(sameValue(got[k], want[k]))
                    << where << " result " << k << " got " << got[k] << " want " << want[k];
              ASSERT_TRUE(src.intact()) << where;
            }
          }
        }
      }
    }
  }
};

}  // namespace sweep
