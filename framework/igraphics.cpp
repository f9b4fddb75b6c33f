/*
 * Hands a parameter's value to the controls bound to it through an index, not a walk over all
 * controls. Changes to the list or a binding only move counters; the next update compares them
 * with those noted at the last build and rebuilds the index before reading it.
 */
#include "framework/igraphics.h"

#include <algorithm>
#include <utility>

#include "framework/ieffect_base.h"

IGraphics::~IGraphics() {
  mControls.RemoveAllItems(true);
  mControls.FreeBlock();
}

void IGraphics::AttachControl(IControl* control) {
  if (!mControls.Add(control)) delete control;
  ControlsChanged();
}

bool IGraphics::BindingIndexCurrent() const {
  // The count catches a list that grew or shrank without ControlsChanged, and its initial -1
  // forces the first build.
  return mIndexedControlsGeneration == mControlsGeneration && mIndexedControlCount == mControls.Count() &&
         mIndexedBindingGeneration == IControl::BindingGeneration();
}

void IGraphics::RebuildBindingIndex() {
  mIndexedControlsGeneration = mControlsGeneration;
  mIndexedControlCount = mControls.Count();
  mIndexedBindingGeneration = IControl::BindingGeneration();
  // Bindings of each control in control order: its own parameter first, then
  // the first auxiliary slot per parameter, as the updates visit them.
  std::vector<std::pair<int32_t, Binding>> found;
  int32_t top = -1;
  for (int32_t i = 0; i < mControls.Count(); ++i) {
    const IControl* c = mControls.Get(i);
    if (c->ParamIdx() >= 0) found.push_back({c->ParamIdx(), {i, -1}}), top = std::max(top, c->ParamIdx());
    for (int32_t a = 0; a < c->AuxParamCount(); ++a) {
      const int32_t idx = c->AuxParamIdx(a);
      bool earlier = false;
      for (int32_t b = 0; b < a && !earlier; ++b) earlier = c->AuxParamIdx(b) == idx;
      if (idx >= 0 && !earlier) found.push_back({idx, {i, a}}), top = std::max(top, idx);
    }
  }
  // Counting sort by parameter keeps control order within each parameter.
  mBindingStart.assign(size_t(top) + 2, 0);
  // Counting one slot up lets the running sum turn counts into starts: bindings to 0, 2 and 2 give
  // 0,1,0,2, then 0,1,1,3, so parameter 2 owns entries 1 and 2.
  for (const auto& f : found) ++mBindingStart[size_t(f.first) + 1];
  for (size_t p = 1; p < mBindingStart.size(); ++p) mBindingStart[p] += mBindingStart[p - 1];
  mBindings.assign(found.size(), Binding{});
  std::vector<int32_t> next(mBindingStart.begin(), mBindingStart.end() - 1);
  for (const auto& f : found) mBindings[size_t(next[size_t(f.first)]++)] = f.second;
}

void IGraphics::UpdateControlsForParam(int32_t paramIdx, bool normalised, double value) {
  IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  if (!normalised && p) value = p->ToNormalized(value);
  if (!BindingIndexCurrent()) RebuildBindingIndex();
  // The table ends at the highest bound parameter; with no bindings it is a single 0 and every
  // index returns here.
  if (paramIdx < 0 || size_t(paramIdx) + 1 >= mBindingStart.size()) return;
  for (int32_t e = mBindingStart[size_t(paramIdx)]; e < mBindingStart[size_t(paramIdx) + 1]; ++e) {
    const Binding b = mBindings[size_t(e)];
    IControl* c = mControls.Get(b.control);
    if (b.aux < 0) c->ReceivePluginValue(value);
    else c->ReceiveAuxValue(b.aux, value);
  }
}
