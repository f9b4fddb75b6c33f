// The preset actions of the editor: next and previous preset, a choice from
// the preset menu, saving the current settings, opening the presets folder.
// Each runs on the host's main thread. Prompts (menu, save panel, folder)
// are answered by a queued scripted answer when there is one, else by the
// editor; no lock is held while the editor waits for the user.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_labels.h"
#include "plugin/presets/preset_messages.h"
#include "plugin/vellumtide.h"
#include "shared/file_replace.h"

namespace {

constexpr std::string_view kProposedName = "New Preset";
constexpr std::string_view kExtension = "txt";
constexpr std::string_view kFactoryFolderName = "factory Presets";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void Vellumtide::StepPreset(bool forward) {
  RunParamQueue();
  std::optional<PresetRewrite> rewrite;
  {
    std::lock_guard<std::mutex> presets(TheSharedPresets().lock);
    rewrite = StepPresetLocked(forward);
  }
  RewriteLoadedPreset(rewrite);
}

std::optional<Vellumtide::PresetRewrite> Vellumtide::StepPresetLocked(bool forward) {
  SharedPresets& shared = TheSharedPresets();
  CheckPresetGeneration();
  const std::vector<PresetEntry>& steps = shared.lists.steps;
  if (steps.empty() || PresetLoading()) return std::nullopt;

  std::string key;
  {
    KIT_Lock lock(mMutex);
    key = mPresetMenu.CheckedPath();
  }
  if (key.empty()) {
    key = forward ? steps.front().key : steps.back().key;
  } else {
    const auto at = std::find_if(steps.begin(), steps.end(), [&key](const PresetEntry& e) { return e.key == key; });
    // A checked preset no longer in the list is loaded again.
    if (at != steps.end()) {
      const int64_t n = int64_t(steps.size());
      int64_t j = (at - steps.begin()) + (forward ? 1 : -1);
      if (j < 0) j = n - 1;
      if (j >= n) j = 0;
      key = steps[size_t(j)].key;
    }
  }
  {
    KIT_Lock lock(mMutex);
    if (auto item = mPresetMenu.FindPreset(key)) mPresetMenu.MoveCheckMark(item->menu, item->index);
  }
  return LoadPresetKey(key);
}

void Vellumtide::ChoosePresetFromMenu() {
  RunParamQueue();
  SharedPresets& shared = TheSharedPresets();
  {
    std::lock_guard<std::mutex> presets(shared.lock);
    CheckPresetGeneration();
  }
  // Only this thread rebuilds this instance's menu, so the tree stays while
  // the user looks at it.
  std::optional<PopupMenuChoice> choice;
  if (auto scripted = mPresetAnswers.TakeMenuAnswer()) {
    KIT_Lock lock(mMutex);
    if (*scripted) choice = mPresetMenu.FindPreset(**scripted);
  } else {
    choice = mPort->RunPopupMenu(mPresetMenu.Root());
  }

  std::optional<PresetRewrite> rewrite;
  {
    std::lock_guard<std::mutex> presets(shared.lock);
    std::string key;
    {
      KIT_Lock lock(mMutex);
      // Only a preset of this tree counts as a choice.
      if (choice && !mPresetMenu.IsPresetChoice(*choice)) choice.reset();
      if (!choice) {
        mPresetMenu.SetCurrentMenu(mPresetMenu.CheckedMenu());
        return;
      }
      mPresetMenu.MoveCheckMark(choice->menu, choice->index);
      key = mPresetMenu.CheckedPath();
    }
    rewrite = LoadPresetKey(key);
  }
  RewriteLoadedPreset(rewrite);
}

void Vellumtide::SavePresetFromDialog() {
  RunParamQueue();
  std::string path;
  if (auto scripted = mPresetAnswers.TakeFileAnswer())
    path = *scripted;
  else
    path = mPort->AskForFile(kProposedName, FileDialogMode::kSave, mPresetPaths.userPresets, kExtension);
  if (!path.empty()) SavePresetTo(path);
  // On every path, a cancelled dialog included.
  mPort->ReleaseSavePresetButton();
}

// Whether a save to the path lands in the factory folder: the path's text
// (normalised) below the factory folder's text, or the file really
// written (target, canonical) below the factory folder's canonical form or
// below the canonical root's factory folder by its text, each compared as
// the beginning of the path with case ignored. A factory folder that is a
// link, a path through a link or "..", and a factory folder cased otherwise
// below a root reached through a link or a relative path, are caught by one
// of them. Without a presets root nothing is a preset folder. A canonical
// form that cannot be had for another reason than a missing folder makes
// the answer unknown (nullopt).
std::optional<bool> Vellumtide::InFactoryFolder(const std::string& path, const std::string& target,
                                                std::string* reason) const {
  if (mPresetPaths.root.empty()) return false;
  const std::string factoryName = "/" + std::string(kFactoryFolderName);
  if (Lower(vtfile::NormalPath(path)).starts_with(Lower(vtfile::NormalPath(mPresetPaths.root + factoryName))))
    return true;
  const std::string canonical = vtfile::CanonicalFolder(mPresetPaths.root + "/Factory Presets", reason);
  const std::string root = vtfile::CanonicalFolder(mPresetPaths.root, reason);
  if (canonical.empty() || root.empty()) return std::nullopt;
  const std::string lower = Lower(target);
  return !target.empty() && (lower.starts_with(Lower(canonical)) || lower.starts_with(Lower(root + factoryName)));
}

void Vellumtide::SavePresetTo(const std::string& given) {
  mLastSaveFailure.clear();
  // A bare or relative name (a save panel answers full paths) is taken
  // against the current folder, before either folder test looks at it.
  std::string path = given;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      mLastSaveFailure = std::string("the current folder cannot be told: ") + std::strerror(errno);
      ShowMessageCode(kPresetWriteFailedMessage);
      return;
    }
    path = std::string(cwd) + "/" + path;
  }
  // The path is resolved once: both tests look at the file that will really
  // be written, and the write goes through the folder they looked at, so
  // that no spelling ("..", "//", "/./"), no link and no rename meanwhile
  // leads a save around them.
  vtfile::ReplacingFile file(vtfile::TempNames::kPreset, mPendingFileHook);
  std::string prepareFailure;
  const bool prepared = file.Prepare(path, &prepareFailure);
  const std::optional<bool> factory = InFactoryFolder(path, prepared ? file.Target() : std::string(),
                                                      &mLastSaveFailure);
  if (factory.value_or(false)) {
    mLastSaveFailure.clear();
    ShowMessageCode(kPresetFactoryFolderMessage);
    return;
  }
  if (!factory || !prepared) {
    if (factory) mLastSaveFailure = prepareFailure;
    ShowMessageCode(kPresetWriteFailedMessage);
    return;
  }
  const std::string& target = file.Target();
  const std::string root = vtfile::CanonicalFolder(mPresetPaths.root);
  const std::string userFolder = vtfile::CanonicalFolder(mPresetPaths.userPresets);
  const std::string lower = Lower(target);
  PresetFileContents contents;
  {
    KIT_Lock lock(mMutex);
    contents = CurrentPresetContents();
  }
  if (mBeforePresetWriteForTest) mBeforePresetWriteForTest();
  if (!WritePresetFile(file, contents, &mLastSaveFailure)) {
    ShowMessageCode(kPresetWriteFailedMessage);
    return;
  }
  if (userFolder.empty() || !lower.starts_with(Lower(userFolder)) || !lower.starts_with(Lower(root))) {
    ShowMessageCode(kPresetNotInUserBankMessage);
    return;
  }

  const std::string relative = target.substr(root.size());
  const std::string name = target.substr(target.rfind('/') + 1);
  const std::string base = name.substr(0, std::min(name.rfind('.'), name.size()));
  // The key the scan gives the new file: its folder's key and its name.
  const std::string key = relative.substr(0, relative.size() - name.size()) + base;
  std::string bankPath = relative;
  std::replace(bankPath.begin(), bankPath.end(), '\\', '/');
  {
    KIT_Lock lock(mMutex);
    mPresetName = base;
    ShowPresetNameLabel(base);
    ShowPresetBank(bankPath);
  }

  SharedPresets& shared = TheSharedPresets();
  bool complete = false;
  {
    std::lock_guard<std::mutex> presets(shared.lock);
    complete = ScanPresetFoldersLocked();
    {
      KIT_Lock lock(mMutex);
      if (auto item = mPresetMenu.FindPreset(key)) mPresetMenu.MoveCheckMark(item->menu, item->index);
    }
    // This instance has just rescanned; the others rescan before their next
    // step or menu choice.
    mPresetGeneration = ++shared.generation;
  }
  if (!complete) ShowMessageCode(kPresetsFolderMissingMessage);
}

