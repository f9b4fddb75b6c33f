// Construction, wiring and the settings of the engine.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// NaN and infinity both fail here. A setter that tests with it returns early and the value set
// before stays in force.
bool Finite(double v) { return std::isfinite(v); }

// A whole choice in [0, count): false (nothing set) otherwise.
bool Choice(double v, int32_t count, int32_t* out) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The
  // range also bounds the conversion below to what an int32_t holds. With a count of 4, 3.0 passes
  // while 4.0, 2.5 and -1.0 are refused, and `out` is then left untouched.
  if (!(v >= 0.0 && v < double(count)) || v != std::floor(v)) return false;
  *out = int32_t(v);
  return true;
}

bool ValidLine(int32_t j) { return j >= 0 && j < Engine::kLines; }
bool ValidCh(int32_t ch) { return ch == 0 || ch == 1; }
bool ValidUnit(int32_t f) { return f >= 0 && f < Engine::kUnits; }

}  // namespace

Engine::Line::Line(EngineContext& c)
    : delayL(c, false),
      delayR(c, true),
      offsetL(c),
      offsetR(c),
      dcL(c),
      dcR(c),
      inputSmoother(c.Rate()),
      panSmoother(c.Rate()),
      levelSmoother(c.Rate()) {
  for (int32_t ch = 0; ch < 2; ++ch) {
    offset[ch] = 0.0;
    time[ch] = 0.5;
    spread[ch] = 0.0;
    tapFxParam[ch] = 0;
  }
  for (auto& g : matrixGain) g = 0.0;
  for (auto& d : delayModDepth) d = 0.0;
  for (int32_t k = 0; k < kTaps; ++k) {
    timeSteps[k] = 1.0;
    levelSteps[k] = 1.0;
    panSteps[k] = 0.0;
  }
  for (BlockSmoother* s : {&inputSmoother, &panSmoother, &levelSmoother}) s->ShareRenderModes(&c.renderModes);
  offsetL.AllocateDelay(16384);
  offsetR.AllocateDelay(16384);
  // DelayOutputBlock hands out these pointers. They start on the line's own delay point, so a
  // reader has a block before anything else moves them.
  outputSource[0] = point[kPointDelay][0];
  outputSource[1] = point[kPointDelay][1];
}

Engine::Engine(EngineHost& host, EngineAllocator* allocator) : mCtx(allocator), mHost(host) {
  for (auto& l : mLines) l = std::make_unique<Line>(mCtx);
  for (Slot& s : mSlots) {
    // The count covers one pair of instances before ReplaceSlot has built an effect, so loops over
    // it must test each handle for null.
    s.instances.count = 2;
    for (auto& d : s.paramDepth) d = 0.0;
  }
  mMasterEffects = BuildMasterEffects(mCtx);
  // Plain pointers for the control side; the effects stay owned by mMasterEffects.
  // BuildMasterEffect points an entry at a newer instance later on.
  for (int32_t i = 0; i < kMasterEffectCount; ++i) mMasterNewest[size_t(i)] = mMasterEffects[size_t(i)].get();
  // A master effect runs through its choice's switch and, inside it, its
  // bypass switch, which runs it and hands its forms over.
  for (SwitchFade& f : mMasterChoiceFades) f.handsFormsOver = false;
  mLeavingChoiceFade.handsFormsOver = false;
  mLimiter = std::make_unique<MasterLimiter>(mCtx);
  for (auto& e : mEnvelopes) e = std::make_unique<Envelope>(mCtx);
  for (auto& g : mGates) g = std::make_unique<ArpGate>(mCtx);
  for (auto& l : mLfos) l = std::make_unique<LfoUnit>(mCtx);
  for (auto& b : mBandLimit) b = std::make_unique<VpFixBiquad>(mCtx);
  for (int32_t u = 0; u < 2; ++u) {
    mEnvOn[u] = 0;
    // Both followers start switched off on the mono input; a delay reference of -1 means that no
    // line's delay output is followed.
    mEnvInput[u] = mMono;
    mEnvDelayRef[u] = -1;
    mEnvListen[u] = 0;
  }
  for (int32_t f = 0; f < kUnits; ++f) mLfoOn[f] = 0, mGateOn[f] = 0, mLogicOn[f] = 0;
  // Has to come after the modulators are made: ApplyDelayMod resolves its source through ModBlock,
  // which dereferences the LFO, gate and envelope objects.
  for (int32_t j = 0; j < kLines; ++j) {
    Line& l = *mLines[j];
    l.inputSource[0] = mMono;
    l.inputSource[1] = mMono;
    l.reverseTrigger = TriggerFlag(0);
    // The delay objects' modulation depths are the line's; the sources stay
    // at zero until a modulation source is chosen.
    for (int32_t w = 0; w < 5; ++w) ApplyDelayMod(j, w);
  }
  mGlobalMod.SetFrequency(0.0);
}

