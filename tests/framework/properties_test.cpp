/*
 * Checks what a host can read and set through the AudioUnit property calls, and what such a call
 * does to the plug-in behind them. The tests act through the unit and then look at the same
 * instance through plug, so that both views must agree. The fixture adds helpers that save, alter
 * and restore the state dictionary. Core Foundation objects that a property call hands out belong
 * to the test, which releases them. Simulated failures and system versions are switched back
 * within the test that sets them.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/view_entries.h"
#include "platform/system.h"
#include "plugin/vellumtide.h"
#include "unit_fixture.h"

namespace {

// A null reference becomes a visible marker, so a missing string fails a comparison with a
// readable message.
std::string text(CFStringRef s) { return s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : "<null>"; }

class PropertyTest : public UnitTest {
 protected:
  // The caller owns the dictionary and must release it.
  CFDictionaryRef saveState() {
    CFDictionaryRef dict = nullptr;
    UInt32 size = sizeof dict;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &dict, &size), noErr);
    return dict;
  }
  // The value of this property is the reference itself, so the address of the pointer is passed
  // with the pointer's size, not the dictionary's contents.
  OSStatus restore(CFDictionaryRef dict) {
    return AudioUnitSetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &dict, sizeof dict);
  }
  // The bytes are copied, so the result stays valid after the dictionary is released. A dictionary
  // without "data" gives an empty vector. The data object is borrowed from the dictionary and so
  // is not released here.
  std::vector<uint8_t> bytes(CFDictionaryRef dict) {
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
    if (!data) return {};
    return std::vector<uint8_t>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  }
  // Builds a second dictionary from the six state keys, with the value of one of them replaced;
  // the source stays as it was. The dictionary callbacks retain what is stored, so the copy keeps
  // its own references, and the caller releases the copy.
  CFMutableDictionaryRef copyWith(CFDictionaryRef dict, const char* key, CFTypeRef value) {
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const char* keys[] = {"version", "type", "subtype", "manufacturer", "name", "data"};
    for (const char* k : keys) {
      // A null replacement, or a key that the source lacks, ends up as a null v and is left out of
      // the copy.
      CFTypeRef v = std::strcmp(k, key) == 0 ? value : CFDictionaryGetValue(dict, CFStringMakeConstantString(k));
      if (v) CFDictionarySetValue(d, CFStringMakeConstantString(k), v);
    }
    return d;
  }
};

// Saves a state, overwrites the parameters, restores the state and saves again; the two data
// blocks must match byte for byte.
TEST_F(PropertyTest, ClassInfoRoundTripIsByteExact) {
  UInt32 size = 0;
  // Starts as true, so that the false expected below proves that the call wrote it.
  Boolean writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &size, &writable), noErr);
  EXPECT_EQ(size, 8u);
  EXPECT_FALSE(writable);

  // Sets every seventh parameter to a value that depends on its index: 0 gets 0.0, 7 gets 0.7, 14
  // gets 0.4. Values stored in the wrong order would not go unnoticed as they would if all were
  // equal.
  for (UInt32 i = 0; i < 1095; i += 7) AudioUnitSetParameter(unit, i, kAUScopeGlobal, 0, float(i % 10) / 10.0f, 0);
  CFDictionaryRef saved = saveState();
  ASSERT_NE(saved, nullptr);
  SInt32 version = 0, subtype = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(saved, CFSTR("version"))), kCFNumberSInt32Type,
                   &version);
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(saved, CFSTR("subtype"))), kCFNumberSInt32Type,
                   &subtype);
  EXPECT_EQ(version, 0x00010200);
  EXPECT_EQ(OSType(subtype), FourCC("Vlmt"));
  std::vector<uint8_t> first = bytes(saved);
  // Each of the 1095 parameters takes 8 bytes, 8760 in all.
  EXPECT_EQ(first.size(), 1095u * 8);

  // Overwrites the parameters that the loop above skipped too, so the restore has to bring back
  // the whole set.
  for (UInt32 i = 0; i < 1095; ++i) AudioUnitSetParameter(unit, i, kAUScopeGlobal, 0, 0.5f, 0);
  ASSERT_EQ(restore(saved), noErr);
  CFDictionaryRef again = saveState();
  EXPECT_EQ(bytes(again), first);
  CFRelease(again);
  CFRelease(saved);
}

// Each refused state must leave the parameters alone. The state is saved before they are set to
// 0.25, so a restore that applied some of it before finding the bad entry could show up in the
// final loop.
TEST_F(PropertyTest, BadClassInfoIsRefusedAndChangesNothing) {
  CFDictionaryRef saved = saveState();
  std::vector<uint8_t> good = bytes(saved);
  for (UInt32 i = 0; i < 1095; ++i) AudioUnitSetParameter(unit, i, kAUScopeGlobal, 0, 0.25f, 0);

  SInt32 otherSubtype = SInt32(FourCC("Xxxx"));
  CFNumberRef wrongSubtype = CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherSubtype);
  // One byte short, 8759 instead of 8760: a length that is nearly right must not be accepted.
  CFDataRef truncated = CFDataCreate(nullptr, good.data(), CFIndex(good.size() - 1));
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  CFStringRef notData = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
  // Each case spoils one entry of an otherwise good state: a foreign subtype, data that is too
  // short or empty, or a value of the wrong Core Foundation type, such as a string for the version
  // or a number for the name.
  struct {
    const char* key;
    CFTypeRef value;
  } cases[] = {{"subtype", wrongSubtype}, {"data", truncated}, {"data", empty},
               {"data", notData},         {"version", notData}, {"name", wrongSubtype}};
  for (auto c : cases) {
    CFMutableDictionaryRef d = copyWith(saved, c.key, c.value);
    EXPECT_EQ(restore(d), kAUErrInvalidPropertyValue) << c.key;
    CFRelease(d);
  }
  CFMutableDictionaryRef missing = copyWith(saved, "data", nullptr);
  CFDictionaryRemoveValue(missing, CFSTR("data"));
  EXPECT_EQ(restore(missing), kAUErrInvalidPropertyValue);
  // Four bytes cannot hold the 8-byte reference, so the size is refused whatever it points at.
  EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &missing, 4),
            kAUErrInvalidPropertyValue);
  CFRelease(missing);
  // The size is right here but the object is a string, so the type of the object has to be checked
  // as well as the size.
  CFStringRef notDict = notData;
  EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &notDict, 8),
            kAUErrInvalidPropertyValue);

  // 0.25 is exact in both float and double, so the value set as a float can be compared for
  // equality.
  for (UInt32 i = 0; i < 1095; ++i) ASSERT_EQ(plug->GetParam(i)->Value(), 0.25) << i;
  CFRelease(wrongSubtype);
  CFRelease(truncated);
  CFRelease(empty);
  CFRelease(notData);
  CFRelease(saved);
}

// A save that cannot build its parameter data still yields a dictionary, but one without "data".
// Restoring it is refused like any other state that lacks the entry.
TEST_F(PropertyTest, ClassInfoWithoutStateWhenTheChunkCannotGrow) {
  KIT_HeapBuf::FailAllocationsAfter(1);
  CFDictionaryRef dict = saveState();
  // Switched off before the assertions, since a failing ASSERT leaves the test at once and the
  // allocation failures would carry over into later tests.
  KIT_HeapBuf::FailAllocationsAfter(-1);
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("data")), nullptr);
  EXPECT_EQ(restore(dict), kAUErrInvalidPropertyValue);
  CFRelease(dict);
}

// Both setters take the rates from 8 to 192 kHz and refuse every other,
// leaving the rate as it was; a stream format without a rate keeps it.
TEST_F(PropertyTest, SampleRatesOutsideTheRangeAreRefused) {
  // Reads the rate back through the property, as a host would, rather than from the plug-in.
  auto rateNow = [&] {
    double got = 0.0;
    UInt32 size = 8;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &got, &size), noErr);
    return got;
  };
  // 8000 and 192000 are the two ends of the range, and both belong to it.
  for (double good : {8000.0, 22050.0, 192000.0}) {
    EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &good, 8), noErr);
    EXPECT_EQ(rateNow(), good);
  }
  // The last accepted rate is 192000, which the refusals below must leave in place.
  for (double good : {8000.0, 96000.0, 192000.0}) {
    EXPECT_EQ(setFormat(kAUScopeOutput, 0, 2, good), noErr);
    EXPECT_EQ(rateNow(), good);
  }
  // NaN compares false with both limits, so a check that looks just for rates below 8000 or above
  // 192000 would let it through. 7999 and 192001 lie one step outside the ends.
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY), 7999.0, 192001.0, 352800.0, 384000.0}) {
    EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &bad, 8),
              kAUErrInvalidPropertyValue)
        << bad;
    EXPECT_EQ(rateNow(), 192000.0);
  }
  // The same kind of bad rate gives kAUErrInvalidProperty when it comes in a stream format, but
  // kAUErrInvalidPropertyValue when it is set as the sample rate.
  for (double bad : {double(INFINITY), 7999.0, 192001.0, 352800.0, 384000.0}) {
    EXPECT_EQ(setFormat(kAUScopeOutput, 0, 2, bad), kAUErrInvalidProperty) << bad;
    EXPECT_EQ(plug->mOutBuses.Get(0)->mNHostChannels, 0);  // a refused format takes no channels
    EXPECT_EQ(rateNow(), 192000.0);
  }
  // These three values are refused as a sample rate above, but in a format they count as no rate
  // given, so the format is accepted and the rate stays at 192000.
  for (double none : {0.0, -1.0, double(NAN)}) {
    EXPECT_EQ(setFormat(kAUScopeOutput, 0, 2, none), noErr);
    EXPECT_EQ(rateNow(), 192000.0);
  }
}

TEST_F(PropertyTest, SampleRateAndLatency) {
  double rate = 48000.0;
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &rate, 8), noErr);
  double latency = 0, got = 0;
  UInt32 size = 8;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyLatency, kAUScopeGlobal, 0, &latency, &size), noErr);
  // The host is told the latency in seconds: 44 samples at 48000 Hz are about 0.92 ms.
  EXPECT_DOUBLE_EQ(latency, 44.0 / 48000.0);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &got, &size), noErr);
  EXPECT_EQ(got, 48000.0);
  // Latency is answered in the global scope; the input scope is refused.
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyLatency, kAUScopeInput, 0, &latency, &size), kAUErrInvalidProperty);
  // Four bytes are too few for the 8-byte double, so the call must fail rather than write past the
  // buffer.
  UInt32 small = 4;
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyLatency, kAUScopeGlobal, 0, &latency, &small),
            kAUErrInvalidPropertyValue);
}

TEST_F(PropertyTest, ParkedSampleRateIsNeverShown) {
  // The engine parks the rate at -1 to force a reset; the host keeps seeing
  // the last usable rate, and so a positive latency.
  double rate = 48000.0;
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &rate, 8), noErr);
  // Set on the plug-in directly, because the property refuses -1.
  plug->SetSampleRate(-1.0);
  // A negative latency is taken as 0.
  plug->ApplyLatency(-5);
  EXPECT_EQ(plug->GetLatency(), 0);
  plug->ApplyLatency(80);
  double got = 0, latency = 0;
  UInt32 size = 8;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertySampleRate, kAUScopeGlobal, 0, &got, &size), noErr);
  EXPECT_EQ(got, 48000.0);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyLatency, kAUScopeGlobal, 0, &latency, &size), noErr);
  // 80 samples over the last usable rate give about 1.67 ms; divided by the parked -1 they would
  // give -80 seconds.
  EXPECT_EQ(latency, 80.0 / 48000.0);
  AudioStreamBasicDescription d{};
  size = sizeof d;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyStreamFormat, kAUScopeOutput, 0, &d, &size), noErr);
  EXPECT_EQ(d.mSampleRate, 48000.0);
  EXPECT_EQ(plug->GetSampleRate(), -1.0);  // the engine still sees its marker
}

TEST_F(PropertyTest, StreamFormatsAgainstChannelConfigurations) {
  // The steps run in order on one unit, and each accepted one counts towards the next. Input
  // channels are summed over both buses: 2 on bus 1 and 2 on bus 0 make 4, which a configuration
  // allows, while 3 on bus 0 would make 5. That refusal clears bus 0 instead of putting its former
  // 2 back.
  struct {
    AudioUnitScope scope;
    AudioUnitElement element;
    UInt32 channels;
    OSStatus status;
  } steps[] = {
      {kAUScopeInput, 1, 0xffffffff, kAUErrInvalidProperty},  // no wrap-around of the totals
      {kAUScopeInput, 1, 2, noErr},                   // bus 1: 2 (bus 0 unset)
      {kAUScopeInput, 0, 2, noErr},                   // 2 + 2 = 4 inputs
      {kAUScopeInput, 0, 3, kAUErrInvalidProperty},   // 5 inputs
      {kAUScopeOutput, 0, 1, kAUErrInvalidProperty},  // every configuration has 2 outputs
      {kAUScopeOutput, 0, 2, noErr},
      {kAUScopeOutput, 1, 2, kAUErrInvalidProperty},  // no such bus
      {3, 0, 2, kAUErrInvalidProperty},
  };
  for (auto s : steps) EXPECT_EQ(setFormat(s.scope, s.element, s.channels), s.status) << s.channels;
  EXPECT_EQ(plug->mInBuses.Get(0)->mNHostChannels, 0);  // left at 0 by the refusal
  AudioStreamBasicDescription d{};
  UInt32 size = sizeof d;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyStreamFormat, kAUScopeInput, 1, &d, &size), noErr);
  EXPECT_EQ(d.mChannelsPerFrame, 2u);
  EXPECT_EQ(d.mFormatFlags, 0x29u);
  EXPECT_EQ(d.mFormatID, kAudioFormatLinearPCM);
  AudioStreamBasicDescription shortRecord{};
  // 39 is one byte less than the 40-byte format record.
  EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyStreamFormat, kAUScopeInput, 1, &shortRecord, 39),
            kAUErrInvalidPropertyValue);
}

TEST_F(PropertyTest, ParameterInfoUnitsAndClumps) {
  plug->GetParam(0)->DefineDouble("Time", "ms", "Line 1", false, 0.0, 0.0, 100.0, 1.0, 1.0);
  plug->GetParam(1)->DefineDouble("Fb", "", "Line 1", false, 0.0, 0.0, 100.0, 1.0, 1.0);
  plug->GetParam(2)->DefineDouble("Mix", "%", "Master", false, 3.0, 0.0, 100.0, 1.0, 1.0);
  plug->GetParam(2)->AddDisplayText(3, "three");
  AudioUnitParameterInfo info[3];
  for (UInt32 i = 0; i < 3; ++i) {
    UInt32 size = sizeof info[i];
    ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterInfo, kAUScopeGlobal, i, &info[i], &size), noErr);
  }
  // A label such as "ms" is passed on as a custom unit with its own name. Parameter 2 has the
  // label "%", but its display text takes precedence and makes the unit generic.
  EXPECT_EQ(info[0].unit, kAUParamUnitCustom);
  EXPECT_EQ(text(info[0].unitName), "ms");
  EXPECT_EQ(info[2].unit, kAUParamUnitGeneric);  // a display text for its value
  // Parameters of one group share a clump id, and the next group gets the next number.
  EXPECT_EQ(info[0].clumpID, info[1].clumpID);
  EXPECT_EQ(info[2].clumpID, info[0].clumpID + 1);
  EXPECT_EQ(info[0].flags, 0xC8000010u | kAUParamFlagHasClump);
  EXPECT_STREQ(info[1].name, "Fb");
  EXPECT_EQ(info[2].defaultValue, 3.0f);
  // The strings in each record belong to the caller. The unit name can be null, and CFRelease must
  // not be given null.
  for (auto& i : info) {
    CFRelease(i.cfNameString);
    if (i.unitName) CFRelease(i.unitName);
  }
  // The length of -1 asks for the whole name.
  AudioUnitParameterNameInfo clump{info[2].clumpID, -1, nullptr};
  UInt32 size = sizeof clump;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterClumpName, kAUScopeGlobal, 0, &clump, &size), noErr);
  EXPECT_EQ(text(clump.outName), "Master");
  CFRelease(clump.outName);
  // 0 is not the id of a group, and 99 is past the groups defined here.
  for (UInt32 bad : {0u, 99u}) {
    clump.inID = bad;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterClumpName, kAUScopeGlobal, 0, &clump, &size),
              kAUErrPropertyNotInUse);
  }
  AudioUnitParameterInfo one;
  size = sizeof one;
  // Element 1095 is one past the last parameter, 1094.
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterInfo, kAUScopeGlobal, 1095, &one, &size),
            kAUErrInvalidElement);
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterInfo, kAUScopeInput, 0, &one, &size),
            kAUErrInvalidProperty);
  // The input scope has an empty parameter list, which counts as success with size 0 rather than
  // as an error. The writable pointer may be null.
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAUPropertyParameterList, kAUScopeInput, 0, &size, nullptr), noErr);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAUPropertyParameterList, kAUScopeGlobal, 0, &size, nullptr), noErr);
  // 1095 ids of 4 bytes each.
  EXPECT_EQ(size, 4380u);
}

TEST_F(PropertyTest, ValueStringsAndTextConversions) {
  IParam* p = plug->GetParam(5);
  p->AddDisplayText(0, "zero");
  p->AddDisplayText(1, "one");
  p->AddDisplayText(3, "three");
  CFArrayRef arr = nullptr;
  UInt32 size = 8;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterValueStrings, kAUScopeGlobal, 5, &arr, &size), noErr);
  ASSERT_EQ(CFArrayGetCount(arr), 3);
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(arr, 1))), "one");
  // Entry i holds the text for value i. Value 2 has no text, so its entry is empty and does not
  // move "three" forward.
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(arr, 2))), "");
  CFRelease(arr);
  // Parameter 6 has no display texts, so there is no list to hand out.
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterValueStrings, kAUScopeGlobal, 6, &arr, &size),
            kAUErrInvalidProperty);
  plug->GetParam(7)->AddDisplayText(0, "");  // only empty texts: it reads as a number
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterValueStrings, kAUScopeGlobal, 7, &arr, &size),
            kAUErrInvalidProperty);

  // The lookup drops the fraction: 3.7 is read as 3 and finds "three", while rounding to 4 would
  // find no text.
  Float32 value = 3.7f;
  AudioUnitParameterStringFromValue fromValue{5, &value, nullptr};
  size = sizeof fromValue;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterStringFromValue, kAUScopeGlobal, 0, &fromValue, &size),
            noErr);
  EXPECT_EQ(text(fromValue.outString), "three");
  CFRelease(fromValue.outString);
  value = 1e30f;  // formatted without a display text into the 32-character buffer
  fromValue = {6, &value, nullptr};
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterStringFromValue, kAUScopeGlobal, 0, &fromValue, &size),
            noErr);
  // 1e30 has 31 digits before the decimal point, so any decimals must be cut off: 31 characters
  // and the terminator fill the buffer.
  EXPECT_LE(text(fromValue.outString).size(), 31u);
  CFRelease(fromValue.outString);
  fromValue = {6, nullptr, nullptr};  // the current value
  plug->GetParam(6)->SetValue(0.25);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterStringFromValue, kAUScopeGlobal, 0, &fromValue, &size),
            noErr);
  EXPECT_EQ(text(fromValue.outString), "0.25");
  CFRelease(fromValue.outString);

  // The search also runs the other way: a display text gives back the value it stands for.
  // outValue starts at -1, so an answer can be told from an untouched field.
  AudioUnitParameterValueFromString fromText{5, CFSTR("three"), -1.0f};
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, &fromText, &size),
            noErr);
  EXPECT_EQ(fromText.outValue, 3.0f);
  // Spaces around the number are ignored.
  fromText = {6, CFSTR(" 0.75 "), -1.0f};
  AudioUnitGetProperty(unit, kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, &fromText, &size);
  EXPECT_EQ(fromText.outValue, 0.75f);
  fromText = {6, CFSTR("-12.5 ms"), -1.0f};  // a unit after the number
  AudioUnitGetProperty(unit, kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, &fromText, &size);
  EXPECT_EQ(fromText.outValue, -12.5f);
  // With a negated display the text shows the opposite sign of the value, so "0.5" is read as
  // -0.5. The flag is cleared again before the next conversion.
  plug->GetParam(6)->mNegateDisplay = true;
  fromText = {6, CFSTR("0.5"), -1.0f};
  AudioUnitGetProperty(unit, kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, &fromText, &size);
  EXPECT_EQ(fromText.outValue, -0.5f);
  plug->GetParam(6)->mNegateDisplay = false;
  fromText = {6, CFSTR("loud"), -1.0f};
  AudioUnitGetProperty(unit, kAUPropertyParameterValueFromString, kAUScopeGlobal, 0, &fromText, &size);
  // Text without a number leaves outValue at the -1 it started with.
  EXPECT_EQ(fromText.outValue, -1.0f);

  AudioUnitParameterIDName name{7, 3, nullptr};
  size = sizeof name;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterIDName, kAUScopeGlobal, 0, &name, &size), noErr);
  // A length of 3 cuts the name to its first three characters.
  EXPECT_EQ(text(name.outName), "Par");
  CFRelease(name.outName);
  // -2 is neither a length nor the -1 for the whole name.
  name = {7, -2, nullptr};
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterIDName, kAUScopeGlobal, 0, &name, &size),
            kAUErrInvalidPropertyValue);
  // The length is valid here, so the error comes from the id, which lies beyond the last
  // parameter.
  name = {5000, -1, nullptr};
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterIDName, kAUScopeGlobal, 0, &name, &size),
            kAUErrInvalidElement);
}

TEST_F(PropertyTest, FixedAnswers) {
  // Sizes and statuses that do not depend on parameter values. The 12 bytes for the channel
  // configurations are three pairs of 2-byte numbers, and the 8 for the presets is the size of an
  // array reference.
  struct {
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    UInt32 size;
    OSStatus status;
  } cases[] = {
      {kAUPropertyFastDispatch, 0, 14, 0, kAUErrInvalidElement},
      {kAUPropertyChannelLayout, 0, 0, 0, kAUErrInvalidPropertyValue},
      {kAUPropertySupportedNumChannels, 0, 0, 12, noErr},
      {kAUPropertyViewComponentList, 0, 0, 20, noErr},
      {kAUPropertyFactoryPresets, 0, 0, 8, noErr},
      {kAUPropertyElementName, kAUScopeOutput, 0, 8, kAUErrInvalidProperty},  // no data
      {kAUPropertyOfflineRender, 0, 0, 0, kAUErrInvalidProperty},
      {32, 0, 0, 0, kAUErrInvalidProperty},
      {kAUPropertySetRenderCallback, kAUScopeInput, 2, 0, kAUErrInvalidProperty},
  };
  for (auto c : cases) {
    UInt32 size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, c.id, c.scope, c.element, &size, nullptr), c.status) << c.id;
    // Among the refused cases just the element name has its size checked: it reports 8 bytes
    // although the query fails.
    if (c.status == noErr || c.id == kAUPropertyElementName) {
      EXPECT_EQ(size, c.size) << c.id;
    }
  }
  SInt16 pairs[6];
  UInt32 size = sizeof pairs;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertySupportedNumChannels, kAUScopeGlobal, 0, pairs, &size), noErr);
  // Pairs of inputs and outputs, in the order of the configurations 2-2, 3-2 and 4-2.
  EXPECT_EQ(std::vector<SInt16>(pairs, pairs + 6), (std::vector<SInt16>{2, 2, 3, 2, 4, 2}));
  UInt32 count = 0;
  size = 4;
  AudioUnitGetProperty(unit, kAUPropertyElementCount, kAUScopeInput, 0, &count, &size);
  EXPECT_EQ(count, 2u);
}

TEST_F(PropertyTest, ElementNames) {
  // An element past the last bus gives an invalid element, while a scope without named buses gives
  // an invalid scope.
  struct {
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
    const char* name;
  } cases[] = {{kAUScopeInput, 0, noErr, "main input"},    {kAUScopeInput, 1, noErr, "aux input"},
               {kAUScopeOutput, 0, noErr, "output"},       {kAUScopeInput, 2, kAUErrInvalidElement, ""},
               {kAUScopeOutput, 1, kAUErrInvalidElement, ""}, {kAUScopeGlobal, 0, kAUErrInvalidScope, ""}};
  for (auto c : cases) {
    CFStringRef s = nullptr;
    UInt32 size = 8;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyElementName, c.scope, c.element, &s, &size), c.status);
    if (c.status == noErr) {
      EXPECT_EQ(text(s), c.name);
      CFRelease(s);
    }
  }
}

TEST_F(PropertyTest, FactoryPresetsArray) {
  CFArrayRef arr = nullptr;
  UInt32 size = 8;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyFactoryPresets, kAUScopeGlobal, 0, &arr, &size), noErr);
  // Without presets the host still gets an array, an empty one that it must release.
  EXPECT_EQ(CFArrayGetCount(arr), 0);
  CFRelease(arr);

  for (const char* name : {"Warm", "Wide"}) {
    auto* p = new IEffectBase::IPreset;
    p->mName.Set(name);
    plug->mPresets.Add(p);
  }
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyFactoryPresets, kAUScopeGlobal, 0, &arr, &size), noErr);
  ASSERT_EQ(CFArrayGetCount(arr), 2);
  // The array holds pointers to preset records, so this one is read before the array is released.
  auto* second = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(arr, 1));
  EXPECT_EQ(second->presetNumber, 1);
  EXPECT_EQ(text(second->presetName), "Wide");
  CFStringRef d = CFCopyDescription(arr);
  // The exact text shows that the array's callbacks describe each record by number and name, in
  // order.
  EXPECT_EQ(text(d), "(AUPreset:\npreset number = 0\npreset name = Warm, AUPreset:\npreset number = 1\npreset name = Wide)");
  CFRelease(d);
  CFRelease(arr);

  CFTestFailAllocationAfter(0);
  OSStatus st = AudioUnitGetProperty(unit, kAUPropertyFactoryPresets, kAUScopeGlobal, 0, &arr, &size);
  // Switched off before the status is checked, so that the failure does not reach later
  // allocations.
  CFTestFailAllocationAfter(-1);
  EXPECT_EQ(st, kCFObjectCreationFailed);
}

TEST_F(PropertyTest, HostIdentifierAndPluginObject) {
  AUHostIdentifier id{CFSTR("Logic Pro X"), 0x0A020300};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertyHostIdentifier, kAUScopeGlobal, 0, &id, sizeof id), noErr);
  EXPECT_EQ(plug->mHost, kHostLogic);
  // The upper half of the version, 0x0A02, is split into 0x0A, 0x0 and 0x2 and packed as 0x0A0002;
  // the lower half, 0x0300, leaves no trace.
  EXPECT_EQ(plug->mHostVersion, (0x0A << 16) | (0x0 << 8) | 0x2);
  IEffectAU* object = nullptr;
  UInt32 size = 8;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyPluginObject, kAUScopeGlobal, 0, &object, &size), noErr);
  EXPECT_EQ(object, plug);
}

TEST_F(PropertyTest, CocoaViewFactoryAndCarbonViewEntry) {
  AudioUnitCocoaViewInfo info{};
  UInt32 size = sizeof info;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyCocoaUI, kAUScopeGlobal, 0, &info, &size), noErr);
  EXPECT_EQ(text(info.mCocoaAUViewClass[0]), "Vellumtide_View");
  EXPECT_EQ(text(CFURLGetString(info.mCocoaAUViewBundleLocation)).rfind("file://", 0), 0u);
  // The class must be registered before it can be found by name, and the lookup needs the name
  // string, so the strings are released after it.
  NSRegisterClass(VellumtideViewClass());
  const CocoaClass* cls = NSClassFromString(text(info.mCocoaAUViewClass[0]).c_str());
  ASSERT_NE(cls, nullptr);
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
  AUCocoaUIBase* factory = cls->allocInit();
  EXPECT_EQ(factory->interfaceVersion(), 0u);
  CFStringRef desc = factory->description();
  EXPECT_EQ(text(desc), "Vellumtide View");
  CFRelease(desc);
  EXPECT_NE(factory->uiViewForAudioUnit(unit, NSSize{100, 100}), nullptr);
  delete factory;

  GestaltSetSystemVersion(0x1049);
  // Under this system version the unit offers no Cocoa view. The version is set back straight
  // afterwards, so that the rest of the test does not run under it.
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyCocoaUI, kAUScopeGlobal, 0, &info, &size), kAUErrInvalidProperty);
  GestaltSetSystemVersion(0);

  ComponentDescription viewDesc{kAUViewComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance view = nullptr;
  ASSERT_EQ(OpenComponentWithEntry(VellumtideViewComponentEntry, &viewDesc, &view), noErr);
  EXPECT_EQ(CallComponentCanDo(view, 1), badComponentSelector);
  EXPECT_EQ(CallComponentVersion(view), badComponentSelector);
  // Starts as a non-null address, so that the null expected below proves that the entry wrote it.
  void* control = &size;
  UInt64 args[5] = {0, 0, 0, 0, ComponentWord(unit)};
  ComponentParameters p{};
  p.what = kAUCarbonViewSelectCreate;
  // The first slot takes the address for the resulting control; the arguments follow, which puts
  // the unit in params[5].
  p.params[0] = ComponentWord(&control);
  for (int i = 0; i < 5; ++i) p.params[i + 1] = args[i];
  EXPECT_EQ(VellumtideViewComponentEntry(&p, GetComponentInstanceStorage(view)), noErr);
  EXPECT_EQ(control, nullptr);  // no control for a Carbon window
  EXPECT_EQ(CloseComponent(view), noErr);
  ASSERT_EQ(OpenComponentWithEntry(VellumtideViewComponentEntry, &viewDesc, &view), noErr);
  EXPECT_EQ(CloseComponent(view), noErr);  // never created: only the record goes
}

}  // namespace
