// The per-line chain, the tapped mode, the effect-slot runner and the line
// write.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/biquad_glide.h"
#include "engine/engine.h"
#include "engine/two_lanes.h"
#include "engine/vp_biquad.h"
#include "vector/frame/dispatch.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"
#include "vector/signal/iir_pair_wide.h"
#include "vector/signal/sequences.h"

namespace {

constexpr int32_t kBlock = Engine::kBlock;

// One block's step of a knob-set delay (samples) or gain towards `target`:
// the value for the block, reached at its end, and in *from the value
// before it. A read that `starts` takes the target at once; a value that
// stands still is the target itself, bit for bit. Where the glide Rests at
// the target, a start or not, the step changes nothing and gives the
// target: callers test that first (most blocks, every value stands), and
// ask whether the read starts only where a value moves.
double Glided(CutoffGlide& g, double target, bool starts, double rate, double* from = nullptr) {
  const bool moved = g.Moved(target);
  if (starts || !g.Glides(moved, true)) {
    g.Jump(target);
    if (from) *from = target;
    return target;
  }
  if (from) *from = g.at;
  return g.Toward(target, rate);
}

// y += x times a gain that moves in a straight line from `from` (before
// the block) to `to` (at its last sample); a steady gain as one vector call.
void AddGliding(const double* x, double* y, double from, double to) {
  if (from == to) {
    vpAddScaledInPlaceF64(x, y, kBlock, to);
    return;
  }
  const double back = from - to;
  for (int32_t i = 0; i < kBlock; ++i) y[i] += x[i] * biquad_glide::Along(to, back, i, kBlock);
}

// Feedback stays within (-1.5, 1.5) before the feedback amount. An
// infinity gives the bound (the formula would give NaN) and a NaN gives 0,
// so that nothing non-finite goes round the loop again.
double SoftLimited(double v) {
  if (v > 1.0) return v == HUGE_VAL ? 1.5 : 1.0 + 0.5 * (v - 1.0) / v;
  if (v < -1.0) return v == -HUGE_VAL ? -1.5 : -1.0 - 0.5 * (v + 1.0) / v;
  return v == v ? v : 0.0;
}

void SoftLimit(double* x) {
  // Most blocks lie within +-1 throughout: one vector pass finds that out.
  const TwoDoubles one = {1.0, 1.0}, minusOne = {-1.0, -1.0};
  TwoMasks outside = {0, 0};
  for (int32_t i = 0; i < kBlock; i += 2) {
    TwoDoubles v;
    std::memcpy(&v, x + i, sizeof v);
    outside |= (v > one) | (v < minusOne) | (v != v);
  }
  if (!(outside[0] | outside[1])) return;
  for (int32_t i = 0; i < kBlock; ++i) x[i] = SoftLimited(x[i]);
}

// SoftLimited on both lanes; most pairs lie within +-1.
TwoDoubles SoftLimitedPair(TwoDoubles y) {
  // Above 1, below -1, or NaN.
  const __m128d outside = _mm_or_pd(_mm_cmpnle_pd(y, _mm_set1_pd(1.0)), _mm_cmpnge_pd(y, _mm_set1_pd(-1.0)));
  if (!_mm_movemask_pd(outside)) return y;
  return TwoDoubles{SoftLimited(y[0]), SoftLimited(y[1])};
}

// x * k on each lane as vpMulConstF64 gives it (1 copies, 0 gives +0.0),
// the lanes' cases found once, so that a sample pair takes no branch: the
// lane keeps x, or the product, or neither (+0.0).
class ScaledPair {
 public:
  explicit ScaledPair(TwoDoubles k)
      : mK(k),
        mCopy(_mm_cmpeq_pd(k, _mm_set1_pd(1.0))),
        mMultiply(_mm_andnot_pd(mCopy, _mm_cmpneq_pd(k, _mm_setzero_pd()))) {}
  TwoDoubles operator()(TwoDoubles x) const {
    return _mm_or_pd(_mm_and_pd(x, mCopy), _mm_and_pd(_mm_mul_pd(x, mK), mMultiply));
  }
  // Whether both lanes take the product, or both keep x: the caller may then
  // multiply, or skip the step.
  bool MultipliesBoth() const { return _mm_movemask_pd(mMultiply) == 3; }
  bool CopiesBoth() const { return _mm_movemask_pd(mCopy) == 3; }
  TwoDoubles Factor() const { return mK; }

 private:
  __m128d mK, mCopy, mMultiply;
};

// The write of a line's feedback, a pair of samples at a time: the feedback
// times its amounts, the DC blocker, the fresh input added and the fade-in
// gain (as vpMulConstInPlaceF64), into the work blocks.
//
// Amounts that moved since the last block (fromL, fromR before it) go across
// the block in a straight line to fL, fR at its last sample.
class FeedWrite {
 public:
  FeedWrite(Engine::Line& l, double fL, double fR, double fade, double* workL, double* workR, double fromL,
            double fromR)
      : mDc(l.dcL, l.dcR), mAmount(TwoDoubles{fL, fR}), mFade(TwoDoubles{fade, fade}),
        mBack(TwoDoubles{fromL - fL, fromR - fR}), mMoves(fromL != fL || fromR != fR), mBusL(l.writeBus[0]),
        mBusR(l.writeBus[1]), mWorkL(workL), mWorkR(workR) {}
  FeedWrite(Engine::Line& l, double fade, double* workL, double* workR)
      : FeedWrite(l, l.fbAmount[0], l.fbAmount[1], fade, workL, workR, l.fbFrom[0], l.fbFrom[1]) {}
  // Sample i, the write bus its fresh input.
  template <bool kMoves>
  void Take(int32_t i, TwoDoubles x) {
    Write<false, kMoves>(i, x, TwoDoubles{mBusL[i], mBusR[i]});
  }
  // Sample i with its fresh input given. kPlain: the amounts multiply on
  // both lanes and the fade-in gain keeps both (Plain()), so the write takes
  // neither's lane choices. kMoves: the amounts move across the block
  // (Moves()); taken once for the block, so a settled write tests nothing
  // per sample.
  template <bool kPlain, bool kMoves>
  void Write(int32_t i, TwoDoubles x, TwoDoubles fresh) {
    const TwoDoubles scaled = kMoves   ? x * AmountAt(i)
                              : kPlain ? TwoDoubles(_mm_mul_pd(x, mAmount.Factor()))
                                       : mAmount(x);
    const TwoDoubles v = mDc.Step(scaled) + fresh;
    const TwoDoubles w = kPlain ? v : mFade(v);
    mWorkL[i] = w[0];
    mWorkR[i] = w[1];
  }
  bool Plain() const { return mAmount.MultipliesBoth() && mFade.CopiesBoth(); }
  bool Moves() const { return mMoves; }
  // The amounts at sample i of a block they move across.
  TwoDoubles AmountAt(int32_t i) const {
    const TwoDoubles to = mAmount.Factor();
    return TwoDoubles{biquad_glide::Along(to[0], mBack[0], i, kBlock),
                      biquad_glide::Along(to[1], mBack[1], i, kBlock)};
  }
  // The blocker's memories after the block.
  void Finish() { mDc.Store(); }