// The bundles pass through raw pointers, so whatever they still hold at the end is freed by hand;
// delete accepts the empty ones. A bundle may sit in only one of the four at a time, or it would
// be freed twice, and rendering must have ended before this runs.
Engine::~Engine() {
  delete mMasterPending.load();
  delete mMasterSpent.load();
  delete mMasterStale.load();
  delete mMasterHeld;
}

// ---- wiring

const double* Engine::ModBlock(int32_t source) const {
  // Source numbers run in consecutive groups, and subtracting a group's first number gives the
  // unit: kModGate1 + 2 is the third gate. The distance between two group constants must therefore
  // match the number of units in the group. A number in no group gives null, which the effects
  // read as unmodulated.
  if (source >= kModLfo1 && source < kModGate1) return mLfos[source - kModLfo1]->outputBlock;
  if (source >= kModGate1 && source < kModEnv1) return mGates[source - kModGate1]->outputBlock;
  if (source >= kModEnv1 && source < kModLogic1) return mEnvelopes[source - kModEnv1]->outputBlock;
  if (source >= kModLogic1 && source < kModSourceCount) return mLogic[source - kModLogic1].work;
  return nullptr;
}

// A choice out of range falls back to flag 0, so the result is never null. Callers that want no
// trigger at all pass null themselves instead of calling this.
const uint8_t* Engine::TriggerFlag(int32_t choice) const {
  return choice >= 0 && choice < kTriggerCount ? &mTrig[choice] : &mTrig[0];
}

const double* Engine::PointBlock(int32_t line, int32_t point, int32_t ch) const {
  // Bad indexes read the context's zero block instead of returning null, so a caller can read a
  // whole block from whatever comes back.
  if (!ValidLine(line) || point < 0 || point >= kPointCount || !ValidCh(ch)) return mCtx.Zero();
  return mLines[line]->point[point][ch];
}

const double* Engine::DirectOutBlock(int32_t line, int32_t ch) const {
  if (!ValidLine(line) || !ValidCh(ch)) return mCtx.Zero();
  const int32_t p = mLines[line]->directPoint;
  // Tested before the plain points because the delay output has no fixed block: it is looked up
  // through outputSource at each call. A negative point means no direct output and reads zeros.
  if (ReadsDelayOutput(p)) return DelayOutputBlock(line, ch);
  return p < 0 ? mCtx.Zero() : PointBlock(line, p, ch);
}

const double* Engine::DelayOutputBlock(int32_t line, int32_t ch) const {
  if (!ValidLine(line) || !ValidCh(ch)) return mCtx.Zero();
  // Loaded once, so that the null test and the returned pointer are the same value even if the
  // source is moved in between.
  const double* b = mLines[line]->outputSource[ch];
  return b ? b : mCtx.Zero();
}

// Modulation choice and depth: false for a bad choice or depth.
static bool ModChoice(double source, double depth, int32_t* s) {
  // Source and depth are accepted or refused together, so a bad depth cannot leave a new source
  // with an old depth. `s` may already be written when the depth is refused; callers use it only
  // on true.
  return Choice(source, kModSourceCount, s) && Finite(depth);
}

void Engine::ApplyDelayMod(int32_t j, int32_t which) {
  // Maps the line's five modulations to the delay's parameter numbers: `which` 1 is parameter 3
  // and `which` 4 is parameter 6. Parameters 1 and 2 are not wired here.
  static constexpr int32_t kSlot[5] = {0, 3, 4, 5, 6};
  Line& l = *mLines[j];
  const double* src = ModBlock(l.delayModSource[which]);
  for (int32_t ch = 0; ch < 2; ++ch) {
    KVQMultiDelay& d = l.Delay(ch);
    // These two depths are kept as a pair, the present value and the one before it, and the delay
    // gets the address of both. Entry 0 of delayTimeDepthNow serves `which` 0 and entry 1 serves
    // `which` 4.
    if (which == 0 || which == 4) {
      const DelayTimeDepth& t = l.delayTimeDepthNow[which == 4 ? 1 : 0];
      d.SetModDepth(kSlot[which], t.now.Address());
      d.SetModDepthBefore(kSlot[which], t.before.Address());
    } else {
      // The delay is given the address of the `now` value, not of the depth that SetDelayMod
      // stores, so a newly set depth has to be carried over to `now` before the delay sees it.
      d.SetModDepth(kSlot[which], l.delayModDepthNow[size_t(which)].now.Address());
    }
    d.SetModSource(kSlot[which], src);
    // Called once the source pointer is in place, since it passes on what the delay holds at that
    // moment.
    d.PassModSources();
  }
}

// ---- lines

void Engine::SetLineOn(int32_t j, bool on) {
  if (!ValidLine(j)) return;
  // Read before the store below, so that switching on a line that is already on asks the host for
  // nothing.
  const bool was = mLines[j]->lineOn;
  mLines[j]->lineOn = on;
  AskLineSwitch(j);
  // The line writes its memory from its next block on (not while the owner
  // builds the instance: the first render call's reset replaces it).
  if (on && !was && !initialising.load(std::memory_order_relaxed)) mHost.MemoryTasksWanted();
}
void Engine::SetDelayOn(int32_t j, bool on) {
  if (!ValidLine(j)) return;
  mLines[j]->delayOn = on;
  AskLineSwitch(j);
}

