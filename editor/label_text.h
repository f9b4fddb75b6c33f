#pragma once
// Text labels the editor rewrites often (preset names, the header readout,
// the tempo, captions): a label is rewritten and redrawn only when its
// text changes.
#include <cstdint>
#include <string_view>

// Label: any control with a KIT_String mStr (ITextControl, IMyTextControl).
template <class Label>
void ShowLabelText(Label* label, std::string_view text) {
  if (!label || std::string_view(label->mStr.Get()) == text) return;
  label->mStr.Set(text.data(), int64_t(text.size()));
  label->MarkChanged(false);
}
