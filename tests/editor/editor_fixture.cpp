/*
 * Builds an editor on a fake plug-in and model for each test. SetUp gives the layout a picture
 * loader that logs each request before answering it from the image table, so a test can look at
 * both the requests and the controls.
 */
#include "editor_fixture.h"

#include <cstdio>

#include "shared/slot_effect_icons.h"

namespace editortest {

FakePlug::FakePlug()
    : IEffectBase(1095, 1, "2-2", "Fake", "Fake", "Maker", 0x46616b65, 0x4d616b72, 0x00010000, 0) {
  for (int32_t i = 0; i < 1095; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%d", i);
    GetParam(i)->DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 0.01, 1.0);
  }
}

BitmapDescriptor TablePicture(int32_t id, int32_t frames) {
  for (const EditorImage& e : EditorImages)
    if (e.id == id) return BitmapDescriptor{nullptr, e.width, e.height, frames, false};
  return BitmapDescriptor{nullptr, 0, 0, frames, false};
}

void EditorTest::SetUp() {
  plug = std::make_unique<FakePlug>();
  editor = std::make_unique<VellumtideEditor>(plug.get(), &model);
  g = new IGraphicsMac(plug.get(), 1240, 620, 25, "com.example.editor-test");
  // The icons outlive a single test, so a later layout in the same process can find them filled;
  // only a change from zero width counts.
  const bool iconsBefore = SlotEffectIcons[0].width != 0;
  editor->BuildEditorLayout(g, [this](int32_t id, std::string_view file, int32_t frames) {
    requests.push_back({id, std::string(file), frames});
    return TablePicture(id, frames);
  });
  filledIcons = !iconsBefore && SlotEffectIcons[0].width != 0;
  // The base must hold g by now, since deleting plug is what frees it.
  ASSERT_EQ(plug->GetGUI(), g);
}

void EditorTest::TearDown() {
  // The editor goes first, as in the plug-in; the base deletes the surface.
  editor.reset();
  plug.reset();
}

std::vector<IGuiControl*> EditorTest::Controls() const {
  std::vector<IGuiControl*> out;
  for (int32_t i = 0; i < g->NControls(); ++i) out.push_back(g->GetControl(i));
  return out;
}

}  // namespace editortest
