// Our engine and plug-in beside open LV2 delays doing the same job, all in
// one run on one pinned core: 44.1, 96 and 192 kHz, stereo, host blocks of 512
// frames; each figure is seconds of audio per second of the rendering
// thread's CPU time (the real-time factor), with the copy baseline and our
// ratios to the peers beside it.
//
// Contenders, each fed the same noise:
//   engine / plug-in "default": one line, 500 ms, feedback 0.5 (the bare
//     engine, and the plug-in through its render entry with float buffers);
//   vintage delay: a stereo delay at 500 ms on both sides (its beat of
//     500 ms, left and right time 4 of 4 subdivisions), feedback 0.5, its
//     plain medium;
//   multi-tap x1: one tap at 500 ms with feedback 0.5;
//   engine / plug-in "heavy" beside multi-tap x8: eight taps from 125 to
//     1000 ms, each with 50 % feedback, equaliser and low and high cut.
//
// Echo check: before anything is timed, every contender renders an impulse
// with its dry path alone and then, once that impulse's echoes have died
// away, with its wet path alone; the first sound of each channel in the wet
// pass (-60 dB below the impulse) must come the stated lag after the dry
// impulse (to the millisecond; ours heavy, whose lines have no one lag, at
// least 50 ms after it). A contender that passes only its dry signal, or
// echoes elsewhere, fails the run. The multi-tap peer allocates its delay
// memory in the background and passes dry only (or only some of its taps)
// until that is done: the wet pass is repeated, each after the echoes of
// the last have died away, until two in a row echo alike.
//
// Warm-ups: every contender first renders until its figure has settled (the
// first write to a fresh page is slow on virtual machines, and some peers
// take long to settle); ours render at least one full pass over the delay
// memory first. Timed passes then go round the contenders in turn, so a
// change in the machine's load touches them all alike; beside each sum's
// figure stands that of the median pass, which a busy machine moves less.
// Every output is checked to be sound: not silent, no NaN or infinity.
//
// BM_MemoryAndFirstRender (below) gives each contender's added resident size
// and its first render call after initialising.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_host.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "platform/audio_unit.h"
#include "platform/component.h"
#include "plugin/property_ids.h"
#include "plugin/vellumtide.h"

namespace {

constexpr int32_t kBlock = 512;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Whole host blocks making up one second of audio.
size_t PassFrames(double rate) { return size_t(rate) / kBlock * kBlock; }

std::vector<float> NoiseChannel(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t x = seed;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    s = float(0.5 * (double(x >> 8) / 8388608.0 - 1.0));
  }
  return v;
}

// One contender: renders one pass (one second of audio) of the shared input
// into its own output; the harness times it.
struct Contender {
  std::string name;
  double rate = 44100.0;
  double minWarmSeconds = 10.0;  // audio rendered before the settling test
  std::function<void()> pass;
  std::function<bool()> sound;  // the last pass is audible and finite
  double audio = 0.0, cpu = 0.0;
  double Rtf() const { return audio / cpu; }
  // The median pass's figure: a pass slowed by another load on the machine
  // (or by time the virtual processor was not running, which the thread's
  // clock may count) moves it far less than the sum.
  double MedianRtf() const {
    std::vector<double> t = passCpu;
    std::sort(t.begin(), t.end());
    return t.empty() ? 0.0 : 1.0 / t[t.size() / 2];
  }
  // The echo check (none for the copy baseline): the stated lag of the
  // first echo in seconds, exact to the millisecond or a least lag.
  struct EchoRunner* echo = nullptr;
  double lag = 0.0;
  bool lagExact = true;
  std::vector<double> passCpu;  // each timed pass's CPU time
};

// The first frame of a channel at -60 dB below the impulse (0.5) or louder;
// -1 when the channel stays below that.
template <class T>
int64_t Onset(const std::vector<T>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (std::fabs(double(v[i])) >= 0.5e-3) return int64_t(i);
  return -1;
}

// What the echo check feeds a contender instead of the job's noise.
enum class Feed { kNoise, kImpulse, kSilence };

// What the echo check asks of a contender: its dry and wet paths switched
// on or off, another input, one pass, and the onset of each output channel;
// then its job's own settings and input back.
struct EchoRunner {
  virtual ~EchoRunner() = default;
  virtual void Mix(bool dry, bool wet) = 0;
  virtual void Restore() = 0;
  virtual void Input(Feed feed) = 0;
  virtual void RunPass() = 0;
  virtual std::array<int64_t, 2> Onsets() const = 0;
};

// Input channels carrying the job's noise (seeds 1 and 2), an impulse at a
// quarter of the pass, or silence.
template <class T>
void FeedInput(std::vector<T>& l, std::vector<T>& r, Feed feed) {
  const size_t n = l.size();
  if (feed == Feed::kNoise) {
    const std::vector<float> nl = NoiseChannel(n, 1), nr = NoiseChannel(n, 2);
    std::copy(nl.begin(), nl.end(), l.begin());
    std::copy(nr.begin(), nr.end(), r.begin());
    return;
  }
  std::fill(l.begin(), l.end(), T(0));
  std::fill(r.begin(), r.end(), T(0));
  if (feed == Feed::kImpulse) l[n / 4] = r[n / 4] = T(0.5);
}