 private:
  DCRemover::Pair mDc;
  ScaledPair mAmount, mFade;
  TwoDoubles mBack;
  bool mMoves;
  const double* mBusL;
  const double* mBusR;
  double* mWorkL;
  double* mWorkR;
};

// A slot that does not run this block, on the blocks it would have run on
// (either may be null): its first pair is off, so that a switch on starts
// it (SwitchFade), and takes its input where it keeps memory that follows
// the signal (DSPShell::Idle).
// vpPanLevelWidthF64 with the width's weights moving across the block:
// pan and level gains, width and pan in the line's order, the sum into
// `acc` by the output mode, and the largest |out| (NaN if one is NaN).
void PanLevelMovingWidth(const BlockGain& a, const BlockGain& w, bool panFirst, const double* in, const double* pan,
                         const double* level, double* out, double* acc, int32_t mode, double* peak) {
  double p = 0.0;
  for (int32_t i = 0; i < kBlock; ++i) {
    const double gL = std::min(1.0, 1.0 - pan[i]) * level[i], gR = std::min(1.0, 1.0 + pan[i]) * level[i];
    const double ai = a.At(i), wi = w.At(i), x = in[i], y = in[kBlock + i];
    double l, r;
    if (panFirst) {
      const double pl = gL * x, pr = gR * y;
      l = ai * pl + wi * pr, r = ai * pr + wi * pl;
    } else {
      l = (ai * x + wi * y) * gL, r = (ai * y + wi * x) * gR;
    }
    out[i] = l, out[kBlock + i] = r;
    if (mode == 0) acc[i] += l, acc[kBlock + i] += r;
    if (mode == 1) acc[i] += r, acc[kBlock + i] += l;
    const double m = std::max(std::fabs(l), std::fabs(r));
    if (m != m || l != l || r != r) p = NAN;
    else if (m > p) p = m;
  }
  *peak = p;
}

// Out of line: most slots have no instance, and their test stays small
// enough to sit in the line's block.
[[gnu::noinline]] void NoteInstanceOff(SwitchFade& fade, DSPShell& e, const double* io) {
  fade.Off();
  if (io) fade.Idle(e, io);
}

void NoteSlotOff(Engine::Slot& s, const double* left, const double* right) {
  const double* io[2] = {left, right};
  for (int32_t i = 0; i < 2 && i < s.instances.count; ++i)
    if (DSPShell* e = s.instances.items[i].get()) NoteInstanceOff(s.fades[i], *e, io[i]);
}

// Only filters of the biquad kind run their blocks apart from the steps
// around them (the switch steps, the wet mix): other effects keep the order
// of their calls one instance after the other, as one may follow its
// partner's state.
bool IsBiquad(const DSPShell* e) { return e && typeid(*e) == typeid(VpBiquad); }

// Two biquads' blocks, each where it runs: side by side where both do.
void RunBiquadBlocks(DSPShell* a, bool runA, DSPShell* b, bool runB) {
  if (runA && runB) {
    VpBiquad::RunBlocks(static_cast<VpBiquad&>(*a), static_cast<VpBiquad&>(*b));
    return;
  }
  if (runA) a->RunBlock();
  if (runB) b->RunBlock();
}

// The input blocks a line filters inside its read, and where their product
// with the line's input ramp goes (the write bus, left and right end to end).
struct InputInRead {
  IirState* band[2];  // the band-limit's states (VpFixBiquad::WidePairStates)
  double* input;      // the engine's input blocks, left and right end to end
  const double* ramp;
  double* bus;
};

// The forward DUAL read with the line's write going along (ReadTapPairEach
// with FeedWrite), and the engine's input band-limit in the same loop: input
// sample i of both channels is filtered in place and, times the ramp, put on
// the write bus before the write of sample i adds it. Per sample these are
// the separate passes' own operations (the wide pair steps, vpMulPairToF64's
// product), so the bits are theirs. Both recurrences wait on their latency
// sample by sample; in one loop they wait out one latency between them. Built
// for the AVX-512 level, whose 32 registers hold both loops' states (a form
// built for 16 ran no faster than the two passes).
//
// The write goes to the work blocks, its DC blocker's memories stored after.
// Returns whether the read went sample by sample, as ReadTapPairEach does:
// only then did the write and the filter run.
#define VT_READ_FILTERING_TARGET __attribute__((target("avx512f,avx512vl,avx2,fma")))
template <bool kPlainWrite, bool kMovingWrite>
VT_READ_FILTERING_TARGET __attribute__((flatten)) bool ReadFilteringInputAs(
    Engine::Line& l, double delayLeft, double delayRight, double* outLeft, double* outRight, FeedWrite& feedIn,
    const InputInRead& in) {
  // The write's state and the filter's are this function's own, so that
  // they stay in registers through the loop.
  FeedWrite feed = feedIn;
  vp::iir::WideDirectPair band;
  band.Load(in.band[0], in.band[1]);
  double* const inL = in.input;
  double* const inR = in.input + kBlock;
  const double* const ramp = in.ramp;
  double* const busL = in.bus;
  double* const busR = in.bus + kBlock;
  const bool ran = KVQMultiDelay::ReadTapPairEach<false>(
      l.delayL, l.delayR, 0, delayLeft, delayRight, outLeft, outRight,
      [&](int32_t i, TwoDoubles y) VT_READ_FILTERING_TARGET {
        const __m128d x = band.Step(_mm_set_pd(inR[i], inL[i]));
        _mm_storel_pd(inL + i, x);
        _mm_storeh_pd(inR + i, x);
        const __m128d bus = _mm_mul_pd(x, _mm_set1_pd(ramp[i]));
        _mm_storel_pd(busL + i, bus);
        _mm_storeh_pd(busR + i, bus);
        feed.Write<kPlainWrite, kMovingWrite>(i, SoftLimitedPair(y), TwoDoubles(bus));
      });
  // The reads kept for the high-passes last: kept within the read, the
  // copies held the filter's and the write's state in memory across them
  // (some 5 % of a plain line's render).
  if (ran) {
    band.Save(in.band[0], in.band[1]);
    feed.Finish();
    l.delayL.KeepReadInput(outLeft);
    l.delayR.KeepReadInput(outRight);
  }
  return ran;
}
#undef VT_READ_FILTERING_TARGET

bool ReadFilteringInput(Engine::Line& l, double delayLeft, double delayRight, double* outLeft, double* outRight,
                        double fade, double* work, const InputInRead& in) {
  FeedWrite feed(l, fade, work, work + kBlock);
  // A moving write's plain fade-in gain keeps both lanes either way (the
  // fade's lane choice gives x itself): it takes the general form.
  if (feed.Moves())
    return ReadFilteringInputAs<false, true>(l, delayLeft, delayRight, outLeft, outRight, feed, in);
  return feed.Plain() ? ReadFilteringInputAs<true, false>(l, delayLeft, delayRight, outLeft, outRight, feed, in)
                      : ReadFilteringInputAs<false, false>(l, delayLeft, delayRight, outLeft, outRight, feed, in);
}

}  // namespace

void Engine::RunFxSlot(double* left, double* right, int32_t line, int32_t kind, int32_t channel, bool on) {
  Slot& s = mSlots[line + 4 * kind];
  const SlotInstances& inst = s.instances;
  const double* wetMod = s.wetMod;
  if (channel < 0) {
    double* io[2] = {left, right};
    DSPShell* e[2] = {inst.count > 0 ? inst.items[0].get() : nullptr, inst.count > 1 ? inst.items[1].get() : nullptr};
    if (IsBiquad(e[0]) && IsBiquad(e[1])) {
      // Two filters side by side: each switch's steps around their run.
      bool run[2];
      for (int32_t ch = 0; ch < 2; ++ch) {
        run[ch] = !e[ch]->bypass && s.fades[ch].Begin(*e[ch], on, io[ch]);
        if (run[ch]) e[ch]->SetChannels(io[ch], mTemp[ch], mCtx.Zero(), mCtx.Discard());
      }
      RunBiquadBlocks(e[0], run[0], e[1], run[1]);
      for (int32_t ch = 0; ch < 2; ++ch) {
        if (run[ch]) {
          s.fades[ch].End(mTemp[ch]);
        } else {
          vpCopyF64(io[ch], mTemp[ch], kBlock);
        }
      }
    } else {
      for (int32_t ch = 0; ch < 2; ++ch) {
        if (!(e[ch] && !e[ch]->bypass && s.fades[ch].Run(*e[ch], on, io[ch], mTemp[ch])))
          vpCopyF64(io[ch], mTemp[ch], kBlock);
      }
    }
    DSPShell* first = inst.items[0].get();
    double w = first ? first->wetAmount.load() : 1.0;
    if (wetMod) w += *wetMod * s.wetDepth;
    w = std::clamp(w, 0.0, 1.0);
    s.wetGain.Next(w, mCtx.Rate());
    if (s.wetGain.Moving()) {
      // A moved mix goes across the block in a straight line; the smoother
      // a steady mix is applied through follows it meanwhile.
      s.wetSmoother.Ramp(w);
      for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < kBlock; ++i) {
          const double g = s.wetGain.At(i);
          mTemp[ch][i] = mTemp[ch][i] * g + io[ch][i] * (1.0 - g);
        }
    } else if (w != 1.0) {
      double ramp[kBlock], dryShare[kBlock];
      vpCopyF64(s.wetSmoother.Ramp(w), ramp, kBlock);
      vpConstSubF64(ramp, dryShare, kBlock, 1.0);
      for (int32_t ch = 0; ch < 2; ++ch) {
        vpMulInPlaceF64(ramp, mTemp[ch], kBlock);
        vpMulAddInPlaceF64(io[ch], dryShare, mTemp[ch], kBlock);
      }
    }
    if (left && right == left + kBlock) {
      vpCopyF64(mTemp[0], left, 2 * kBlock);  // a pair end to end, as mTemp's
    } else {
      vpCopyF64(mTemp[0], left, kBlock);
      if (right) vpCopyF64(mTemp[1], right, kBlock);
    }
    return;
  }
  ChannelBlock c;
  if (!TakeChannel(c, s, channel, channel & 1 ? right : left)) return;
  c.run = c.e && !c.e->bypass && c.fade->Run(*c.e, on, c.io, c.temp);
  FinishChannel(c);
}

