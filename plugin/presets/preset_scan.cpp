// The preset-folder scan of an instance, the labels the presets show and
// the messages shown.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "plugin/presets/preset_labels.h"
#include "plugin/presets/preset_messages.h"
#include "plugin/presets/preset_report.h"
#include "plugin/presets/preset_walk.h"
#include "plugin/vellumtide.h"

namespace {

constexpr size_t kShownMessagesKept = 64;

}  // namespace

void Vellumtide::ShowMessageCode(int32_t code) {
  {
    std::lock_guard<std::mutex> lock(mShownLock);
    if (mShownMessages.size() == kShownMessagesKept) mShownMessages.erase(mShownMessages.begin());
    mShownMessages.push_back(code);
    ++mShownTotal;
  }
  mPort->ShowMessage(code);
}

int32_t Vellumtide::ShownMessage() const {
  std::lock_guard<std::mutex> lock(mShownLock);
  return mShownMessages.empty() ? 0 : mShownMessages.back();
}

std::vector<int32_t> Vellumtide::ShownMessages() const {
  std::lock_guard<std::mutex> lock(mShownLock);
  return mShownMessages;
}

uint64_t Vellumtide::ShownMessageCount() const {
  std::lock_guard<std::mutex> lock(mShownLock);
  return mShownTotal;
}

std::vector<int32_t> Vellumtide::MessagesShownSince(uint64_t count) const {
  std::lock_guard<std::mutex> lock(mShownLock);
  const uint64_t since = std::min<uint64_t>(mShownTotal - count, mShownMessages.size());
  return std::vector<int32_t>(mShownMessages.end() - int64_t(since), mShownMessages.end());
}

bool Vellumtide::ScanPresetFoldersLocked() {
  SharedPresets& shared = TheSharedPresets();
  PresetWalkResult walk = WalkPresetFolders(mPresetPaths.root);
  // Standard error: a host's standard output may carry its results. Each
  // line is escaped as the host's other output, whatever bytes a path holds.
  const std::string& support = mPresetPaths.supportNotFound;
  for (const std::string& path : walk.unopened) {
    // Without a presets root the Application Support folder was not found:
    // the folder is named as it would have been, with the folder looked for
    // when the lookup named it.
    const std::string line =
        "could not open directory: " +
        (!path.empty()      ? EscapeReportText(path)
         : support.empty() ? "<Application Support>" + RelativePresetsPath() +
                                  " (the Application Support folder was not found)"
                            : EscapeReportText(support + RelativePresetsPath()) + " (the Application Support folder " +
                                  EscapeReportText(support) + " was not found)");
    if (shared.reported.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
  }
  for (const std::string& line : walk.skipped)
    if (shared.reported.insert(line).second) std::fprintf(stderr, "%s\n", EscapeReportText(line).c_str());
  std::fflush(stderr);

  PresetMenuModel built;
  shared.lists.steps = built.Build(walk.folders, walk.files);
  shared.lists.folders = std::move(walk.folders);
  shared.lists.files = std::move(walk.files);
  std::unique_ptr<IPopupMenu> previous;
  {
    KIT_Lock lock(mMutex);
    previous = mPresetMenu.AdoptTree(std::move(built));
  }
  // The previous tree is freed here, outside the instance mutex: nothing
  // refers to it any more.
  return walk.unopened.empty();
}

void Vellumtide::ScanPresetFolders() {
  bool complete = false;
  {
    std::lock_guard<std::mutex> lock(TheSharedPresets().lock);
    complete = ScanPresetFoldersLocked();
  }
  if (!complete) ShowMessageCode(kPresetsFolderMissingMessage);
}

void Vellumtide::CheckPresetGeneration() {
  const int32_t generation = TheSharedPresets().generation;
  if (generation == mPresetGeneration) return;
  mPresetGeneration = generation;
  if (!ScanPresetFoldersLocked()) ShowMessageCode(kPresetsFolderMissingMessage);
}

// ---------------------------------------------------------------- labels

std::string Vellumtide::PresetNameShown() const {
  KIT_Lock lock(const_cast<KIT_Mutex&>(mMutex));
  return mPresetNameShown;
}

std::string Vellumtide::PresetBankShown() const {
  KIT_Lock lock(const_cast<KIT_Mutex&>(mMutex));
  return mPresetBankShown;
}

void Vellumtide::ShowPresetNameLabel(const std::string& text) {
  if (text == mPresetNameShown) return;
  mPresetNameShown = text;
  mPort->ShowPresetName(text);
}

void Vellumtide::ShowPresetBankLabel(const std::string& text) {
  if (text == mPresetBankShown) return;
  mPresetBankShown = text;
  mPort->ShowPresetBank(text);
}

void Vellumtide::ShowPresetBank(const std::string& relativePath) {
  mPresetBank = PresetBankLabel(relativePath);
  ShowPresetBankLabel(mPresetBank);
}
