#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/igraphics.h"

namespace {

// Records what reaches each control, in the order it arrives.
std::vector<std::string> gLog;

struct LoggingControl : IControl {
  explicit LoggingControl(std::string name, int32_t param) : name(std::move(name)) { BindParam(param); }
  void ReceivePluginValue(double v) override { gLog.push_back(name + "=" + std::to_string(v)); }
  void ReceiveAuxValue(int32_t aux, double v) override {
    gLog.push_back(name + ".aux" + std::to_string(aux) + "=" + std::to_string(v));
  }
  std::string name;
};

struct Surface : IGraphics {
  Surface() : IGraphics(nullptr, 10, 10, 25) {}
  NSView* OpenEditorView(NSView*) override { return nullptr; }
};

std::vector<std::string> Update(Surface& g, int32_t param, double v) {
  gLog.clear();
  g.UpdateControlsForParam(param, true, v);
  return gLog;
}

TEST(IGraphicsBindings, UpdatesReachTheBoundControlsInOrderAndFollowChanges) {
  Surface g;
  auto* a = new LoggingControl("a", 3);
  auto* b = new LoggingControl("b", 5);
  b->AddAuxParam(3);
  b->AddAuxParam(3);  // only the first slot of a parameter hears it
  auto* c = new LoggingControl("c", 3);
  g.AttachControl(a);
  g.AttachControl(b);
  g.AttachControl(c);
  using V = std::vector<std::string>;
  EXPECT_EQ(Update(g, 3, 0.5), (V{"a=0.500000", "b.aux0=0.500000", "c=0.500000"}));
  EXPECT_EQ(Update(g, 5, 1.0), (V{"b=1.000000"}));
  EXPECT_EQ(Update(g, 4, 1.0), V{});
  EXPECT_EQ(Update(g, -1, 1.0), V{});
  EXPECT_EQ(Update(g, 1000, 1.0), V{});

  // A control bound to another parameter after the first update.
  a->BindParam(4);
  EXPECT_EQ(Update(g, 4, 0.25), (V{"a=0.250000"}));
  EXPECT_EQ(Update(g, 3, 0.25), (V{"b.aux0=0.250000", "c=0.250000"}));

  // A control put in front of the others outside AttachControl.
  auto* d = new LoggingControl("d", 3);
  ASSERT_TRUE(g.mControls.Insert(0, d));
  g.ControlsChanged();
  EXPECT_EQ(Update(g, 3, 0.0), (V{"d=0.000000", "b.aux0=0.000000", "c=0.000000"}));
}

}  // namespace