bool Engine::SetLineInput(int32_t j, double choice) {
  // Five choices are common to all lines. Line j then adds its j lower lines and the sums of them:
  // 5, 5 + 1 = 6, 5 + 2 + 1 = 8 and 5 + 3 + 4 = 12. A new choice needs this table and the decoding
  // below changed together.
  static constexpr int32_t kCount[kLines] = {5, 6, 8, 12};
  int32_t c = 0;
  if (!ValidLine(j) || !Choice(choice, kCount[j], &c)) return false;
  // The point a lower line's direct output names is taken now and kept
  // until the input is applied again; its delay output is followed block by
  // block (a later route change moves it).
  int32_t delayRef = -1, inputLine = -1;
  // Besides returning a block it records the line in delayRef when that line's direct output is
  // its delay output. The pointer stored is then only the zero block, and inputDelayRef tells
  // which line to follow.
  auto direct = [this, &delayRef](int32_t line, int32_t ch) {
    int32_t p = mLines[line]->directPoint;
    if (ReadsDelayOutput(p)) delayRef = line;
    return p < 0 || ReadsDelayOutput(p) ? mCtx.Zero() : PointBlock(line, p, ch);
  };
  const double* pair[2];
  if (c == 0) {
    pair[0] = pair[1] = mMono;
  } else if (c == 1) {
    pair[0] = pair[1] = mInput[0];
  } else if (c == 2) {
    pair[0] = pair[1] = mInput[1];
  } else if (c == 3) {
    pair[0] = mInput[0], pair[1] = mInput[1];
  } else if (c == 4) {
    pair[0] = mMasterOut[0], pair[1] = mMasterOut[1];
  } else {
    // From here on k counts the choices past the five common ones: first the lower lines, then the
    // sums.
    int32_t k = c - 5;
    // Lines 2 and 3 offer their lower lines, line 3 also the sums 1+2, and
    // line 4 the sums 1+2, 1+3, 2+3 and 1+2+3 after SLOT 3.
    int32_t slots = j;
    if (k < slots) {
      pair[0] = direct(k, 0), pair[1] = direct(k, 1);
      inputLine = k;
    } else {
      static const int32_t kSums[4] = {0, 1, 3, 2};  // 01, 02, 12, 012
      // For line index 3, choice 9 gives k = 4; less its three lower lines that is index 1, so
      // mBus02. Choice 11 gives index 3, which the table turns into 2, so mBus012.
      int32_t sum = kSums[k - slots];
      double (*bus)[kBlock] = sum == 0 ? mBus01 : sum == 1 ? mBus02 : sum == 3 ? mBus12 : mBus012;
      pair[0] = bus[0], pair[1] = bus[1];
    }
  }
  // The pointers are worked out before the lock and only stored under it. Whoever holds
  // structureLock sees both channels, the delay reference and the direct point change as one.
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  Line& l = *mLines[j];
  l.inputSource[0] = pair[0];
  l.inputSource[1] = pair[1];
  l.inputDelayRef = delayRef;
  l.inputLine = inputLine;
  // A line listening to the master effect sounds directly only once it
  // listens to something else, with the Direct Out choice it was given.
  l.listensMaster = c == 4;
  l.directPoint = c == 4 ? -1 : int32_t(l.directChoice);
  return true;
}

void Engine::SetInputGain(int32_t j, double g) {
  if (!ValidLine(j) || !Finite(g)) return;
  mLines[j]->inputGain = g;
  // Asked for after the store, so that the request never runs ahead of the value it is about. The
  // other gain setters keep the same order.
  AskLineGains(j);
}
void Engine::SetInputGainMod(int32_t j, double source, double depth) {
  int32_t s = 0;
  if (!ValidLine(j) || !ModChoice(source, depth, &s)) return;
  mLines[j]->inputGainDepth = depth;
  mLines[j]->inputGainMod = ModBlock(s);
  AskLineGains(j);
}
void Engine::SetOffset(int32_t j, int32_t ch, double seconds) {
  // A finite value outside 0 to 0.5 s is limited, not refused. The finite test has to come first,
  // because std::clamp does not bound a NaN.
  if (ValidLine(j) && ValidCh(ch) && Finite(seconds)) mLines[j]->offset[ch] = std::clamp(seconds, 0.0, 0.5);
}

bool Engine::SetLineMode(int32_t j, double mode) {
  int32_t m = 0;
  if (!ValidLine(j) || !Choice(mode, 4, &m)) return false;
  // The delays take it in the line's block, once its output has faded out
  // (TakeLineSwitches).
  mLines[j]->mode = m;
  AskLineSwitch(j);
  return true;
}

