/*
 * Checks the plug-in object beneath the host's calls: how it recognises its host, lays out its
 * buses, keeps parameter values in state chunks and presets, takes editor edits and delays audio
 * to match a latency. The tests reach into the members of `plug`, which comes from the fixture,
 * and several overwrite them to set up a case. State is a row of 8-byte doubles, one per parameter
 * in index order, which is why sizes and read positions are counted in eights. A reader returns
 * the position after what it read, or a negative number on failure.
 */
#include <cstring>

#include "unit_fixture.h"

namespace {

using BaseTest = UnitTest;

TEST_F(BaseTest, RecognizeHostBySubstringInTableOrder) {
  // The match ignores case, as the two spellings of Live show, and a name that holds two known
  // words still gives a single host.
  struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"com.example.LiveSet", kHostLive},   {"Logic Pro", kHostLogic}, {"live logic", kHostLive},
      {"Cubase Nuendo", kHostCubase},       {"", kHostUnknown},       {"vellumtide-host", kHostUnknown},
      {"com.Avid.ProTools", kHostProTools}, {"REAPER64", kHostReaper},
  };
  for (auto c : cases) {
    plug->RecognizeHost(c.name, 3);
    EXPECT_EQ(plug->mHost, c.id) << c.name;
  }
  std::string longName(400, 'x');
  longName += "logic";  // beyond the 255 characters looked at
  // The loop above left mHost at kHostReaper, so this also shows that a failed match overwrites
  // the earlier host.
  plug->RecognizeHost(longName.c_str(), 0);
  EXPECT_EQ(plug->mHost, kHostUnknown);
}

TEST_F(BaseTest, HostIdentifiedOnceAtOpen) {
  EXPECT_NE(plug->mHost, kHostUnidentified);
  // A planted value that a fresh lookup would not give: getting it back shows that IdentifyHost
  // keeps a host once found.
  plug->mHost = kHostLogic;
  EXPECT_EQ(plug->IdentifyHost(), kHostLogic);
}

TEST_F(BaseTest, ChannelConfigurationsAndBuses) {
  ASSERT_EQ(plug->mChannelIO.Count(), 3);
  EXPECT_EQ(plug->mChannelIO.Get(2)->mIn, 4);
  EXPECT_EQ(plug->mChannelIO.Get(2)->mOut, 2);
  EXPECT_EQ(plug->NInChannels(), 4);
  EXPECT_EQ(plug->NOutChannels(), 2);
  // Bus channels are numbered in one row: the main input takes 0 and 1, so the aux input starts at
  // 2 and the total is 4.
  EXPECT_EQ(plug->mInBuses.Get(1)->mPlugChannelStartIdx, 2);
  EXPECT_STREQ(plug->mInputBusLabels.Get(1)->Get(), "aux input");
  EXPECT_STREQ(plug->mOutputBusLabels.Get(0)->Get(), "output");
  EXPECT_EQ(plug->GetBlockSize(), 1024);
  EXPECT_EQ(plug->mPresets.Count(), 0);  // the uninitialised preset is pruned at open
}

TEST_F(BaseTest, ReadParamValuesRoundTripAndShortChunk) {
  // Neighbouring parameters get different values, so a value read into the wrong slot would show;
  // parameter 37 gets 0.37.
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->SetValue((i % 100) * 0.01);
  StateChunk chunk;
  ASSERT_TRUE(plug->WriteState(&chunk));
  EXPECT_EQ(chunk.Size(), 8 * plug->NParams());
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->SetValue(0.5);
  EXPECT_EQ(plug->ReadParamValues(&chunk, 0), chunk.Size());
  EXPECT_EQ(plug->GetParam(37)->Value(), 0.37);

  // One value short: nothing changes.
  StateChunk shortChunk;
  shortChunk.Append(chunk.Data(), chunk.Size() - 8);
  // The first and the last parameter are both watched: the length has to be checked before the
  // first value is stored, or the early ones would change.
  plug->GetParam(0)->SetValue(0.75);
  plug->GetParam(plug->NParams() - 1)->SetValue(0.75);
  EXPECT_EQ(plug->ReadParamValues(&shortChunk, 0), -1);
  EXPECT_EQ(plug->GetParam(0)->Value(), 0.75);
  EXPECT_EQ(plug->GetParam(plug->NParams() - 1)->Value(), 0.75);
  // A negative start comes back unchanged, so the failure of an earlier read passes through this
  // one.
  EXPECT_EQ(plug->ReadParamValues(&chunk, -5), -5);

  // Values are clamped into the range.
  StateChunk wild;
  for (int i = 0; i < plug->NParams(); ++i) wild.Put(i == 3 ? 9.0 : -2.0);
  plug->ReadParamValues(&wild, 0);
  EXPECT_EQ(plug->GetParam(3)->Value(), 1.0);
  EXPECT_EQ(plug->GetParam(4)->Value(), 0.0);
}

