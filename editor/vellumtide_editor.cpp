#include "editor/vellumtide_editor.h"

#include "editor/port_queue.h"
#include "editor/shared_editor_state.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "platform/ui_backend.h"
#include "vector/frame/vp.h"

// The controls belong to the surface, which the plug-in base deletes after
// the editor; the editor itself owns none of them. The thread that builds
// the editor is the one its controls live on.
VellumtideEditor::VellumtideEditor(IEffectBase* plug, EditorModel* model)
    : mPlug(plug),
      mModel(model),
      mEditorThread(std::this_thread::get_id()),
      mPortQueue(std::make_unique<PortQueue>()),
      mClock([] { return PlatformClockNanoseconds(); }),
      mSeedSource([] { return vpReadCycleCounter(); }) {
  mSlotActive.fill(true);
  // The layout copies theme colours into a few text styles: they must be
  // the theme in use, never unset pointers.
  mAppliedTheme = SharedColourTheme().load();
  mThemeColours.Apply(mAppliedTheme);
  mThemeChoice = mAppliedTheme;
  mTapWindow.emplace(mClock, &SharedTapHintTiming());
  mLastTapTimeNs = mClock();
}

VellumtideEditor::~VellumtideEditor() = default;

void VellumtideEditor::SetClock(SteadyClock clock) {
  mClock = std::move(clock);
  mTapWindow.emplace(mClock, &SharedTapHintTiming());
  mLastTapTimeNs = mClock();
}

VellumtideEditor::ControlList* VellumtideEditor::PageList(int32_t page) {
  static constexpr int32_t kPageLists[10] = {kPage0List, kPage1List, kPage2List, kPage3List, kPage4List,
                                             kPage5List, kPage6List, kPage7List, kPage8List, -1};
  if (page < 0 || page > 17) return nullptr;
  if (page == 9) return &mPage9List;
  if (page >= 14) return &mControlLists[size_t(kStepPageBList + page - 14)];
  if (page >= 10) return &mControlLists[size_t(kStepPageAList + page - 10)];
  return &mControlLists[size_t(kPageLists[page])];
}

double VellumtideEditor::ParamValue(int32_t paramIdx) const {
  const IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  return p ? p->Value() : 0.0;
}