// Choices are refused where continuous values are clamped: anything but a whole number from 0 to 8
// returns false and keeps the present route.
bool Engine::SetRoute(int32_t j, double route) {
  int32_t r = 0;
  if (!ValidLine(j) || !Choice(route, 9, &r)) return false;
  mLines[j]->route = r;
  return true;
}
void Engine::SetProportionalFeedback(int32_t j, bool on) {
  if (ValidLine(j)) mLines[j]->proportional = on;
}
void Engine::SetTimeFactor(int32_t j, double f) {
  if (ValidLine(j) && Finite(f)) mLines[j]->timeFactor = f;
}
void Engine::SetTime(int32_t j, int32_t ch, double v) {
  if (ValidLine(j) && ValidCh(ch) && Finite(v)) mLines[j]->time[ch] = std::clamp(v, 0.0, 1e6);
}
void Engine::SetSpread(int32_t j, int32_t ch, double v) {
  // Unlike the time, the spread may be negative, so its limits are symmetric around 0.
  if (ValidLine(j) && ValidCh(ch) && Finite(v)) mLines[j]->spread[ch] = std::clamp(v, -1e8, 1e8);
}
void Engine::SetFeedback(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->feedback = v;
}
void Engine::SetFeedbackMod(int32_t j, double source, double depth) {
  int32_t s = 0;
  if (!ValidLine(j) || !ModChoice(source, depth, &s)) return;
  mLines[j]->feedbackDepth = depth;
  AskLineDepths(j);
  mLines[j]->feedbackMod = ModBlock(s);
}
void Engine::SetLineModDepth(int32_t j, double v) {
  if (!ValidLine(j) || !Finite(v)) return;
  mLines[j]->modDepth = v;
  AskLineDepths(j);
}
void Engine::SetOutputFactor(int32_t j, double v) {
  if (!ValidLine(j) || !Finite(v)) return;
  mLines[j]->outputFactor = v;
  AskLineGains(j);
}
void Engine::SetDirect(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->direct = v;
}
void Engine::SetPan(int32_t j, double v) {
  if (!ValidLine(j) || !Finite(v)) return;
  mLines[j]->pan = v;
  AskLineGains(j);
}
void Engine::SetPanMod(int32_t j, double source, double depth) {
  int32_t s = 0;
  if (!ValidLine(j) || !ModChoice(source, depth, &s)) return;
  mLines[j]->panDepth = depth;
  mLines[j]->panMod = ModBlock(s);
  AskLineGains(j);
}
void Engine::SetLevel(int32_t j, double v) {
  if (!ValidLine(j) || !Finite(v)) return;
  mLines[j]->level = v;
  AskLineGains(j);
}
void Engine::SetLevelMod(int32_t j, double source, double depth) {
  int32_t s = 0;
  if (!ValidLine(j) || !ModChoice(source, depth, &s)) return;
  mLines[j]->levelDepth = depth;
  mLines[j]->levelMod = ModBlock(s);
  AskLineGains(j);
}
void Engine::SetWidth(int32_t j, double percent) {
  if (!ValidLine(j) || !Finite(percent)) return;
  mLines[j]->widthPercent = percent;
  AskLineGains(j);
}
void Engine::SetPanBeforeWidth(int32_t j, bool on) {
  if (ValidLine(j)) mLines[j]->panBeforeWidth = on;
}
bool Engine::SetOutputMode(int32_t j, double mode) {
  int32_t m = 0;
  if (!ValidLine(j) || !Choice(mode, 3, &m)) return false;
  mLines[j]->outputMode = m;
  return true;
}
void Engine::SetMasterSendOn(int32_t j, bool on) {
  if (ValidLine(j)) mLines[j]->sendOn = on;
}
void Engine::SetSend(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->send = v;
}
void Engine::SetSendMod(int32_t j, double source, double depth) {
  int32_t s = 0;
  if (!ValidLine(j) || !ModChoice(source, depth, &s)) return;
  mLines[j]->sendDepth = depth;
  mLines[j]->sendMod = ModBlock(s);
}
bool Engine::SetSendSource(int32_t j, double point) {
  int32_t p = 0;
  if (!ValidLine(j) || !Choice(point, kPointCount, &p)) return false;
  mLines[j]->sendPoint = p;
  return true;
}
bool Engine::SetDirectOut(int32_t j, double point) {
  int32_t p = 0;
  if (!ValidLine(j)) return false;
  // -1 stands for no direct output and is tested apart, since Choice refuses negative numbers. The
  // count of kPointCount + 1 also admits one choice past the last point.
  if (point == -1.0) {
    p = -1;
  } else if (!Choice(point, kPointCount + 1, &p)) {
    return false;
  }
  Line& l = *mLines[j];
  // The choice is kept even while the line listens to the master effect, when directPoint must
  // stay -1. Choosing 2 in that state is silent at first; a later SetLineInput with another input
  // copies the 2 into directPoint.
  l.directChoice = p;
  if (!l.listensMaster) l.directPoint = p;
  return true;
}
bool Engine::SetReverseTrigger(int32_t j, double choice) {
  int32_t c = 0;
  if (!ValidLine(j) || !Choice(choice, kTriggerCount, &c)) return false;
  mLines[j]->reverseTrigger = TriggerFlag(c);
  return true;
}
bool Engine::SetDelayMod(int32_t j, int32_t which, double source, double depth) {
  int32_t s = 0;
  if (!ValidLine(j) || which < 0 || which > 4 || !ModChoice(source, depth, &s)) return false;
  // The lock covers the rewiring of both channels' delays, so a holder never meets one channel on
  // the new source and the other on the old.
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  mLines[j]->delayModDepth[which] = depth;
  AskLineDepths(j);
  // Must be stored before ApplyDelayMod, which takes the source from the line and not from an
  // argument.
  mLines[j]->delayModSource[which] = s;
  ApplyDelayMod(j, which);
  return true;
}
void Engine::SetMatrixOn(int32_t j, bool on) {
  if (ValidLine(j)) mLines[j]->matrixOn = on;
}
void Engine::SetMatrixGain(int32_t j, int32_t from, double g) {
  if (ValidLine(j) && ValidLine(from) && Finite(g)) mLines[j]->matrixGain[from] = g;
}
KVQMultiDelay& Engine::Delay(int32_t j, int32_t ch) { return mLines[std::clamp(j, 0, kLines - 1)]->Delay(ch ? 1 : 0); }