TEST_F(BaseTest, PartialReadStoresTheWholeValuesThatFit) {
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->SetValue(0.25);
  StateChunk chunk;
  chunk.Put(int32_t(7));  // a header before the values
  for (int i = 0; i < 10; ++i) chunk.Put(i == 2 ? 3.0 : 0.5);
  chunk.Append("abc", 3);  // part of an eleventh value
  // Ten whole values after the 4-byte header end at 4 + 10 * 8 = 84; the three stray bytes are not
  // consumed.
  EXPECT_EQ(plug->ReadParamValues(&chunk, 4, true), 84);
  EXPECT_EQ(plug->GetParam(9)->Value(), 0.5);
  EXPECT_EQ(plug->GetParam(2)->Value(), 1.0);  // held to the range on the way in
  EXPECT_EQ(plug->GetParam(10)->Value(), 0.25);
  EXPECT_EQ(plug->ReadParamValues(&chunk, 4, false), -1);
}

TEST_F(BaseTest, WriteStateFailsWhenTheChunkCannotGrow) {
  StateChunk chunk;
  KIT_HeapBuf::FailAllocationsAfter(1);  // the first page, then nothing
  bool ok = plug->WriteState(&chunk);
  // The limit is static and outlives this test's chunk, so it must be lifted again or later
  // buffers could not grow.
  KIT_HeapBuf::FailAllocationsAfter(-1);
  EXPECT_FALSE(ok);
  // A value goes in whole or not at all, even when growing fails.
  EXPECT_EQ(chunk.Size() % 8, 0);
  EXPECT_LT(chunk.Size(), 8 * plug->NParams());
}

TEST_F(BaseTest, MatchesStateWithin32BitTolerance) {
  std::vector<double> stored(plug->NParams(), 0.1);
  // Off by 1e-6 everywhere still matches, while a single parameter off by 0.1 does not.
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->SetValue(0.100001);
  EXPECT_TRUE(plug->MatchesState(stored.data(), 0));
  plug->GetParam(9)->SetValue(0.2);
  EXPECT_FALSE(plug->MatchesState(stored.data(), 0));
}

TEST_F(BaseTest, ChangeParamFromEditorRoundsNonDoubles) {
  plug->GetParam(0)->mType = IParam::kTypeNone;  // not yet defined
  plug->DefineEnum(0, "Mode", {"a", "b", "c", "d", "e"}, 1.0, false, "Main");
  EXPECT_EQ(plug->GetParam(0)->mMax, 4.0);
  EXPECT_EQ(plug->GetParam(0)->Value(), 1.0);
  // The editor sends 0..1: 0.6 * 4 = 2.4, which rounds to choice 2. The double below keeps its
  // fraction, 0.123 * 100 = 12.3.
  plug->ChangeParamFromEditor(0, 0.6);
  EXPECT_EQ(plug->GetParam(0)->Value(), 2.0);
  plug->GetParam(1)->DefineDouble("Mix", "%", "", false, 0.0, 0.0, 100.0, 1.0, 1.0);
  plug->ChangeParamFromEditor(1, 0.123);
  EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 12.3);
}

TEST_F(BaseTest, StoreStateAsPresetFillsASlotOnce) {
  auto* preset = new IEffectBase::IPreset;
  preset->mName.Set("empty");
  plug->mPresets.Add(preset);
  EXPECT_TRUE(plug->StoreStateAsPreset(0));
  EXPECT_STREQ(preset->mName.Get(), "user preset 1");
  EXPECT_EQ(preset->mChunk.Size(), 8 * plug->NParams());
  // The slot now holds a state, so it is refused; 1 and -1 lie outside the one-entry list.
  EXPECT_FALSE(plug->StoreStateAsPreset(0));
  EXPECT_FALSE(plug->StoreStateAsPreset(1));
  EXPECT_FALSE(plug->StoreStateAsPreset(-1));
}

TEST_F(BaseTest, DelayLineDelaysByExactlyItsLength) {
  NChanDelayLine line;
  line.mStoredChannels = 2;
  line.mOutChannels = 2;
  ASSERT_TRUE(line.SetDelay(3));
  double in0[5] = {1, 2, 3, 4, 5}, in1[5] = {-1, -2, -3, -4, -5}, out0[5], out1[5];
  double* in[] = {in0, in1};
  double* out[] = {out0, out1};
  line.Process(in, out, 5);
  EXPECT_EQ(std::vector<double>(out0, out0 + 5), (std::vector<double>{0, 0, 0, 1, 2}));
  EXPECT_EQ(std::vector<double>(out1, out1 + 5), (std::vector<double>{0, 0, 0, -1, -2}));
  // The input starts over at 1, but the line still holds 3, 4 and 5 from the last block, and those
  // come out first.
  line.Process(in, out, 2);  // continues where the last block stopped
  EXPECT_EQ(out0[0], 3);
  EXPECT_EQ(out0[1], 4);
  ASSERT_TRUE(line.SetDelay(0));  // no latency: the input itself
  line.Process(in, out, 5);
  EXPECT_EQ(std::vector<double>(out1, out1 + 5), (std::vector<double>{-1, -2, -3, -4, -5}));
}

}  // namespace
