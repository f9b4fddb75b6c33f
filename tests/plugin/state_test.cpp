// The state block: its layout, round trips, the version gates, refused
// blocks that change nothing, and the checks on every field that selects
// something.
#include <cmath>
#include <limits>
#include <random>

#include "model_fixture.h"
#include "plugin/params/lfo_rate.h"
#include "shared/attenuation.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A block of the current version holding `plug`'s default values.
TestBlock Defaults(Vellumtide& plug, int32_t version = 0x10200) {
  TestBlock s;
  s.version = version;
  s.values = DefaultValues(plug);
  return s;
}

// A random block every field of which is in range: UTF-8 texts, masks,
// theme, page, attenuation, readout, dry mute and whole or fractional
// values as each parameter takes them.
TestBlock RandomBlock(Vellumtide& plug, std::mt19937& rng) {
  auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  auto text = [&]() {
    static const char* const kPieces[] = {"Dub ", "Ä", "é", "≈", "🎛", "x", "/", "F:", "Tides"};
    std::string t;
    for (int32_t n = pick(0, 6); n > 0; --n) t += kPieces[pick(0, 8)];
    return t;
  };
  TestBlock s;
  s.theme = pick(0, 10);
  s.page = pick(0, 17);
  s.attenuation = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  s.name = text();
  s.bank = text();
  // A mark the preset menu can take: the tests' presets folder is empty, so
  // the root menu with its two headers is the only menu.
  s.key = "/User Presets/";
  s.checked = pick(-1, 1);
  s.readout = pick(-1, kNumParams - 1);
  for (int32_t& m : s.tapMasks) m = int32_t(rng());
  for (int32_t& m : s.stepFxMasks) m = int32_t(rng());
  for (int32_t& m : s.stepModMasks) m = int32_t(rng());
  s.dryMute = uint8_t(pick(0, 1));
  for (int32_t i = 0; i < kNumParams; ++i) {
    const IParam& p = *plug.GetParam(i);
    double lo = p.mMin, hi = p.mMax;
    if (i >= 864 && i < 868) {
      const LfoRateRange r = LfoRateRangeFor(LfoSyncIsSynced(s.values[size_t(i - 20)]));
      lo = r.minimum;
      hi = r.maximum;
    }
    double v = std::uniform_real_distribution<double>(lo, hi)(rng);
    if (p.mType != IParam::kTypeDouble) v = std::round(v);
    s.values.push_back(v);
  }
  // The handler settles values that cannot stand together (an effect
  // position a slot does not offer, the switch of an empty slot, two lanes
  // on one parameter, linked times and the readout they take): a block of
  // settled values restores as it is.
  Model settle;
  EXPECT_GT(settle.Restore(BlockBytes(s)), 0);
  s.values = settle.Values();
  s.readout = settle.plug->ReadoutParam();
  return s;
}

TEST(StateBlock, LayoutOfAFreshInstance) {
  Model m;
  const std::vector<uint8_t> saved = m.Saved();
  EXPECT_EQ(saved.size(), 8881u);
  EXPECT_EQ(saved, BlockBytes(Defaults(*m.plug)));

  // Bytes after the values are not the block's: the read ends before them.
  std::vector<uint8_t> longer = saved;
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(m.Restore(longer), 8881);
  EXPECT_EQ(m.Saved(), saved);
}