// ---- tapped mode

bool Engine::SetLastTap(int32_t j, double tap) {
  int32_t t = 0;
  if (!ValidLine(j) || !Choice(tap, kTaps, &t)) return false;
  mLines[j]->lastTap = t;
  return true;
}
bool Engine::SetFeedbackTap(int32_t j, double tap) {
  int32_t t = 0;
  if (!ValidLine(j) || !Choice(tap, kTaps, &t)) return false;
  mLines[j]->feedbackTap = t;
  return true;
}
void Engine::SetTapToDelayOut(int32_t j, bool all) {
  if (ValidLine(j)) mLines[j]->tapToDelayOut = all;
}
void Engine::SetTapTimebase(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->tapTimebase = std::clamp(v, 0.0, 1e6);
}
void Engine::SetFreeTapTime(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->freeTapTime = std::clamp(v, 0.0, 1e6);
}
void Engine::SetSwell(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->swell = std::clamp(v, 0.0, 1.0);
}
void Engine::SetSwing(int32_t j, double v) {
  if (ValidLine(j) && Finite(v)) mLines[j]->swing = std::clamp(v, -1.0, 1.0);
}
bool Engine::SetTapStep(int32_t j, int32_t kind, int32_t tap, double v) {
  if (!ValidLine(j) || tap < 0 || tap >= kTaps || !Finite(v)) return false;
  Line& l = *mLines[j];
  // The kind selects the table: 0 time, 1 level, 2 pan. Only time steps are limited, to 0..1; the
  // other two are stored as given. An unknown kind stores nothing and returns false.
  switch (kind) {
    case 0: l.timeSteps[tap] = std::clamp(v, 0.0, 1.0); return true;
    case 1: l.levelSteps[tap] = v; return true;
    case 2: l.panSteps[tap] = v; return true;
    default: return false;
  }
}
bool Engine::SetTapStepDepth(int32_t j, int32_t kind, double v) {
  if (!ValidLine(j) || !Finite(v)) return false;
  Line& l = *mLines[j];
  // Same kinds as in SetTapStep, each with the amount for its whole table; for the pan steps that
  // amount is panWidth.
  switch (kind) {
    case 0: l.timeStepDepth = std::clamp(v, 0.0, 1.0); return true;
    case 1: l.levelStepDepth = v; return true;
    case 2: l.panWidth = v; return true;
    default: return false;
  }
}
bool Engine::SetTapMask(int32_t row, double mask) {
  int32_t m = 0;
  // Sixteen bits, one per tap, arrive as a whole number from 0 to 65535.
  if (row < 0 || row >= 12 || !Choice(mask, 0x10000, &m)) return false;
  if (row < 8) {
    Line& l = *mLines[row / 2];
    (row & 1 ? l.rightTapMask : l.leftTapMask) = uint32_t(m);
  } else {
    mLines[row - 8]->tapFxMask = uint32_t(m);
  }
  return true;
}
bool Engine::SetTapPanMode(int32_t j, double mode) {
  int32_t m = 0;
  if (!ValidLine(j) || !Choice(mode, 4, &m)) return false;
  mLines[j]->tapPanMode = m;
  return true;
}
bool Engine::SetTapFxParam(int32_t j, int32_t lane, double choice) {
  int32_t c = 0;
  if (!ValidLine(j) || !ValidCh(lane) || !Choice(choice, 6, &c)) return false;
  mLines[j]->tapFxParam[lane] = c;
  return true;
}

// ---- slots

