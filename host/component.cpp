/*
 * Loads a component's shared library, opens instances of it and renders audio through them block
 * by block. LoadComponent finds the entry routine and asks a short-lived instance for its
 * identity, and each Unit then opens its own instance from that result and closes it when
 * destroyed. Rendering runs in a loop between two methods: Run publishes the input and asks for a
 * block, and the plug-in calls Pull back for the input at that position. A Renderer must go before
 * its Unit, since its destructor still calls the unit.
 */
#include "host/component.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/error.h"
#include "host/interrupts.h"
#include "plugin/property_ids.h"

namespace vhost {

namespace {

// Follows the Linux link to the running executable, so the result does not depend on the working
// directory: /opt/fx/host gives /opt/fx.
std::string OwnFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw HostError("cannot find the host's own folder to look for the component");
  return exe.parent_path().string();
}

// The plug-in's unique id and maker id, as it reports them for its view
// component, name the instances a host opens.
ComponentDescription ProbeDescription(ComponentRoutine entry, const std::string& path) {
  // Only the type is known at this point; the subtype and maker stay zero until the plug-in
  // reports them below.
  ComponentDescription probe{kAUEffectComponentType, 0, 0, 0, 0};
  ComponentInstance unit = nullptr;
  const OSStatus open = OpenComponentWithEntry(entry, &probe, &unit);
  if (open != noErr) throw HostError("the component '" + path + "' failed to open (" + StatusText(open) + ")");
  ComponentDescription view{};
  UInt32 size = sizeof view;
  const OSStatus st = AudioUnitGetProperty(unit, kAUPropertyViewComponentList, kAUScopeGlobal, 0, &view, &size);
  // Closed before the answer is checked, so the throw below cannot leave the instance open.
  CloseComponent(unit);
  // A size other than one whole description means the fields may not all be filled in, so it
  // counts as a failure even with a good status.
  if (st != noErr || size != sizeof view)
    throw HostError("the component '" + path + "' does not name itself (view component list: " + StatusText(st) + ")");
  // Only the subtype and maker are taken over. The answer describes the view component, whose type
  // would not open the effect.
  return ComponentDescription{kAUEffectComponentType, view.componentSubType, view.componentManufacturer, 0, 0};
}

// Turns a failing status into an exception. The second argument completes the sentence, as in "the
// plug-in refused the latency (status -10879)".
void Need(OSStatus st, const std::string& what) {
  if (st != noErr) throw HostError("the plug-in refused " + what + " (" + StatusText(st) + ")");
}

// The caller owns the result and must release it. It is null when the string cannot be made, for
// instance from bytes that are not valid UTF-8.
CFStringRef MakeText(const std::string& s) {
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(s.data()),
                                 static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8, false);
}

// Returns false and leaves the output alone when the key is missing or holds no number. The value
// is borrowed from the dictionary, so it is not released here.
bool ReadInt32(CFDictionaryRef dict, const char* key, int32_t& out) {
  CFTypeRef v = CFDictionaryGetValue(dict, CFStringMakeConstantString(key));
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  SInt32 n = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &n);
  out = n;
  return true;
}

// The dictionary keeps its own reference to the number, so the one created here is released
// straight after.
void PutInt32(CFMutableDictionaryRef dict, const char* key, int32_t value) {
  CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
  if (!n) throw HostError("out of memory building the state dictionary");
  CFDictionarySetValue(dict, CFStringMakeConstantString(key), n);
  CFRelease(n);
}

}  // namespace

// Small codes read best in decimal, and large ones, often four packed characters, in hexadecimal:
// -10879 stays "status -10879", while 1718449215 becomes "status 0x666d743f".
std::string StatusText(OSStatus status) {
  char buf[48];
  if (status < -100000 || status > 100000)
    std::snprintf(buf, sizeof buf, "status 0x%08x", static_cast<uint32_t>(status));
  else
    std::snprintf(buf, sizeof buf, "status %d", static_cast<int>(status));
  return buf;
}