template <class T>
bool Sound(const std::vector<T>& l, const std::vector<T>& r) {
  double peak = 0.0;
  for (const auto* v : {&l, &r})
    for (T s : *v) {
      if (!std::isfinite(double(s))) return false;
      peak = std::max(peak, std::fabs(double(s)));
    }
  return peak > 1e-4;
}

// ---- the bare engine --------------------------------------------------------

struct EngineRun final : EchoRunner {
  EngineRun(double rate, const char* setup) : setupName(setup), host(rate), engine(host) {
    engine.RebuildForSampleRate();
    engine.initialising = 0;
    ok = ApplyEngineSetting(engine, std::string("setup=") + setup) == SettingResult::Ok;
    const size_t n = PassFrames(rate);
    std::vector<float> fl = NoiseChannel(n, 1), fr = NoiseChannel(n, 2);
    l.assign(fl.begin(), fl.end());
    r.assign(fr.begin(), fr.end());
    outL.assign(n, 0.0);
    outR.assign(n, 0.0);
  }
  void Pass() {
    for (size_t pos = 0; pos < l.size(); pos += kBlock) {
      const double* ins[4] = {l.data() + pos, r.data() + pos, side, side};
      double* outs[2] = {outL.data() + pos, outR.data() + pos};
      engine.Process(ins, outs, kBlock);
    }
  }
  void Mix(bool dry, bool wet) override {
    ApplyEngineSetting(engine, dry ? "dry=1" : "dry=0");
    ApplyEngineSetting(engine, wet ? "wet=1" : "wet=0");
  }
  void Restore() override { ApplyEngineSetting(engine, std::string("setup=") + setupName); }
  void Input(Feed feed) override { FeedInput(l, r, feed); }
  void RunPass() override { Pass(); }
  std::array<int64_t, 2> Onsets() const override { return {Onset(outL), Onset(outR)}; }
  std::string setupName;
  BenchHost host;
  Engine engine;
  bool ok = false;
  double side[kBlock] = {};
  std::vector<double> l, r, outL, outR;
};

// ---- the plug-in through its render entry -----------------------------------

struct PluginRun final : EchoRunner {
  PluginRun(double rate, const char* setup) : setupName(setup) {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    ok = OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit) == noErr;
    AURenderCallbackStruct cb{&Input, this};
    ok = ok && AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb) == noErr;
    ok = ok && Initialise(rate);
  }
  // The stream format at `rate`, initialise (its seconds in *took), the
  // set-up, and a pass's buffers at that rate.
  bool Initialise(double rate, double* took = nullptr) {
    bool done = true;
    for (AudioUnitScope scope : {kAUScopeInput, kAUScopeOutput}) {
      AudioStreamBasicDescription d{rate, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
      done = done && AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, 0, &d, sizeof d) == noErr;
    }
    const double t0 = WallSeconds();
    done = done && AudioUnitInitialize(unit) == noErr;
    if (took) *took = WallSeconds() - t0;
    done = done && Setting(std::string("setup=") + setupName);
    const size_t n = PassFrames(rate);
    l = NoiseChannel(n, 1);
    r = NoiseChannel(n, 2);
    outL.assign(n, 0.0f);
    outR.assign(n, 0.0f);
    return done;
  }
  // As a host starts a song at another rate: uninitialise, then the lines
  // the set-up switched on are switched on by their parameters (as a
  // restored state does before initialise), and Initialise at `rate`.
  // Returns the seconds initialise took.
  double Reinitialise(double rate) {
    AudioUnitUninitialize(unit);
    Vellumtide& plug = *static_cast<Vellumtide*>(GetComponentInstanceStorage(unit));
    for (int32_t j = 0; j < 4; ++j)
      AudioUnitSetParameter(unit, AudioUnitParameterID(j), kAUScopeGlobal, 0,
                            plug.GetEngine().GetLine(j).lineOn ? 1.0f : 0.0f, 0);
    double took = 0.0;
    ok = Initialise(rate, &took) && ok;
    return took;
  }
  ~PluginRun() { CloseComponent(unit); }
  bool Setting(const std::string& text) {
    return AudioUnitSetProperty(unit, vtprop::kEngineSetting, kAUScopeGlobal, 0, text.data(), UInt32(text.size())) ==
           noErr;
  }
  void Mix(bool dry, bool wet) override {
    Setting(dry ? "dry=1" : "dry=0");
    Setting(wet ? "wet=1" : "wet=0");
  }
  void Restore() override { Setting("setup=" + setupName); }
  void Input(Feed feed) override { FeedInput(l, r, feed); }
  void RunPass() override { Pass(); }
  std::array<int64_t, 2> Onsets() const override { return {Onset(outL), Onset(outR)}; }
  void Pass() {
    for (size_t at = 0; at < l.size(); at += kBlock) Block(at);
  }
  // One render call of kBlock frames at frame `at` of the pass.
  void Block(size_t at) {
    pos = at;
    AudioTimeStamp ts{};
    ts.mSampleTime = time;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    time += kBlock;
    AudioBufferListN<2> list;
    list.mBuffers[0] = {1, kBlock * 4, outL.data() + pos};
    list.mBuffers[1] = {1, kBlock * 4, outR.data() + pos};
    AudioUnitRenderActionFlags flags = 0;
    if (AudioUnitRender(unit, &flags, &ts, 0, kBlock, list.list()) != noErr) failed = true;
  }
  static OSStatus Input(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* list) {
    PluginRun& self = *static_cast<PluginRun*>(refCon);
    const std::vector<float>* src[2] = {&self.l, &self.r};
    for (UInt32 c = 0; c < list->mNumberBuffers && c < 2; ++c)
      std::memcpy(list->mBuffers[c].mData, src[c]->data() + self.pos, frames * sizeof(float));
    return noErr;
  }
  bool Good() const { return ok && !failed; }
  // The bytes of the harness's own input and output buffers (resident once
  // a pass has run), which are not the contender's.
  int64_t HarnessBytes() const { return int64_t(l.size() + r.size() + outL.size() + outR.size()) * 4; }
  std::string setupName;
  ComponentInstance unit = nullptr;
  bool ok = false, failed = false;
  size_t pos = 0;
  double time = 0.0;
  std::vector<float> l, r, outL, outR;
};