void Engine::WireSlotModulation(int32_t slot) {
  // The caller holds structureLock, as ReplaceSlot and SetSlotParamMod do, because the pointers of
  // all instances are rewritten here one by one.
  Slot& s = mSlots[slot];
  for (int32_t i = 0; i < s.instances.count; ++i) {
    DSPShell* e = s.instances.items[i].get();
    if (!e) continue;
    for (int32_t k = 0; k < 5; ++k) {
      const double* src = ModBlock(s.paramSource[k]);
      // Instances come in pairs, one pair per tap, so i / 2 is the tap: bit 3 of the mask covers
      // instances 6 and 7.
      const bool zero = (s.zeroDepthTaps[k] >> (i / 2)) & 1u;
      e->SetModSource(k, src);
      // An effect that moves a depth itself, as Compressor does for parameter 4, reads the depth
      // as it was set; the others read the `now` value. Giving the first kind the `now` value
      // would apply two moves in a row.
      const double* set = e->MovesOwnDepth(k) ? s.paramDepth[k].Address() : s.paramDepthNow[size_t(k)].now.Address();
      // Without a source the depth is null as well, so fx::LoadMod reports the parameter as
      // unmodulated. A tap marked in zeroDepthTaps keeps its source but reads its depth from the
      // context's zero value.
      e->SetModDepth(k, src ? (zero ? mCtx.ZeroModValue() : set) : nullptr);
    }
    // Passed on after the loop, once all five parameters have their new pointers.
    e->PassModSources();
    e->PassModDepths();
  }
}

bool Engine::ReplaceSlot(int32_t slot, int32_t effectId) {
  if (slot < 0 || slot >= kSlots) return false;
  // Held for the whole replacement, so that SetSlotParam and SetSlotParamMod, which take the same
  // lock, never walk the instances while they are swapped.
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  int32_t kind = slot / kLines;
  // Built before structureLock is taken, so a holder of that lock waits for the swap alone and not
  // for the allocations. The post kind gets an instance pair for each tap.
  SlotInstances fresh = BuildSlotEffect(mCtx, effectId, kind == kSlotPost ? kTaps : 1);
  if (kind == kSlotFeedback)
    for (const EffectHandle& e : fresh.items)
      if (e) e->PlaceInLoop();
  {
    // Taken after mEditLock, in the same order as in SetSlotParamMod. Taking the two the other way
    // round anywhere could deadlock.
    std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
    std::swap(mSlots[slot].instances, fresh);
    // New instances take the switch as it stands.
    for (SwitchFade& f : mSlots[slot].fades) f.Forget();
    mSlots[slot].type = effectId;
    // Fresh instances hold none of the slot's modulation pointers, so they are wired before the
    // lock is released. Parameter values are not sent here; they arrive through SetSlotParam.
    WireSlotModulation(slot);
  }
  // `fresh` now holds the old instances: released here, after the lock.
  return true;
}

void Engine::SetSlotOn(int32_t slot, bool on) {
  if (slot < 0 || slot >= kSlots) return;
  mSlots[slot].on = on;
  AskSlotSwitch(slot);
}

void Engine::SetSlotParam(int32_t slot, int32_t k, double v) {
  if (slot < 0 || slot >= kSlots || !Finite(v)) return;
  // Keeps the instance list in place during the loop. structureLock is not needed, as only values
  // are handed over and no pointer changes.
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  const SlotInstances& s = mSlots[slot].instances;
  for (int32_t i = 0; i < s.count; ++i)
    if (s.items[i]) s.items[i]->SetParam(k, v);
}

bool Engine::SetSlotParamMod(int32_t slot, int32_t k, double source, double depth) {
  int32_t s = 0;
  if (slot < 0 || slot >= kSlots || k < 0 || k > 4 || !ModChoice(source, depth, &s)) return false;
  std::lock_guard<std::recursive_mutex> edit(mEditLock);
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  mSlots[slot].paramDepth[k] = depth;
  // The depths are asked for by line, so the slot number is reduced to its line.
  AskLineDepths(slot % kLines);
  mSlots[slot].paramSource[k] = s;
  WireSlotModulation(slot);
  return true;
}

bool Engine::SetSlotWetMod(int32_t slot, double source, double depth) {
  int32_t s = 0;
  if (slot < 0 || slot >= kSlots || !ModChoice(source, depth, &s)) return false;
  // Kept in the slot itself and not in its instances, so it needs no wiring and survives
  // ReplaceSlot.
  mSlots[slot].wetDepth = depth;
  mSlots[slot].wetMod = ModBlock(s);
  return true;
}

// ---- master chain

