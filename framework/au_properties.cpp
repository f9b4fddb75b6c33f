/*
 * Answers a host's Audio Unit property calls: reads come in through GetProperty, writes through
 * SetProperty, and each hands plug-in-specific ids to one handler and the rest to a switch on the
 * id. A read with no buffer only asks for size and writability; a read with one also copies the
 * value out. Core Foundation objects placed in the buffer carry a reference that passes to the
 * caller. Writes check the record's size before reading it, then change rates, block size, bus
 * formats, input connections or saved state. Input sources live in mInBusConnections and channel
 * counts in the bus lists, and MarkConnectedInputs follows each change to them here.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/ieffect_au.h"
#include "platform/system.h"

namespace {

// Largest maximum-frames value a host may set.
constexpr UInt32 kMaxFramesLimit = 65536;
// Oldest system version that gets the Cocoa view (10.5).
constexpr SInt32 kCocoaViewSystemVersion = 0x1050;

// A null text becomes an empty string. The caller owns the result and must release it; it is null
// when the string cannot be created, for instance from bytes that are not valid UTF-8.
CFStringRef newText(const char* text) { return CFStringCreateWithCString(nullptr, text ? text : "", kCFStringEncodingUTF8); }

// Fails when the key is absent or holds something other than a number, so a dictionary from
// outside can be read without trusting its types. *out is meaningful only after true.
bool readSInt32(CFDictionaryRef dict, const char* key, SInt32* out) {
  CFTypeRef v = CFDictionaryGetValue(dict, CFStringMakeConstantString(key));
  // The type is tested before the cast, because CFNumberGetValue may be used only on a real
  // CFNumber.
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, out);
}

bool putSInt32(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
  if (!n) return false;
  CFDictionarySetValue(dict, CFStringMakeConstantString(key), n);
  // The dictionary holds its own reference through its value callbacks, so the one from
  // CFNumberCreate is dropped here.
  CFRelease(n);
  return true;
}

// An element of the factory-presets array; its first two fields are the
// preset record the host reads.
struct FactoryPresetEntry {
  SInt32 presetNumber;
  CFStringRef presetName;
  SInt32 zero;
  // Kept so that the last release frees the entry with the allocator it came from.
  CFAllocatorRef allocator;
  // Counts the holders of this entry. GetProp creates entries with 1, its own reference, and gives
  // that one up after adding the entry to the array.
  SInt32 refCount;
};
// The host reads an entry through an AUPreset pointer, so the name must sit at the same offset in
// both. Reordering the first two fields would break that.
static_assert(offsetof(FactoryPresetEntry, presetName) == offsetof(AUPreset, presetName), "preset record prefix");

const void* RetainFactoryPreset(CFAllocatorRef, const void* value) {
  auto* e = const_cast<FactoryPresetEntry*>(static_cast<const FactoryPresetEntry*>(value));
  // The name is retained along with the entry, so both counts move in step and each release can
  // drop one of each.
  CFRetain(e->presetName);
  ++e->refCount;
  return e;
}

void ReleaseFactoryPreset(CFAllocatorRef, const void* value) {
  auto* e = const_cast<FactoryPresetEntry*>(static_cast<const FactoryPresetEntry*>(value));
  if (e->refCount <= 0) return;
  CFRelease(e->presetName);
  // The last holder frees the memory, so the entry must not be touched after this call when its
  // count was 1.
  if (--e->refCount == 0) {
    e->presetNumber = 0;
    e->presetName = nullptr;
    // Uses the entry's own allocator, not the callback's argument, since GetProp calls this
    // function directly with a null one.
    CFAllocatorDeallocate(e->allocator, e);
  }
}

CFStringRef DescribeFactoryPreset(const void* value) {
  auto* e = static_cast<const FactoryPresetEntry*>(value);
  return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("AUPreset:\npreset number = %d\npreset name = %@"),
                                  e->presetNumber, e->presetName);
}

Boolean EqualFactoryPresets(const void* a, const void* b) {
  auto* x = static_cast<const FactoryPresetEntry*>(a);
  auto* y = static_cast<const FactoryPresetEntry*>(b);
  // Only number and name decide equality; two separately built entries with different reference
  // counts still compare equal. Options of 0 mean an exact, case-sensitive comparison.
  return x->presetNumber == y->presetNumber && CFStringCompare(x->presetName, y->presetName, 0) == kCFCompareEqualTo;
}

// The entries are plain structs, not Core Foundation objects, so the standard
// kCFTypeArrayCallBacks cannot manage them. These callbacks tie their lifetime to the array's.
const CFArrayCallBacks kFactoryPresetCallBacks = {0, RetainFactoryPreset, ReleaseFactoryPreset,
                                                  DescribeFactoryPreset, EqualFactoryPresets};

// Cuts a name to the desired length (-1 = whole), at most 31 characters.
CFStringRef newCutText(const char* text, SInt32 desired) {
  char buf[32];
  // Reads at most 31 bytes, which leaves room in buf for the closing zero even when text is
  // longer.
  size_t n = strnlen(text, sizeof buf - 1);
  // A desired length can only shorten the text: "Resonance" with 4 gives "Reso", with 20 it stays
  // whole, and 0 gives an empty string. The caller has already refused values below -1.
  if (desired != -1) n = std::min<size_t>(n, size_t(desired));
  std::memcpy(buf, text, n);
  buf[n] = 0;
  return newText(buf);
}

// A null preset, as when the current index names none, yields an empty name instead of a failure.
CFStringRef newPresetName(const IEffectBase::IPreset* preset) { return newText(preset ? preset->mName.Get() : ""); }

// Reads the decimal number a text starts with ("C" notation); what follows
// it, such as a unit, is ignored. False when the text holds no number.
bool parseNumber(const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // strtod leaves end at the start when it converts nothing, which tells a text without a number
  // from a real 0. "12.5 Hz" stops at the space and gives 12.5.
  if (end == text) return false;
  *out = v;
  return true;
}

}  // namespace

OSStatus IEffectAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                                Boolean* writable, void* data, UInt64 capacity) {
  if (IsPluginPropertyID(id)) return GetPluginProperty(id, scope, element, size, writable, data, capacity);
  return GetProp(id, scope, element, size, writable, data, capacity);
}

OSStatus IEffectAU::GetPluginProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32*, Boolean*,
                                      void*, UInt64) {
  // Plug-in ids are refused here, on reading as on writing, so an id that IsPluginPropertyID
  // claims never reaches the general switch.
  return kAUErrInvalidProperty;
}

OSStatus IEffectAU::SetPluginProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt64) {
  return kAUErrInvalidProperty;
}

// Global scope shares the output buses, so a global stream format request reads or changes an
// output bus. Callers must test for null, which is the answer for any other scope.
IEffectAU::BusChannels* IEffectAU::BusFor(AudioUnitScope scope, AudioUnitElement element) {
  switch (scope) {
    case kAUScopeGlobal:
    case kAUScopeOutput:
      return mOutBuses.Get(element);
    case kAUScopeInput:
      return mInBuses.Get(element);
    default:
      return nullptr;
  }
}

OSStatus IEffectAU::GetProp(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* size,
                            Boolean* writable, void* data, UInt64 capacity) {
  // Sets the size and tells whether the caller's buffer takes the value.
  auto fits = [&](UInt64 n) {
    *size = UInt32(std::min<UInt64>(n, UINT32_MAX));
    // Without a buffer the call is a size query and nothing can be too small. The size is stored
    // first, so a caller refused for a short buffer still learns how much is needed.
    return !data || capacity >= n;
  };
  const bool global = scope == kAUScopeGlobal;
  const int32_t n = NParams();
  switch (id) {
    case kAUPropertyClassInfo:
      // The value is a single object pointer, hence 8 bytes; the other cases that hand out one
      // reference use the same size.
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      *writable = data != nullptr;
      return data ? GetClassInfo(static_cast<CFDictionaryRef*>(data)) : noErr;
    case kAUPropertyMakeConnection:
      if (!global && scope != kAUScopeInput) return kAUErrInvalidProperty;
      // Only size and writability are answered for a connection; the buffer is left untouched.
      if (!fits(sizeof(AudioUnitConnection))) return kAUErrInvalidPropertyValue;
      *writable = true;
      return noErr;
    case kAUPropertySampleRate:
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      *writable = true;
      if (data) *static_cast<Float64*>(data) = ReportedSampleRate();
      return noErr;
    case kAUPropertyParameterList:
      // Parameters exist in global scope alone. Other scopes get an empty list with noErr, not an
      // error.
      if (!global) {
        *size = 0;
        return noErr;
      }
      // Ids are the parameter indices, four bytes each: 3 parameters need 12 bytes and are listed
      // as 0, 1, 2.
      if (!fits(4 * UInt64(n))) return kAUErrInvalidPropertyValue;
      if (data)
        for (int32_t i = 0; i < n; ++i) static_cast<UInt32*>(data)[i] = UInt32(i);
      return noErr;
    case kAUPropertyParameterInfo:
      if (!global) return kAUErrInvalidProperty;
      // This bound must stay ahead of GetParamInfo, which uses the parameter pointer without
      // testing it.
      if (element >= UInt32(n)) return kAUErrInvalidElement;
      if (!fits(sizeof(AudioUnitParameterInfo))) return kAUErrInvalidPropertyValue;
      if (!data) return noErr;
      {
        // A parameter may be re-defined (name, range, texts) under the
        // instance mutex: its description is read under it too.
        KIT_Lock lock(mMutex);
        return GetParamInfo(element, static_cast<AudioUnitParameterInfo*>(data));
      }
    case kAUPropertyFastDispatch:
      // No direct render function is offered. A unit that asks for one, as SetConnection does of
      // its source, has to manage without it.
      return kAUErrInvalidElement;
    case kAUPropertyStreamFormat: {
      if (scope != kAUScopeGlobal && scope != kAUScopeOutput && scope != kAUScopeInput) return kAUErrInvalidProperty;
      BusChannels* bus = BusFor(scope, element);
      if (!bus) return kAUErrInvalidProperty;
      if (!fits(sizeof(AudioStreamBasicDescription))) return kAUErrInvalidPropertyValue;
      *writable = true;
      if (data) {
        AudioStreamBasicDescription d{};
        d.mSampleRate = ReportedSampleRate();
        d.mFormatID = kAudioFormatLinearPCM;
        // With non-interleaved data each channel has its own buffer, so the packet and frame sizes
        // below describe one channel: a 32-bit float of 4 bytes, whatever the channel count.
        d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        d.mBytesPerPacket = 4;
        d.mFramesPerPacket = 1;
        d.mBytesPerFrame = 4;
        // A negative host count means the host has set none, and the plug-in's own count is
        // reported in its place.
        d.mChannelsPerFrame = UInt32(bus->mNHostChannels < 0 ? bus->mNPlugChannels : bus->mNHostChannels);
        d.mBitsPerChannel = 32;
        std::memcpy(data, &d, sizeof d);
      }
      return noErr;
    }
    case kAUPropertyElementCount:
      if (!fits(4)) return kAUErrInvalidPropertyValue;
      if (data) {
        // An unknown scope has 0 elements, which is a valid answer and not an error.
        UInt32 count = scope == kAUScopeGlobal   ? 1
                       : scope == kAUScopeOutput ? UInt32(mOutBuses.Count())
                       : scope == kAUScopeInput  ? UInt32(mInBuses.Count())
                                                 : 0;
        *static_cast<UInt32*>(data) = count;
      }
      return noErr;
    case kAUPropertyLatency:
      if (!global) return kAUErrInvalidProperty;
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      // Converts samples to seconds: 441 samples at 44100 Hz give 0.01. A negative latency counts
      // as 0.
      if (data) *static_cast<Float64*>(data) = double(std::max(GetLatency(), 0)) / ReportedSampleRate();
      return noErr;
    case kAUPropertySupportedNumChannels:
      if (!global) return kAUErrInvalidProperty;
      // Each configuration is a pair of 16-bit numbers, 4 bytes in all. Two configurations take 8
      // bytes, the second with its inputs at index 2 and its outputs at index 3.
      if (!fits(4 * UInt64(mChannelIO.Count()))) return kAUErrInvalidPropertyValue;
      if (data) {
        auto* pairs = static_cast<SInt16*>(data);
        for (int32_t i = 0; i < mChannelIO.Count(); ++i) {
          pairs[2 * i] = SInt16(mChannelIO.Get(i)->mIn);
          pairs[2 * i + 1] = SInt16(mChannelIO.Get(i)->mOut);
        }
      }
      return noErr;
    case kAUPropertyMaximumFramesPerSlice:
      if (!global) return kAUErrInvalidProperty;
      if (!fits(4)) return kAUErrInvalidPropertyValue;
      *writable = true;
      if (data) *static_cast<UInt32*>(data) = UInt32(GetBlockSize());
      return noErr;
    case kAUPropertyParameterValueStrings: {
      if (!global) return kAUErrInvalidProperty;
      // Held to the end of the case, so the parameter's texts cannot be re-defined under this
      // mutex between counting and copying them.
      KIT_Lock lock(mMutex);
      IParam* p = GetParam(element);
      if (!p) return kAUErrInvalidElement;
      int32_t count = p->DisplayTextCount();
      if (!p->HasShownTexts()) {
        *size = 0;
        return kAUErrInvalidProperty;
      }
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      if (!data) return noErr;
      CFMutableArrayRef arr = CFArrayCreateMutable(nullptr, count, &kCFTypeArrayCallBacks);
      if (!arr) return kCFObjectCreationFailed;
      for (int32_t v = 0; v < count; ++v) {
        const char* text = "";
        // The array's index must equal the parameter value, whereas the texts may be stored in
        // another order, so each value is searched for. Texts stored as 1 "On", 0 "Off" come out
        // as "Off", "On"; a value with no text gets an empty string to keep later ones in place.
        for (int32_t k = 0; k < count; ++k) {
          if (p->DisplayTextAt(k).value == v) {
            text = p->DisplayTextAt(k).text;
            break;
          }
        }
        CFStringRef s = newText(text);
        if (!s) {
          CFRelease(arr);
          return kCFObjectCreationFailed;
        }
        CFArrayAppendValue(arr, s);
        // The array has retained the string, so only the array keeps it alive from here on.
        CFRelease(s);
      }
      *static_cast<CFArrayRef*>(data) = arr;
      return noErr;
    }
    case kAUPropertyViewComponentList:
      if (!mGraphics) return kAUErrInvalidProperty;
      if (!fits(sizeof(ComponentDescription))) return kAUErrInvalidPropertyValue;
      if (data) {
        // The view is described by the plug-in's own ids under the view component type. Without
        // graphics the property does not exist at all.
        ComponentDescription d{kAUViewComponentType, OSType(mUniqueID), OSType(mMfrID), 0, 0};
        std::memcpy(data, &d, sizeof d);
      }
      return noErr;
    case kAUPropertyChannelLayout:
      return kAUErrInvalidPropertyValue;
    case kAUPropertyTailTime:
      if (!global) return kAUErrInvalidProperty;
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      *writable = mTailSize > 0;
      // The tail is kept in samples and reported in seconds, like the latency.
      if (data) *static_cast<Float64*>(data) = double(mTailSize) / ReportedSampleRate();
      return noErr;
    case kAUPropertyBypass:
      if (!global) return kAUErrInvalidProperty;
      if (!fits(4)) return kAUErrInvalidPropertyValue;
      *writable = true;
      if (data) *static_cast<UInt32*>(data) = IsBypassed() ? 1 : 0;
      return noErr;
    case kAUPropertyLastRenderError:
      if (!global) return kAUErrInvalidProperty;
      if (!fits(4)) return kAUErrInvalidPropertyValue;
      // A render error is never recorded here, so the answer is a constant 0.
      if (data) *static_cast<UInt32*>(data) = 0;
      return noErr;
    case kAUPropertySetRenderCallback:
      if ((!global && scope != kAUScopeInput) || element >= UInt32(mInBuses.Count())) return kAUErrInvalidProperty;
      if (!fits(sizeof(AURenderCallbackStruct))) return kAUErrInvalidPropertyValue;
      *writable = true;
      return noErr;
    case kAUPropertyFactoryPresets: {
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      if (!data) return noErr;
      CFMutableArrayRef arr = CFArrayCreateMutable(nullptr, mPresets.Count(), &kFactoryPresetCallBacks);
      if (!arr) return kCFObjectCreationFailed;
      for (int32_t i = 0; i < mPresets.Count(); ++i) {
        // A null allocator means the default one, the same that is stored in the entry below for
        // its final release.
        auto* e = static_cast<FactoryPresetEntry*>(CFAllocatorAllocate(nullptr, sizeof(FactoryPresetEntry), 0));
        CFStringRef name = e ? newText(mPresets.Get(i)->mName.Get()) : nullptr;
        if (!name) {
          // The entry is still raw memory at this point, so it is freed directly;
          // ReleaseFactoryPreset would read fields that were never set. Entries already added go
          // away with the array.
          if (e) CFAllocatorDeallocate(nullptr, e);
          CFRelease(arr);
          return kCFObjectCreationFailed;
        }
        *e = FactoryPresetEntry{i, name, 0, CFAllocatorGetDefault(), 1};
        CFArrayAppendValue(arr, e);
        // Gives up the creator's reference. The entry starts at 1, adding it to the array makes 2,
        // and this call brings it back to 1, so the array's own release later reaches 0 and frees
        // it.
        ReleaseFactoryPreset(nullptr, e);
      }
      *static_cast<CFArrayRef*>(data) = arr;
      return noErr;
    }
    case kAUPropertyHostCallbacks:
      if (!global) return kAUErrInvalidProperty;
      if (!fits(sizeof(HostCallbackInfo))) return kAUErrInvalidPropertyValue;
      *writable = true;
      return noErr;
    case kAUPropertyCurrentPreset:
    case kAUPropertyPresentPreset:
      if (!fits(sizeof(AUPreset))) return kAUErrInvalidPropertyValue;
      *writable = true;
      if (data) {
        CFStringRef name = newPresetName(mPresets.Get(mCurrentPresetIdx));
        // The name is made before the record is written, so a failure leaves the caller's buffer
        // as it was.
        if (!name) return kCFObjectCreationFailed;
        auto* rec = static_cast<AUPreset*>(data);
        rec->presetNumber = mCurrentPresetIdx;
        rec->presetName = name;
      }
      return noErr;
    case kAUPropertyElementName: {
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      *writable = false;
      if (!data) return kAUErrInvalidProperty;
      KIT_String* label = nullptr;
      if (scope == kAUScopeOutput) {
        if (element >= UInt32(mOutBuses.Count())) return kAUErrInvalidElement;
        label = mOutputBusLabels.Get(element);
      } else if (scope == kAUScopeInput) {
        // Input names exist for elements 0 and 1 at most, even if there were more input buses.
        if (element > 1 || element >= UInt32(mInBuses.Count())) return kAUErrInvalidElement;
        label = mInputBusLabels.Get(element);
      } else {
        return kAUErrInvalidScope;
      }
      // A bus with no label is still answered, with an empty name.
      CFStringRef s = newText(label ? label->Get() : "");
      if (!s) return kCFObjectCreationFailed;
      *static_cast<CFStringRef*>(data) = s;
      return noErr;
    }
    case kAUPropertyCocoaUI: {
      SInt32 version = 0;
      // Gestalt gives the version as hexadecimal digits, so plain comparison works: 0x1049
      // (10.4.9) is refused and 0x1058 (10.5.8) passes.
      if (!mGraphics || Gestalt(gestaltSystemVersion, &version) != 0 || version < kCocoaViewSystemVersion)
        return kAUErrInvalidProperty;
      if (!fits(sizeof(AudioUnitCocoaViewInfo))) return kAUErrInvalidPropertyValue;
      if (!data) return noErr;
      CFStringRef bundleId = newText(mBundleID.Get());
      // A "Get" function gives no ownership, so the bundle is not released; the URL copied from it
      // below is owned and goes to the caller.
      CFBundleRef bundle = bundleId ? CFBundleGetBundleWithIdentifier(bundleId) : nullptr;
      if (bundleId) CFRelease(bundleId);
      CFURLRef url = bundle ? CFBundleCopyBundleURL(bundle) : nullptr;
      if (!url) return kAUErrInvalidProperty;
      CFStringRef cls = newText(mCocoaViewFactoryClassName.Get());
      if (!cls) {
        // The URL has not been handed over yet, so it must be released here. The record is filled
        // only once both parts exist.
        CFRelease(url);
        return kCFObjectCreationFailed;
      }
      auto* info = static_cast<AudioUnitCocoaViewInfo*>(data);
      info->mCocoaAUViewBundleLocation = url;
      info->mCocoaAUViewClass[0] = cls;
      return noErr;
    }
    case kAUPropertyParameterStringFromValue: {
      if (!fits(sizeof(AudioUnitParameterStringFromValue))) return kAUErrInvalidPropertyValue;
      if (!data || !global) return noErr;
      auto* rec = static_cast<AudioUnitParameterStringFromValue*>(data);
      // Guards the shared buffer mParamValueString as well as the parameter. newText copies the
      // text, so the buffer is free for the next call once the lock ends.
      KIT_Lock lock(mMutex);
      IParam* p = GetParam(rec->inParamID);
      if (!p) return kAUErrInvalidElement;
      // A null inValue asks for the text of the parameter's current value.
      double v = rec->inValue ? double(*rec->inValue) : p->Value();
      p->FormatValue(mParamValueString, sizeof mParamValueString, true, v);
      rec->outString = newText(mParamValueString);
      return rec->outString ? OSStatus(noErr) : OSStatus(kCFObjectCreationFailed);
    }
    case kAUPropertyParameterIDName: {
      if (!fits(sizeof(AudioUnitParameterIDName))) return kAUErrInvalidPropertyValue;
      if (!data || !global) return noErr;
      auto* rec = static_cast<AudioUnitParameterIDName*>(data);
      KIT_Lock lock(mMutex);
      IParam* p = GetParam(rec->inID);
      if (!p) return kAUErrInvalidElement;
      // -1 asks for the whole name and 0 or more for a limit; anything lower has no meaning and is
      // refused before newCutText.
      if (rec->inDesiredLength < -1) return kAUErrInvalidPropertyValue;
      rec->outName = newCutText(p->mName, rec->inDesiredLength);
      return rec->outName ? OSStatus(noErr) : OSStatus(kCFObjectCreationFailed);
    }
    case kAUPropertyParameterClumpName: {
      if (!fits(sizeof(AudioUnitParameterNameInfo))) return kAUErrInvalidPropertyValue;
      if (!data || !global) return noErr;
      auto* rec = static_cast<AudioUnitParameterNameInfo*>(data);
      SInt32 clump = SInt32(rec->inID);
      // Clump ids start at 1, as GetParamInfo hands them out: id 2 reads the name at index 1. Id 0
      // means no group and is refused here.
      if (clump <= 0 || clump > mClumpNames.Count()) return kAUErrPropertyNotInUse;
      rec->outName = newText(mClumpNames.Get(clump - 1));
      return rec->outName ? OSStatus(noErr) : OSStatus(kCFObjectCreationFailed);
    }
    case kAUPropertyParameterValueFromString: {
      if (!fits(sizeof(AudioUnitParameterValueFromString))) return kAUErrInvalidPropertyValue;
      if (!data || !global) return noErr;
      auto* rec = static_cast<AudioUnitParameterValueFromString*>(data);
      KIT_Lock lock(mMutex);
      IParam* p = GetParam(rec->inParamID);
      if (!p) return kAUErrInvalidElement;
      if (!rec->inString || CFGetTypeID(rec->inString) != CFStringGetTypeID()) return kAUErrInvalidPropertyValue;
      const char* text = CFStringGetCStringPtr(rec->inString, kCFStringEncodingUTF8);
      if (p->HasShownTexts()) {
        for (int32_t k = 0; k < p->DisplayTextCount(); ++k) {
          if (std::strcmp(p->DisplayTextAt(k).text, text) == 0) {
            rec->outValue = Float32(p->DisplayTextAt(k).value);
            break;
          }
        }
      } else {
        double v = 0.0;
        // Undoes a display that shows the value with its sign turned: with mNegateDisplay set, a
        // typed "6 dB" gives -6. A text without a number leaves outValue unchanged.
        if (parseNumber(text, &v)) rec->outValue = Float32(p->mNegateDisplay ? -v : v);
      }
      return noErr;
    }
    case kAUPropertyPluginObject:
      if (!fits(8)) return kAUErrInvalidPropertyValue;
      // Hands out a plain pointer to this instance, with no reference counted; it is valid only
      // while the instance lives.
      if (data) *static_cast<IEffectAU**>(data) = this;
      return noErr;
    default:
      return kAUErrInvalidProperty;
  }
}

// Builds the saved-state dictionary that SetClassInfo reads back. Each step runs only if the ones
// before it succeeded, and one shared exit releases the dictionary on failure, so *out is written
// only on success.
OSStatus IEffectAU::GetClassInfo(CFDictionaryRef* out) {
  ComponentDescription desc{};
  OSStatus st = GetComponentInstanceDescription(mCI, &desc);
  if (st != noErr) return st;
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!dict) return kCFObjectCreationFailed;
  // The && chain stops at the first entry that cannot be created. Type, subtype and manufacturer
  // come from the component itself, so that a later load can tell whose state it is.
  bool ok = putSInt32(dict, "version", mVersion) && putSInt32(dict, "type", SInt32(desc.componentType)) &&
            putSInt32(dict, "subtype", SInt32(desc.componentSubType)) &&
            putSInt32(dict, "manufacturer", SInt32(desc.componentManufacturer));
  if (ok) {
    CFStringRef name = newPresetName(mPresets.Get(mCurrentPresetIdx));
    ok = name != nullptr;
    if (ok) {
      CFDictionarySetValue(dict, CFSTR("name"), name);
      CFRelease(name);
    }
  }
  if (ok) {
    StateChunk chunk;
    // When WriteState returns false the "data" entry is left out; only a failure to create the
    // data object fails the call.
    if (WriteState(&chunk)) {
      CFDataRef bytes = CFDataCreate(nullptr, chunk.Data(), chunk.Size());
      ok = bytes != nullptr;
      if (ok) {
        CFDictionarySetValue(dict, CFSTR("data"), bytes);
        CFRelease(bytes);
      }
    }
  }
  if (!ok) {
    CFRelease(dict);
    return kCFObjectCreationFailed;
  }
  *out = dict;
  return noErr;
}

// Restores what GetClassInfo wrote. All five descriptive entries and the data must be present with
// the right type before any of it is used.
OSStatus IEffectAU::SetClassInfo(CFDictionaryRef dict) {
  ComponentDescription desc{};
  OSStatus st = GetComponentInstanceDescription(mCI, &desc);
  if (st != noErr) return st;
  if (!dict || CFGetTypeID(dict) != CFDictionaryGetTypeID()) return kAUErrInvalidPropertyValue;
  SInt32 version = 0, type = 0, subtype = 0, maker = 0;
  CFTypeRef name = CFDictionaryGetValue(dict, CFSTR("name"));
  if (!readSInt32(dict, "version", &version) || !readSInt32(dict, "type", &type) ||
      !readSInt32(dict, "subtype", &subtype) || !readSInt32(dict, "manufacturer", &maker) || !name ||
      CFGetTypeID(name) != CFStringGetTypeID())
    return kAUErrInvalidPropertyValue;
  // State saved by another component is refused, since its bytes would have no meaning for this
  // plug-in.
  if (OSType(type) != desc.componentType || OSType(subtype) != desc.componentSubType ||
      OSType(maker) != desc.componentManufacturer)
    return kAUErrInvalidPropertyValue;
  // The state is checked before anything changes.
  CFTypeRef data = CFDictionaryGetValue(dict, CFSTR("data"));
  if (!data || CFGetTypeID(data) != CFDataGetTypeID()) return kAUErrInvalidPropertyValue;

  const char* presetName = CFStringGetCStringPtr(static_cast<CFStringRef>(name), kCFStringEncodingUTF8);
  // A null pointer, which CFStringGetCStringPtr may return, or an empty name just skips the preset
  // search; the state below is still read.
  if (presetName && *presetName) {
    for (int32_t i = 0; i < mPresets.Count(); ++i) {
      if (std::strcmp(mPresets.Get(i)->mName.Get(), presetName) == 0) {
        // Only the first preset with that name counts. This step comes before ReadState, so the
        // saved data is applied last.
        StoreStateAsPreset(i);
        break;
      }
    }
  }
  StateChunk chunk;
  auto bytes = static_cast<CFDataRef>(data);
  if (!chunk.Append(CFDataGetBytePtr(bytes), CFDataGetLength(bytes))) return kAUErrInvalidPropertyValue;
  // 0: not taken; -1: the state ran short. Either leaves the parameters as they were.
  if (ReadState(&chunk, 0) <= 0) return kAUErrInvalidPropertyValue;
  // Controls are refreshed only after the state was taken.
  RefreshParamControls();
  return noErr;
}

// The caller must hold mMutex and have checked paramIdx. Besides filling the record, this adds the
// parameter's group to mClumpNames when it is new.
OSStatus IEffectAU::GetParamInfo(UInt32 paramIdx, AudioUnitParameterInfo* info) {
  IParam* p = GetParam(paramIdx);
  std::memset(info, 0, sizeof *info);
  // The release flag tells the host that it owns cfNameString and must release it.
  info->flags = kAUParamFlagIsReadable | kAUParamFlagHasCFNameString | kAUParamFlagCFNameRelease;
  if (p->mCanAutomate) info->flags |= kAUParamFlagIsWritable;
  if (p->mIsMeta) info->flags |= kAUParamFlagIsElementMeta;
  info->cfNameString = newText(p->mName);
  // Without a string object the flags must go too, or the host would use and release a null name.
  // The plain character name below still serves.
  if (!info->cfNameString) info->flags &= ~(kAUParamFlagHasCFNameString | kAUParamFlagCFNameRelease);
  CopyField(info->name, sizeof info->name, p->mName);
  // The order of these tests matters: the type decides first, then display texts, then the label.
  // A stepped parameter with a label is therefore still reported as indexed.
  if (p->mType == IParam::kTypeInt || p->mType == IParam::kTypeEnum) {
    info->unit = kAUParamUnitIndexed;
  } else if (p->mType == IParam::kTypeBool) {
    info->unit = kAUParamUnitBoolean;
  } else if (*p->DisplayTextFor(p->Value())) {
    info->unit = kAUParamUnitGeneric;
  } else if (p->mLabel[0]) {
    info->unit = kAUParamUnitCustom;
    info->unitName = newText(p->mLabel);
  } else {
    info->unit = kAUParamUnitGeneric;
  }
  info->minValue = Float32(p->mMin);
  info->maxValue = Float32(p->mMax);
  info->defaultValue = Float32(p->Value());
  if (p->mGroup[0]) {
    int32_t found = -1;
    // Parameters with the same group text share one id. With an empty list, "Filter" is added at
    // index 0 and gets id 1, and a later "Amp" gets id 2. The shift by one keeps 0 for no group.
    for (int32_t i = 0; i < mClumpNames.Count(); ++i)
      if (std::strcmp(mClumpNames.Get(i), p->mGroup) == 0) found = i;
    if (found < 0 && mClumpNames.Add(p->mGroup)) found = mClumpNames.Count() - 1;
    // If the name could not be added, the parameter is reported without a clump instead of
    // failing.
    if (found >= 0) {
      info->clumpID = UInt32(found + 1);
      info->flags |= kAUParamFlagHasClump;
    }
  }
  return noErr;
}

OSStatus IEffectAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                const void* data, UInt64 size) {
  // Listeners hear of every set, of any id, whatever its outcome. They are
  // host code: held from here and called once the set-property call has
  // released the instance (see HostCallScope), so a listener that reads the
  // property gets the value the set left.
  CallPropertyListeners(id, scope, 0);
  if (IsPluginPropertyID(id)) return SetPluginProperty(id, scope, element, data, size);
  return SetProp(id, scope, element, data, size);
}

OSStatus IEffectAU::SetProp(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                            UInt64 size) {
  // Records are read only when the caller's buffer holds them.
  auto holds = [&](UInt64 n) { return data && size >= n; };
  switch (id) {
    case kAUPropertyClassInfo:
      if (!holds(sizeof(CFDictionaryRef))) return kAUErrInvalidPropertyValue;
      return SetClassInfo(*static_cast<const CFDictionaryRef*>(data));
    case kAUPropertyMakeConnection:
      if (scope != kAUScopeGlobal && scope != kAUScopeInput) return kAUErrInvalidProperty;
      if (!holds(sizeof(AudioUnitConnection))) return kAUErrInvalidPropertyValue;
      return SetConnection(static_cast<const AudioUnitConnection*>(data));
    case kAUPropertySampleRate: {
      if (!holds(sizeof(Float64))) return kAUErrInvalidPropertyValue;
      Float64 rate;
      // Copied to a local because the caller's buffer is untyped and need not be aligned for this
      // type.
      std::memcpy(&rate, data, sizeof rate);
      // An unsupported rate is refused before anything changes, so neither the rate nor the reset
      // handler is touched.
      if (!SupportedSampleRate(rate)) return kAUErrInvalidPropertyValue;
      SetSampleRate(rate);
      HandleHostReset();
      return noErr;
    }
    case kAUPropertyStreamFormat: {
      if (scope != kAUScopeGlobal && scope != kAUScopeOutput && scope != kAUScopeInput) return kAUErrInvalidProperty;
      if (!holds(sizeof(AudioStreamBasicDescription))) return kAUErrInvalidPropertyValue;
      AudioStreamBasicDescription d;
      std::memcpy(&d, data, sizeof d);
      return SetStreamFormat(scope, element, &d);
    }
    case kAUPropertyMaximumFramesPerSlice: {
      if (!holds(sizeof(UInt32))) return kAUErrInvalidPropertyValue;
      UInt32 frames;
      std::memcpy(&frames, data, sizeof frames);
      // Accepts 1 to 65536, which also keeps the conversion to int32_t below in range.
      if (frames == 0 || frames > kMaxFramesLimit) return kAUErrInvalidPropertyValue;
      bool ok = ApplyMaxBlockSize(int32_t(frames));
      // The reset handler runs even when the new size could not be applied; the result is kept in
      // ok and returned afterwards.
      HandleHostReset();
      return ok ? OSStatus(noErr) : OSStatus(kAUErrInvalidPropertyValue);
    }
    case kAUPropertyBypass: {
      if (!holds(sizeof(UInt32))) return kAUErrInvalidPropertyValue;
      UInt32 v;
      std::memcpy(&v, data, sizeof v);
      // Any non-zero number means bypass. HandleActivation gets the opposite sense: a value of 1
      // stores true and calls it with false.
      mIsBypassed.store(v != 0, std::memory_order_relaxed);
      HandleActivation(v == 0);
      HandleHostReset();
      return noErr;
    }
    case kAUPropertySetRenderCallback: {
      if (scope != kAUScopeInput || element >= UInt32(mInBusConnections.Count())) return kAUErrInvalidProperty;
      if (!holds(sizeof(AURenderCallbackStruct))) return kAUErrInvalidPropertyValue;
      AURenderCallbackStruct cb;
      std::memcpy(&cb, data, sizeof cb);
      InputConnection* conn = mInBusConnections.Get(element);
      *conn = InputConnection{};
      // The connection was cleared just above, so an earlier callback or upstream unit cannot
      // linger. A null inputProc thus disconnects the input.
      if (cb.inputProc) {
        conn->mCallbackProc = cb.inputProc;
        conn->mCallbackUserData = cb.inputProcRefCon;
      }
      MarkConnectedInputs();
      return noErr;
    }
    case kAUPropertyHostCallbacks:
      if (scope != kAUScopeGlobal) return kAUErrInvalidProperty;
      if (!holds(sizeof(HostCallbackInfo))) return kAUErrInvalidPropertyValue;
      // The callbacks are copied by value, so the host's record need not outlive this call.
      std::memcpy(&mHostCallbacks, data, sizeof mHostCallbacks);
      return noErr;
    case kAUPropertyCurrentPreset:
    case kAUPropertyPresentPreset: {
      if (!holds(sizeof(AUPreset))) return kAUErrInvalidPropertyValue;
      AUPreset rec;
      std::memcpy(&rec, data, sizeof rec);
      // Only the number in the record is used; its name is not read.
      StoreStateAsPreset(rec.presetNumber);
      return noErr;
    }
    case kAUPropertyOfflineRender: {
      if (!holds(sizeof(UInt32))) return kAUErrInvalidPropertyValue;
      UInt32 v;
      std::memcpy(&v, data, sizeof v);
      // Release order lets a thread that loads the flag with acquire also see what was written
      // before it.
      mIsOffline.store(v != 0, std::memory_order_release);
      return noErr;
    }
    case kAUPropertyHostIdentifier: {
      if (!holds(sizeof(AUHostIdentifier))) return kAUErrInvalidPropertyValue;
      AUHostIdentifier rec;
      std::memcpy(&rec, data, sizeof rec);
      const char* name = "";
      if (rec.hostName) {
        if (CFGetTypeID(rec.hostName) != CFStringGetTypeID()) return kAUErrInvalidPropertyValue;
        name = CFStringGetCStringPtr(rec.hostName, kCFStringEncodingUTF8);
      }
      UInt32 hv = rec.hostVersion;
      // Repacks the version with one byte per part and drops the low 16 bits: 0x09128000 has parts
      // 9, 1 and 2 and becomes 0x090102.
      int32_t version = int32_t(((hv >> 24) & 0xff) << 16 | ((hv >> 20) & 0xf) << 8 | ((hv >> 16) & 0xf));
      RecognizeHost(name, version);
      HandleHostIdentified();
      return noErr;
    }
    default:
      return kAUErrInvalidProperty;
  }
}

// Tries the format against the totals of all buses and stores the channel count only if everything
// fits. Input scope changes the input total; output and global scope change the output total.
OSStatus IEffectAU::SetStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription* d) {
  BusChannels* bus = BusFor(scope, element);
  if (!bus) return kAUErrInvalidProperty;
  // The bus counts as having no host channels until the format is accepted, so a refused format
  // leaves it at 0 and not at its earlier count.
  bus->mNHostChannels = 0;
  bool isInput = scope == kAUScopeInput;
  // Held in 64 bits, so that a huge channel count from the host cannot overflow the sums below.
  int64_t own = d->mChannelsPerFrame;
  auto othersTotal = [&](const KIT_PtrList<BusChannels>& buses) {
    // Leaves out the bus being changed and those with a negative, unset count. If another input
    // has 1 channel and this one asks for 2, the input total is 3.
    int64_t t = 0;
    for (int32_t i = 0; i < buses.Count(); ++i)
      if (buses.Get(i) != bus && buses.Get(i)->mNHostChannels >= 0) t += buses.Get(i)->mNHostChannels;
    return t;
  };
  int64_t in, out;
  if (isInput) {
    in = own + othersTotal(mInBuses);
    // The other direction's total is taken only while the unit is active; otherwise -1 is passed
    // to ChannelConfigMatches in its place.
    out = mActive ? SetChannelTotal(mOutBuses) : -1;
  } else {
    out = own + othersTotal(mOutBuses);
    in = mActive ? SetChannelTotal(mInBuses) : -1;
  }
  // The range tests come first, because the casts to int32_t would change a larger total.
  bool match = in <= INT32_MAX && out <= INT32_MAX && ChannelConfigMatches(int32_t(in), int32_t(out));
  // A format without a rate (0) keeps the rate; one at a rate the plug-in
  // does not run at is refused like any other format it cannot take.
  const bool rateGiven = d->mSampleRate > 0.0;
  OSStatus st = kAUErrInvalidProperty;
  if (d->mFormatID == kAudioFormatLinearPCM && own > 0 && match &&
      (d->mFormatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked)) &&
      (!rateGiven || SupportedSampleRate(d->mSampleRate))) {
    bus->mNHostChannels = int32_t(own);
    // The rate is set only once the whole format is accepted, so a refusal leaves it alone.
    if (rateGiven) SetSampleRate(d->mSampleRate);
    st = noErr;
  }
  // Runs after a refusal too, since the bus's channel count has changed either way.
  MarkConnectedInputs();
  return st;
}

// Connects an input to another unit's output in steps: clear the old source, read the upstream
// format, apply it to this input, and only then record the upstream unit. A null source unit stops
// after the clearing, which disconnects the input and succeeds.
OSStatus IEffectAU::SetConnection(const AudioUnitConnection* c) {
  if (c->destInputNumber >= UInt32(mInBusConnections.Count())) return kAUErrInvalidProperty;
  InputConnection* conn = mInBusConnections.Get(c->destInputNumber);
  *conn = InputConnection{};
  OSStatus st = noErr;
  if (c->sourceAudioUnit) {
    AudioStreamBasicDescription d{};
    UInt32 size = sizeof d;
    st = AudioUnitGetProperty(c->sourceAudioUnit, kAUPropertyStreamFormat, kAUScopeOutput, c->sourceOutputNumber,
                              &d, &size);
    // Goes through SetProperty and not straight to SetStreamFormat, so property listeners hear of
    // the format change as if the host had made it.
    if (st == noErr) st = SetProperty(kAUPropertyStreamFormat, kAUScopeInput, c->destInputNumber, &d, sizeof d);
    if (st == noErr) {
      conn->mUpstreamUnit = c->sourceAudioUnit;
      conn->mUpstreamBus = c->sourceOutputNumber;
      AURenderCallback proc = nullptr;
      UInt32 procSize = sizeof proc;
      // The direct render function is optional. If the upstream unit refuses, the connection still
      // stands with mUpstreamUnit and mUpstreamBus, and the two direct-call fields keep their
      // initial values.
      if (AudioUnitGetProperty(c->sourceAudioUnit, kAUPropertyFastDispatch, kAUScopeGlobal,
                               kAUFastDispatchRenderElement, &proc, &procSize) == noErr &&
          proc) {
        conn->mUpstreamRender = proc;
        // Stored together with the function, so the pair is either set as a whole or not at all.
        conn->mUpstreamStorage = GetComponentInstanceStorage(c->sourceAudioUnit);
      }
    } else {
      // Whatever the upstream query or the format check returned, the caller sees this one error,
      // and the input stays disconnected.
      st = kAUErrInvalidProperty;
    }
  }
  MarkConnectedInputs();
  return st;
}
