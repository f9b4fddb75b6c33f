#include "editor/vellumtide_editor.h"

// The controls belong to the surface, which the plug-in base deletes after
// the editor; the editor itself owns none of them.
VellumtideEditor::VellumtideEditor(IEffectBase* plug, EditorModel* model) : mPlug(plug), mModel(model) {
  mSlotActive.fill(true);
}

VellumtideEditor::~VellumtideEditor() = default;

VellumtideEditor::ControlList* VellumtideEditor::PageList(int32_t page) {
  static constexpr int32_t kPageLists[10] = {kPage0List, kPage1List, kPage2List, kPage3List, kPage4List,
                                             kPage5List, kPage6List, kPage7List, kPage8List, -1};
  if (page < 0 || page > 17) return nullptr;
  if (page == 9) return &mPage9List;
  if (page >= 14) return &mControlLists[size_t(kStepPageBList + page - 14)];
  if (page >= 10) return &mControlLists[size_t(kStepPageAList + page - 10)];
  return &mControlLists[size_t(kPageLists[page])];
}