bool Engine::SetMasterEffect(double choice) {
  int32_t c = 0;
  // One choice more than there are effects: 0 is none, and effect c sits at index c - 1 of the
  // master arrays.
  if (!Choice(choice, kMasterEffectCount + 1, &c)) return false;
  mMasterEditChoice = c;
  // Stored with release: the render path reads the choice before it looks
  // for the bundle, so a choice it sees comes with its effect.
  mMasterChoice.store(38 + c, std::memory_order_release);
  // Without a master effect nothing writes the return again: a line that
  // listens to it would read its last block for ever.
  if (c == 0) RequestMasterReturnClear();
  return true;
}
void Engine::SetMasterFxLevel(double v) {
  if (Finite(v)) mMasterFxLevel = v;
}
void Engine::SetGlobalWidth(double v) {
  if (Finite(v)) mGlobalWidth = std::clamp(v, 0.0, 200.0);
}
void Engine::SetWetLevel(double v) {
  if (Finite(v)) mWetLevel = v;
}
void Engine::SetDryLevel(double v) {
  if (Finite(v)) mDryLevel = v;
}
void Engine::SetOutputLevel(double v) {
  if (Finite(v)) mOutputLevel = v;
}
void Engine::SetTrimGain(double v) {
  if (Finite(v)) mTrimGain = v;
}
bool Engine::SetLimiterMode(double mode) {
  int32_t m = 0;
  if (!Choice(mode, 4, &m)) return false;
  mLimiterModeSetting = m;
  return true;
}
void Engine::SetLimiterGain(double db) { mLimiter->SetGainDb(db); }
void Engine::SetMainModDepth(double v) {
  if (Finite(v)) mMainModDepth = v;
}
void Engine::SetFeedbackMaster(double v) {
  if (Finite(v)) mFeedbackMaster = v;
}
void Engine::SetDelayTimeScale(double v) {
  if (Finite(v)) mDelayTimeScale = std::clamp(v, 0.0, 1e6);
}
void Engine::SetMainModRate(double hz) {
  // The upper limit is a fixed 44100 Hz, whatever rate the engine runs at.
  if (Finite(hz)) mMainModRate = std::clamp(hz, 0.0, 44100.0);
}
bool Engine::SetMainModWave(double wave) {
  int32_t w = 0;
  if (!Choice(wave, 6, &w)) return false;
  mGlobalMod.wave = w;
  return true;
}
void Engine::SetMainModOffset(double v) {
  if (Finite(v)) mGlobalMod.offset = v;
}
void Engine::SetMainModLevel(double v) {
  if (Finite(v)) mGlobalMod.depth = v;
}
// First half of a two-step change. The effect is built and the choice noted, but mMasterChoice
// stays as it is, so the render path goes on with the old choice until CommitMasterEffect. In
// between, MasterEffect already returns the new instance, which can be set up before it plays.
bool Engine::ChooseMasterEffect(double choice) {
  int32_t c = 0;
  if (!Choice(choice, kMasterEffectCount + 1, &c)) return false;
  // The exchange empties the pointer as it takes the bundle, so a bundle is freed here or in the
  // destructor, never in both.
  delete mMasterSpent.exchange(nullptr, std::memory_order_acq_rel);
  // Choosing the present effect again, or none, builds nothing, so the playing instance keeps its
  // state.
  if (c != 0 && c != mMasterEditChoice) BuildMasterEffect(c);
  mMasterEditChoice = c;
  return true;
}

bool Engine::BuildMasterEffect(int32_t c) {
  try {
    // Built as the sample-rate reset leaves an effect: at the rate, cleared.
    const double rate = mCtx.Rate();
    EffectHandle fresh = MakeMasterEffect(mCtx, c);
    // A failed sizing is not reported from here: the new effect is dropped on return and
    // mMasterNewest still names the earlier one.
    if (!SizeMasterForRate(*fresh, false)) return false;
    // One bundle collects the effects built until the next commit.
    if (!mMasterBuilt) mMasterBuilt = std::make_unique<MasterBundle>();
    // After the swap `fresh` holds an instance of the same type built earlier and not committed,
    // if there was one, and frees it at the end of the block.
    mMasterBuilt->effects[size_t(c - 1)].swap(fresh);
    mMasterBuilt->rates[size_t(c - 1)] = rate;
    // Set before `fresh` is destroyed, as the entry may still point at the instance it now holds.
    mMasterNewest[size_t(c - 1)] = mMasterBuilt->effects[size_t(c - 1)].get();
    return true;
  } catch (const std::bad_alloc&) {
    // The effect in place plays instead, as it is.
    return false;
  }
}

bool Engine::SizeMasterForRate(DSPShell& e, bool report) {
  // The order matters: the rate is taken over first, the memory is then sized for it, and the
  // state is cleared last. Clearing also runs after a failed sizing, so the effect does not keep
  // old state either way.
  e.FollowRate();
  bool sized = true;
  try {
    e.SizeForRate();
  } catch (const std::exception&) {
    sized = false;
    // With `report` the host gets a message and memoryFailed is raised; without it the caller
    // learns of the failure from the return value alone.
    if (report) {
      mHost.PostMessage(1);
      memoryFailed.store(1, std::memory_order_release);
    }
  }
  e.ClearState();
  return sized;
}

void Engine::CommitMasterEffect() {
  if (mMasterBuilt) {
    // A bundle the render path has not taken yet goes along; an effect of a
    // type built again since never played and is freed here.
    std::lock_guard<std::mutex> publish(mMasterPublishLock);
    // Taken out of mMasterPending before the merge, so the render path cannot pick it up
    // meanwhile; it is null when the render path already has it. Overwriting the pointer without
    // this exchange would leak the bundle and lose its effects.
    std::unique_ptr<MasterBundle> waiting(mMasterPending.exchange(nullptr, std::memory_order_acq_rel));
    if (waiting) mMasterBuilt->TakeMissingFrom(*waiting);
    // Ownership leaves with release(), which also leaves mMasterBuilt empty, so the next build
    // starts a new bundle. The release order makes the finished effects visible to a thread that
    // acquires the pointer.
    mMasterPending.store(mMasterBuilt.release(), std::memory_order_release);
  }
  // The choice is stored after the bundle (see SetMasterEffect).
  SetMasterEffect(mMasterEditChoice);
}