bool Engine::TakeChannel(ChannelBlock& c, Slot& s, int32_t channel, double* io) {
  const SlotInstances& inst = s.instances;
  if (channel >= inst.count || !io) return false;
  DSPShell* e = inst.items[channel].get();
  double w = e ? e->wetAmount.load() : 1.0;
  if (const double* wetMod = s.wetMod; wetMod && e) {
    const double* d = e->depth[4];
    if (d) w += *wetMod * LoadRelaxed(d);
  }
  BlockGain& wet = s.wetGains[size_t(channel)];
  wet.Next(std::clamp(w, 0.0, 1.0), mCtx.Rate());
  c = {e, &s.fades[channel], io, mTemp[channel & 1], wet.To(), &wet, false};
  return true;
}

void Engine::StartChannel(ChannelBlock& c, bool on) {
  c.run = c.e && !c.e->bypass && c.fade->Begin(*c.e, on, c.io);
  if (c.run) c.e->SetChannels(c.io, c.temp, mCtx.Zero(), mCtx.Discard());
}

void Engine::FinishChannel(const ChannelBlock& c) {
  if (!c.run) vpCopyF64(c.io, c.temp, kBlock);
  if (c.wetGain->Moving()) {
    for (int32_t i = 0; i < kBlock; ++i) {
      const double g = c.wetGain->At(i);
      c.temp[i] = c.temp[i] * g + c.io[i] * (1.0 - g);
    }
  } else if (c.wet != 1.0) {
    vpMulConstInPlaceF64(c.temp, kBlock, c.wet);
    vpAddScaledInPlaceF64(c.io, c.temp, kBlock, 1.0 - c.wet);
  }
  vpCopyF64(c.temp, c.io, kBlock);
}

void Engine::RunFxSlotChannels(double* left, double* right, int32_t line, int32_t kind, int32_t first, bool on) {
  Slot& s = mSlots[line + 4 * kind];
  const SlotInstances& inst = s.instances;
  const bool biquads = first + 1 < inst.count && IsBiquad(inst.items[first].get()) &&
                       IsBiquad(inst.items[first + 1].get());
  if ((first & 1) || !biquads) {
    RunFxSlot(left, nullptr, line, kind, first, on);
    RunFxSlot(nullptr, right, line, kind, first + 1, on);
    return;
  }
  ChannelBlock cl, cr;
  const bool startedLeft = TakeChannel(cl, s, first, left);
  if (startedLeft) StartChannel(cl, on);
  const bool startedRight = TakeChannel(cr, s, first + 1, right);
  if (startedRight) StartChannel(cr, on);
  RunBiquadBlocks(cl.e, startedLeft && cl.run, cr.e, startedRight && cr.run);
  if (startedLeft) {
    if (cl.run) cl.fade->End(cl.temp);
    FinishChannel(cl);
  }
  if (startedRight) {
    if (cr.run) cr.fade->End(cr.temp);
    FinishChannel(cr);
  }
}

int64_t Engine::OffsetTarget(const Line& l, int32_t ch) const {
  // As a whole-sample fetch of the ring reads it: truncated, at most the
  // ring's mask, below one sample (or NaN) none.
  const double delay = l.offset[ch] * mCtx.Rate();
  const CircularDelayBuffer& ring = ch ? l.offsetR : l.offsetL;
  if (!(delay >= 1.0)) return 0;
  return delay >= double(ring.Mask()) ? ring.Mask() : int64_t(delay);
}

bool Engine::OffsetMoves(Line& l, int32_t ch, double target) {
  if (l.offsetAt[ch] < 0.0) l.offsetAt[ch] = target;
  return l.offsetGliding[ch] || l.offsetAt[ch] != target;
}

const double* Engine::ReadOffset(Line& l, int32_t ch, double target, const double* in) {
  CircularDelayBuffer& ring = l.Offset(ch);
  if (!l.offsetGliding[ch] && l.offsetAt[ch] == target) return target != 0.0 ? ring.FetchBlock(kBlock, target) : in;
  // Two one-pole steps: the delay starts and ends its move without a
  // corner, so the read's pitch bends without a click.
  double (&glide)[2] = l.offsetGlide[ch];
  if (!l.offsetGliding[ch]) {
    glide[0] = glide[1] = l.offsetAt[ch];
    l.offsetGliding[ch] = true;
  }
  const double c = mOffsetGlideStep;
  double delays[kBlock];
  for (int32_t k = 0; k < kBlock; ++k) {
    glide[0] += (target - glide[0]) * c;
    glide[1] += (glide[0] - glide[1]) * c;
    delays[k] = glide[1];
  }
  const double* out = ring.ReadCubic(kBlock, delays);
  // Within a ten-thousandth of a sample the glide ends on the whole
  // samples, which the next block fetches.
  if (std::fabs(glide[0] - target) < 1e-4 && std::fabs(glide[1] - target) < 1e-4) {
    l.offsetGliding[ch] = false;
    l.offsetAt[ch] = target;
  }
  return out;
}

bool Engine::InputFilterGoesInRead(const LineInput& input, IirState* (&band)[2]) {
  return !mInputFiltered && input.source[0] == mInput[0] && input.source[1] == mInput[1] &&
         mInputReadFused && vp::currentLevel() >= 4 &&
         VpFixBiquad::WidePairStates(*mBandLimit[0], *mBandLimit[1], kBlock, &band[0], &band[1]);
}

void Engine::TakeLineInput(Line& l, const LineInput& input) {
  if (!mInputFiltered) FilterInput();
  vpMulPairToF64(input.source[0], input.source[1], input.ramp, input.copies, input.copyCount, kBlock);
  l.offsetL.WriteBlock(l.Block(kPointInput, 0), kBlock);
  l.offsetR.WriteBlock(l.Block(kPointInput, 1), kBlock);
}

void Engine::ReadWritingAlong(Line& l, const double (&delays)[2]) {
  FeedWrite feed(l, mFadeGain, mWork[0], mWork[1]);
  auto read = [&](auto each) {
    return KVQMultiDelay::ReadTapPairEach<false>(l.delayL, l.delayR, 0, delays[0], delays[1], l.Block(kPointDelay, 0),
                                          l.Block(kPointDelay, 1), each);
  };
  l.writtenInRun = feed.Moves() ? read([&feed](int32_t i, TwoDoubles y) { feed.Take<true>(i, SoftLimitedPair(y)); })
                                : read([&feed](int32_t i, TwoDoubles y) { feed.Take<false>(i, SoftLimitedPair(y)); });
  if (l.writtenInRun) {
    feed.Finish();
    l.delayL.KeepReadInput(l.Block(kPointDelay, 0));
    l.delayR.KeepReadInput(l.Block(kPointDelay, 1));
    WriteLineBlocks(l);
  }
}

void Engine::ReadTakingInput(Line& l, const double (&delays)[2], const LineInput& input, IirState* const (&band)[2]) {
  const InputInRead inRead{{band[0], band[1]}, &mInput[0][0], input.ramp, l.writeBus[0]};
  l.writtenInRun = ReadFilteringInput(l, delays[0], delays[1], l.Block(kPointDelay, 0), l.Block(kPointDelay, 1),
                                      mFadeGain, mWork[0], inRead);
  if (!l.writtenInRun) {
    // A read that does not go sample by sample (its filters on, say) left
    // the input as it was: the usual step now.
    TakeLineInput(l, input);
    return;
  }
  FinishInput();
  // The input's other copies (PRE is the input here), from the bus.
  vpCopyF64(l.writeBus[0], l.Block(kPointInput, 0), 2 * kBlock);
  vpCopyF64(l.writeBus[0], l.Block(kPointPre, 0), 2 * kBlock);
  l.offsetL.WriteBlock(l.Block(kPointInput, 0), kBlock);
  l.offsetR.WriteBlock(l.Block(kPointInput, 1), kBlock);
  WriteLineBlocks(l);
}

void Engine::WriteLineBlocks(Line& l) {
  l.delayL.WriteLineBlock(mWork[0]);
  l.delayR.WriteLineBlock(mWork[1]);
}

void Engine::StepDepths(Line& l, int32_t j) {
  const double rate = mCtx.Rate();
  bool rest = true;
  for (int32_t kind = 0; kind < 3; ++kind) {
    Slot& s = mSlots[j + 4 * kind];
    for (int32_t k = 0; k < 5; ++k) rest &= s.paramDepthNow[size_t(k)].Next(s.paramDepth[k], rate);
  }
  for (int32_t k = 1; k < 4; ++k) rest &= l.delayModDepthNow[size_t(k)].Next(l.delayModDepth[k], rate);
  rest &= l.delayTimeDepthNow[0].Next(l.delayModDepth[0], double(kBlock));
  rest &= l.delayTimeDepthNow[1].Next(l.delayModDepth[4], double(kBlock) / rate);
  rest &= l.feedbackDepthNow.Next(l.feedbackDepth, rate);
  rest &= l.modDepthNow.Next(l.modDepth, rate);
  l.depthsGliding = !rest;
}

