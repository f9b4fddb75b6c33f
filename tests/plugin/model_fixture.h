#pragma once
// The plug-in model with a recording editor port, and a writer of state
// blocks of any version laid out field by field (independently of the
// plug-in's own writer).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/vellumtide.h"
#include "recording_editor_port.h"

// An instance with a recording port.
struct Model {
  RecordingEditorPort port;
  std::unique_ptr<Vellumtide> plug = std::make_unique<Vellumtide>(IPlugInstanceInfo{}, &port);

  IParam& Param(int32_t i) { return *plug->GetParam(i); }
  // The host's set-parameter call, off the rendering thread.
  void Set(int32_t i, double v) { ASSERT_EQ(plug->SetParameter(UInt32(i), kAUScopeGlobal, Float32(v)), noErr); }
  std::vector<double> Values() {
    std::vector<double> v;
    for (int32_t i = 0; i < kNumParams; ++i) v.push_back(plug->GetParam(i)->Value());
    return v;
  }
  // The state block the instance writes.
  std::vector<uint8_t> Saved() {
    StateChunk c;
    EXPECT_TRUE(plug->WriteState(&c));
    return std::vector<uint8_t>(c.Data(), c.Data() + c.Size());
  }
  // ReadState's result for a block.
  int32_t Restore(const std::vector<uint8_t>& bytes) {
    StateChunk c;
    c.Append(bytes.data(), int64_t(bytes.size()));
    return plug->ReadState(&c, 0);
  }
};

// The fields of a block of any version, written in their order; a version
// without the theme or attenuation field leaves it out.
struct TestBlock {
  int32_t version = 0x10200;
  int32_t theme = 0;
  int32_t page = 2;
  double attenuation = 1.0;
  std::string name, bank;
  int32_t checked = -1;
  std::string key;
  int32_t readout = -1;
  int32_t tapMasks[8] = {};
  int32_t stepFxMasks[4] = {};
  int32_t stepModMasks[8] = {};  // as the block interleaves them
  uint8_t dryMute = 0;
  std::vector<double> values;  // written as given (any count)
};

inline std::vector<uint8_t> BlockBytes(const TestBlock& s) {
  std::vector<uint8_t> b;
  auto put = [&b](const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  };
  auto i32 = [&put](int32_t v) { put(&v, 4); };
  auto text = [&](const std::string& t) {
    i32(int32_t(t.size()));
    put(t.data(), t.size());
  };
  i32(s.version);
  if (s.version >= 0x1015C) i32(s.theme);
  i32(s.page);
  if (s.version >= 0x10101) put(&s.attenuation, 8);
  text(s.name);
  text(s.bank);
  i32(s.checked);
  text(s.key);
  i32(s.readout);
  for (int32_t m : s.tapMasks) i32(m);
  for (int32_t m : s.stepFxMasks) i32(m);
  for (int32_t m : s.stepModMasks) i32(m);
  put(&s.dryMute, 1);
  for (double v : s.values) put(&v, 8);
  return b;
}

// Every parameter's default, as a block's values.
inline std::vector<double> DefaultValues(Vellumtide& plug) {
  std::vector<double> v;
  for (int32_t i = 0; i < kNumParams; ++i) v.push_back(plug.GetParam(i)->mDefault);
  return v;
}