// ---- LV2 peers through lilv -------------------------------------------------

class UridMap {
 public:
  static LV2_URID Map(LV2_URID_Map_Handle h, const char* uri) {
    auto& m = static_cast<UridMap*>(h)->ids;
    auto it = m.find(uri);
    if (it != m.end()) return it->second;
    const LV2_URID id = LV2_URID(m.size() + 1);
    m.emplace(uri, id);
    return id;
  }
  static const char* Unmap(LV2_URID_Unmap_Handle h, LV2_URID id) {
    for (const auto& [uri, v] : static_cast<UridMap*>(h)->ids)
      if (v == id) return uri.c_str();
    return nullptr;
  }
  std::map<std::string, LV2_URID> ids;
};

struct Lv2World {
  Lv2World() {
    world = lilv_world_new();
    lilv_world_load_all(world);
  }
  ~Lv2World() { lilv_world_free(world); }
  LilvWorld* world;
  UridMap urids;
};

struct Lv2Run final : EchoRunner {
  // dryWet: the symbols of the dry and the wet gain controls.
  Lv2Run(Lv2World& w, const char* uri, double rate, const std::map<std::string, float>& settings,
         std::pair<std::string, std::string> dryWet)
      : urids(w.urids) {
    LilvNode* u = lilv_new_uri(w.world, uri);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), u);
    lilv_node_free(u);
    if (!p) {
      error = std::string("not installed: ") + uri;
      return;
    }
    mapFeature = {&urids, &UridMap::Map};
    unmapFeature = {&urids, &UridMap::Unmap};
    const LV2_URID intType = UridMap::Map(&urids, LV2_ATOM__Int);
    options[0] = {LV2_OPTIONS_INSTANCE, 0, UridMap::Map(&urids, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
                  intType, &minBlock};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, UridMap::Map(&urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                  intType, &maxBlock};
    options[2] = {LV2_OPTIONS_INSTANCE, 0, UridMap::Map(&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t),
                  intType, &maxBlock};
    options[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    features[0] = {LV2_URID__map, &mapFeature};
    features[1] = {LV2_URID__unmap, &unmapFeature};
    features[2] = {LV2_OPTIONS__options, options};
    features[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* list[] = {&features[0], &features[1], &features[2], &features[3], nullptr};
    instance = lilv_plugin_instantiate(p, rate, list);
    if (!instance) {
      error = std::string("cannot instantiate ") + uri;
      return;
    }
    const uint32_t ports = lilv_plugin_get_num_ports(p);
    controls.assign(ports, 0.0f);
    std::vector<float> mins(ports), maxs(ports), defs(ports);
    lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
    LilvNode* audioClass = lilv_new_uri(w.world, LILV_URI_AUDIO_PORT);
    LilvNode* inputClass = lilv_new_uri(w.world, LILV_URI_INPUT_PORT);
    LilvNode* controlClass = lilv_new_uri(w.world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri(w.world, LV2_ATOM__AtomPort);
    const size_t n = PassFrames(rate);
    l = NoiseChannel(n, 1);
    r = NoiseChannel(n, 2);
    outL.assign(n, 0.0f);
    outR.assign(n, 0.0f);
    int audioIn = 0, audioOut = 0;
    atoms.assign(ports, {});
    for (uint32_t i = 0; i < ports; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
      const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
      const bool input = lilv_port_is_a(p, port, inputClass);
      if (lilv_port_is_a(p, port, audioClass)) {
        if (input) audioPorts.push_back({i, audioIn++ == 0 ? &l : &r});
        else audioPorts.push_back({i, audioOut++ == 0 ? &outL : &outR});
      } else if (lilv_port_is_a(p, port, controlClass)) {
        controls[i] = std::isnan(defs[i]) ? 0.0f : defs[i];
        if (symbol == dryWet.first) dryPort = int(i);
        if (symbol == dryWet.second) wetPort = int(i);
        auto it = settings.find(symbol);
        if (it != settings.end()) {
          controls[i] = it->second;
          ++applied;
        }
        lilv_instance_connect_port(instance, i, &controls[i]);
      } else if (lilv_port_is_a(p, port, atomClass)) {
        // An empty event sequence in, room for one out.
        atoms[i].assign(8192 / sizeof(uint64_t), 0);
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atoms[i].data());
        seq->atom.type = UridMap::Map(&urids, LV2_ATOM__Sequence);
        seq->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : 8192 - sizeof(LV2_Atom);
        atomInput.push_back({i, input});
        lilv_instance_connect_port(instance, i, atoms[i].data());
      } else {
        lilv_instance_connect_port(instance, i, nullptr);
      }
    }
    for (LilvNode* node : {audioClass, inputClass, controlClass, atomClass}) lilv_node_free(node);
    if (applied != settings.size()) error = std::string("a setting names no control port of ") + uri;
    if (dryPort < 0 || wetPort < 0) error = std::string("no dry and wet controls in ") + uri;
    jobControls = controls;
    if (audioIn != 2 || audioOut != 2) error = std::string("not a stereo plug-in: ") + uri;
    if (error.empty()) lilv_instance_activate(instance);
  }
  ~Lv2Run() {
    if (instance) {
      if (error.empty()) lilv_instance_deactivate(instance);
      lilv_instance_free(instance);
    }
  }
  void Pass() {
    for (size_t pos = 0; pos < l.size(); pos += kBlock) Block(pos);
  }
  // One run of kBlock frames at frame `pos` of the pass.
  void Block(size_t pos) {
    const LV2_URID chunk = UridMap::Map(&urids, LV2_ATOM__Chunk);
    for (auto& [index, buffer] : audioPorts) lilv_instance_connect_port(instance, index, buffer->data() + pos);
    for (auto& [index, input] : atomInput) {
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atoms[index].data());
      if (!input) {
        seq->atom.type = chunk;
        seq->atom.size = 8192 - sizeof(LV2_Atom);
      }
    }
    lilv_instance_run(instance, kBlock);
  }
  // The job's own gain where a path is on, 0 where it is off.
  void Mix(bool dry, bool wet) override {
    controls[size_t(dryPort)] = dry ? jobControls[size_t(dryPort)] : 0.0f;
    controls[size_t(wetPort)] = wet ? jobControls[size_t(wetPort)] : 0.0f;
  }
  void Restore() override {
    controls[size_t(dryPort)] = jobControls[size_t(dryPort)];
    controls[size_t(wetPort)] = jobControls[size_t(wetPort)];
  }
  void Input(Feed feed) override { FeedInput(l, r, feed); }
  void RunPass() override { Pass(); }
  std::array<int64_t, 2> Onsets() const override { return {Onset(outL), Onset(outR)}; }
  bool Good() const { return error.empty(); }
  int64_t HarnessBytes() const {
    int64_t atomBytes = 0;
    for (const auto& a : atoms) atomBytes += int64_t(a.size() * sizeof(uint64_t));
    return int64_t(l.size() + r.size() + outL.size() + outR.size()) * 4 + atomBytes;
  }
  UridMap& urids;
  int dryPort = -1, wetPort = -1;
  std::vector<float> jobControls;
  LV2_URID_Map mapFeature{};
  LV2_URID_Unmap unmapFeature{};
  int32_t minBlock = 1, maxBlock = kBlock;
  LV2_Options_Option options[4];
  LV2_Feature features[4];
  LilvInstance* instance = nullptr;
  std::string error;
  size_t applied = 0;
  std::vector<float> controls;
  std::vector<std::vector<uint64_t>> atoms;
  std::vector<std::pair<uint32_t, bool>> atomInput;
  std::vector<std::pair<uint32_t, std::vector<float>*>> audioPorts;
  std::vector<float> l, r, outL, outR;
};