void Engine::RestLine(int32_t j) {
  Line& l = *mLines[j];
  if (!l.delaysPaused) {
    l.delayL.Paused();
    l.delayR.Paused();
    l.delaysPaused = true;
  }
  // Only lines 3 and 4 take the chaining buses as input: while neither
  // runs, nobody reads them.
  if (!(mLineRunning[2] || mLineRunning[3])) return;
  if (j == 0) {
    vpZeroF64(&mBus01[0][0], 2 * kBlock);
    vpZeroF64(&mBus02[0][0], 2 * kBlock);
    vpZeroF64(&mBus012[0][0], 2 * kBlock);
  } else if (j == 1) {
    vpZeroF64(&mBus12[0][0], 2 * kBlock);
  }
}

bool Engine::GainsRest(const Line& l) const {
  return l.gainsRest && !l.gainsAsked.load(std::memory_order_relaxed) &&
         std::bit_cast<uint64_t>(double(mTrimGain)) == l.restTrim &&
         std::bit_cast<uint64_t>(mFadeGain) == l.restFade &&
         std::bit_cast<uint64_t>(double(mFeedbackMaster)) == l.restFbMaster &&
         std::bit_cast<uint64_t>(l.directInForce) == l.restDirect && mCtx.renderModes == l.restModes &&
         vp::currentLevel() == l.restLevel;
}

void Engine::NoteGainsRest(Line& l, bool stepsRest) {
  l.gainsRest = stepsRest && !l.inputGainMod.load() && !l.panMod.load() && !l.levelMod.load() &&
                l.inputKnob.Settled() && l.inputDepthKnob.Settled() && l.fbMaster.Settled() &&
                l.directKnob.Settled() && l.directGain.Settled() && l.outputGain.Settled() &&
                l.panKnob.Settled() && l.levelKnob.Settled() && l.levelDepthKnob.Settled() &&
                l.widthGainA.Settled() && l.widthGainW.Settled();
  if (!l.gainsRest) return;
  l.restTrim = std::bit_cast<uint64_t>(double(mTrimGain));
  l.restFade = std::bit_cast<uint64_t>(mFadeGain);
  l.restFbMaster = std::bit_cast<uint64_t>(double(mFeedbackMaster));
  l.restDirect = std::bit_cast<uint64_t>(l.directInForce);
  l.restModes = mCtx.renderModes;
  l.restLevel = vp::currentLevel();
}