TEST(StateBlock, RandomBlocksRestoreEveryMemberBitForBit) {
  std::mt19937 rng(20240611);
  Model m;
  for (int trial = 0; trial < 12; ++trial) {
    const TestBlock block = RandomBlock(*m.plug, rng);
    const std::vector<uint8_t> bytes = BlockBytes(block);
    ASSERT_EQ(m.Restore(bytes), int32_t(bytes.size())) << trial;
    Vellumtide& p = *m.plug;
    EXPECT_EQ(p.ColourTheme(), block.theme);
    EXPECT_EQ(p.CurrentPage(), block.page);
    EXPECT_EQ(p.Page2Target(), block.page > 9 ? block.page : 2);
    EXPECT_EQ(p.Attenuation(), block.attenuation);
    EXPECT_EQ(p.PresetName(), block.name);
    EXPECT_EQ(p.PresetBank(), block.bank);
    EXPECT_EQ(p.PresetMenuKey(), block.key);
    EXPECT_EQ(p.PresetMenuItem(), block.checked);
    EXPECT_EQ(p.ReadoutParam(), block.readout);
    for (int32_t r = 0; r < 8; ++r) {
      EXPECT_EQ(p.TapMask(r), block.tapMasks[r]);
      for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(p.TapStepFlag(r, s), ((uint32_t(block.tapMasks[r]) >> s) & 1) != 0);
    }
    for (int32_t l = 0; l < 4; ++l) {
      EXPECT_EQ(p.StepFxMask(l), block.stepFxMasks[l]);
      EXPECT_EQ(p.StepModMask(0, l), block.stepModMasks[2 * l]);
      EXPECT_EQ(p.StepModMask(1, l), block.stepModMasks[2 * l + 1]);
    }
    EXPECT_EQ(p.DryMuted(), block.dryMute != 0);
    EXPECT_EQ(m.Values(), block.values);
    // And written back the same.
    EXPECT_EQ(m.Saved(), bytes) << trial;
  }
}

TEST(StateBlock, NewerBlockShowsMessage7AndChangesNothing) {
  Model m;
  m.Set(44, -20.5);
  const std::vector<uint8_t> before = m.Saved();
  TestBlock newer = Defaults(*m.plug, 0x10201);
  newer.theme = 3;
  EXPECT_EQ(m.Restore(BlockBytes(newer)), 0);
  EXPECT_TRUE(m.port.Saw("message 7"));
  EXPECT_EQ(m.Saved(), before);

  // Through the host's class-info property: the restore fails.
  ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance unit = nullptr;
  ASSERT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit), noErr);
  CFDictionaryRef info = nullptr;
  UInt32 size = sizeof info;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &info, &size), noErr);
  CFMutableDictionaryRef changed =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (const char* key : {"version", "type", "subtype", "manufacturer", "name"})
    CFDictionarySetValue(changed, CFStringMakeConstantString(key),
                         CFDictionaryGetValue(info, CFStringMakeConstantString(key)));
  const std::vector<uint8_t> bytes = BlockBytes(newer);
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CFDictionarySetValue(changed, CFSTR("data"), data);
  CFDictionaryRef view = changed;
  EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &view, sizeof view),
            kAUErrInvalidPropertyValue);
  CFRelease(data);
  CFRelease(changed);
  CFRelease(info);
  CloseComponent(unit);
}

TEST(StateBlock, OldVersionsWithoutThemeOrAttenuation) {
  Model m;
  m.plug->SetColourTheme(5);
  m.plug->SetAttenuation(0.3);
  ASSERT_GT(m.Restore(BlockBytes(Defaults(*m.plug, 0x10100))), 0);
  EXPECT_EQ(m.plug->ColourTheme(), 5);
  EXPECT_EQ(m.plug->Attenuation(), 1.0);
  EXPECT_EQ(m.plug->AttenuationGain(), 1.0);
}

TEST(StateBlock, RefusedBlocksChangeNothing) {
  Model m;
  m.Set(44, -20.5);
  m.plug->SetColourTheme(4);
  const std::vector<uint8_t> before = m.Saved();

  TestBlock full = Defaults(*m.plug);
  full.name = "Long Tail";
  full.bank = "U:Mine";
  full.key = "/User Presets/";
  const std::vector<uint8_t> current = BlockBytes(full);
  std::vector<std::vector<uint8_t>> refused = {{}, {0x00, 0x02, 0x01}, BlockBytes(Defaults(*m.plug, 0x800))};
  // Every cut of a block of the current version...
  for (size_t n = 1; n < current.size(); ++n) refused.emplace_back(current.begin(), current.begin() + long(n));
  // ...and of older versions up to their values.
  for (int32_t version : {0x10100, 0x10101, 0x1015C, 0x833}) {
    TestBlock old = full;
    old.version = version;
    old.values.clear();
    const std::vector<uint8_t> head = BlockBytes(old);
    for (size_t n = 1; n < head.size(); ++n) refused.emplace_back(head.begin(), head.begin() + long(n));
  }
  TestBlock negative = full;
  negative.values.clear();
  std::vector<uint8_t> bad = BlockBytes(negative);
  const int32_t minusOne = -1;
  std::memcpy(bad.data() + 4 + 4 + 4 + 8, &minusOne, 4);  // the preset name's count
  refused.push_back(bad);

  for (const auto& block : refused) {
    ASSERT_EQ(m.Restore(block), 0) << block.size() << " bytes";
    ASSERT_EQ(m.plug->LoadStateVersion(), 0);
  }
  EXPECT_EQ(m.Saved(), before);
  EXPECT_FALSE(m.port.Saw("message 7"));

  // No migration is left switched on: a host change is taken as it is.
  m.Set(108, 13);
  EXPECT_EQ(m.Param(108).Value(), 13.0);
}