constexpr const char* kVintage = "http://calf.sourceforge.net/plugins/VintageDelay";
constexpr const char* kMultiTap = "http://lsp-plug.in/plugins/lv2/art_delay_stereo";

std::map<std::string, float> VintageSettings() {
  // Time in milliseconds: a beat of 500 ms, and left and right each 4 of
  // its 4 subdivisions (the defaults, 3 and 5 of 4, would echo at 375 and
  // 625 ms); stereo mix, the plain medium, wet on.
  return {{"timing", 1.0f}, {"ms", 500.0f},   {"subdiv", 4.0f}, {"time_l", 4.0f},
          {"time_r", 4.0f}, {"feedback", 0.5f}, {"medium", 0.0f}, {"mix_mode", 0.0f},
          {"amount", 1.0f}, {"dry", 1.0f}};
}

// Taps k = 0..taps-1 at (k+1)*step seconds, each with its own feedback
// (gain 0.5, fed back after its own time); with EQ, every tap's equaliser is
// on with low and high cut and the bands moved.
std::map<std::string, float> MultiTapSettings(int taps, double step, bool eq) {
  std::map<std::string, float> s = {{"dmax", 1.0f}, {"fb", 1.0f}, {"fbg", 1.0f}};
  for (int k = 0; k < taps; ++k) {
    const std::string i = std::to_string(k);
    const float t = float((k + 1) * step);
    for (const auto& [name, v] : std::map<std::string, float>{
             {"on", 1.0f}, {"dadd", t}, {"fbe", 1.0f}, {"fbg", 0.5f}, {"fbadd", t}, {"dg", 1.0f}})
      s[name + i] = v;
    if (eq) {
      for (const auto& [name, v] : std::map<std::string, float>{{"eq", 1.0f},   {"lc", 1.0f},    {"flc", 120.0f},
                                                                {"hc", 1.0f},   {"fhc", 9000.0f}, {"fbs", 0.7f},
                                                                {"fbb", 1.4f},  {"fbm", 0.8f},   {"fbp", 1.3f},
                                                                {"fbt", 0.9f}})
        s[name + i] = v;
    }
  }
  return s;
}