// Gives an empty string for a null reference. It copies the text and takes no ownership, so the
// caller still releases what it owns.
std::string CFText(CFStringRef text) {
  if (!text) return {};
  const char* p = CFStringGetCStringPtr(text, kCFStringEncodingUTF8);
  // A null pointer here only means the string has no ready UTF-8 form inside it; the copy below
  // then does the work.
  if (p) return p;
  std::string s(static_cast<size_t>(CFStringGetLength(text)) + 1, '\0');
  if (!CFStringGetCString(text, s.data(), static_cast<CFIndex>(s.size()), kCFStringEncodingUTF8)) return {};
  // Drops the terminating zero and any unused room after it.
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

// The library handle is not closed, because the entry routine in the returned module points into
// the library and must stay valid for every later Unit.
ComponentModule LoadComponent(const std::string& given) {
  ComponentModule m;
  m.path = given.empty() ? OwnFolder() + "/Vellumtide.so" : given;
  // Resolving all symbols at once makes a missing function fail here, with a reason, instead of
  // during a later call. The local flag keeps the library's symbols out of the lookup of others.
  void* handle = dlopen(m.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw HostError("cannot load component '" + m.path + "': " + (why ? why : "unknown error"));
  }
  // Name of the entry: the module's name followed by _Entry.
  m.name = std::filesystem::path(m.path).stem().string();
  // The symbol follows the file name, so /opt/fx/Vellumtide.so needs Vellumtide_Entry, and
  // renaming the file changes the symbol looked for.
  const std::string symbol = m.name + "_Entry";
  m.entry = reinterpret_cast<ComponentRoutine>(dlsym(handle, symbol.c_str()));
  if (!m.entry) throw HostError("component '" + m.path + "' exports no " + symbol);
  m.description = ProbeDescription(m.entry, m.path);
  return m;
}

// When opening fails, the throw leaves no object behind, so the destructor does not run and
// nothing is closed.
Unit::Unit(const ComponentModule& module) {
  const OSStatus st = OpenComponentWithEntry(module.entry, &module.description, &unit_);
  if (st != noErr) throw HostError("the component failed to open (" + StatusText(st) + ")");
  // The plug-in tells the host of the temporary files it writes, so that an
  // interruption removes them too. A plug-in without the property keeps
  // them to itself.
  const vtfile::PendingFileHook notes = PendingFileNotes();
  // The status is ignored because the property is optional.
  AudioUnitSetProperty(unit_, vtprop::kPendingFileHook, kAUScopeGlobal, 0, &notes, sizeof notes);
}

// Any Renderer on this unit must be gone by now, as its destructor still uses the instance.
Unit::~Unit() {
  if (unit_) CloseComponent(unit_);
}

// Only the size of the list is needed: 160 bytes of 4-byte ids make 40 parameters.
int Unit::ParamCount() const {
  UInt32 size = 0;
  Boolean writable = 0;
  Need(AudioUnitGetPropertyInfo(unit_, kAUPropertyParameterList, kAUScopeGlobal, 0, &size, &writable),
       "the parameter list");
  return static_cast<int>(size / sizeof(AudioUnitParameterID));
}

double Unit::SampleRate() const {
  Float64 rate = 0;
  Need(Get(kAUPropertySampleRate, kAUScopeGlobal, 0, rate), "the sample rate");
  return rate;
}

double Unit::LatencySeconds() const {
  Float64 seconds = 0;
  Need(Get(kAUPropertyLatency, kAUScopeGlobal, 0, seconds), "the latency");
  return seconds;
}

// Rounded, not truncated: a latency of 64 samples held as seconds may multiply back to slightly
// under 64, and truncating would lose a sample.
int64_t Unit::LatencySamples() const { return std::llround(LatencySeconds() * SampleRate()); }

float Unit::Param(int index) const {
  AudioUnitParameterValue v = 0;
  Need(AudioUnitGetParameter(unit_, static_cast<AudioUnitParameterID>(index), kAUScopeGlobal, 0, &v),
       "reading parameter " + std::to_string(index));
  return v;
}

// Uses the positions 0 to count - 1 as parameter ids, so element i belongs to parameter i.
// Commands compare such snapshots by position.
std::vector<float> Unit::ParamValues() const {
  std::vector<float> values(static_cast<size_t>(ParamCount()));
  for (size_t i = 0; i < values.size(); ++i) values[i] = Param(static_cast<int>(i));
  return values;
}

void Unit::SetParam(int index, float value) {
  Need(AudioUnitSetParameter(unit_, static_cast<AudioUnitParameterID>(index), kAUScopeGlobal, 0, value, 0),
       "setting parameter " + std::to_string(index));
}

// The dictionary handed over belongs to this method, which copies what it needs and releases it
// before returning or throwing. The identity keys and the name are required; the data key may be
// absent.
ClassInfoState Unit::SaveState() const {
  CFDictionaryRef dict = nullptr;
  Need(Get(kAUPropertyClassInfo, kAUScopeGlobal, 0, dict), "the class-info state");
  if (!dict || CFGetTypeID(dict) != CFDictionaryGetTypeID()) {
    if (dict) CFRelease(dict);
    throw HostError("the plug-in's class-info state is not a dictionary");
  }
  ClassInfoState s;
  // Reading stops at the first bad key. The result is only acted on after the release below, so a
  // bad dictionary is freed too.
  bool ok = ReadInt32(dict, "version", s.version) && ReadInt32(dict, "type", s.type) &&
            ReadInt32(dict, "subtype", s.subtype) && ReadInt32(dict, "manufacturer", s.manufacturer);
  CFTypeRef name = CFDictionaryGetValue(dict, CFSTR("name"));
  if (name && CFGetTypeID(name) == CFStringGetTypeID()) s.name = CFText(static_cast<CFStringRef>(name));
  else ok = false;
  CFTypeRef data = CFDictionaryGetValue(dict, CFSTR("data"));
  if (data && CFGetTypeID(data) == CFDataGetTypeID()) {
    const auto* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    // Copied, because the bytes belong to the dictionary released below.
    s.data = std::vector<uint8_t>(bytes, bytes + CFDataGetLength(static_cast<CFDataRef>(data)));
  } else if (data) {
    // Missing data is allowed, but data of another type is an error.
    ok = false;
  }
  CFRelease(dict);
  if (!ok) throw HostError("the plug-in's class-info state lacks a key or has one of the wrong type");
  return s;
}

// Builds the same keys that SaveState reads. A refusal by the plug-in is returned, not thrown, so
// that RestoreStateFrom can add the reason and the file name.
OSStatus Unit::RestoreState(const ClassInfoState& s) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!dict) throw HostError("out of memory building the state dictionary");
  // Frees the dictionary on every way out, including the throws between here and the end.
  struct Releaser {
    CFTypeRef p;
    ~Releaser() { CFRelease(p); }
  } release{dict};
  PutInt32(dict, "version", s.version);
  PutInt32(dict, "type", s.type);
  PutInt32(dict, "subtype", s.subtype);
  PutInt32(dict, "manufacturer", s.manufacturer);
  CFStringRef name = MakeText(s.name);
  if (!name) throw HostError("out of memory building the state dictionary");
  CFDictionarySetValue(dict, CFSTR("name"), name);
  CFRelease(name);
  // A state without a block leaves the key out, which differs from sending an empty block.
  if (s.data) {
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, s.data->data(), static_cast<CFIndex>(s.data->size()));
    if (!data) throw HostError("out of memory building the state dictionary");
    CFDictionarySetValue(dict, CFSTR("data"), data);
    CFRelease(data);
  }
  CFDictionaryRef view = dict;
  return Set(kAUPropertyClassInfo, kAUScopeGlobal, 0, view);
}

