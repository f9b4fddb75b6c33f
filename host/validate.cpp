// Host-side validation run: lifecycle, selectors, properties, parameters,
// state, render at several rates and block sizes with automation, bypass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <numeric>

#include "host/commands.h"
#include "host/error.h"
#include "host/signals.h"
#include "host/stats.h"
#include "platform/cocoa_view.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"

namespace vhost {

namespace {

// Tallies the checks and prints one result line for each. The check functions below share its
// contract: an empty string means success, and other text is the reason for the failure. A check
// therefore reports a single cause, the first it finds.
class Checker {
 public:
  // Runs one named check; a HostError thrown inside counts as its failure.
  template <class F>
  void Run(const std::string& name, F&& body) {
    // Both ways of failing end in this one string, returned text and exception text alike. That
    // lets helpers such as Ranges throw from deep inside a check while the run still goes on to
    // the next one.
    std::string why;
    try {
      why = body();
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (why.empty()) {
      ++passed_;
      std::cout << "pass: " << name << "\n";
    } else {
      ++failed_;
      std::cout << "fail: " << name << ": " << why << "\n";
    }
    // Flushed after each check, so the results so far have left the stream buffer if a later check
    // hangs or ends the process.
    std::cout.flush();
  }
  int passed() const { return passed_; }
  int failed() const { return failed_; }

 private:
  int passed_ = 0, failed_ = 0;
};

// Turns a status comparison into the checks' result text: empty when the two are equal, otherwise
// a message naming both. Callers either return it directly or test it for emptiness and go on,
// which is why a match must give an empty string.
std::string Expect(OSStatus got, OSStatus want, const std::string& what) {
  if (got == want) return {};
  return what + ": " + StatusText(got) + ", expected " + StatusText(want);
}

// First non-empty text of a list of results.
std::string First(std::initializer_list<std::string> results) {
  // The texts are built before this function is entered, so the calls that make up the list have
  // all run, in the order written, even when the first of them failed.
  for (const auto& r : results)
    if (!r.empty()) return r;
  return {};
}

// The limits of one parameter, and whether its values are steps rather than a continuous range.
// RandomValue uses the flag to round.
struct Range {
  float minimum, maximum;
  bool indexed;
};

// Reads the limits of parameters 0 to count - 1, so a position in the result is also the parameter
// number that Randomise and CheckRender pass to SetParam. A failed read throws, since a shorter
// list would shift that correspondence.
std::vector<Range> Ranges(const Unit& unit, int count) {
  std::vector<Range> r;
  for (int i = 0; i < count; ++i) {
    AudioUnitParameterInfo info{};
    const OSStatus st = unit.Get(kAUPropertyParameterInfo, kAUScopeGlobal, static_cast<AudioUnitElement>(i), info);
    if (st != noErr) throw HostError("parameter info " + std::to_string(i) + ": " + StatusText(st));
    // The name is released only when the flag says the caller received a reference to it; without
    // the flag, releasing would drop a reference the host does not own. The unit name has no such
    // flag here and is released whenever it is present.
    if (info.cfNameString && (info.flags & kAUParamFlagCFNameRelease)) CFRelease(info.cfNameString);
    if (info.unitName) CFRelease(info.unitName);
    r.push_back({info.minValue, info.maxValue, info.unit == kAUParamUnitIndexed || info.unit == kAUParamUnitBoolean});
  }
  return r;
}

// Maps a draw from the generator linearly onto the range, in double so that the difference of two
// large floats keeps its precision. Indexed values are rounded to the nearest step: with a range
// of 0 to 4, a draw of 0.7 gives 2.8, and floor(3.3) makes it 3.
float RandomValue(Random& rng, const Range& r) {
  const double v = r.minimum + (static_cast<double>(r.maximum) - r.minimum) * rng.Unit();
  return static_cast<float>(r.indexed ? std::floor(v + 0.5) : v);
}

// Sets the parameters in ascending order with one draw each, so a given seed and list of ranges
// give the same sequence of values on each run.
void Randomise(Unit& unit, const std::vector<Range>& ranges, Random& rng) {
  for (size_t i = 0; i < ranges.size(); ++i) unit.SetParam(static_cast<int>(i), RandomValue(rng, ranges[i]));
}

// Lifecycle and selectors --------------------------------------------------

std::string CheckOpenClose(const ComponentModule& m) {
  // There is no status to compare here: a failure shows up as an exception, which Checker::Run
  // reports. Rounds 0, 3, 6 and 9 also build a Renderer. It is declared after the unit and in a
  // narrower scope, so it is gone before the unit closes.
  for (int i = 0; i < 10; ++i) {
    Unit unit(m);
    if (i % 3 == 0) {
      Renderer r(unit, 44100, 256, 2);  // initialise and uninitialise on some rounds
    }
  }
  return {};
}

std::string CheckSelectors(const ComponentModule& m) {
  Unit unit(m);
  // The saved class info carries the component's version as well, which gives a second source to
  // compare with the answer of the version selector.
  const ClassInfoState id = unit.SaveState();
  const auto version = CallComponentVersion(unit.get());
  if (version != id.version) return "version selector " + StatusText(version) + " differs from the class-info version";
  static const SInt16 served[] = {kAUSelectInitialize, kAUSelectUninitialize, kAUSelectGetPropertyInfo,
                                  kAUSelectGetProperty, kAUSelectSetProperty, kAUSelectGetParameter,
                                  kAUSelectSetParameter, kAUSelectReset, kAUSelectAddPropertyListener,
                                  kAUSelectRemovePropertyListener, kAUSelectRender, kAUSelectAddRenderNotify,
                                  kAUSelectRemoveRenderNotify, kAUSelectScheduleParameters};
  // Can-do has to agree with the real dispatch in both directions: 1 for the selectors in the
  // table, and 0 for numbers outside it, including zero and negative ones.
  for (SInt16 s : served)
    if (CallComponentCanDo(unit.get(), s) != 1) return "can-do answers no for served selector " + std::to_string(s);
  for (SInt16 s : {SInt16(0), SInt16(99), SInt16(-99), SInt16(1000)})
    if (CallComponentCanDo(unit.get(), s) != 0) return "can-do answers yes for unknown selector " + std::to_string(s);
  // Calling an unknown selector must come back with an error status instead of being ignored. The
  // zeroed array gives the call valid parameter storage, so the selector number is what the
  // component has to refuse.
  UInt64 none[5] = {};
  return Expect(CallComponent(unit.get(), 99, none, 5), badComponentSelector, "unknown selector 99");
}

std::string CheckInitialise(const ComponentModule& m) {
  Unit unit(m);
  // Three rounds on the same instance, because the second and third initialise start from a unit
  // that has been taken down, not from a fresh one. Both directions must report noErr each time.
  for (int i = 0; i < 3; ++i) {
    if (auto e = Expect(AudioUnitInitialize(unit.get()), noErr, "initialise"); !e.empty()) return e;
    if (auto e = Expect(AudioUnitUninitialize(unit.get()), noErr, "uninitialise"); !e.empty()) return e;
  }
  // The loop above ends with an uninitialise, so this asks for a reset on a unit that is not
  // initialised, which must also succeed.
  return Expect(AudioUnitReset(unit.get(), kAUScopeGlobal, 0), noErr, "reset");
}

// Properties ---------------------------------------------------------------

struct PropertyCase {
  AudioUnitPropertyID id;
  AudioUnitScope scope;
  AudioUnitElement element;
  OSStatus status;  // of get property info
  UInt32 size;      // checked when the status is 0
  // Compared only after a noErr status, like the size. Rows that expect a refusal hold 0 and false
  // just to fill the fields.
  bool writable;
  const char* name;
};

// What get property info answers for every property id the unit knows,
// and for the ids around them that it does not.
std::string CheckPropertyTable(const ComponentModule& m) {
  Unit unit(m);
  // The parameter count feeds two kinds of row: the list takes 4 bytes per parameter, so 10
  // parameters make 40 bytes, and element n is the first one past the end, since parameters are
  // numbered from 0.
  const UInt32 n = static_cast<UInt32>(unit.ParamCount());
  // The size of the configuration list differs between plug-ins, so it is asked for first and then
  // used as the expected size in the table. That row therefore tests the read-only flag and a
  // stable answer, not a fixed size.
  UInt32 configs = 0;
  if (AudioUnitGetPropertyInfo(unit.get(), kAUPropertySupportedNumChannels, kAUScopeGlobal, 0, &configs, nullptr) != noErr)
    return "channel configurations";
  // Several ids have more than one row because the answer depends on scope and element. Stream
  // formats, for instance, exist for inputs 0 and 1 and for output 0, while input 2 and output 1
  // are refused. When a property is added to the plug-in it needs a row here, or the sweep over
  // unknown ids below will fail on it if its id is 64 or less.
  const PropertyCase cases[] = {
      {kAUPropertyClassInfo, kAUScopeGlobal, 0, noErr, 8, false, "class info"},
      {kAUPropertyMakeConnection, kAUScopeInput, 0, noErr, 16, true, "connection"},
      {kAUPropertySampleRate, kAUScopeGlobal, 0, noErr, 8, true, "sample rate"},
      {kAUPropertyParameterList, kAUScopeGlobal, 0, noErr, 4 * n, false, "parameter list"},
      {kAUPropertyParameterList, kAUScopeInput, 0, noErr, 0, false, "parameter list (input)"},
      {kAUPropertyParameterInfo, kAUScopeGlobal, 0, noErr, 104, false, "parameter info"},
      {kAUPropertyParameterInfo, kAUScopeInput, 0, kAUErrInvalidProperty, 0, false, "parameter info (input)"},
      {kAUPropertyParameterInfo, kAUScopeGlobal, n, kAUErrInvalidElement, 0, false, "parameter info (past the last)"},
      {kAUPropertyFastDispatch, kAUScopeGlobal, 0, kAUErrInvalidElement, 0, false, "render procedure"},
      {kAUPropertyStreamFormat, kAUScopeGlobal, 0, noErr, 40, true, "stream format (global)"},
      {kAUPropertyStreamFormat, kAUScopeInput, 0, noErr, 40, true, "stream format (input 0)"},
      {kAUPropertyStreamFormat, kAUScopeInput, 1, noErr, 40, true, "stream format (input 1)"},
      {kAUPropertyStreamFormat, kAUScopeInput, 2, kAUErrInvalidProperty, 0, false, "stream format (input 2)"},
      {kAUPropertyStreamFormat, kAUScopeOutput, 0, noErr, 40, true, "stream format (output 0)"},
      {kAUPropertyStreamFormat, kAUScopeOutput, 1, kAUErrInvalidProperty, 0, false, "stream format (output 1)"},
      {kAUPropertyElementCount, kAUScopeGlobal, 0, noErr, 4, false, "element count"},
      {kAUPropertyLatency, kAUScopeGlobal, 0, noErr, 8, false, "latency"},
      {kAUPropertySupportedNumChannels, kAUScopeGlobal, 0, noErr, configs, false, "channel configurations"},
      {kAUPropertyMaximumFramesPerSlice, kAUScopeGlobal, 0, noErr, 4, true, "maximum frames"},
      {kAUPropertyViewComponentList, kAUScopeGlobal, 0, noErr, 20, false, "view component list"},
      {kAUPropertyChannelLayout, kAUScopeGlobal, 0, kAUErrInvalidPropertyValue, 0, false, "channel layout"},
      {kAUPropertyTailTime, kAUScopeGlobal, 0, noErr, 8, false, "tail time"},
      {kAUPropertyBypass, kAUScopeGlobal, 0, noErr, 4, true, "bypass"},
      {kAUPropertyLastRenderError, kAUScopeGlobal, 0, noErr, 4, false, "last render error"},
      {kAUPropertySetRenderCallback, kAUScopeInput, 0, noErr, 16, true, "render callback"},
      {kAUPropertySetRenderCallback, kAUScopeInput, 2, kAUErrInvalidProperty, 0, false, "render callback (input 2)"},
      {kAUPropertyFactoryPresets, kAUScopeGlobal, 0, noErr, 8, false, "factory presets"},
      {kAUPropertyHostCallbacks, kAUScopeGlobal, 0, noErr, 40, true, "host callbacks"},
      {kAUPropertyCurrentPreset, kAUScopeGlobal, 0, noErr, 16, true, "current preset"},
      {kAUPropertyElementName, kAUScopeOutput, 0, kAUErrInvalidProperty, 0, false, "element name (no data)"},
      {kAUPropertyCocoaUI, kAUScopeGlobal, 0, noErr, 16, false, "Cocoa view"},
      {kAUPropertyParameterStringFromValue, kAUScopeGlobal, 0, noErr, 24, false, "parameter text from value"},
      {kAUPropertyParameterIDName, kAUScopeGlobal, 0, noErr, 16, false, "parameter name"},
      {kAUPropertyParameterClumpName, kAUScopeGlobal, 0, noErr, 16, false, "clump name"},
      {kAUPropertyPresentPreset, kAUScopeGlobal, 0, noErr, 16, true, "present preset"},
      {kAUPropertyOfflineRender, kAUScopeGlobal, 0, kAUErrInvalidProperty, 0, false, "offline render (set only)"},
      {kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, noErr, 24, false, "parameter value from text"},
      {kAUPropertyHostIdentifier, kAUScopeGlobal, 0, kAUErrInvalidProperty, 0, false, "host identifier (set only)"},
      {kAUPropertyPluginObject, kAUScopeGlobal, 0, noErr, 8, false, "plug-in object"},
  };
  for (const auto& c : cases) {
    UInt32 size = 0;
    Boolean writable = 0;
    const OSStatus st = AudioUnitGetPropertyInfo(unit.get(), c.id, c.scope, c.element, &size, &writable);
    const std::string at = std::string(c.name) + ": ";
    if (st != c.status) return at + "property info " + StatusText(st) + ", expected " + StatusText(c.status);
    // A refusal that was expected is complete at this point; size and writable flag mean nothing
    // after an error.
    if (st != noErr) continue;
    if (size != c.size) return at + "size " + std::to_string(size) + ", expected " + std::to_string(c.size);
    if (static_cast<bool>(writable) != c.writable) return at + "writable flag " + std::to_string(writable);
  }
  // Every other id up to 64 (and a few negative ones) is refused as invalid.
  std::vector<AudioUnitPropertyID> unknown = {static_cast<AudioUnitPropertyID>(-1), static_cast<AudioUnitPropertyID>(-100),
                                              static_cast<AudioUnitPropertyID>(-102), 1000};
  for (AudioUnitPropertyID id = 0; id <= 64; ++id) {
    // An id counts as known if it appears in any row, whatever status that row expects. So ids
    // that are refused with a different error, such as the fast dispatch one, are kept out of the
    // sweep, which accepts kAUErrInvalidProperty alone.
    bool known = id == kAUPropertyParameterValueStrings;  // depends on the parameter; checked with the parameters
    for (const auto& c : cases) known = known || c.id == id;
    if (!known) unknown.push_back(id);
  }
  for (AudioUnitPropertyID id : unknown) {
    UInt32 size = 0;
    // The writable flag is passed as null here, so this loop also exercises the call with that
    // optional result left out. Ids are printed as signed numbers below, so that the negative ones
    // read as -1 and not as 4294967295.
    const OSStatus st = AudioUnitGetPropertyInfo(unit.get(), id, kAUScopeGlobal, 0, &size, nullptr);
    if (st != kAUErrInvalidProperty)
      return "property " + std::to_string(static_cast<SInt32>(id)) + ": " + StatusText(st) + ", expected it refused as invalid";
  }
  return {};
}

std::string CheckPropertyValues(const ComponentModule& m) {
  Unit unit(m);
  const double rate = unit.SampleRate();
  // Written as a negated comparison so that NaN fails too: NaN > 0 is false, and the negation
  // turns that into a failure. The latency and tail tests use the same form.
  if (!(rate > 0) || !std::isfinite(rate)) return "sample rate " + std::to_string(rate);
  const double latency = unit.LatencySeconds();
  if (!(latency >= 0) || !std::isfinite(latency)) return "latency " + std::to_string(latency) + " s";
  // Starts at -1 so that a call which reports success without writing a value still fails the
  // test. An infinite tail passes, because unlike the rate and the latency it is not required to
  // be finite.
  Float64 tail = -1;
  if (unit.Get(kAUPropertyTailTime, kAUScopeGlobal, 0, tail) != noErr || !(tail >= 0)) return "tail time";
  // Indexed by the scope constant itself: global is 0, input 1 and output 2. The input count must
  // be readable but is not judged, since a plug-in may have no inputs; the global scope must have
  // exactly one element and the output scope at least one.
  UInt32 counts[3] = {};
  for (AudioUnitScope s : {kAUScopeGlobal, kAUScopeInput, kAUScopeOutput})
    if (unit.Get(kAUPropertyElementCount, s, 0, counts[s]) != noErr) return "element count";
  if (counts[0] != 1 || counts[2] < 1) return "element counts: global " + std::to_string(counts[0]) + ", output " + std::to_string(counts[2]);

  CFArrayRef presets = nullptr;
  if (OSStatus st = unit.Get(kAUPropertyFactoryPresets, kAUScopeGlobal, 0, presets); st != noErr || !presets)
    return "factory presets: " + StatusText(st);
  // The type is looked up while the reference is still held, and the result kept in a flag, so
  // that the array can be released once before either way out.
  const bool isArray = CFGetTypeID(presets) == CFArrayGetTypeID();
  CFRelease(presets);
  if (!isArray) return "factory presets are not an array";

  AUPreset preset{};
  if (OSStatus st = unit.Get(kAUPropertyPresentPreset, kAUScopeGlobal, 0, preset); st != noErr) return "present preset: " + StatusText(st);
  // The preset record comes with a reference to its name, which the host has to release. The name
  // may be null, and CFRelease must not be given null.
  if (preset.presetName) CFRelease(preset.presetName);

  CFStringRef outName = nullptr;
  if (OSStatus st = unit.Get(kAUPropertyElementName, kAUScopeOutput, 0, outName); st != noErr || !outName)
    return "output element name: " + StatusText(st);
  CFRelease(outName);

  // The Cocoa view names a class that makes views and describes itself.
  AudioUnitCocoaViewInfo view{};
  if (OSStatus st = unit.Get(kAUPropertyCocoaUI, kAUScopeGlobal, 0, view); st != noErr) return "Cocoa view: " + StatusText(st);
  // The class name is copied into a std::string before the CF strings are released, because it is
  // still needed for the lookup and for the messages after that.
  const std::string className = CFText(view.mCocoaAUViewClass[0]);
  if (view.mCocoaAUViewBundleLocation) CFRelease(view.mCocoaAUViewBundleLocation);
  if (view.mCocoaAUViewClass[0]) CFRelease(view.mCocoaAUViewClass[0]);
  const CocoaClass* cls = NSClassFromString(className.c_str());
  if (!cls) return "Cocoa view class '" + className + "' is not registered";
  AUCocoaUIBase* factory = cls->allocInit();
  if (!factory) return "Cocoa view class '" + className + "' makes no object";
  // Both answers are taken from the factory before it is deleted, and the description is turned
  // into a std::string before its reference is dropped. The verdict then works on copies, so the
  // cleanup is done whether or not the test passes.
  const unsigned iv = factory->interfaceVersion();
  CFStringRef desc = factory->description();
  const std::string text = CFText(desc);
  if (desc) CFRelease(desc);
  delete factory;
  if (iv != 0 || text.empty()) return "Cocoa view factory: interface version " + std::to_string(iv) + ", description '" + text + "'";
  return {};
}

std::string CheckWritableProperties(const ComponentModule& m) {
  Unit unit(m);
  // Rates outside 8000..192000 Hz (and non-positive and NaN ones) are
  // refused and leave the rate alone.
  const double before = unit.SampleRate();
  // 7999 and 192001 lie one hertz outside the two ends, which catches a limit that is off by a
  // little. NaN is in the list because it fails ordinary comparisons, so a test such as rate <
  // 8000 would let it through.
  for (Float64 bad : {0.0, -1.0, std::nan(""), 7999.0, 192001.0, 384000.0}) {
    if (unit.Set(kAUPropertySampleRate, kAUScopeGlobal, 0, bad) == noErr)
      return "sample rate " + std::to_string(bad) + " is taken";
    // The status alone is not enough: a setter could store the value first and report the error
    // afterwards. Reading the rate after each refusal shows that nothing was stored.
    if (unit.SampleRate() != before) return "a refused sample rate changed the rate";
  }
  const Float64 rate = 48000;
  if (auto e = Expect(unit.Set(kAUPropertySampleRate, kAUScopeGlobal, 0, rate), noErr, "sample rate 48000"); !e.empty()) return e;
  if (unit.SampleRate() != rate) return "sample rate does not read back";
  // Two different sizes, one larger and one smaller, so that a unit which ignores the call cannot
  // pass by having one of them as its current value. Starting from zero, the read-back also cannot
  // match by accident.
  for (UInt32 frames : {4096u, 512u}) {
    UInt32 back = 0;
    if (unit.Set(kAUPropertyMaximumFramesPerSlice, kAUScopeGlobal, 0, frames) != noErr ||
        unit.Get(kAUPropertyMaximumFramesPerSlice, kAUScopeGlobal, 0, back) != noErr || back != frames)
      return "maximum frames " + std::to_string(frames) + " does not round-trip";
  }
  // A one-channel output matches no configuration with stereo outputs.
  AudioStreamBasicDescription fmt{};
  if (OSStatus st = unit.Get(kAUPropertyStreamFormat, kAUScopeOutput, 0, fmt); st != noErr) return "output format: " + StatusText(st);
  if (fmt.mFormatID != kAudioFormatLinearPCM || !(fmt.mFormatFlags & kAudioFormatFlagIsFloat) || fmt.mBitsPerChannel != 32)
    return "output format is not 32-bit float linear PCM";
  // Copied from the format the unit itself reported, so the channel count is the field under test
  // and the rest is known to suit the unit.
  AudioStreamBasicDescription mono = fmt;
  mono.mChannelsPerFrame = 1;
  if (unit.Set(kAUPropertyStreamFormat, kAUScopeOutput, 0, mono) == noErr) return "a one-channel output format is taken";
  AudioStreamBasicDescription stereo = fmt;
  stereo.mChannelsPerFrame = 2;
  // The channel count is acceptable this time and the rate is not, which tests that the limits on
  // the sample rate also hold when it arrives inside a stream format. This refusal must have the
  // exact status, and the rate set earlier, 48000, must survive it.
  stereo.mSampleRate = 384000;
  if (unit.Set(kAUPropertyStreamFormat, kAUScopeOutput, 0, stereo) != kAUErrInvalidProperty)
    return "a stereo output format at 384000 Hz is not refused with " + StatusText(kAUErrInvalidProperty);
  if (unit.SampleRate() != rate) return "a refused stream format changed the rate";
  // Differs from the 48000 set before, so reading 44100 back proves that the format took effect.
  stereo.mSampleRate = 44100;
  if (auto e = Expect(unit.Set(kAUPropertyStreamFormat, kAUScopeOutput, 0, stereo), noErr, "stereo output format"); !e.empty()) return e;
  // Zeroed first, so a failed read leaves 0 channels and is caught by the comparison below without
  // testing its status.
  AudioStreamBasicDescription back{};
  unit.Get(kAUPropertyStreamFormat, kAUScopeOutput, 0, back);
  if (back.mChannelsPerFrame != 2 || back.mSampleRate != 44100) return "stereo output format does not read back";
  return {};
}

// Listeners and notifications -----------------------------------------------

struct ListenerLog {
  // Filled by OnProperty and OnRender, which receive the log as their user data pointer. It must
  // therefore outlive the registrations, and the removal calls have to pass the same function and
  // pointer as the ones that added them.
  std::vector<AudioUnitPropertyID> ids;
  std::vector<AudioUnitRenderActionFlags> renderFlags;
};

void OnProperty(void* log, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
  static_cast<ListenerLog*>(log)->ids.push_back(id);
}

OSStatus OnRender(void* log, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
  // Stores the flags of each call in order, so the log shows both how often the notification came
  // and in which phase.
  static_cast<ListenerLog*>(log)->renderFlags.push_back(*flags);
  return noErr;
}

std::string CheckListeners(const ComponentModule& m) {
  Unit unit(m);
  ListenerLog log;
  if (AudioUnitAddPropertyListener(unit.get(), kAUPropertyBypass, &OnProperty, &log) != noErr) return "adding a property listener";
  const UInt32 on = 1, off = 0;
  unit.Set(kAUPropertyBypass, kAUScopeGlobal, 0, on);
  // The whole list is compared, so a listener that is called twice, or for another property, fails
  // as well as one that is not called.
  if (log.ids != std::vector<AudioUnitPropertyID>{kAUPropertyBypass}) return "bypass listener called " + std::to_string(log.ids.size()) + " times";
  AudioUnitRemovePropertyListenerWithUserData(unit.get(), kAUPropertyBypass, &OnProperty, &log);
  // Changes the value back to off, so there is a real change for a removed listener to miss. It
  // also leaves bypass off for the rendering that follows.
  unit.Set(kAUPropertyBypass, kAUScopeGlobal, 0, off);
  if (log.ids.size() != 1) return "a removed listener is still called";

  Renderer r(unit, 44100, 64, 2);
  if (AudioUnitAddRenderNotify(unit.get(), &OnRender, &log) != noErr) return "adding a render notification";
  // The signal is 64 frames long, the same as the renderer's block size, so it fits in a single
  // render call and should give one notification before and one after.
  Audio in = MakeSignal("noise", 44100, 64.0 / 44100), out;
  if (OSStatus st = r.Run(in, out); st != noErr) return "render: " + StatusText(st);
  AudioUnitRemoveRenderNotify(unit.get(), &OnRender, &log);
  // The second run happens with the notification removed. The log is compared only after it, so
  // one more entry from this run makes the comparison fail.
  r.Run(in, out);
  if (log.renderFlags != std::vector<AudioUnitRenderActionFlags>{kAURenderPreRender, kAURenderPostRender})
    return "render notifications: " + std::to_string(log.renderFlags.size()) + " calls, expected one before and one after";
  return {};
}

// Parameters ------------------------------------------------------------------

// Digits after the decimal point of a number text; -1 when it is not a number.
int Decimals(const std::string& text) {
  // The text counts as a number only if strtod reads it to the very end. "12.50" gives 2 and "12"
  // gives 0, while "3 dB" stops at the space and gives -1, as does an empty text, where nothing is
  // read.
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return -1;
  const auto dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// The parameters whose value the plug-in changed itself and announced to
// the host (a value-change event), while a check was making changes.
struct ValueChangeLog {
  // OnUnitEvent compares against this unit and drops value changes of others, so the log holds
  // changes of the unit under test alone.
  AudioUnit unit = nullptr;
  std::vector<AudioUnitParameterID> ids;
};

// Used both as the listener's interval and as the basis of the wait in HearUnitEvents, so the two
// stay in step if it is changed.
constexpr Float32 kEventIntervalSeconds = 0.01f;

// Runs the run loop until the unit events sent so far have been delivered:
// past their interval, then one pass more (the wait may end late on a busy
// machine, after the loop's last pass).
void HearUnitEvents() {
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  // The deadline is twice the interval, about 20 milliseconds from now, and is given in
  // nanoseconds, the unit of the platform clock.
  loop->runUntil(NSDefaultRunLoopMode, PlatformClockNanoseconds() + int64_t(2 * kEventIntervalSeconds * 1e9));
  loop->runOnce(NSDefaultRunLoopMode, PlatformClockNanoseconds());
}

void OnUnitEvent(void* log, void*, const AudioUnitEvent* event) {
  auto* l = static_cast<ValueChangeLog*>(log);
  if (event->mEventType == kAUEventParameterValueChange && event->mParameter.mAudioUnit == l->unit)
    l->ids.push_back(event->mParameter.mParameterID);
}

std::string CheckParameters(const ComponentModule& m) {
  Unit unit(m);
  // A parameter may fall back to another value when the plug-in cannot take
  // the one set (a switch of an empty effect slot); it then tells the host.
  ValueChangeLog changes{unit.get(), {}};
  AUEventListenerRef listener = nullptr;
  // As a host listens: on its run loop, the events of an interval together.
  if (AUEventListenerCreate(&OnUnitEvent, &changes, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, kEventIntervalSeconds,
                            kEventIntervalSeconds, &listener) != noErr)
    return "creating an event listener";
  // Removes the listener on every way out of this function. Being declared after the unit and the
  // change log, it is destroyed before them, so no event can reach a log or a unit that is already
  // gone.
  struct Disposer {
    AUEventListenerRef l;
    ~Disposer() { AUListenerDispose(l); }
  } disposer{listener};
  const int n = unit.ParamCount();
  if (n < 1) return "no parameters";
  std::vector<AudioUnitParameterID> ids(static_cast<size_t>(n));
  UInt32 size = static_cast<UInt32>(n * sizeof(AudioUnitParameterID));
  if (AudioUnitGetProperty(unit.get(), kAUPropertyParameterList, kAUScopeGlobal, 0, ids.data(), &size) != noErr)
    return "parameter list";
  // The other checks use a plain index as the parameter id, in Ranges, Randomise and SetParam, so
  // the ids have to be 0 to n - 1 in that order.
  for (int i = 0; i < n; ++i)
    if (ids[static_cast<size_t>(i)] != static_cast<AudioUnitParameterID>(i)) return "parameter list is not 0..n-1";
  for (int i = 0; i < n; ++i) {
    const ParamInfo p = ReadParamInfo(unit, i);
    const std::string at = "parameter " + std::to_string(i) + " (" + p.name + "): ";
    if (p.name.empty()) return at + "no name";
    if (!std::isfinite(p.minimum) || !std::isfinite(p.maximum) || !(p.minimum <= p.defaultValue) || !(p.defaultValue <= p.maximum))
      return at + "range or default out of order";
    if (!(p.flags & kAUParamFlagIsReadable)) return at + "not readable";
    if (p.text.empty()) return at + "no text for its value";
    // A parameter with a list of texts needs one for each step, counting both ends: a range of 0
    // to 4 calls for 5 texts. The arithmetic is done in double so that it stays exact for large
    // limits.
    if (!p.values.empty() && static_cast<double>(p.values.size()) != static_cast<double>(p.maximum) - p.minimum + 1)
      return at + std::to_string(p.values.size()) + " value texts for its range";
    // Ends and beyond: set values read back clamped.
    const float span = p.maximum - p.minimum;
    // Each pair holds the value to set and the value expected back. For a range of -12 to 12 the
    // span is 24, so the last two pairs set 37 and -37 and expect 12 and -12. The extra 1 keeps
    // the value outside even when the span is 0.
    const float tries[4][2] = {{p.minimum, p.minimum}, {p.maximum, p.maximum},
                               {p.maximum + span + 1, p.maximum}, {p.minimum - span - 1, p.minimum}};
    for (const auto& t : tries) {
      // Emptied before each set, so that an announcement left over from an earlier value cannot
      // excuse this one.
      changes.ids.clear();
      unit.SetParam(i, t[0]);
      const float back = unit.Param(i);
      // Only a value that did not read back as set needs the events: the
      // run loop delivers them once they have waited their interval.
      if (back != t[1]) HearUnitEvents();
      const bool announced =
          std::find(changes.ids.begin(), changes.ids.end(), AudioUnitParameterID(i)) != changes.ids.end();
      // A different value is accepted on two conditions: the plug-in announced a change of this
      // very parameter, and the value it settled on lies within the range. A silent change fails,
      // because a host would go on showing the old value.
      if (back != t[1] && !(announced && back >= p.minimum && back <= p.maximum))
        return at + "set " + std::to_string(t[0]) + " reads back " + std::to_string(back);
    }
    // Text to value and back: an indexed text names its value, a number
    // text comes back within its last printed digit.
    for (float v : {p.minimum, p.maximum}) {
      const std::string text = ParamText(unit, i, v);
      if (text.empty()) return at + "no text for " + std::to_string(v);
      CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
      // One record carries the question in and the answer out. The output starts as NaN, so an
      // answer the plug-in did not fill in can be told from a real value, including 0.
      AudioUnitParameterValueFromString rec{static_cast<AudioUnitParameterID>(i), s, std::nanf("")};
      const OSStatus st = unit.Get(kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, rec);
      CFRelease(s);
      if (st != noErr) return at + "value from text '" + text + "': " + StatusText(st);
      const int decimals = Decimals(text);
      if (decimals < 0) {
        // The texts are compared, not the values, so two steps that share a text do not fail:
        // whichever value comes back only has to print the same way.
        if (std::isnan(rec.outValue) || ParamText(unit, i, rec.outValue) != text)
          return at + "text '" + text + "' does not name a value";
      } else if (!std::isnan(rec.outValue) || p.values.empty()) {
        // Allows one unit of the last printed digit, plus a small share of the value for float
        // rounding. For 0.5 printed as "0.50" that is about 0.01, and for 20000 printed as "20000"
        // it is about 1.02.
        const double tolerance = std::pow(10.0, -decimals) * (1 + 1e-6) + 1e-6 * std::fabs(v);
        if (!(std::fabs(rec.outValue - v) <= tolerance))
          return at + "text '" + text + "' reads back as " + std::to_string(rec.outValue);
      }
    }
    // Puts the parameter back, so the extremes tried here do not stay set while the later
    // parameters are checked.
    unit.SetParam(i, p.value);
  }
  return {};
}

std::string CheckScheduledParameters(const ComponentModule& m) {
  Unit unit(m);
  const ParamInfo p = ReadParamInfo(unit, 0);
  AudioUnitParameterEvent events[2]{};
  events[0].scope = kAUScopeGlobal;
  events[0].parameter = 0;
  events[0].eventType = kParameterEventImmediate;
  events[0].eventValues.immediate.value = p.maximum;
  // The copy carries over scope and parameter, so both events aim at parameter 0. The type and the
  // values are then replaced for the ramp.
  events[1] = events[0];
  events[1].eventType = kParameterEventRamped;  // ramps are not taken
  // The ramp starts and ends at the minimum while the immediate event sets the maximum. If the
  // ramp were applied after it, the parameter would no longer read the maximum. The call as a
  // whole must still return noErr.
  events[1].eventValues.ramp.startValue = p.minimum;
  events[1].eventValues.ramp.endValue = p.minimum;
  if (auto e = Expect(AudioUnitScheduleParameters(unit.get(), events, 2), noErr, "schedule parameters"); !e.empty()) return e;
  if (unit.Param(0) != p.maximum) return "an immediate event did not set the value";
  // Parameters live in the global scope, so the same id in the input scope has to be refused; the
  // particular error is left open.
  if (AudioUnitSetParameter(unit.get(), 0, kAUScopeInput, 0, p.minimum, 0) == noErr) return "set parameter in the input scope is taken";
  return {};
}

// State -------------------------------------------------------------------------

std::string CheckStateRoundTrip(const ComponentModule& m) {
  // A fixed seed, so a failure can be repeated with the same parameter values.
  Random rng(7);
  // The saved state and the values are declared outside the block below, because the two units
  // that produce them are closed at its end. The restore into b therefore cannot lean on an
  // instance that is still alive.
  ClassInfoState saved;
  std::vector<float> values;
  {
    Unit a(m);
    const int n = a.ParamCount();
    Randomise(a, Ranges(a, n), rng);
    ClassInfoState random = a.SaveState();
    if (!random.data) return "the state has no data";
    // Restoring applies the values together: the plug-in may settle those
    // that cannot stand together (an effect position a slot does not offer,
    // a switch of an empty slot). A state it wrote after that restores as
    // it is.
    Unit settle(m);
    if (auto e = Expect(settle.RestoreState(random), noErr, "restore"); !e.empty()) return e;
    // Values and state are both taken after the restore has settled, from the same unit, so they
    // describe the same moment and can be compared exactly with what b reports.
    values = settle.ParamValues();
    saved = settle.SaveState();
  }
  if (!saved.data) return "the state has no data";
  Unit b(m);
  if (auto e = Expect(b.RestoreState(saved), noErr, "restore"); !e.empty()) return e;
  if (b.ParamValues() != values) return "restored parameter values differ from the saved ones";
  const ClassInfoState again = b.SaveState();
  // Comparing the raw data as well catches differences that the parameter values do not show. It
  // requires that saving straight after a restore writes the same bytes again.
  if (again.data != saved.data) return "the state read back differs from the state written";
  if (again.subtype != saved.subtype || again.manufacturer != saved.manufacturer || again.type != saved.type)
    return "the restored instance names itself differently";
  return {};
}

std::string CheckStateRefusals(const ComponentModule& m) {
  Unit unit(m);
  const int n = unit.ParamCount();
  Random rng(11);
  ClassInfoState good;
  {
    // The valid state comes from another instance with random values, so it differs from what the
    // tested unit holds. If a damaged copy of it were applied, even in part, the values would move
    // away from the ones recorded in before.
    Unit other(m);
    Randomise(other, Ranges(other, n), rng);
    good = other.SaveState();
  }
  const std::vector<float> before = unit.ParamValues();
  struct Bad {
    const char* what;
    ClassInfoState state;
  };
  std::vector<Bad> bad;
  bad.push_back({"another subtype", good});
  // Flips a single bit of the code, which is enough to make it a different one while the rest of
  // the state stays valid.
  bad.back().state.subtype ^= 0x20;
  bad.push_back({"another manufacturer", good});
  bad.back().state.manufacturer ^= 0x20;
  bad.push_back({"no data", good});
  // Takes the data away altogether, which is a separate case from the entry further down that has
  // data of length zero.
  bad.back().state.data.reset();
  // These cuts need something to cut from. With 100 bytes of data they leave 50, 99, 0 and 3
  // bytes, the last being too short to hold even the 4-byte version.
  if (good.data && good.data->size() > 1) {
    bad.push_back({"truncated data", good});
    bad.back().state.data->resize(good.data->size() / 2);
    bad.push_back({"data one byte short", good});
    bad.back().state.data->pop_back();
    bad.push_back({"empty data", good});
    bad.back().state.data->clear();
    bad.push_back({"three bytes of data", good});
    bad.back().state.data->resize(3);
  }
  // The block starts with its version: a newer one, and one older than any
  // the plug-in reads.
  if (good.data && good.data->size() >= 4) {
    for (const auto& [what, version] : {std::pair<const char*, int32_t>{"a newer state version", 0x10201},
                                        {"a state version before the oldest", 0x800}}) {
      bad.push_back({what, good});
      // Overwrites the first 4 bytes and leaves the length and the rest as they were, so the
      // version is the sole reason to refuse. The size test above guarantees room for the write.
      std::memcpy(bad.back().state.data->data(), &version, sizeof version);
    }
  }
  // The bad states go to one unit in turn, and before is read once, ahead of them. Stopping at the
  // first change means the entry named in the message is the one that caused it.
  for (const auto& b : bad) {
    if (auto e = Expect(unit.RestoreState(b.state), kAUErrInvalidPropertyValue, b.what); !e.empty()) return e;
    if (unit.ParamValues() != before) return std::string("a refused state (") + b.what + ") changed parameters";
  }
  return {};
}

// Rendering -----------------------------------------------------------------

std::string CheckRender(const ComponentModule& m, long rate, int block) {
  Unit unit(m);
  const int n = unit.ParamCount();
  const std::vector<Range> ranges = Ranges(unit, n);
  // The seed is made from rate and block size, so each combination gets its own automation and
  // repeats it exactly: 44100 Hz with blocks of 512 gives 5777612.
  Random rng(static_cast<uint64_t>(rate) * 131 + static_cast<uint64_t>(block));
  Renderer r(unit, rate, block, 2);
  // A quarter of a second is 11025 frames at 44100 Hz but just 2000 at 8000 Hz, so there a block
  // size of 4096 is longer than the whole signal.
  const Audio in = MakeSignal("demo", rate, 0.25);
  Audio out;
  // Far enough in the past that a first call at position 0 already changes parameters. The
  // smallest int64_t would not do, since subtracting it from the position would overflow.
  int64_t lastChange = -(int64_t{1} << 30);
  const OSStatus st = r.Run(in, out, [&](int64_t pos) {
    if (pos - lastChange < 64) return;  // automation at most every 64 frames
    lastChange = pos;
    // Two parameters are drawn per change, and both may be the same one. The new values come from
    // ranges read before the rendering started.
    for (int k = 0; k < 2; ++k) {
      const int idx = static_cast<int>(rng.Next() % static_cast<uint64_t>(n));
      unit.SetParam(idx, RandomValue(rng, ranges[static_cast<size_t>(idx)]));
    }
  });
  if (st != noErr) return "render: " + StatusText(st);
  // The sound itself is not judged, because random parameters leave no reference to compare with.
  // The check is that the output is free of NaN, infinite and subnormal samples.
  const Stats s = Measure(out);
  if (!s.counts.Clean())
    return std::to_string(s.counts.nan) + " NaN, " + std::to_string(s.counts.inf) + " infinite, " +
           std::to_string(s.counts.subnormal) + " subnormal output samples";
  return {};
}

std::string CheckRenderRefusals(const ComponentModule& m) {
  Unit unit(m);
  Renderer r(unit, 44100, 256, 2);
  std::vector<float> buf(2 * 512);
  AudioBufferListN<2> list;
  // The buffers are described as 257 frames of 4 bytes, one more than the maximum of 256 given to
  // the renderer, and 512 floats lie behind each. That way the last call below cannot be refused
  // for lack of space, which leaves the frame count as the reason.
  list.mBuffers[0] = AudioBuffer{1, 257 * 4, buf.data()};
  list.mBuffers[1] = AudioBuffer{1, 257 * 4, buf.data() + 512};
  AudioTimeStamp ts{};
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  AudioUnitRenderActionFlags flags = 0;
  // All fields are zero, so the flag that marks the sample time as valid is missing. The other
  // time stamp has that flag set and a sample time of 0.
  AudioTimeStamp invalid{};
  // Each of the three calls has one wrong argument and is otherwise in order: the time stamp, the
  // output bus, then the number of frames.
  return First({Expect(AudioUnitRender(unit.get(), &flags, &invalid, 0, 64, list.list()), kAUErrInvalidPropertyValue,
                       "render without a valid sample time"),
                Expect(AudioUnitRender(unit.get(), &flags, &ts, 1, 64, list.list()), kAUErrInvalidPropertyValue,
                       "render of output bus 1"),
                Expect(AudioUnitRender(unit.get(), &flags, &ts, 0, 257, list.list()), kAUErrInvalidPropertyValue,
                       "render of more frames than the maximum")});
}

std::string CheckBypass(const ComponentModule& m, long rate) {
  Unit unit(m);
  Renderer r(unit, rate, 512, 2);
  const UInt32 on = 1;
  if (auto e = Expect(unit.Set(kAUPropertyBypass, kAUScopeGlobal, 0, on), noErr, "bypass on"); !e.empty()) return e;
  // Starts at 0, so the 1 expected below can only come from the unit.
  UInt32 back = 0;
  if (unit.Get(kAUPropertyBypass, kAUScopeGlobal, 0, back) != noErr || back != 1) return "bypass does not read back";
  const int64_t latency = unit.LatencySamples();
  // Bounds the reported latency to between nothing and one second, since it serves as a frame
  // position in the comparison below.
  if (latency < 0 || latency > rate) return "latency " + std::to_string(latency) + " samples";
  Audio in = MakeSignal("impulse", rate, 0.1), out;
  in.channels[1][0] = -0.5f;  // tell the channels apart
  if (OSStatus st = r.Run(in, out); st != noErr) return "render: " + StatusText(st);
  for (int c = 0; c < 2; ++c)
    for (int64_t f = 0; f < out.Frames(); ++f) {
      // With a latency of 100, frame 100 must hold the first input sample of its own channel, and
      // the other frames must be zero. The comparison is exact, so bypass may delay the signal but
      // not scale it, filter it or swap the channels.
      const float want = f == latency ? in.channels[static_cast<size_t>(c)][0] : 0.0f;
      if (out.channels[static_cast<size_t>(c)][static_cast<size_t>(f)] != want)
        return "bypassed channel " + std::to_string(c) + " at frame " + std::to_string(f) + " is " +
               std::to_string(out.channels[static_cast<size_t>(c)][static_cast<size_t>(f)]) + ", expected the input delayed by " +
               std::to_string(latency) + " frames";
    }
  return {};
}

}  // namespace

// Runs the checks in a fixed order, from opening the component up to rendering, and returns the
// number of failures, so 0 means that everything passed. The checks open their own units, so
// settings left by one do not carry over to the next.
int RunValidate(const ComponentModule& m) {
  Checker c;
  c.Run("open and close repeatedly", [&] { return CheckOpenClose(m); });
  c.Run("version and can-do selectors", [&] { return CheckSelectors(m); });
  c.Run("initialise, uninitialise and reset", [&] { return CheckInitialise(m); });
  c.Run("property sizes and writable flags", [&] { return CheckPropertyTable(m); });
  c.Run("property values", [&] { return CheckPropertyValues(m); });
  c.Run("writable properties", [&] { return CheckWritableProperties(m); });
  c.Run("property listeners and render notifications", [&] { return CheckListeners(m); });
  c.Run("parameter ranges and texts", [&] { return CheckParameters(m); });
  c.Run("scheduled parameters", [&] { return CheckScheduledParameters(m); });
  c.Run("state save and restore round trip", [&] { return CheckStateRoundTrip(m); });
  c.Run("bad states refused unchanged", [&] { return CheckStateRefusals(m); });
  c.Run("render argument checks", [&] { return CheckRenderRefusals(m); });
  // The plug-in runs at 8000..192000 Hz: both ends and rates between.
  for (long rate : {8000L, 22050L, 32000L, 44100L, 48000L, 96000L, 192000L})
    for (int block : {1, 32, 64, 512, 1024, 4096})
      c.Run("render at " + std::to_string(rate) + " Hz in blocks of " + std::to_string(block) + " with automation",
            [&] { return CheckRender(m, rate, block); });
  for (long rate : {44100L, 96000L})
    c.Run("bypass at " + std::to_string(rate) + " Hz passes the input delayed by the latency", [&] { return CheckBypass(m, rate); });
  std::cout << c.passed() << " passed, " << c.failed() << " failed\n";
  return c.failed();
}

}  // namespace vhost
