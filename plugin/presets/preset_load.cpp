// Loading a preset: the file is read, its step values and labels taken,
// then every parameter gets its value from the file (migrated when the file
// is older) or its default, and an older file is rewritten in today's
// format.
#include <deque>
#include <mutex>
#include <unordered_map>

#include "plugin/presets/preset_labels.h"
#include "plugin/presets/preset_migration.h"
#include "plugin/vellumtide.h"

namespace {

constexpr std::string_view kPresetExtension = ".txt";
constexpr std::string_view kNoFileText = "NO FILE";
constexpr std::string_view kWrongFileText = "WRONG FILE";

}  // namespace

std::optional<Vellumtide::PresetRewrite> Vellumtide::LoadPresetKey(const std::string& key) {
  const std::string relative = key + std::string(kPresetExtension);
  // Without a presets root nothing is ever looked for at the top of the
  // file system.
  const std::string path = mPresetPaths.root.empty() ? std::string() : mPresetPaths.root + relative;
  // The file is read before anything changes; only a preset file changes
  // anything.
  const PresetFileRead read = ReadPresetFileAt(path, kEditorPageCount);
  mLastLoadStatus = read.status;
  mLastLoadRefusal = read.refusal;
  mLastLoadRewritten = false;
  mLastLoadNotRewritten.clear();
  std::optional<PresetFileContents> upgrade;
  {
    // The audio thread sees either the old settings or silence until the
    // new ones are complete: its render calls cannot take the structure lock
    // meanwhile and output silence.
    KIT_Lock lock(mMutex);
    std::lock_guard<std::recursive_mutex> edit(mEngine.EditLock());
    std::lock_guard<std::recursive_mutex> structure(mEngine.StructureLock());
    if (read.status != PresetReadStatus::kRead) {
      ShowPresetNameLabel(std::string(read.status == PresetReadStatus::kNoFile ? kNoFileText : kWrongFileText));
      mEngine.presetLoading.exchange(0);
    } else {
      TakeReadPreset(relative, read);
      upgrade = ApplyLoadedPreset(read);
    }
  }
  if (read.status != PresetReadStatus::kRead) {
    // Every instance rescans before its next step or menu choice.
    ++TheSharedPresets().generation;
    return std::nullopt;
  }
  // An older file is rewritten once, in today's format, with the values just
  // applied; a failure leaves it as it was, to be migrated again next time.
  // A file that stopped at a bad token keeps its bytes: the values after the
  // token were not read, and a rewrite would replace them with defaults.
  if (!upgrade) {
    mLastLoadNotRewritten = "only files of version " + std::to_string(kLastMigratedPresetVersion) +
                            " or older are rewritten";
  } else if (!read.parsedToEnd) {
    mLastLoadNotRewritten = "the file was left as it was because it did not parse to its end";
  } else {
    return PresetRewrite{path, std::move(*upgrade), read.identity};
  }
  return std::nullopt;
}

void Vellumtide::RewriteLoadedPreset(const std::optional<PresetRewrite>& rewrite) {
  if (!rewrite) return;
  // Only the file read is replaced: a save made since (by another instance
  // or program) stays, and the rewrite says why it was left.
  vtfile::ReplacingFile file(vtfile::TempNames::kPreset, mPendingFileHook);
  file.RequireUnchanged(rewrite->read);
  std::string reason;
  mLastLoadRewritten = file.Prepare(rewrite->path, &reason) && WritePresetFile(file, rewrite->contents, &reason);
  if (!mLastLoadRewritten)
    mLastLoadNotRewritten = file.TargetChanged() ? reason : "the file could not be rewritten: " + reason;
}

void Vellumtide::TakeReadPreset(const std::string& relativePath, const PresetFileRead& read) {
  mEngine.presetLoading.exchange(1);
  mPresetFileVersion = read.version;

  // Every read starts the step masks from nothing.
  mPort->RefreshStepDisplays();
  for (int32_t line = 0; line < 4; ++line) SetStepFxMask(line, 0);
  for (auto& lane : mStepModMasks)
    for (auto& mask : lane) mask.store(0);
  mPort->ReapplyStepButtons(1);
  mPort->ReapplyStepButtons(2);

  for (int32_t row = 0; row < 8; ++row)
    if (read.tapMasks[size_t(row)]) ApplyTapMaskRow(row, *read.tapMasks[size_t(row)]);
  if (read.lastPage) {
    mPresetLastPage = *read.lastPage;
    mPage2Target.store(*read.lastPage >= 10 ? *read.lastPage : 2);
  }
  for (int32_t line = 0; line < 4; ++line) SetStepFxMask(line, read.stepFxMasks[size_t(line)]);
  for (size_t k = 0; k < read.stepModMasks.size(); ++k) mStepModMasks[k / 4][k % 4].store(read.stepModMasks[k]);

  ShowPresetBank(relativePath);
  mPresetName = PresetDisplayName(relativePath);
  ShowPresetNameLabel(mPresetName);
}

std::optional<PresetFileContents> Vellumtide::ApplyLoadedPreset(const PresetFileRead& read) {
  mEngine.restartFade.store(1);
  const int32_t version = read.version;
  const bool migrate = version <= kLastMigratedPresetVersion;
  PresetMigrationFlags flags;

  // The file's values by key, in file order: parameters that share a key
  // take them in index order.
  std::unordered_map<std::string, std::deque<float>> loaded;
  for (const auto& [key, value] : read.params) loaded[key].push_back(value);

  for (int32_t i = 0; i < kNumParams; ++i) {
    IParam& p = *GetParam(i);
    auto found = loaded.find(mParamKeys[size_t(i)]);
    if (found == loaded.end() || found->second.empty()) {
      p.SetValue(p.mDefault);
    } else {
      std::optional<float> v = found->second.front();
      found->second.pop_front();
      if (migrate) v = MigratePresetValue(i, *v, version, flags);
      p.SetValue(v ? ClampForStore(i, double(*v)) : p.mDefault);
    }
    HandleParameterChange(i);
  }
  if (migrate) {
    // A tapped line with the MIX route fed back more than it does today.
    for (int32_t line = 0; line < 4; ++line) {
      if (!flags.ScalesFeedback(line)) continue;
      IParam& feedback = *GetParam(pidx::kFeedback + line);
      feedback.SetValue(feedback.Clamped(feedback.Value() * kMigratedFeedbackScale));
      HandleParameterChange(pidx::kFeedback + line);
    }
  }

  // The listen switches go off.
  for (int32_t u = 0; u < 2; ++u) mPort->SetListenSwitch(u, false);
  for (int32_t u = 0; u < 2; ++u) {
    mEnvListen[size_t(u)].store(0);
    mEngine.SetEnvelopeListen(u, false);
  }
  RefreshParamControls();
  const int32_t page = mPresetLastPage.value_or(mCurrentPage.load());
  mCurrentPage.store(page);
  ShowPage(page);
  mPort->ReapplyStepButtons(1);
  mPort->ReapplyStepButtons(2);
  mPort->ShowHeaderReadout("", "", "", "");
  mLastPressedParam.store(-1);
  std::optional<PresetFileContents> upgrade;
  if (migrate) upgrade = CurrentPresetContents();
  mEngine.ClearAllDsp();
  mPort->TickNotifications();
  // The lines the preset switched on write their memory from the first
  // block on.
  mEngine.RunMemoryTasks();
  mEngine.presetLoading.exchange(0);
  for (int32_t line = 0; line < 4; ++line) mPort->UpdateLineModeControls(line);
  mEngine.tempoChangedForEditor.store(1);
  return upgrade;
}