// The parameter's index is passed as the element of the global scope, which is how Audio Units
// address parameter information.
ParamInfo ReadParamInfo(const Unit& unit, int index) {
  ParamInfo p;
  p.index = index;
  AudioUnitParameterInfo info{};
  Need(unit.Get(kAUPropertyParameterInfo, kAUScopeGlobal, static_cast<AudioUnitElement>(index), info),
       "the info of parameter " + std::to_string(index));
  if ((info.flags & kAUParamFlagHasCFNameString) && info.cfNameString) p.name = CFText(info.cfNameString);
  else p.name.assign(info.name, strnlen(info.name, sizeof info.name));
  // Released only when the flag says the caller owns the name, and only after its text was copied
  // above.
  if (info.cfNameString && (info.flags & kAUParamFlagCFNameRelease)) CFRelease(info.cfNameString);
  // The unit name is released whatever the unit is, but its text serves as a label for custom
  // units only.
  if (info.unitName) {
    if (info.unit == kAUParamUnitCustom) p.unitLabel = CFText(info.unitName);
    CFRelease(info.unitName);
  }
  p.unit = info.unit;
  p.flags = info.flags;
  p.clump = (info.flags & kAUParamFlagHasClump) ? info.clumpID : 0;
  p.minimum = info.minValue;
  p.maximum = info.maxValue;
  p.defaultValue = info.defaultValue;
  // Reads the current value once and formats that same number, so the value and its text agree.
  p.value = unit.Param(index);
  p.text = ParamText(unit, index, p.value);

  // Value names are optional, so a failing status just leaves the list empty.
  CFArrayRef texts = nullptr;
  if (unit.Get(kAUPropertyParameterValueStrings, kAUScopeGlobal, static_cast<AudioUnitElement>(index), texts) == noErr &&
      texts) {
    if (CFGetTypeID(texts) == CFArrayGetTypeID()) {
      for (CFIndex i = 0, n = CFArrayGetCount(texts); i < n; ++i) {
        CFTypeRef t = CFArrayGetValueAtIndex(texts, i);
        // An entry that is not text becomes an empty string instead of being skipped, so entry 2
        // of the plug-in's array stays at position 2.
        p.values.push_back(t && CFGetTypeID(t) == CFStringGetTypeID() ? CFText(static_cast<CFStringRef>(t)) : "");
      }
    }
    CFRelease(texts);
  }
  return p;
}