void Engine::RunLine(int32_t j) {
  Line& l = *mLines[j];
  const bool busesRead = mLineRunning[2] || mLineRunning[3];
  l.delaysPaused = false;
  FollowDepths(j);
  double rate = mCtx.Rate();
  // A point's left and right blocks lie end to end, as do those of the
  // buses and the scratch pair: a step on both channels alike is
  // one vector call over 2 x kBlock samples (each sample the same operation).
  int32_t mode = l.modeInForce, route = l.route;
  const bool delayOn = mDelayRunning[j];
  l.writtenInRun = false;
  double* in[2] = {l.Block(kPointInput, 0), l.Block(kPointInput, 1)};
  double* pre[2] = {l.Block(kPointPre, 0), l.Block(kPointPre, 1)};
  double* dout[2] = {l.Block(kPointDelay, 0), l.Block(kPointDelay, 1)};
  double* post[2] = {l.Block(kPointPost, 0), l.Block(kPointPost, 1)};
  double* out[2] = {l.Block(kPointOut, 0), l.Block(kPointOut, 1)};

  // 1-3: input, input gain, offset delays, reverse trigger.
  const int32_t inputRef = l.inputDelayRef;
  // Gains that all stand are taken as they stand (one test), the others
  // stepped; which they are is noted again at the block's end.
  const bool gainsRest = GainsRest(l);
  const double* ramp = l.inputSmoother.RampOutput();
  bool rampsArrived = true;
  if (!gainsRest) {
    // A plain load first: the locked exchange only when a knob was set.
    // The setters store, then raise: one raised after this exchange comes
    // to the next block, one raised before it was read here.
    if (l.gainsAsked.load(std::memory_order_relaxed)) l.gainsAsked.exchange(0, std::memory_order_acq_rel);
    const double before = l.inputSmoother.rampState;
    l.inputKnob.Next(l.inputGain * mTrimGain, rate);
    double g = l.inputKnob.To();
    l.inputDepthKnob.Next(l.inputGainDepth, rate);
    if (const double* m = l.inputGainMod) g = std::clamp(g + m[0] * l.inputDepthKnob.To(), 0.0, 4.0);
    ramp = l.inputSmoother.Ramp(g * mFadeGain);
    rampsArrived = std::bit_cast<uint64_t>(before) == std::bit_cast<uint64_t>(l.inputSmoother.rampState);
  }
  // After a switch the line's input fades in with its output: what the
  // cleared memory takes in starts level, and so does its echo.
  alignas(64) double fadedRamp[kBlock];
  if (mLineFading[j] > 0) {
    for (int32_t i = 0; i < kBlock; ++i) fadedRamp[i] = ramp[i] * mLineFadeWeights[j][i];
    ramp = fadedRamp;
  }
  // The source times the ramp, straight into the input blocks (the product
  // a copy and a multiply in place would give, operands in that order), and
  // in the same pass into the PRE point and the write bus where those are
  // plain copies of the input: no offsets, and no PRE slot before a plain
  // write.
  const double offsets[2] = {double(OffsetTarget(l, 0)), double(OffsetTarget(l, 1))};
  // Both calls run: each channel takes its first target there.
  const bool leftMoves = OffsetMoves(l, 0, offsets[0]);
  const bool rightMoves = OffsetMoves(l, 1, offsets[1]);
  const bool offsetsMove = leftMoves || rightMoves;
  const bool preIsInput = offsets[0] == 0.0 && offsets[1] == 0.0 && !offsetsMove;
  Slot& preSlot = mSlots[j];
  const bool preOn = preSlot.Active(), preRuns = preSlot.Runs();
  const bool plain = mode == 3 || mode == 1 || route == 0;
  const bool busIsPre = preIsInput && !preRuns && delayOn && plain;
  const double* source[2];
  for (int32_t ch = 0; ch < 2; ++ch)
    source[ch] = inputRef >= 0 ? DelayOutputBlock(inputRef, ch) : l.inputSource[ch].load();
  // A lower line that has come to listen to the master effect since this
  // input was applied carries the master return on every point: reading it
  // here and sending on would close a loop through the master effect.
  if (const int32_t k = l.inputLine; k >= 0 && mLines[k]->listensMaster) source[0] = source[1] = mCtx.Zero();
  const LineInput input{{source[0], source[1]}, ramp, {in[0], pre[0], l.writeBus[0]},
                        1 + int32_t(preIsInput) + int32_t(busIsPre)};
  Slot& fbSlot = mSlots[j + 4];
  const bool fbOn = fbSlot.Active(), fbRuns = fbSlot.Runs();
  // On the DUAL route with neither a FEEDBACK slot nor the matrix, the
  // line's write goes along with its read (step 11). In a plain DUAL read
  // of the input, the first line to read the input may filter it inside
  // that read, and takes it there.
  const bool writeAlong = route == 0 && !fbRuns && !l.matrixOn;
  IirState* band[2] = {nullptr, nullptr};
  const bool inputInRead = writeAlong && mode == 0 && busIsPre && InputFilterGoesInRead(input, band);
  if (!inputInRead) TakeLineInput(l, input);
  uint8_t trig = *l.reverseTrigger.load();
  l.delayL.restartRequest |= trig;
  l.delayR.restartRequest |= trig;

  // 4: offsets.
  if (!preIsInput) {
    for (int32_t ch = 0; ch < 2; ++ch) vpCopyF64(ReadOffset(l, ch, offsets[ch], in[ch]), pre[ch], kBlock);
  }

  // 5: PRE slot.
  if (preRuns) {
    if (route == 7 && delayOn) {
      RunFxSlot(pre[0], nullptr, j, kSlotPre, 0, preOn);
    } else if (route == 8 && delayOn) {
      RunFxSlot(nullptr, pre[1], j, kSlotPre, 1, preOn);
    } else {
      RunFxSlot(pre[0], pre[1], j, kSlotPre, -1, preOn);
    }
  } else if (!inputInRead) {
    NoteSlotOff(preSlot, pre[0], pre[1]);
  }

  // 6-7: delay times and feedback amount.
  double unit = rate * (l.timeFactor != 1.0 ? mSecondsPerBeat : 1.0) * mDelayTimeScale;
  double time[2];
  for (int32_t ch = 0; ch < 2; ++ch) time[ch] = std::max(0.001, unit * l.time[ch] + l.spread[ch]);
  // The master share and the modulation's depth move across the block from
  // the last block's values; the line's own amount and the modulation's
  // value are the same at both ends.
  if (!gainsRest) l.fbMaster.Next(mFeedbackMaster, rate);
  double fbRest = l.feedback, fbRestFrom = l.feedback;
  if (const double* m = l.feedbackMod) {
    fbRest += m[0] * l.feedbackDepthNow.now;
    fbRestFrom += m[0] * l.feedbackDepthNow.gain.From();
  }
  auto amount = [&](double master, double rest) {
    double a = std::clamp(master + rest, 0.0, 1.6);
    if (std::isnan(a)) a = 0.0;
    return route == 6 ? a * 0.7 : a;
  };
  const double f = amount(l.fbMaster.To(), fbRest), fFrom = amount(l.fbMaster.From(), fbRestFrom);
  l.fbAmount[0] = l.fbAmount[1] = f;
  l.fbFrom[0] = l.fbFrom[1] = fFrom;

  if (!delayOn) {
    vpCopyF64(pre[0], post[0], 2 * kBlock);
  } else {
    // 9: modulation of the delay time by the global modulator. Its depth is
    // in samples at 44.1 kHz: at other rates it is scaled so that the delay
    // swings by the same time.
    double p = mMainModDepth * l.modDepthNow.now * mCtx.RateRatio();
    double modRight = p * mGlobalMod.outputs[j / 2];
    double modLeft = p * mGlobalMod.outputs[j / 2 + 1];

    // 10: fresh input.
    if (plain) {
      if (mode == 0 && route == 0 && l.proportional) {
        const int32_t shorter = time[0] >= time[1] ? 1 : 0;
        const double ratio = time[shorter] / time[1 - shorter];
        l.fbAmount[shorter] = std::pow(std::fabs(f), ratio);
        l.fbFrom[shorter] = fFrom == f ? l.fbAmount[shorter] : std::pow(std::fabs(fFrom), ratio);
      }
      if (!busIsPre) vpCopyF64(pre[0], l.writeBus[0], 2 * kBlock);
    } else if (route == 2 || route == 4) {
      int32_t to = route == 2 ? 0 : 1;
      vpAddF64(pre[0], pre[1], l.writeBus[to], kBlock);
      vpMulConstInPlaceF64(l.writeBus[to], kBlock, 0.66);
      vpZeroF64(l.writeBus[1 - to], kBlock);
    } else {
      bool muteLeft = route == 3 || route == 4, muteRight = route == 1 || route == 2;
      if (muteLeft) {
        vpZeroF64(l.writeBus[0], kBlock);
      } else {
        vpCopyF64(pre[0], l.writeBus[0], kBlock);
      }
      if (muteRight) {
        vpZeroF64(l.writeBus[1], kBlock);
      } else {
        vpCopyF64(pre[1], l.writeBus[1], kBlock);
      }
    }

    // 11-13: read, FEEDBACK slot, feedback buses; 14: output factor and
    // the direct share. On the DUAL route the feedback bus is the delay
    // output softly limited, and POST the delay output times the output
    // factor plus the direct share of PRE: one pass over the delay output.
    if (!gainsRest) {
      l.directKnob.Next(l.directInForce, rate);
      l.directGain.Next(l.directKnob.To(), rate);
      l.outputGain.Next(l.outputFactor, rate);
    }
    const bool sharesMove = l.directGain.Moving() || l.outputGain.Moving();
    bool mixed = false;
    if (mode == 3) {
      RunTapped(j, f, modLeft, modRight);
    } else {
      if (mode == 1) {
        l.delayL.reverseOffsetTarget = std::max(modLeft, 0.0);
        l.delayR.reverseOffsetTarget = std::max(modRight, 0.0);
        vpCopyF64(l.delayL.ReadTap(0, l.time[0] * unit), dout[0], kBlock);
        vpCopyF64(l.delayR.ReadTap(0, l.time[1] * unit), dout[1], kBlock);
      } else {
        bool readLeft = !(route == 8), readRight = !(route == 7);
        KVQMultiDelay* memories[2] = {&l.delayL, &l.delayR};
        for (int32_t ch = 0; ch < 2; ++ch) {
          if (l.timeGlide[ch].Rests(time[ch])) continue;
          double from = 0.0;
          time[ch] = Glided(l.timeGlide[ch], time[ch], memories[ch]->ReadStarts(0), rate, &from);
          if (from != time[ch]) memories[ch]->Glide(0, from - time[ch]);
        }
        if (writeAlong) {
          const double delays[2] = {time[0] + modLeft, time[1] + modRight};
          if (inputInRead) {
            ReadTakingInput(l, delays, input, band);
            NoteSlotOff(preSlot, pre[0], pre[1]);
          } else {
            ReadWritingAlong(l, delays);
          }
        } else if (readLeft && readRight) {
          KVQMultiDelay::ReadTapPair(l.delayL, l.delayR, 0, time[0] + modLeft, time[1] + modRight, dout[0], dout[1]);
        } else {
          if (readLeft) vpCopyF64(l.delayL.ReadTap(0, time[0] + modLeft), dout[0], kBlock);
          if (readRight) vpCopyF64(l.delayR.ReadTap(0, time[1] + modRight), dout[1], kBlock);
        }
      }
      if (fbRuns) {
        if (route == 7) {
          RunFxSlot(dout[0], nullptr, j, kSlotFeedback, 0, fbOn);
        } else if (route == 8) {
          RunFxSlot(nullptr, dout[1], j, kSlotFeedback, 1, fbOn);
        } else {
          RunFxSlot(dout[0], dout[1], j, kSlotFeedback, -1, fbOn);
        }
      } else {
        NoteSlotOff(fbSlot, dout[0], dout[1]);
      }
      l.outputSource[0] = dout[0];
      l.outputSource[1] = dout[1];
      switch (route) {
        case 0:
          if (!sharesMove) {
            vpSoftLimitMixF64(dout[0], pre[0], l.fbBus[0], post[0], 2 * kBlock, l.outputGain.To(),
                              l.directGain.To());
          } else {
            // Moving shares go across the block: the delay's after the
            // limit, the direct one added after it.
            vpSoftLimitMixF64(dout[0], pre[0], l.fbBus[0], post[0], 2 * kBlock, 1.0, 0.0);
            l.outputGain.Scale(post[0], 2);
            l.directGain.AddScaled(pre[0], post[0], 2);
          }
          mixed = true;
          break;
        case 6:
          vpSubF64(dout[1], dout[0], l.fbBus[0], kBlock);
          vpAddF64(dout[0], dout[1], l.fbBus[1], kBlock);
          break;
        case 7:
          vpCopyF64(dout[0], l.fbBus[0], kBlock);
          vpZeroF64(l.fbBus[1], kBlock);
          l.outputSource[1] = dout[0];
          break;
        case 8:
          vpCopyF64(dout[1], l.fbBus[1], kBlock);
          vpZeroF64(l.fbBus[0], kBlock);
          l.outputSource[0] = dout[1];
          break;
        default:
          vpCopyF64(dout[1], l.fbBus[0], kBlock);
          vpCopyF64(dout[0], l.fbBus[1], kBlock);
          break;
      }
      // 14: output factor.
      if (!mixed) {
        double of = l.outputGain.To();
        if (l.outputSource[0] == dout[0] && l.outputSource[1] == dout[1]) {
          vpMulConstF64(dout[0], post[0], 2 * kBlock, of);
        } else {
          vpMulConstF64(l.outputSource[0], post[0], kBlock, of);
          vpMulConstF64(l.outputSource[1], post[1], kBlock, of);
        }
        if (l.outputGain.Moving()) {
          for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < kBlock; ++i) post[ch][i] = l.outputSource[ch][i] * l.outputGain.At(i);
        }
      }
    }
    if (!mixed) {
      SoftLimit(l.fbBus[0]);
      SoftLimit(l.fbBus[1]);
      l.directGain.AddScaled(pre[0], post[0], 2);
    }
  }

  // 15: POST slot (per tap in the tapped mode with tap effects).
  Slot& postSlot = mSlots[j + 8];
  const bool postOn = postSlot.Active(), postRuns = postSlot.Runs();
  bool perTap = delayOn && mode == 3 && postRuns && (l.tapFxParam[0] != 0 || l.tapFxParam[1] != 0);
  if (postRuns && !perTap) {
    RunFxSlot(post[0], post[1], j, kSlotPost, -1, postOn);
  } else if (!postRuns) {
    NoteSlotOff(postSlot, post[0], post[1]);
  }

  // The line's output fades out before a switch is taken and in after it.
  if (mLineFading[j] != 0) {
    const double* w = mLineFadeWeights[j];
    for (int32_t ch = 0; ch < 2; ++ch)
      for (int32_t i = 0; i < kBlock; ++i) post[ch][i] *= w[i];
  }

  // 16-17: pan and level gains (left min(1, 1 - pan), right min(1, 1 + pan),
  // each times the level); 18: width and pan, in the order the line asks
  // for; 19: the wet sum (NORM, SWAP, or nothing for MUTE); and the line
  // meter's peak of the OUT point: one pass (see vpPanLevelWidthF64).
  const double* pr = l.panSmoother.RampOutput();
  const double* lr = l.levelSmoother.RampOutput();
  if (!gainsRest) {
    const double panBefore = l.panSmoother.rampState, levelBefore = l.levelSmoother.rampState;
    l.panKnob.Next(l.pan, mCtx.Rate());
    double pan = l.panKnob.To();
    if (const double* m = l.panMod) pan = std::clamp(pan + m[0] * l.panDepth, -1.0, 1.0);
    pr = l.panSmoother.Ramp(pan);
    l.levelKnob.Next(l.level, mCtx.Rate());
    double level = l.levelKnob.To();
    l.levelDepthKnob.Next(l.levelDepth, mCtx.Rate());
    if (const double* m = l.levelMod) level = std::clamp(level + m[0] * l.levelDepthKnob.To(), 0.0, 4.0);
    lr = l.levelSmoother.Ramp(level * mFadeGain);
    double wp = l.widthPercent;
    if (wp != l.widthSeen) {
      double a = (1.0 - 0.01 * wp) * 0.7853981633974483;
      l.widthA = std::cos(a);
      l.widthW = std::sin(a);
      l.widthSeen = wp;
    }
    l.widthGainA.Next(l.widthA, mCtx.Rate());
    l.widthGainW.Next(l.widthW, mCtx.Rate());
    rampsArrived = rampsArrived &&
                   std::bit_cast<uint64_t>(panBefore) == std::bit_cast<uint64_t>(l.panSmoother.rampState) &&
                   std::bit_cast<uint64_t>(levelBefore) == std::bit_cast<uint64_t>(l.levelSmoother.rampState);
    // The delay's shares were stepped only where the delay runs.
    NoteGainsRest(l, rampsArrived && delayOn);
  }
  int32_t om = l.outputMode;
  double peak = 0.0;
  if (l.widthGainA.Moving() || l.widthGainW.Moving()) {
    PanLevelMovingWidth(l.widthGainA, l.widthGainW, l.panBeforeWidth, post[0], pr, lr, out[0], mWetSum[0], om,
                        &peak);
  } else {
    vpPanLevelWidthF64(post[0], pr, lr, out[0], mWetSum[0], kBlock, l.widthA, l.widthW, l.panBeforeWidth, om,
                       &peak);
  }
  // A NaN in the block: each channel's peak by its own pass.
  if (peak != peak) vpPeakAbsPairF64(out[0], out[1], kBlock, &peak);
  l.outPeak = peak;

  // 20: master-effect send.
  if (l.sendOn && !l.listensMaster && MasterRuns()) {
    double s = l.send;
    if (const double* m = l.sendMod) s += m[0] * l.sendDepth;
    s = std::clamp(s, 0.0, 1.0);
    const int32_t sp = l.sendPoint;
    // POST and OUT have faded already.
    const bool fade = mLineFading[j] != 0 && sp != kPointPost && sp != kPointOut;
    for (int32_t ch = 0; ch < 2; ++ch) {
      const double* from = ReadsDelayOutput(sp) ? DelayOutputBlock(j, ch) : l.Block(sp, ch);
      if (fade) {
        for (int32_t i = 0; i < kBlock; ++i) mMasterSend[ch][i] += from[i] * s * mLineFadeWeights[j][i];
      } else {
        vpAddScaledInPlaceF64(from, mMasterSend[ch], kBlock, s);
      }
    }
  }

  // 21: direct output and the chaining buses.
  const double* ds[2] = {DirectOutBlock(j, 0), DirectOutBlock(j, 1)};
  // Without a direct output the block stays +0.0 throughout: written once.
  const bool none = ds[0] == mCtx.Zero() && ds[1] == mCtx.Zero();
  if (!none || !l.directOutZero) vpAddF64(ds[0], ds[1], l.directOut, kBlock);
  l.directOutZero = none;
  for (int32_t ch = 0; busesRead && ch < 2; ++ch) {
    if (j == 0) {
      vpCopyF64(ds[ch], mBus01[ch], kBlock);
      vpCopyF64(ds[ch], mBus02[ch], kBlock);
      vpCopyF64(ds[ch], mBus012[ch], kBlock);
    } else if (j == 1) {
      vpAddInPlaceF64(ds[ch], mBus01[ch], kBlock);
      vpAddInPlaceF64(ds[ch], mBus012[ch], kBlock);
      vpCopyF64(ds[ch], mBus12[ch], kBlock);
    } else if (j == 2) {
      vpAddInPlaceF64(ds[ch], mBus02[ch], kBlock);
      vpAddInPlaceF64(ds[ch], mBus012[ch], kBlock);
      vpAddInPlaceF64(ds[ch], mBus12[ch], kBlock);
    }
  }
}