DSPShell* Engine::MasterEffect(int32_t choice) const {
  // Choice 0 is valid but has no instance, so it gives null like a number out of range, and
  // callers must test for it.
  if (choice < 1 || choice > kMasterEffectCount) return nullptr;
  return mMasterNewest[size_t(choice - 1)];
}
void Engine::SetMasterParam(int32_t k, double value) {
  if (DSPShell* e = MasterEffectInUse()) e->SetParam(k, value);
}

// ---- envelopes

void Engine::SetEnvelopeOn(int32_t u, bool on) {
  if (u == 0 || u == 1) mEnvOn[u] = on;
}
bool Engine::SetEnvelopeSource(int32_t u, double choice) {
  int32_t c = 0;
  if ((u != 0 && u != 1) || !Choice(choice, 17, &c)) return false;
  const double* b = nullptr;
  int32_t delayRef = -1;
  if (c == 0) {
    b = mMono;
  } else if (c <= 2) {
    b = mInput[c - 1];
  } else if (c <= 14) {
    int32_t line = (c - 3) / 3, which = (c - 3) % 3;
    if (which == 0) {
      b = mLines[line]->directOut;
    } else {
      int32_t p = mLines[line]->directPoint;
      if (ReadsDelayOutput(p)) delayRef = 2 * line + which - 1;
      b = p < 0 || ReadsDelayOutput(p) ? mCtx.Zero() : PointBlock(line, p, which - 1);
    }
  } else if (c == 15) {
    b = mSide;
  } else {
    b = mMasterOut[0];
  }
  // The block and its delay reference belong together, so they change under one lock.
  std::lock_guard<std::recursive_mutex> lock(mCtx.structureLock);
  mEnvInput[u] = b;
  mEnvDelayRef[u] = delayRef;
  return true;
}
void Engine::SetEnvelopeListen(int32_t u, bool on) {
  if (u == 0 || u == 1) mEnvListen[u] = on;
}

// ---- modulators

void Engine::SetLfoOn(int32_t f, bool on) {
  if (ValidUnit(f)) mLfoOn[f] = on;
}
bool Engine::SetLfoTrigger(int32_t f, double choice) {
  int32_t c = 0;
  if (!ValidUnit(f) || !Choice(choice, kTriggerCount, &c)) return false;
  // Choice 0 gives the LFO no flag at all, whereas a line's reverse trigger points at flag 0 for
  // the same choice.
  mLfos[f]->trigger = c ? TriggerFlag(c) : nullptr;
  return true;
}
bool Engine::SetLfoFrequencyMod(int32_t f, double source, double depth) {
  int32_t s = 0;
  if (!ValidUnit(f) || !ModChoice(source, depth, &s)) return false;
  mLfos[f]->frequencyModDepth = depth;
  mLfos[f]->frequencyMod = ModBlock(s);
  return true;
}
void Engine::SetGateOn(int32_t g, bool on) {
  if (ValidUnit(g)) mGateOn[g] = on;
}
bool Engine::SetGateTrigger(int32_t g, double choice) {
  int32_t c = 0;
  if (!ValidUnit(g) || !Choice(choice, kTriggerCount, &c)) return false;
  // As for the LFOs, choice 0 passes null and not the address of flag 0.
  mGates[g]->SetAdvanceTrigger(c ? TriggerFlag(c) : nullptr);
  return true;
}
void Engine::SetLogicOn(int32_t f, bool on) {
  if (ValidUnit(f)) mLogicOn[f] = on;
}
bool Engine::SetLogicSource(int32_t f, int32_t which, double source, double depth) {
  int32_t s = 0;
  // Both inputs of a unit share this setter: `which` 0 is the first and 1 the second. All
  // arguments are checked before the unit is touched, so a refused call changes neither depth nor
  // source.
  if (!ValidUnit(f) || (which != 0 && which != 1) || !ModChoice(source, depth, &s)) return false;
  LogicUnit& u = mLogic[f];
  (which ? u.depth2 : u.depth1) = depth;
  (which ? u.source2 : u.source1) = ModBlock(s);
  return true;
}
bool Engine::SetLogicOp(int32_t f, double op) {
  int32_t o = 0;
  if (!ValidUnit(f) || !Choice(op, 9, &o)) return false;
  mLogic[f].op = o;
  return true;
}
bool Engine::SetLogicDepthMod(int32_t f, double source, double depth) {
  int32_t s = 0;
  if (!ValidUnit(f) || !ModChoice(source, depth, &s)) return false;
  mLogic[f].depthModDepth = depth;
  // The source is resolved to its output block once, here, and the block address stays valid
  // because the modulators live as long as the engine. It is null when the choice names no unit.
  mLogic[f].depthMod = ModBlock(s);
  return true;
}