TEST(StateBlock, OldBlockCutInsideTheValuesRestoresThoseThere) {
  Model m;
  for (int32_t i : {5, 599, 600, 1066}) m.Set(i, m.Param(i).mMax);
  TestBlock old = Defaults(*m.plug, 0x10100);
  old.values.resize(600);
  old.values[5] = 0.0;
  old.values[599] = 12.5;  // TapDelay4 Step8 Time... any in-range value
  std::vector<uint8_t> bytes = BlockBytes(old);
  bytes.push_back(0x7f);  // half a value more
  EXPECT_EQ(m.Restore(bytes), int32_t(bytes.size() - 1));
  EXPECT_EQ(m.Param(5).Value(), 0.0);
  EXPECT_EQ(m.Param(599).Value(), 12.5);
  EXPECT_EQ(m.Param(600).Value(), m.Param(600).mDefault);
  EXPECT_EQ(m.Param(1066).Value(), m.Param(1066).mDefault);
}

TEST(StateBlock, AttenuationField) {
  const std::pair<double, double> cases[] = {{1.0, 0},  {0.99, -1}, {0.5, -4},  {0.0, -12},
                                             {kNaN, 0}, {1.7, 0},   {-0.3, -12}};
  Model m;
  for (auto [stored, dB] : cases) {
    TestBlock s = Defaults(*m.plug);
    s.attenuation = stored;
    ASSERT_GT(m.Restore(BlockBytes(s)), 0);
    EXPECT_EQ(m.plug->AttenuationGain(), std::exp(dB * 0.1151292546497)) << stored;
    EXPECT_EQ(AttenuationDb(m.plug->Attenuation()), dB) << stored;
  }
}

TEST(StateBlock, PagesLabelsAndDryMute) {
  Model m;
  TestBlock s = Defaults(*m.plug);
  s.page = 12;
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->Page2Target(), 12);
  EXPECT_EQ(m.plug->CurrentPage(), 12);
  EXPECT_TRUE(m.port.Saw("page 12"));

  m.port.Clear();
  s.page = 5;
  s.bank = "F:Factory";
  s.dryMute = 1;
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->Page2Target(), 2);
  EXPECT_EQ(m.plug->CurrentPage(), 5);
  EXPECT_TRUE(m.port.Saw("bank F:Factory"));
  for (const std::string& call : m.port.Texts()) EXPECT_NE(call.rfind("name ", 0), 0u) << "an empty name was shown";
  EXPECT_TRUE(m.plug->DryMuted());
  EXPECT_EQ(m.plug->DryGain(), 0.0);
  EXPECT_TRUE(m.port.Saw("dry mute on"));
}

TEST(StateBlock, RestoredNamesAreShownCutAndKeptWhole) {
  Model m;
  TestBlock s = Defaults(*m.plug);
  // 36 bytes, then a character of three bytes that the 38-byte cut would
  // split; a bank with a line feed; a '.' that no rule cuts at.
  s.name = std::string(36, 'n') + "\xe2\x89\x88" + "tail";
  s.bank = "U:Bass.Old\nsecond line";
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->PresetNameShown(), std::string(36, 'n'));
  EXPECT_EQ(m.plug->PresetBankShown(), "U:Bass.Old");
  EXPECT_EQ(m.plug->PresetName(), s.name);
  EXPECT_EQ(m.plug->PresetBank(), s.bank);

  s.name = "A.B";
  s.bank = "F:" + std::string(27, 'b') + "\xc3\xa9";  // 31 bytes
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->PresetNameShown(), "A.B");
  EXPECT_EQ(m.plug->PresetBankShown(), "F:" + std::string(27, 'b'));
  EXPECT_EQ(m.plug->PresetBank(), s.bank);
}