void Engine::RunTapped(int32_t j, double fb, double modLeft, double modRight) {
  Line& l = *mLines[j];
  double rate = mCtx.Rate();
  double* post[2] = {l.Block(kPointPost, 0), l.Block(kPointPost, 1)};
  double* dout[2] = {l.Block(kPointDelay, 0), l.Block(kPointDelay, 1)};
  // Every block starts from silence, so a skipped tap never feeds an old
  // block back again.
  vpZeroF64(post[0], 2 * kBlock);
  vpZeroF64(dout[0], 2 * kBlock);
  vpZeroF64(l.fbBus[0], 2 * kBlock);
  l.outputSource[0] = dout[0];
  l.outputSource[1] = dout[1];
  double tb = l.tapTimebase;
  double spacing = (tb != 0.0 ? tb * mSecondsPerBeat : double(l.freeTapTime)) * rate * mDelayTimeScale;
  Slot& postSlot = mSlots[j + 8];
  // Each tap's effect is switched on and off on its own (a tap's effect
  // switch, or the slot's), and hands back to the signal as a slot does.
  const bool postOn = postSlot.Active();
  bool perTapFx = postSlot.Runs() && (l.tapFxParam[0] != 0 || l.tapFxParam[1] != 0);
  // Below 1/16 no copy sounds; from there the copies' distances go as
  // 1 / swell^2, so the swell glides in equal ratios (decibels), where each
  // copy moves by equal ratios.
  const double swellSet = l.swell, swellLeast = 1.0 / 16.0;
  // A rising swell glides at twice the glides' pace (each 10 ms): at their
  // own pace its last tenth, a few decibels of the 24 the glide spans, came
  // 100 ms and more after the move. A falling one keeps their pace: its
  // copies sweep fastest as it leaves the top, where they are loudest, and
  // faster they clicked at 8 kHz.
  auto pace = [rate](const CutoffGlide& g, double target) { return target > g.at ? 0.5 * rate : rate; };
  const double swellAsked = std::max(swellSet, swellLeast);
  const double swellFirst = l.swellGlide[0].Follow(swellAsked, pace(l.swellGlide[0], swellAsked));
  const double swellGlided = l.swellGlide[1].Follow(swellFirst, pace(l.swellGlide[1], swellFirst));
  const double swellNow = swellGlided == std::max(swellSet, swellLeast) ? swellSet : swellGlided;
  const double swellBefore = l.swellAt >= 0.0 ? l.swellAt : swellNow;
  l.swellAt = swellNow;
  const SwellCopies& swell = HeldSwellCopies(l, swellNow);
  SwellCopies swellMoved;
  if (swellBefore != swellNow) swellMoved = SwellCopiesFor(swellBefore);
  const SwellCopies& swellFrom = swellBefore == swellNow ? swell : swellMoved;
  const bool swells = swell.count != 0 || swellFrom.count != 0;
  int32_t last = l.lastTap, fbTap = l.feedbackTap;
  int32_t panMode = l.tapPanMode;
  uint32_t leftMask = l.leftTapMask, rightMask = l.rightTapMask, fxMask = l.tapFxMask;
  double swing = l.swing, d = l.timeStepDepth, levelDepth = l.levelStepDepth, panWidth = l.panWidth;
  double outputFactor = l.outputFactor;
  double memoryLength = mCtx.DelayMemoryLength();
  int32_t k_end = std::max(last, fbTap);
  double u = 0.0;
  // The effect of one channel of a tap (instance i of the POST slot) runs
  // while the tap's effect is on or still handing back, else is noted off.
  auto EffectRuns = [&](int32_t i, bool tapFx) { return tapFx || (perTapFx && postSlot.Live(i)); };
  auto TapEffect = [&](double* left, double* right, int32_t i, bool tapFx) {
    if (EffectRuns(i, tapFx)) {
      RunFxSlot(left, right, j, kSlotPost, i, tapFx && postOn);
    } else if (perTapFx && i < postSlot.instances.count && postSlot.instances.items[i]) {
      postSlot.fades[i].Off();
    }
  };
  // Each tap's time, gains and reads, first for all taps: a tap's reads
  // touch nothing a tap before it works on, so two taps read on both
  // channels are read together (ReadTwoTapPairs), their recursions side by
  // side.
  struct TapPlan {
    double u, fromU, gP, gN, fromP, fromN, copiesU, copiesFromU;
    const double* copiesAlong;
    bool leftOn, rightOff, tapFx, readLeft, readRight;
    // The copies' shares before and after the block, where one moves.
    const float (*copyShares)[16];
  };
  TapPlan plan[kTaps];
  // The way each moving tap's copies go across the block (Swell's along).
  alignas(64) double copiesWay[kTaps][kBlock];
  float copyShares[kTaps][2][16];
  // With no copy to sound, each tap's shares are taken afresh when copies
  // come again.
  if (!swells) l.copySharesKept = 0, l.copiesFading = 0;
  int32_t planned = 0;
  int32_t tapOf[kTaps];
  for (int32_t k = 0; k <= k_end; ++k) {
    double s = (k & 1) ? -swing : swing;
    bool leftOn = panMode != 3 && k <= last && (leftMask >> k & 1);
    bool rightOff = k > last || !(rightMask >> k & 1) || panMode == 2;
    bool tapFx = perTapFx && (fxMask >> k & 1);
    u += (1.0 + s) * std::min(1.0, d + (1.0 - d) * l.timeSteps[k]) * spacing;
    double gP = 1.0, gN = 1.0;
    if (leftOn || !rightOff) {
      double level = std::clamp(l.levelSteps[k] + levelDepth, 0.0, 1.0) * outputFactor;
      double p = l.panSteps[k] * panWidth;
      gP = std::min(1.0, 1.0 + p) * level;
      gN = std::min(1.0, 1.0 - p) * level;
    }
    if (!(u <= memoryLength)) continue;
    const bool readLeft = leftOn || k == last || k == fbTap;
    const bool readRight = !rightOff || k == last || k == fbTap;
    const bool gains = leftOn || !rightOff;
    double at = u, fromAt = u, fromP = gP, fromN = gN;
    CutoffGlide& timeGlide = l.tapTimeGlide[k];
    CutoffGlide(&gainGlide)[2] = l.tapGainGlide[k];
    // A tap whose glides all stand still rests where its values are those
    // they stand at.
    double& copies = l.tapCopiesAt[k];
    double copiesAt = u, copiesFrom = u;
    const double* copiesAlong = nullptr;
    bool copiesStart = false;
    const bool still = l.tapGlidesStill >> k & 1;
    const bool rests = still ? u == timeGlide.at && (!gains || (gP == gainGlide[0].at && gN == gainGlide[1].at))
                             : timeGlide.Rests(u) && copies == u &&
                                   (!gains || (gainGlide[0].Rests(gP) && gainGlide[1].Rests(gN)));
    if (!still || !rests) {
      if (!rests) {
        // A tap starts where every channel it reads starts.
        const bool starts = (!readLeft || l.delayL.ReadStarts(k)) && (!readRight || l.delayR.ReadStarts(k));
        at = Glided(timeGlide, u, starts, rate, &fromAt);
        if (starts || copies < 0.0) {
          copies = copiesAt = copiesFrom = at;
          copiesStart = true;
        } else if (copies != at || fromAt != at) {
          // The memory's tap smoother, sample by sample along the glide's
          // line; within a thousandth of a sample of a glide that has ended
          // the copies stand where the tap's delay does.
          const double a = l.delayL.TapSmoothing(), b = 1.0 - a;
          double c = copies;
          double* way = copiesWay[k];
          for (int32_t i = 0; i < kBlock; ++i)
            way[i] = c = c * a + b * biquad_glide::Along(at, fromAt - at, i, kBlock);
          if (fromAt == at && std::fabs(c - at) < 1e-3) c = at;
          // Each sample's share of the block's move still ahead.
          if (c != copies) {
            const double span = copies - c;
            for (int32_t i = 0; i < kBlock; ++i) way[i] = std::clamp((way[i] - c) / span, 0.0, 1.0);
            way[kBlock - 1] = 0.0;
            copiesAlong = way;
          }
          copiesFrom = copies;
          copies = copiesAt = c;
        }
        if (fromAt != at) {
          if (readLeft) l.delayL.Glide(k, fromAt - at);
          if (readRight) l.delayR.Glide(k, fromAt - at);
        }
        if (gains) {
          gP = Glided(gainGlide[0], gP, starts, rate, &fromP);
          gN = Glided(gainGlide[1], gN, starts, rate, &fromN);
        }
      }
      const uint32_t bit = uint32_t(1) << k;
      const bool nowStill =
          timeGlide.Still() && gainGlide[0].Still() && gainGlide[1].Still() && copies == timeGlide.at;
      l.tapGlidesStill = nowStill ? l.tapGlidesStill | bit : l.tapGlidesStill & ~bit;
    }
    // A tap's copies can come or go only where they or the swell move, or
    // one is still fading.
    const uint32_t bit = uint32_t(1) << k;
    const bool sharesMove =
        swells && (copiesStart || copiesFrom != copiesAt || swellBefore != swellNow ||
                   ((l.copiesFading | ~l.copySharesKept) & bit) != 0) &&
        SwellShares(j, k, copiesFrom, swellFrom, copiesAt, swell, copiesStart, copyShares[planned]);
    tapOf[planned] = k;
    plan[planned] = {at, fromAt, gP, gN, fromP, fromN, copiesAt, copiesFrom, copiesAlong,
                     leftOn, rightOff, tapFx, readLeft, readRight, sharesMove ? copyShares[planned] : nullptr};
    ++planned;
  }
  // Each planned tap's two blocks: its reads, which its swell and effect
  // then work on in place.
  alignas(64) double held[kTaps][2][kBlock];
  // The steps of tap k right after its reads (`reads` holds both channels'
  // reads where both were read together): the feedback and last-tap
  // copies, and the swell.
  auto ReadSteps = [&](int32_t k, const TapPlan& p, double (&reads)[2][kBlock]) {
    if (p.readLeft) {
      const double* y = p.readRight ? reads[0] : l.delayL.ReadTap(k, modLeft + p.u);
      if (k == fbTap) vpMulConstF64(y, l.fbBus[0], kBlock, fb);
      if (k == last) vpCopyF64(y, dout[0], kBlock);
      if (p.leftOn) {
        if (y != reads[0]) vpCopyF64(y, reads[0], kBlock);
        if (swells) Swell(l.delayL, p.copiesFromU, swellFrom, p.copiesU, swell, reads[0], p.copiesAlong, p.copyShares);
      }
    }
    if (p.readRight) {
      const double* y = p.readLeft ? reads[1] : l.delayR.ReadTap(k, modRight + p.u);
      if (k == fbTap) vpMulConstF64(y, l.fbBus[1], kBlock, fb);
      if (k == last) vpCopyF64(y, dout[1], kBlock);
      if (!p.rightOff) {
        if (y != reads[1]) vpCopyF64(y, reads[1], kBlock);
        if (swells) Swell(l.delayR, p.copiesFromU, swellFrom, p.copiesU, swell, reads[1], p.copiesAlong, p.copyShares);
      }
    }
  };
  // Three passes over the taps, each in tap order: reads, effects, sums. A
  // tap's blocks and its effects' instances are its own, so the passes give
  // what each tap's steps in turn would, every sum in the same order; run
  // one after another, the effects' recursions overlap.
  for (int32_t i = 0; i < planned; ++i) {
    const int32_t k = tapOf[i];
    const TapPlan& p = plan[i];
    const bool pair = p.readLeft && p.readRight;
    if (pair && i + 1 < planned && plan[i + 1].readLeft && plan[i + 1].readRight) {
      const double v = plan[i + 1].u;
      if (KVQMultiDelay::ReadTwoTapPairs(l.delayL, l.delayR, k, modLeft + p.u, modRight + p.u, held[i][0],
                                         held[i][1], tapOf[i + 1], modLeft + v, modRight + v, held[i + 1][0],
                                         held[i + 1][1])) {
        ReadSteps(k, p, held[i]);
        ReadSteps(tapOf[i + 1], plan[i + 1], held[i + 1]);
        ++i;
        continue;
      }
    }
    if (pair) KVQMultiDelay::ReadTapPair(l.delayL, l.delayR, k, modLeft + p.u, modRight + p.u, held[i][0], held[i][1]);
    ReadSteps(k, p, held[i]);
  }
  for (int32_t i = 0; i < planned; ++i) {
    const int32_t k = tapOf[i];
    const TapPlan& p = plan[i];
    const bool effectLeft = p.readLeft && p.leftOn, effectRight = p.readRight && !p.rightOff;
    if (effectLeft && effectRight && EffectRuns(2 * k, p.tapFx) && EffectRuns(2 * k + 1, p.tapFx)) {
      RunFxSlotChannels(held[i][0], held[i][1], j, kSlotPost, 2 * k, p.tapFx && postOn);
      continue;
    }
    if (effectLeft) TapEffect(held[i][0], nullptr, 2 * k, p.tapFx);
    if (effectRight) TapEffect(nullptr, held[i][1], 2 * k + 1, p.tapFx);
  }
  for (int32_t i = 0; i < planned; ++i) {
    const TapPlan& p = plan[i];
    if (p.readLeft && p.leftOn) {
      AddGliding(held[i][0], post[0], p.fromP, p.gP);
      if (panMode != 0 && (p.gN != 0.0 || p.fromN != 0.0)) AddGliding(held[i][0], post[1], p.fromN, p.gN);
    }
    if (p.readRight && !p.rightOff) {
      AddGliding(held[i][1], post[1], p.fromN, p.gN);
      if (panMode != 0 && (p.gP != 0.0 || p.fromP != 0.0)) AddGliding(held[i][1], post[0], p.fromP, p.gP);
    }
  }
  Slot& fbSlot = mSlots[j + 4];
  if (fbSlot.Runs()) {
    RunFxSlot(l.fbBus[0], l.fbBus[1], j, kSlotFeedback, -1, fbSlot.Active());
  } else {
    NoteSlotOff(fbSlot, l.fbBus[0], l.fbBus[1]);
  }
  if (l.tapToDelayOut) vpCopyF64(post[0], dout[0], 2 * kBlock);
}

