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

#include "editor/editor_port.h"
#include "plugin/vellumtide.h"

// Every call as one line of text, with the thread it came on.
class RecordingEditorPort : public EditorPort {
 public:
  struct Call {
    std::string text;
    std::thread::id thread;
  };

  void ApplyTheme(int32_t theme) override { Add("theme " + std::to_string(theme)); }
  void ShowPage(int32_t page) override { Add("page " + std::to_string(page)); }
  void ShowMessage(int32_t code) override { Add("message " + std::to_string(code)); }
  void ShowPresetName(std::string_view name) override { Add("name " + std::string(name)); }
  void ShowPresetBank(std::string_view bank) override { Add("bank " + std::string(bank)); }
  void SetAttenuationKnob(double value) override { Add("attenuation " + std::to_string(value)); }
  void SetDryMute(bool muted) override { Add(std::string("dry mute ") + (muted ? "on" : "off")); }
  void SetTapStepButtons(int32_t row, std::span<const uint8_t, 16> flags) override {
    std::string bits;
    for (uint8_t f : flags) bits += f ? '1' : '0';
    Add("tap row " + std::to_string(row) + " " + bits);
  }
  void ReapplyStepButtons(int32_t kind) override { Add("reapply " + std::to_string(kind)); }
  void UpdateLineModeControls(int32_t line) override { Add("line mode " + std::to_string(line)); }
  void TickNotifications() override { Add("tick"); }
  void SetListenSwitch(int32_t follower, bool on) override {
    Add("listen " + std::to_string(follower) + (on ? " on" : " off"));
  }
  void SetLfoWaveMenu(int32_t lfo, double normalised) override {
    Add("wave menu " + std::to_string(lfo) + " " + std::to_string(normalised));
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Call& c : Calls()) out.push_back(c.text);
    return out;
  }
  bool Saw(const std::string& text) {
    for (const Call& c : Calls())
      if (c.text == text) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
  }

 private:
  void Add(std::string text) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back({std::move(text), std::this_thread::get_id()});
  }
  std::mutex mMutex;
  std::vector<Call> mCalls;
};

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
