// Writing and restoring the state block the host keeps in its project.
#include <cstring>
#include <mutex>
#include <vector>

#include "plugin/params/lfo_rate.h"
#include "plugin/state/state_block.h"
#include "plugin/presets/preset_labels.h"
#include "plugin/vellumtide.h"

namespace {

constexpr int32_t kNewerStateMessage = 7;

}  // namespace

bool Vellumtide::WriteState(StateChunk* chunk) {
  RunParamQueue();
  KIT_Lock lock(mMutex);
  StateFields f;
  f.theme = mColourTheme.load();
  f.page = mCurrentPage.load();
  f.attenuation = mAttenuation.load();
  f.presetName = mPresetName;
  f.presetBank = mPresetBank;
  f.menuKey = mPresetMenu.MenuKey(nullptr);
  f.checkedItem = mPresetMenu.CurrentChosenItem();
  f.readoutParam = mLastPressedParam.load();
  for (size_t r = 0; r < f.tapMasks.size(); ++r) f.tapMasks[r] = mTapMasks[r].load();
  for (size_t l = 0; l < f.stepFxMasks.size(); ++l) f.stepFxMasks[l] = mStepFxMasks[l].load();
  for (size_t k = 0; k < 2; ++k)
    for (size_t l = 0; l < 4; ++l) f.stepModMasks[k][l] = mStepModMasks[k][l].load();
  f.dryMute = mDryMuted.load() ? 1 : 0;
  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int32_t i = 0; i < NParams(); ++i) values[size_t(i)] = GetParam(i)->Value();
  return WriteStateBlock(f, values, chunk);
}

void Vellumtide::ResetValuesForBlock(const StateChunk& chunk, int64_t valuesPos, int32_t valueCount) {
  for (int32_t i = 0; i < NParams(); ++i) {
    IParam& p = *GetParam(i);
    p.SetValue(p.mDefault);
  }
  for (int32_t u = 0; u < 4; ++u) {
    const int32_t sync = pidx::kLfoSync + u;
    double syncValue = 0.0;
    if (sync < valueCount) std::memcpy(&syncValue, chunk.Data() + valuesPos + 8 * int64_t(sync), sizeof syncValue);
    GetParam(pidx::kLfoRate + u)->SetValue(LfoRateRangeFor(LfoSyncIsSynced(syncValue)).defaultValue);
  }
}

// The preset menu's mark of a restored block: the menu registered under the
// key (the current menu for an empty key) gets the check mark on the item
// alone (none for -1). A key no menu has, or an item the menu does not have,
// leaves the mark as it is.
void Vellumtide::ApplyMenuMark(const std::string& key, int32_t checkedItem) {
  IPopupMenu* menu = mPresetMenu.FindMenu(key);
  if (!menu || checkedItem < -1 || checkedItem >= menu->NItems()) return;
  mPresetMenu.MoveCheckMark(menu, checkedItem);
}

std::string Vellumtide::PresetMenuKey() const {
  KIT_Lock lock(const_cast<KIT_Mutex&>(mMutex));
  return mPresetMenu.MenuKey(nullptr);
}

int32_t Vellumtide::PresetMenuItem() const {
  KIT_Lock lock(const_cast<KIT_Mutex&>(mMutex));
  return mPresetMenu.CurrentChosenItem();
}

int32_t Vellumtide::ReadState(const StateChunk* chunk, int32_t startPos) {
  RunParamQueue();
  // Nothing is looked at or changed before the mutex is held, and nothing
  // changes until the whole block has been read and accepted.
  KIT_Lock lock(mMutex);
  if (!chunk) return 0;
  const ParsedState parsed = ParseStateBlock(*chunk, startPos, NParams());
  if (parsed.status == StateStatus::kNewer) {
    ShowMessageCode(kNewerStateMessage);
    return 0;
  }
  if (parsed.status != StateStatus::kAccepted) return 0;
  const StateFields& f = parsed.fields;

  // Render calls output silence while the block is applied.
  // The engine's lock order: the slot lists' edit lock before the structure
  // lock (the rebuilds of the pass take both).
  std::lock_guard<std::recursive_mutex> edit(mEngine.EditLock());
  std::lock_guard<std::recursive_mutex> structure(mEngine.StructureLock());
  mEngine.stateLoading.store(1);
  mLoadStateVersion.store(f.version < kStateVersion ? f.version : 0);
  // A theme or page the editor does not have keeps the current one.
  if (f.hasTheme && f.theme >= 0 && f.theme < kColourThemeCount) mColourTheme.store(f.theme);
  ResetValuesForBlock(*chunk, parsed.valuesPos, parsed.valueCount);
  const bool pageValid = f.page >= 0 && f.page < kEditorPageCount;
  const int32_t page = pageValid ? f.page : mCurrentPage.load();
  if (pageValid) mPage2Target.store(page > 9 ? page : 2);
  SetAttenuation(f.hasAttenuation ? f.attenuation : 1.0);
  mPresetName = f.presetName;
  mPresetBank = f.presetBank;
  mLastPressedParam.store(f.readoutParam >= -1 && f.readoutParam < kNumParams ? f.readoutParam : -1);
  for (size_t r = 0; r < f.tapMasks.size(); ++r) mTapMasks[r].store(f.tapMasks[r]);
  for (size_t l = 0; l < f.stepFxMasks.size(); ++l) SetStepFxMask(int32_t(l), f.stepFxMasks[l]);
  for (size_t k = 0; k < 2; ++k)
    for (size_t l = 0; l < 4; ++l) mStepModMasks[k][l].store(f.stepModMasks[k][l]);
  mDryMuted.store(f.dryMute ? 1 : 0);

  // An older block may end inside the values: those present are applied,
  // the later parameters keep their defaults.
  const int32_t result = ReadParamValues(chunk, int32_t(parsed.valuesPos), f.version != kStateVersion);

  // An empty name or bank leaves its label as it is. The members keep the
  // texts as they came, so that the next state block holds them unchanged.
  if (!mPresetName.empty()) ShowPresetNameLabel(RestoredNameLabel(mPresetName));
  if (!mPresetBank.empty()) ShowPresetBankLabel(RestoredBankLabel(mPresetBank));
  ApplyMenuMark(f.menuKey, f.checkedItem);
  SetDryMuted(mDryMuted.load() != 0);
  RefreshParamControls();
  // The migration has run once, in the pass over all values: re-running the
  // readout parameter must not migrate it a second time.
  mLoadStateVersion.store(0);
  if (int32_t readout = mLastPressedParam.load(); readout >= 0) HandleParameterChange(readout);
  for (int32_t r = 0; r < 8; ++r) ApplyTapMaskRow(r, mTapMasks[size_t(r)].load());
  mCurrentPage.store(page);
  ApplyColourTheme(mColourTheme.load());
  ShowPage(page);
  mMapping.ReapplyStepButtons(1);
  mMapping.ReapplyStepButtons(2);
  mPort->TickNotifications();
  // The lines the state switched on write their memory from the first
  // block on.
  mEngine.RunMemoryTasks();
  mEngine.stateLoading.store(0);
  for (int32_t line = 0; line < 4; ++line) mPort->UpdateLineModeControls(line);
  mEngine.ClearAllDsp();
  return result;
}