Engine::SwellCopies Engine::SwellCopiesFor(double swell) const {
  SwellCopies c;
  const double n = 16.0 * swell;
  const double r = n > 0.0 ? 0.45 / n : 0.0;
  const double q = 0.9 * swell + 0.1;
  for (int32_t i = 1; i <= n && c.count < 16; ++i) {
    const double b = i * r;
    // The copies' distances are samples at 44.1 kHz: at other rates they
    // span the same time.
    c.behind[c.count] = 500.0 * q * (8.0 * b) * (8.0 * b) * mCtx.RateRatio();
    c.weight[c.count++] = 0.45 - b;
  }
  return c;
}

bool Engine::SwellShares(int32_t line, int32_t k, double uFrom, const SwellCopies& from, double u,
                         const SwellCopies& c, bool starts, float (&shares)[2][16]) {
  Line& l = *mLines[line];
  const uint32_t bit = uint32_t(1) << k;
  const bool kept = (l.copySharesKept & bit) != 0;
  const float step = float(double(kBlock) / (SwitchFade::kSeconds * mCtx.Rate()));
  float* share = l.copyShare[k];
  bool moves = false, fading = false;
  for (int32_t i = 0; i < 16; ++i) {
    const bool was = i < from.count && uFrom - from.behind[i] > 0.0;
    const bool is = i < c.count && u - c.behind[i] > 0.0;
    const float before = starts ? float(is) : kept ? share[i] : float(was);
    const float after = starts ? before : is ? std::min(1.0f, before + step) : std::max(0.0f, before - step);
    shares[0][i] = before;
    shares[1][i] = share[i] = after;
    moves = moves || before != after;
    fading = fading || after != float(is);
  }
  l.copySharesKept |= bit;
  l.copiesFading = fading ? l.copiesFading | bit : l.copiesFading & ~bit;
  return moves;
}