// The record points at the value, and the plug-in fills in a string that is released here. A
// parameter without such text gives an empty string, not an error.
std::string ParamText(const Unit& unit, int index, float value) {
  AudioUnitParameterStringFromValue rec{static_cast<AudioUnitParameterID>(index), &value, nullptr};
  if (unit.Get(kAUPropertyParameterStringFromValue, kAUScopeGlobal, 0, rec) != noErr || !rec.outString) return {};
  std::string s = CFText(rec.outString);
  CFRelease(rec.outString);
  return s;
}

// Puts formats, block size, callbacks and the offline flag in place before initialising, since an
// Audio Unit sets itself up from them at that step.
Renderer::Renderer(Unit& unit, long rate, int block, int inputChannels, bool offline)
    : unit_(unit), rate_(rate), block_(block), inputChannels_(inputChannels) {
  auto format = [rate](UInt32 channels) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = static_cast<Float64>(rate);
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // Channels are not interleaved, so each has its own buffer and a frame is one 4-byte float,
    // whatever the channel count.
    d.mBytesPerPacket = 4;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = 4;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 32;
    return d;
  };
  // A mono file feeds both main channels; channels past two go to the side chain.
  Need(unit.Set(kAUPropertyStreamFormat, kAUScopeInput, 0, format(2)), "a 2-channel main input");
  // A file of 4 channels gives a 2-channel side chain, one of 3 a single channel, and mono or
  // stereo sets up none.
  if (inputChannels > 2)
    Need(unit.Set(kAUPropertyStreamFormat, kAUScopeInput, 1, format(static_cast<UInt32>(inputChannels - 2))),
         "a " + std::to_string(inputChannels - 2) + "-channel side-chain input");
  Need(unit.Set(kAUPropertyStreamFormat, kAUScopeOutput, 0, format(2)), "a 2-channel output");
  // Run asks for at most this many frames in a call, so the limit always holds.
  Need(unit.Set(kAUPropertyMaximumFramesPerSlice, kAUScopeGlobal, 0, static_cast<UInt32>(block)),
       "a maximum of " + std::to_string(block) + " frames");
  // The plug-in gets this object's address, so the Renderer must stay where it is while the
  // callback is set.
  AURenderCallbackStruct cb{&Renderer::Pull, this};
  Need(unit.Set(kAUPropertySetRenderCallback, kAUScopeInput, 0, cb), "the input render callback");
  if (inputChannels > 2) Need(unit.Set(kAUPropertySetRenderCallback, kAUScopeInput, 1, cb), "the side-chain render callback");
  if (offline) Need(unit.Set(kAUPropertyOfflineRender, kAUScopeGlobal, 0, UInt32(1)), "an offline render");
  Need(AudioUnitInitialize(unit.get()), "initialisation");
}

