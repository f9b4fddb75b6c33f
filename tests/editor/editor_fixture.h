#pragma once
// A plug-in base with the plug-in's 1095 parameters (plain 0..1 values), a
// model that records what the editor asks of it, and an editor built on
// them from pictures of the image table's sizes (no files needed), with
// every picture request recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "editor/image_table.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "gui/igraphics_mac.h"

namespace editortest {

class FakePlug : public IEffectBase {
 public:
  FakePlug();
  void BeginParamGesture(int32_t) override {}
  void NotifyHostParamValue(int32_t, double) override {}
  void EndParamGesture(int32_t) override {}
  void NotifyHostPresetChanged() override {}
  int32_t HostSamplePosition() override { return 0; }
  double HostTempo() override { return 120.0; }
  void HostTimeSignature(int32_t* n, int32_t* d) override { *n = *d = 4; }
  void ReadHostTransport(HostTimeInfo*) override {}
  void HandleEditorResize() override {}
  bool SendMidiMessage(IMidiMsg*) override { return false; }
};

class FakeModel : public EditorModel {
 public:
  int32_t ColourTheme() const override { return 0; }
  void SetColourTheme(int32_t) override {}
  int32_t CurrentPage() const override { return 2; }
  int32_t Page2Target() const override { return 2; }
  void ShowPage(int32_t) override {}
  double Attenuation() const override { return 1.0; }
  void SetAttenuation(double) override {}
  bool DryMuted() const override { return false; }
  void SetDryMuted(bool) override {}
  int32_t TapMask(int32_t) const override { return 0; }
  void SetTapMask(int32_t, int32_t) override {}
  bool TapStepFlag(int32_t, int32_t) const override { return false; }
  int32_t StepFxMask(int32_t) const override { return 0; }
  void SetStepFxMask(int32_t, int32_t) override {}
  int32_t StepModMask(int32_t, int32_t) const override { return 0; }
  void SetStepModMask(int32_t, int32_t, int32_t) override {}
  int32_t TapQuantSteps(int32_t, int32_t) const override { return 0; }
  int32_t GateQuantSteps(int32_t) const override { return 0; }
  bool SlotPicked(int32_t) const override { return false; }
  void SetSlotPicked(int32_t, bool) override {}
  std::atomic<int32_t>* LastPressedParamTarget() override { return &lastPressed; }
  int32_t ReadoutParam() const override { return lastPressed.load(); }
  void SetReadoutParam(int32_t p) override { lastPressed.store(p); }
  void ChangeParamFromEditor(int32_t, double) override {}
  void ApplyUserValue(int32_t, double) override {}
  void ToggleExclusivePair(int32_t follower) override { calls.push_back("pair " + std::to_string(follower)); }
  void StepChoiceParam(int32_t lfo, bool up) override {
    calls.push_back("choice " + std::to_string(lfo) + (up ? " up" : " down"));
  }
  void LoadNextPreset() override {}
  void LoadPreviousPreset() override {}
  void ChoosePresetFromMenu() override {}
  void SavePresetFromDialog() override {}
  void OpenPresetsFolder() override {}
  int32_t TakePendingMessage() override { return 0; }

  std::vector<std::string> calls;
  std::atomic<int32_t> lastPressed{-1};
};

struct ImageRequest {
  int32_t id;
  std::string file;
  int32_t frames;
};

// The picture of a table row as a loader would give it: the row's size,
// the requested frame count, no pixels.
BitmapDescriptor TablePicture(int32_t id, int32_t frames);

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The surface's controls in list order.
  std::vector<IGuiControl*> Controls() const;

  std::unique_ptr<FakePlug> plug;
  FakeModel model;
  std::unique_ptr<VellumtideEditor> editor;
  IGraphicsMac* g = nullptr;
  std::vector<ImageRequest> requests;
  // Whether this layout loaded the process's effect icons.
  bool filledIcons = false;
};

}  // namespace editortest