// Renders until the per-pass figure has settled: at least minWarmSeconds of
// audio, then until five passes in a row agree within 3 %, for at most
// `limit` seconds of CPU time.
void WarmUp(Contender& c, double limit) {
  const double start = ThreadSeconds();
  double audio = 0.0;
  std::vector<double> rates;
  while (true) {
    const double t0 = ThreadSeconds();
    c.pass();
    rates.push_back(1.0 / (ThreadSeconds() - t0));
    audio += 1.0;
    if (ThreadSeconds() - start > limit) break;
    if (audio < c.minWarmSeconds || rates.size() < 5) continue;
    const auto last = rates.end() - 5;
    const auto [lo, hi] = std::minmax_element(last, rates.end());
    if (*hi <= *lo * 1.03) break;
  }
}

// The echo check of one contender; false (with a line printed) when its
// echo is missing or not at the stated lag.
bool EchoAtStatedLag(Contender& c) {
  EchoRunner& r = *c.echo;
  // The dry path alone first, on the fresh contender.
  r.Mix(true, false);
  r.Input(Feed::kImpulse);
  r.RunPass();
  const std::array<int64_t, 2> dry = r.Onsets();
  // Then the wet path alone, once the echoes of that impulse have died
  // away. A peer that makes its delay memory in the background echoes
  // nothing, or only some of its taps, until that is done: the impulse is
  // sent again, each time after its echoes have died away, until two in a
  // row echo alike (for at most 30 s).
  r.Mix(false, true);
  auto flush = [&r] {
    r.Input(Feed::kSilence);
    for (int pass = 0; pass < 30; ++pass) {
      r.RunPass();
      if (r.Onsets() == std::array<int64_t, 2>{-1, -1}) return;
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::array<int64_t, 2> wet{-1, -1};
  while (std::chrono::steady_clock::now() < deadline) {
    const std::array<int64_t, 2> before = wet;
    flush();
    r.Input(Feed::kImpulse);
    r.RunPass();
    wet = r.Onsets();
    if (wet[0] >= 0 && wet[1] >= 0 && wet == before) break;
    if (wet[0] < 0 || wet[1] < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.Restore();
  r.Input(Feed::kNoise);
  bool ok = true;
  std::string line;
  for (int ch = 0; ch < 2; ++ch) {
    const double lag = dry[size_t(ch)] < 0 || wet[size_t(ch)] < 0
                           ? -1.0
                           : double(wet[size_t(ch)] - dry[size_t(ch)]) / c.rate;
    ok = ok && lag >= 0 && (c.lagExact ? std::fabs(lag - c.lag) <= 1e-3 : lag >= c.lag);
    char text[96];
    if (lag < 0)
      std::snprintf(text, sizeof text, " %s none (dry %lld, wet %lld)", ch ? "right" : "left",
                    (long long)dry[size_t(ch)], (long long)wet[size_t(ch)]);
    else std::snprintf(text, sizeof text, " %s %.2f ms", ch ? "right" : "left", lag * 1e3);
    line += text;
  }
  std::printf("echo %-28s%s (stated %s%.0f ms)%s\n", c.name.c_str(), line.c_str(), c.lagExact ? "" : "at least ",
              c.lag * 1e3, ok ? "" : "  NOT AT THE STATED LAG");
  return ok;
}

void PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpu = sched_getcpu();
  CPU_SET(cpu < 0 ? 0 : cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

void BM_Peers(benchmark::State& state) {
  PinToOneCore();
  Lv2World world;
  std::vector<std::unique_ptr<EngineRun>> engines;
  std::vector<std::unique_ptr<PluginRun>> plugins;
  std::vector<std::unique_ptr<Lv2Run>> peers;
  std::vector<Contender> all;
  std::vector<std::vector<float>> copyOut;
  std::string error;

  for (double rate : {44100.0, 96000.0, 192000.0}) {
    const std::string hz = rate == 44100.0 ? "44.1k" : rate == 96000.0 ? "96k" : "192k";
    {
      auto in = std::make_shared<std::vector<float>>(NoiseChannel(PassFrames(rate), 1));
      auto out = std::make_shared<std::vector<float>>(in->size());
      Contender c{"copy baseline " + hz, rate};
      c.pass = [in, out] {
        for (size_t pos = 0; pos < in->size(); pos += kBlock)
          std::memcpy(out->data() + pos, in->data() + pos, kBlock * sizeof(float));
        benchmark::ClobberMemory();
      };
      c.sound = [out] { return Sound(*out, *out); };
      all.push_back(c);
    }
    for (const char* setup : {"default", "heavy"}) {
      engines.push_back(std::make_unique<EngineRun>(rate, setup));
      EngineRun* e = engines.back().get();
      if (!e->ok) error = "engine set-up refused";
      const double memory = double(e->engine.Context().DelayMemoryLength()) / rate + 1.0;
      const bool heavy = std::string(setup) == "heavy";
      // Ours heavy has no one lag: its first echo comes at least 50 ms late.
      const double lag = heavy ? 0.05 : 0.5;
      all.push_back({std::string("engine ") + setup + " " + hz, rate, memory, [e] { e->Pass(); },
                     [e] { return Sound(e->outL, e->outR); }, 0.0, 0.0, e, lag, !heavy, {}});
      plugins.push_back(std::make_unique<PluginRun>(rate, setup));
      PluginRun* p = plugins.back().get();
      if (!p->ok) error = "plug-in set-up refused";
      all.push_back({std::string("plug-in ") + setup + " " + hz, rate, memory, [p] { p->Pass(); },
                     [p] { return !p->failed && Sound(p->outL, p->outR); }, 0.0, 0.0, p, lag, !heavy, {}});
    }
    struct Peer {
      const char* name;
      const char* uri;
      std::map<std::string, float> settings;
      std::pair<std::string, std::string> dryWet;
      double lag;
    };
    for (const Peer& peer : {Peer{"vintage delay plain", kVintage, VintageSettings(), {"dry", "amount"}, 0.5},
                             Peer{"multi-tap x1", kMultiTap, MultiTapSettings(1, 0.5, false), {"dry", "wet"}, 0.5},
                             Peer{"multi-tap x8 EQ", kMultiTap, MultiTapSettings(8, 0.125, true), {"dry", "wet"},
                                  0.125}}) {
      peers.push_back(std::make_unique<Lv2Run>(world, peer.uri, rate, peer.settings, peer.dryWet));
      Lv2Run* run = peers.back().get();
      if (!run->error.empty()) {
        error = run->error;
        continue;
      }
      all.push_back({std::string(peer.name) + " " + hz, rate, 10.0, [run] { run->Pass(); },
                     [run] { return Sound(run->outL, run->outR); }, 0.0, 0.0, run, peer.lag, true, {}});
    }
  }
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    for (auto _ : state) {
    }
    return;
  }

  bool echoes = true;
  for (Contender& c : all)
    if (c.echo) echoes = EchoAtStatedLag(c) && echoes;
  if (!echoes) {
    state.SkipWithError("an echo is missing or not at the stated lag");
    for (auto _ : state) {
    }
    return;
  }

  for (Contender& c : all) WarmUp(c, 240.0);
  const int rounds = 7;
  for (auto _ : state) {
    for (int k = 0; k < rounds; ++k) {
      for (Contender& c : all) {
        const double t0 = ThreadSeconds();
        c.pass();
        const double t = ThreadSeconds() - t0;
        c.cpu += t;
        c.passCpu.push_back(t);
        c.audio += 1.0;
      }
    }
  }
  bool sound = true;
  for (Contender& c : all) {
    if (!c.sound()) {
      std::printf("NOT SOUND: %s (silent, NaN or infinite output)\n", c.name.c_str());
      sound = false;
    }
  }
  auto find = [&](const std::string& name) -> const Contender* {
    for (const Contender& c : all)
      if (c.name == name) return &c;
    return nullptr;
  };
  auto rtf = [&](const std::string& name) { return find(name) ? find(name)->Rtf() : 0.0; };
  auto medianRtf = [&](const std::string& name) { return find(name) ? find(name)->MedianRtf() : 0.0; };
  std::printf("\n%-28s %12s %12s\n", "contender", "rtf", "median pass");
  for (const Contender& c : all) {
    std::printf("%-28s %11.1fx %11.1fx\n", c.name.c_str(), c.Rtf(), c.MedianRtf());
    state.counters[c.name] = c.Rtf();
  }
  std::printf("\n%-52s %8s %12s\n", "ratio", "rtf", "median pass");
  for (const char* hz : {"44.1k", "96k", "192k"}) {
    const std::string h = std::string(" ") + hz;
    const std::pair<std::string, std::string> ratios[] = {
        {"plug-in default", "vintage delay plain"}, {"plug-in default", "multi-tap x1"},
        {"engine default", "vintage delay plain"},  {"engine default", "multi-tap x1"},
        {"plug-in heavy", "multi-tap x8 EQ"},       {"engine heavy", "multi-tap x8 EQ"}};
    for (const auto& [ours, peer] : ratios)
      std::printf("%-52s %7.2fx %11.2fx\n", (ours + " / " + peer + h).c_str(), rtf(ours + h) / rtf(peer + h),
                  medianRtf(ours + h) / medianRtf(peer + h));
  }
  if (!sound) state.SkipWithError("an output is not sound");
}

BENCHMARK(BM_Peers)->Iterations(1)->Unit(benchmark::kSecond);

// ---- resident memory and the first render call --------------------------------
//
// Each contender is measured in a process of its own (forked before any
// contender is built), so that what one allocates and frees does not move
// another's figure. In it, two instances are built one after the other,
// each then rendering 9 s (one pass over any 8 s delay memory and a second
// more), and each one's added resident size is read, less the harness's own
// input and output buffers: the first's holds what the process loads once
// (code, tables, images), the second's what every further instance costs. Of the second: the time initialise took, and the
// wall-clock time of its first render call after initialising against the
// median of the next fifty. Ours is initialised at 44.1 kHz, renders a
// second, and is then uninitialised and initialised again at the rate, as a
// host does that starts a song at that rate; a peer is instantiated and
// activated at the rate. The rendering thread has its core to itself; the
// contender's own threads (our worker, a peer's background allocation) run
// on the next core, as a host keeps its audio thread apart from the rest.
//
// Then a line turning on while playing: ours at 192 kHz with one line
// running, render calls paced as a host makes them (one every 512 frames of
// real time), line 2 switched on by a parameter set on the rendering thread
// between two of them; the worst call of the next two seconds against the
// median and the worst of the second before.

struct MemoryFigures {
  bool ok = false;
  double firstBytes = 0.0, anotherBytes = 0.0, initialise = 0.0, first = 0.0, nextMedian = 0.0;
  double beforeMedian = 0.0, beforeWorst = 0.0, afterMedian = 0.0, afterWorst = 0.0;
};

int64_t ResidentBytes() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The calling thread on `cpu`, or (forOwnThreads) on the next core, where
// the threads it starts meanwhile stay.
void UseCore(int cpu, bool forOwnThreads) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(forOwnThreads ? (cpu + 1) % int(std::thread::hardware_concurrency()) : cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Runs `measure` in a child process and returns what it found.
template <class F>
MemoryFigures InChild(F measure) {
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const MemoryFigures m = measure();
    const ssize_t written = write(fds[1], &m, sizeof m);
    _exit(written == ssize_t(sizeof m) ? 0 : 1);
  }
  close(fds[1]);
  MemoryFigures m;
  if (pid < 0 || read(fds[0], &m, sizeof m) != ssize_t(sizeof m)) m = MemoryFigures{};
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return m;
}

// The first call and the median of the next fifty, each call timed.
template <class Block>
void FirstCalls(MemoryFigures& m, Block block) {
  std::vector<double> t;
  for (size_t k = 0; k <= 50; ++k) {
    const double t0 = WallSeconds();
    block(k * kBlock);
    t.push_back(WallSeconds() - t0);
  }
  m.first = t[0];
  m.nextMedian = Median(std::vector<double>(t.begin() + 1, t.end()));
}

// Two instances one after the other, as above: `make` builds one (on the
// next core, where the contender's own threads stay), initialised at the
// rate, and stores the seconds its initialise took.
template <class Run, class Make>
MemoryFigures TwoInstances(int cpu, Make make) {
  MemoryFigures m;
  std::unique_ptr<Run> instances[2];
  bool ok = true;
  for (int k = 0; k < 2; ++k) {
    const int64_t before = ResidentBytes();
    UseCore(cpu, true);
    instances[k] = make(&m.initialise);
    UseCore(cpu, false);
    Run& run = *instances[k];
    if (!run.Good()) return m;
    FirstCalls(m, [&run](size_t at) { run.Block(at); });
    for (int pass = 0; pass < 9; ++pass) run.Pass();
    (k == 0 ? m.firstBytes : m.anotherBytes) = double(ResidentBytes() - before - run.HarnessBytes());
    ok = ok && run.Good() && Sound(run.outL, run.outR);
  }
  m.ok = ok;
  return m;
}

MemoryFigures OursAtRate(double rate, const char* setup, int cpu) {
  return TwoInstances<PluginRun>(cpu, [&](double* initialise) {
    auto p = std::make_unique<PluginRun>(44100.0, setup);
    p->Pass();
    *initialise = p->Reinitialise(rate);
    return p;
  });
}

MemoryFigures PeerAtRate(Lv2World& world, const char* uri, double rate, const std::map<std::string, float>& settings,
                         const std::pair<std::string, std::string>& dryWet, int cpu) {
  return TwoInstances<Lv2Run>(cpu, [&](double* initialise) {
    const double t0 = WallSeconds();
    auto run = std::make_unique<Lv2Run>(world, uri, rate, settings, dryWet);
    *initialise = WallSeconds() - t0;
    return run;
  });
}

MemoryFigures LineTurningOn(double rate, int cpu) {
  MemoryFigures m;
  UseCore(cpu, true);
  PluginRun p(rate, "default");
  UseCore(cpu, false);
  for (int pass = 0; pass < 2; ++pass) p.Pass();
  // Render calls as a host makes them, one every kBlock frames of real time.
  auto timedPasses = [&p, rate](int passes) {
    std::vector<double> t;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long period = long(1e9 * kBlock / rate);
    for (int pass = 0; pass < passes; ++pass)
      for (size_t at = 0; at < p.l.size(); at += kBlock) {
        const double t0 = WallSeconds();
        p.Block(at);
        t.push_back(WallSeconds() - t0);
        next.tv_nsec += period;
        if (next.tv_nsec >= 1000000000L) next.tv_nsec -= 1000000000L, ++next.tv_sec;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      }
    return t;
  };
  const std::vector<double> before = timedPasses(1);
  // Line 2 on, as a host automating on its rendering thread sets it.
  AudioUnitSetParameter(p.unit, 1, kAUScopeGlobal, 0, 1.0f, 0);
  const std::vector<double> after = timedPasses(2);
  m.beforeMedian = Median(before);
  m.beforeWorst = *std::max_element(before.begin(), before.end());
  m.afterMedian = Median(after);
  m.afterWorst = *std::max_element(after.begin(), after.end());
  m.ok = p.Good() && Sound(p.outL, p.outR);
  return m;
}

void BM_MemoryAndFirstRender(benchmark::State& state) {
  PinToOneCore();
  const int cpu = std::max(sched_getcpu(), 0);
  Lv2World world;
  struct Row {
    std::string name;
    double rate;
    MemoryFigures m;
  };
  std::vector<Row> rows;
  bool ok = true;
  for (auto _ : state) {
    for (double rate : {44100.0, 192000.0}) {
      const std::string hz = rate == 44100.0 ? " 44.1k" : " 192k";
      for (const char* setup : {"default", "heavy"})
        rows.push_back({std::string("plug-in ") + setup + hz, rate,
                        InChild([&] { return OursAtRate(rate, setup, cpu); })});
      rows.push_back({"vintage delay plain" + hz, rate, InChild([&] {
                        return PeerAtRate(world, kVintage, rate, VintageSettings(), {"dry", "amount"}, cpu);
                      })});
      rows.push_back({"multi-tap x1" + hz, rate, InChild([&] {
                        return PeerAtRate(world, kMultiTap, rate, MultiTapSettings(1, 0.5, false), {"dry", "wet"}, cpu);
                      })});
      rows.push_back({"multi-tap x8 EQ" + hz, rate, InChild([&] {
                        return PeerAtRate(world, kMultiTap, rate, MultiTapSettings(8, 0.125, true), {"dry", "wet"},
                                          cpu);
                      })});
    }
  }
  std::printf("\n%-26s %13s %13s %14s %14s %18s %12s\n", "contender", "first MiB", "another MiB",
              "initialise ms", "first call ms", "next 50 median ms", "first/median");
  for (const Row& r : rows) {
    ok = ok && r.m.ok;
    std::printf("%-26s %13.1f %13.1f %14.2f %14.3f %18.3f %11.1fx%s\n", r.name.c_str(), r.m.firstBytes / 1048576.0,
                r.m.anotherBytes / 1048576.0, r.m.initialise * 1e3, r.m.first * 1e3, r.m.nextMedian * 1e3,
                r.m.nextMedian > 0.0 ? r.m.first / r.m.nextMedian : 0.0, r.m.ok ? "" : "  FAILED");
    state.counters[r.name + " MiB"] = r.m.anotherBytes / 1048576.0;
    state.counters[r.name + " first ms"] = r.m.first * 1e3;
  }
  const MemoryFigures on = InChild([&] { return LineTurningOn(192000.0, cpu); });
  ok = ok && on.ok;
  std::printf("\nline 2 turning on at 192k (plug-in default), render calls of %d frames:\n", kBlock);
  std::printf("  the second before: median %.3f ms, worst %.3f ms\n", on.beforeMedian * 1e3, on.beforeWorst * 1e3);
  std::printf("  the two seconds after: median %.3f ms, worst %.3f ms%s\n", on.afterMedian * 1e3,
              on.afterWorst * 1e3, on.ok ? "" : "  FAILED");
  state.counters["line on worst ms"] = on.afterWorst * 1e3;
  if (!ok) state.SkipWithError("a contender failed or its output is not sound");
}

BENCHMARK(BM_MemoryAndFirstRender)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