void Vellumtide::OpenPresetsFolder() {
  if (mPresetPaths.root.empty()) return;
  if (!mPresetAnswers.TakeLinkAnswer()) mPort->OpenLink(mPresetPaths.root);
}

PresetFileContents Vellumtide::CurrentPresetContents() const {
  PresetFileContents c;
  for (size_t r = 0; r < c.tapMasks.size(); ++r) c.tapMasks[r] = mTapMasks[r].load();
  c.lastPage = mCurrentPage.load();
  for (size_t l = 0; l < c.stepFxMasks.size(); ++l) c.stepFxMasks[l] = mStepFxMasks[l].load();
  for (size_t k = 0; k < c.stepModMasks.size(); ++k) c.stepModMasks[k] = mStepModMasks[k / 4][k % 4].load();

  // A value is written when it differs from its default as 32-bit floats (a
  // NaN differs). Parameters that share a key are written together, in
  // index order, when either differs: the reader hands a key's values out in
  // index order, so a lone line would go to the wrong parameter.
  const int32_t n = NParams();
  std::vector<bool> differs(size_t(n), false);
  std::unordered_map<std::string, bool> keyDiffers;
  for (int32_t i = 0; i < n; ++i) {
    // Every index below NParams() has its parameter; without the test GCC 12
    // warns (-Wstringop-overflow) on the path of the table's null answer
    // to an index out of range.
    const IParam* p = GetParam(i);
    differs[size_t(i)] = p && !(float(p->Value()) == float(p->mDefault));
    if (differs[size_t(i)]) keyDiffers[mParamKeys[size_t(i)]] = true;
  }
  for (int32_t i = 0; i < n; ++i) {
    const std::string& key = mParamKeys[size_t(i)];
    if (differs[size_t(i)] || keyDiffers.count(key)) c.params.emplace_back(key, GetParam(i)->Value());
  }
  return c;
}
