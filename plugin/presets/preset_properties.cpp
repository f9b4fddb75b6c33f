// The plug-in's preset properties, through which a host without an editor
// lists, loads and saves presets: each action runs as the editor's would,
// with the prompt answered in advance, and its answer (the messages shown
// and the labels) is read back with a get of the same property.
#include <cstring>
#include <string>
#include <vector>

#include "plugin/presets/preset_messages.h"
#include "plugin/presets/preset_report.h"
#include "plugin/property_ids.h"
#include "plugin/vellumtide.h"
#include "shared/messages.h"

namespace {

// Keys and paths longer than this are no keys or paths of ours.
constexpr UInt64 kMaxPropertyText = 4096;

OSStatus Answer(const std::string& text, UInt32* size, void* data, UInt64 capacity) {
  *size = UInt32(text.size());
  if (!data) return noErr;
  if (capacity < text.size()) return kAUErrInvalidPropertyValue;
  std::memcpy(data, text.data(), text.size());
  return noErr;
}

std::optional<std::string> PropertyText(const void* data, UInt64 size) {
  // The host's bytes need no terminator, as size alone sets the length. A zero byte inside is
  // refused.
  if (!data || size == 0 || size > kMaxPropertyText) return std::nullopt;
  std::string text(static_cast<const char*>(data), size_t(size));
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

// One "message:" line per code, with the message's text.
std::string MessageLines(const std::vector<int32_t>& codes) {
  std::string out;
  // A code without a known text still gets its line, with nothing after the number.
  for (int32_t code : codes)
    out += "message: " + std::to_string(code) + " " + EscapeReportText(FindMessage(code).value_or("")) + "\n";
  return out;
}

std::string LabelLines(const std::string& name, const std::string& bank) {
  return "name label: " + EscapeReportText(name) + "\n" + "bank label: " + EscapeReportText(bank) + "\n";
}

const char* ResultText(std::optional<PresetReadStatus> status) {
  // No status means that no load got as far as reading a file since SetPresetProperty cleared it.
  if (!status) return "not loaded";
  switch (*status) {
    case PresetReadStatus::kRead:
      return "loaded";
    case PresetReadStatus::kNoFile:
      return "no file";
    case PresetReadStatus::kWrongFile:
      return "wrong file";
  }
  return "not loaded";
}

}  // namespace

std::string Vellumtide::DescribeAction(std::string_view result, uint64_t messagesBefore, bool withVersion) const {
  std::string out = "result: " + std::string(result) + "\n";
  // Only messages shown after the caller took its count are listed, so those of earlier actions
  // stay out.
  out += MessageLines(MessagesShownSince(messagesBefore));
  out += LabelLines(PresetNameShown(), PresetBankShown());
  if (withVersion) {
    out += "version: " + std::to_string(mPresetFileVersion) + "\n";
    out += "rewritten: " +
           (mLastLoadRewritten ? std::string("yes") : "no, " + EscapeReportText(mLastLoadNotRewritten)) + "\n";
  }
  return out;
}

OSStatus Vellumtide::GetPresetProperty(AudioUnitPropertyID id, UInt32* size, Boolean* writable, void* data,
                                       UInt64 capacity) {
  RunParamQueue();
  *writable = id != vtprop::kPresetList;
  // Load and save answers are kept texts: a get runs no action and returns the same text until the
  // next set replaces it. The list below is built anew on each get, so its length can change
  // between asking for the size and fetching the data.
  if (id == vtprop::kPresetLoad) return Answer(mLoadAnswer, size, data, capacity);
  if (id == vtprop::kPresetSave) return Answer(mSaveAnswer, size, data, capacity);
  std::string text;
  {
    SharedPresets& shared = TheSharedPresets();
    // The shared lock is taken before the instance's own. Code that takes both in the opposite
    // order could deadlock with this.
    std::lock_guard<std::mutex> presets(shared.lock);
    KIT_Lock lock(mMutex);
    text = DescribePresets(mPresetPaths.root, shared.lists, mPresetMenu);
  }
  text += LabelLines(PresetNameShown(), PresetBankShown());
  text += MessageLines(ShownMessages());
  return Answer(text, size, data, capacity);
}

OSStatus Vellumtide::SetPresetProperty(AudioUnitPropertyID id, const void* data, UInt64 size) {
  if (id == vtprop::kPresetList) return kAUErrInvalidProperty;
  const std::optional<std::string> text = PropertyText(data, size);
  if (!text) return kAUErrInvalidPropertyValue;
  RunParamQueue();
  // Counted after RunParamQueue, so messages shown during that call are not credited to this
  // action.
  const uint64_t messagesBefore = ShownMessageCount();
  if (id == vtprop::kPresetLoad) {
    {
      KIT_Lock lock(mMutex);
      // An unknown key is refused before any prompt answer is queued, and the previous load answer
      // stays. The lock ends with this block because LoadPresetKey takes mMutex itself.
      if (!mPresetMenu.FindPreset(*text)) return kAUErrInvalidPropertyValue;
    }
    // Cleared so that a choice that never reaches LoadPresetKey reads "not loaded" instead of
    // repeating the last result.
    mLastLoadStatus.reset();
    // The answer has to be queued before the action that asks for it.
    mPresetAnswers.PushMenuAnswer(*text);
    ChoosePresetFromMenu();
    // The version lines are added only after a successful read, since a refused file leaves
    // mPresetFileVersion at the value of the preset loaded before.
    mLoadAnswer = DescribeAction(ResultText(mLastLoadStatus), messagesBefore, mLastLoadStatus == PresetReadStatus::kRead);
    if (mLastLoadStatus == PresetReadStatus::kWrongFile && !mLastLoadRefusal.empty())
      mLoadAnswer += "reason: " + EscapeReportText(mLastLoadRefusal) + "\n";
    // A load that failed also returns noErr; the outcome is in the answer text.
    return noErr;
  }
  mPresetAnswers.PushFileAnswer(*text);
  mLastSaveFailure.clear();
  SavePresetFromDialog();
  std::string result = "saved";
  // The result is worked out from the messages shown: code 6 gives "refused" and code 5 "failed".
  // If both appear, the later one counts.
  for (int32_t code : MessagesShownSince(messagesBefore)) {
    if (code == kPresetFactoryFolderMessage) result = "refused";
    if (code == kPresetWriteFailedMessage) result = "failed";
  }
  mSaveAnswer = DescribeAction(result, messagesBefore, false);
  // The failure text was cleared before the save, so a reason here belongs to this one.
  if (!mLastSaveFailure.empty()) mSaveAnswer += "reason: " + EscapeReportText(mLastSaveFailure) + "\n";
  return noErr;
}