const Engine::SwellCopies& Engine::HeldSwellCopies(Line& l, double swell) const {
  const double ratio = mCtx.RateRatio();
  if (std::bit_cast<uint64_t>(swell) != std::bit_cast<uint64_t>(l.swellCopiesFor) ||
      std::bit_cast<uint64_t>(ratio) != std::bit_cast<uint64_t>(l.swellCopiesRatio)) {
    l.swellCopies = SwellCopiesFor(swell);
    l.swellCopiesFor = swell;
    l.swellCopiesRatio = ratio;
  }
  return l.swellCopies;
}

void Engine::Swell(KVQMultiDelay& m, double uFrom, const SwellCopies& from, double u, const SwellCopies& c,
                   double* t, const double* along, const float (*shares)[16]) {
  double delays[2][16], weights[2][16], parts[2][16];
  int32_t count = 0;
  if (uFrom == u && &from == &c && !shares) {
    for (int32_t i = 0; i < c.count; ++i) {
      const double w = u - c.behind[i];
      if (w > 0.0) delays[0][count] = w, weights[0][count++] = c.weight[i];
    }
    m.AddDelayedBlocks(delays[0], weights[0], count, t);
    return;
  }
  // Each copy from where the block before read it to where this one does
  // (its whole samples, as a still copy reads), its share fading where it
  // comes or goes; a copy past the write reads the newest block.
  const double length = double(m.Length());
  auto whole = [length](double w) { return w >= length ? length : w > 0.0 ? std::floor(w) : 0.0; };
  for (int32_t i = 0; i < std::max(from.count, c.count); ++i) {
    const bool haveFrom = i < from.count, haveTo = i < c.count;
    const double wTo = haveTo ? u - c.behind[i] : uFrom - from.behind[i];
    const double wFrom = haveFrom ? uFrom - from.behind[i] : wTo;
    const double shareFrom = shares ? shares[0][i] : double(haveFrom && wFrom > 0.0);
    const double shareTo = shares ? shares[1][i] : double(haveTo && wTo > 0.0);
    if (shareFrom == 0.0 && shareTo == 0.0) continue;
    delays[0][count] = whole(wFrom);
    delays[1][count] = whole(wTo);
    weights[0][count] = haveFrom ? from.weight[i] : 0.0;
    weights[1][count] = haveTo ? c.weight[i] : 0.0;
    parts[0][count] = shareFrom;
    parts[1][count++] = shareTo;
  }
  m.AddMovingBlocks(delays[0], delays[1], weights[0], weights[1], parts[0], parts[1], count, t, along);
}

void Engine::FeedLine(int32_t j) {
  Line& l = *mLines[j];
  if (l.writtenInRun) return;
  double fL = l.fbAmount[0], fR = l.fbAmount[1], fromL = l.fbFrom[0], fromR = l.fbFrom[1];
  // The feedback: the matrix sum, or the line's own bus times its amounts.
  const double* fb[2] = {l.fbBus[0], l.fbBus[1]};
  if (l.matrixOn) {
    // Moving amounts scale the sum sample by sample, after it.
    const bool moves = fromL != fL || fromR != fR;
    vpZeroF64(&mWork[0][0], 2 * kBlock);
    for (int32_t k = 0; k < kLines; ++k) {
      // The other lines' switches as their blocks ran.
      Line& src = *mLines[k];
      double on = (mLineRunning[k] ? 1.0 : 0.0) * (mDelayRunning[k] ? 1.0 : 0.0) * l.matrixGain[k];
      vpAddScaledInPlaceF64(src.fbBus[0], mWork[0], kBlock, moves ? on : on * fL);
      vpAddScaledInPlaceF64(src.fbBus[1], mWork[1], kBlock, moves ? on : on * fR);
    }
    if (moves) {
      const double f[2] = {fL, fR}, from[2] = {fromL, fromR};
      for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < kBlock; ++i)
          mWork[ch][i] *= biquad_glide::Along(f[ch], from[ch] - f[ch], i, kBlock);
    }
    fb[0] = mWork[0];
    fb[1] = mWork[1];
    fL = fR = fromL = fromR = 1.0;
  }
  // One pass beside the DC blocker's recursion, which leaves room for the
  // steps around it.
  FeedWrite feed(l, fL, fR, mFadeGain, mWork[0], mWork[1], fromL, fromR);
  if (feed.Moves()) {
    for (int32_t i = 0; i < kBlock; ++i) feed.Take<true>(i, TwoDoubles{fb[0][i], fb[1][i]});
  } else {
    for (int32_t i = 0; i < kBlock; ++i) feed.Take<false>(i, TwoDoubles{fb[0][i], fb[1][i]});
  }
  feed.Finish();
  WriteLineBlocks(l);
}