Renderer::~Renderer() {
  // Comes first, so the unit has left its rendering state before its input is taken away.
  AudioUnitUninitialize(unit_.get());
  // The callback points at this object; take it away before it goes.
  AURenderCallbackStruct none{nullptr, nullptr};
  // Results are ignored, since a destructor has no caller to report to.
  unit_.Set(kAUPropertySetRenderCallback, kAUScopeInput, 0, none);
  if (inputChannels_ > 2) unit_.Set(kAUPropertySetRenderCallback, kAUScopeInput, 1, none);
}

// Supplies input while AudioUnitRender is running. The place in the file comes from the time
// stamp, not from a counter, so asking twice for the same position gives the same samples.
OSStatus Renderer::Pull(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp* stamp, UInt32 bus,
                        UInt32 frames, AudioBufferList* data) {
  const auto* r = static_cast<const Renderer*>(self);
  // The input is set only while Run is working; a call at another time gets an error status.
  if (!r->input_ || !stamp || !data) return kAUErrInvalidPropertyValue;
  const Audio& in = *r->input_;
  const int64_t pos = static_cast<int64_t>(stamp->mSampleTime);
  for (UInt32 j = 0; j < data->mNumberBuffers; ++j) {
    AudioBuffer& b = data->mBuffers[j];
    if (!b.mData) continue;
    // Never writes past the buffer: 512 frames asked for with 1024 bytes of room gives 256 floats.
    const int64_t n = std::min<int64_t>(frames, b.mDataByteSize / sizeof(float));
    // Main bus: file channel j (a mono file on both); side chain: channel 2 + j.
    int ch = bus == 0 ? static_cast<int>(j) : 2 + static_cast<int>(j);
    if (bus == 0 && in.ChannelCount() == 1) ch = 0;
    auto* dst = static_cast<float*>(b.mData);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t f = pos + i;
      // Silence fills whatever the file does not have. With 1000 frames, a pull of 512 at frame
      // 768 gets 232 samples and then 280 zeros; a missing channel is all zeros.
      dst[i] = (ch < in.ChannelCount() && f >= 0 && f < in.Frames())
                   ? in.channels[static_cast<size_t>(ch)][static_cast<size_t>(f)]
                   : 0.0f;
    }
  }
  return noErr;
}

// The output is as long as the input: latency is not shifted out and no tail is added. Stops at
// the first failing block and returns its status.
OSStatus Renderer::Run(const Audio& input, Audio& out, const BlockHook& beforeBlock) {
  // Borrowed for Pull, so the input must stay alive until this method returns.
  input_ = &input;
  const int64_t total = input.Frames();
  out.rate = rate_;
  // Filled with zeros beforehand, so blocks that never get rendered stay silent.
  out.channels.assign(2, std::vector<float>(static_cast<size_t>(total), 0.0f));
  std::vector<float> left(static_cast<size_t>(block_)), right(static_cast<size_t>(block_));
  OSStatus status = noErr;
  for (int64_t pos = 0; pos < total; pos += block_) {
    // The last block may be shorter: 1000 frames in blocks of 512 are rendered as 512 and 488.
    const UInt32 frames = static_cast<UInt32>(std::min<int64_t>(block_, total - pos));
    // Called before the render, so the plug-in sees this block's position if it asks the host
    // during the call.
    if (beforeBlock) beforeBlock(pos);
    AudioTimeStamp stamp{};
    stamp.mSampleTime = static_cast<Float64>(pos);
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioBufferListN<2> list;
    // Set up anew for each block, because the plug-in may have changed the pointers during the
    // last one.
    list.mBuffers[0] = AudioBuffer{1, frames * 4u, left.data()};
    list.mBuffers[1] = AudioBuffer{1, frames * 4u, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    status = AudioUnitRender(unit_.get(), &flags, &stamp, 0, frames, list.list());
    ++calls_;
    if (status != noErr) break;
    for (int c = 0; c < 2; ++c) {
      // The plug-in may have pointed the buffer at its own memory.
      const auto* src = static_cast<const float*>(list.mBuffers[c].mData);
      // A null pointer leaves this block of the channel at the zeros set above.
      if (src) std::copy(src, src + frames, out.channels[static_cast<size_t>(c)].begin() + pos);
    }
  }
  // Reached after success and after a failed block alike, so a later Pull finds no input instead
  // of a stale pointer.
  input_ = nullptr;
  return status;
}

}  // namespace vhost