TEST(StateBlock, FieldsOutOfRangeAreHeld) {
  Model m;
  m.plug->SetColourTheme(6);
  m.plug->ShowPage(14);
  m.plug->ShowPage(3);
  TestBlock s = Defaults(*m.plug);
  s.readout = 5000;
  s.theme = 99;
  s.page = 1000;
  s.values[44] = kNaN;
  s.values[864] = kNaN;
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->ReadoutParam(), -1);
  EXPECT_EQ(m.plug->ColourTheme(), 6);
  EXPECT_EQ(m.plug->CurrentPage(), 3);
  EXPECT_EQ(m.plug->Page2Target(), 14);
  EXPECT_EQ(m.Param(44).Value(), -3.0);
  EXPECT_EQ(m.Param(864).Value(), 0.5);

  s.readout = -7;
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.plug->ReadoutParam(), -1);
}

// The class-info dictionary of an instance, as its keys' texts and the data.
struct ClassInfo {
  std::vector<int32_t> numbers;
  std::vector<uint8_t> data;
  bool operator==(const ClassInfo&) const = default;
};

ClassInfo GetClassInfo(ComponentInstance unit, CFDictionaryRef* keep = nullptr) {
  CFDictionaryRef dict = nullptr;
  UInt32 size = sizeof dict;
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &dict, &size), noErr);
  ClassInfo info;
  for (const char* key : {"version", "type", "subtype", "manufacturer"}) {
    SInt32 v = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFStringMakeConstantString(key))),
                     kCFNumberSInt32Type, &v);
    info.numbers.push_back(v);
  }
  auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
  info.data.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  if (keep)
    *keep = dict;
  else
    CFRelease(dict);
  return info;
}

TEST(StateBlock, ClassInfoOfOneInstanceSetOnAFreshOneReadsTheSame) {
  ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  ComponentInstance a = nullptr, b = nullptr;
  ASSERT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &a), noErr);
  ASSERT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &b), noErr);
  AudioUnitSetParameter(a, 44, kAUScopeGlobal, 0, -20.5f, 0);
  AudioUnitSetParameter(a, 845, kAUScopeGlobal, 0, 3.0f, 0);
  AudioUnitSetParameter(a, 865, kAUScopeGlobal, 0, 6.0f, 0);
  static_cast<Vellumtide*>(GetComponentInstanceStorage(a))->SetColourTheme(7);
  CFDictionaryRef dict = nullptr;
  const ClassInfo first = GetClassInfo(a, &dict);
  EXPECT_EQ(AudioUnitSetProperty(b, kAUPropertyClassInfo, kAUScopeGlobal, 0, &dict, sizeof dict), noErr);
  CFRelease(dict);
  EXPECT_EQ(GetClassInfo(b), first);
  CloseComponent(a);
  CloseComponent(b);
}

TEST(StateBlock, RateOfAHertzBlockIsHeldToTheBlocksOwnMode) {
  Model m;
  m.Set(844, 1);  // synced: the rate runs 0..7
  ASSERT_EQ(m.Param(864).mMax, 7.0);
  TestBlock s = Defaults(*m.plug);
  s.values[844] = 0;
  s.values[864] = 250.0;
  s.values[845] = 2;  // and the other way round
  s.values[865] = 5.0;
  ASSERT_GT(m.Restore(BlockBytes(s)), 0);
  EXPECT_EQ(m.Param(864).Value(), 250.0);
  EXPECT_STREQ(m.Param(864).mName, "LFO Rate 1");
  EXPECT_EQ(m.Param(865).Value(), 5.0);
  EXPECT_STREQ(m.Param(865).mName, "LFO Sync 2");
}

}  // namespace
