/*
 * Keeps answers of all kinds in one queue in the order pushed; a take searches it for the first of
 * its own kind, and one mutex guards both sides.
 */
#include "plugin/presets/scripted_answers.h"

void ScriptedAnswers::PushMenuAnswer(std::optional<std::string> fileKey) {
  std::lock_guard<std::mutex> lock(mLock);
  mQueue.push_back(Menu{std::move(fileKey)});
}

void ScriptedAnswers::PushFileAnswer(std::string path) {
  std::lock_guard<std::mutex> lock(mLock);
  mQueue.push_back(File{std::move(path)});
}

void ScriptedAnswers::PushLinkAnswer(bool accepted) {
  std::lock_guard<std::mutex> lock(mLock);
  mQueue.push_back(Link{accepted});
}

// Answers of other kinds are passed over and keep their places: with a link and then a menu
// queued, taking a menu answer leaves the link in front.
template <class T>
std::optional<T> ScriptedAnswers::Take() {
  std::lock_guard<std::mutex> lock(mLock);
  for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
    if (T* answer = std::get_if<T>(&*it)) {
      T taken = std::move(*answer);
      mQueue.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

std::optional<std::optional<std::string>> ScriptedAnswers::TakeMenuAnswer() {
  // A menu closed without a choice returns a filled outer optional around an empty one, unlike the
  // empty outer one for no answer.
  if (auto a = Take<Menu>()) return a->fileKey;
  return std::nullopt;
}

std::optional<std::string> ScriptedAnswers::TakeFileAnswer() {
  if (auto a = Take<File>()) return a->path;
  return std::nullopt;
}

std::optional<bool> ScriptedAnswers::TakeLinkAnswer() {
  if (auto a = Take<Link>()) return a->accepted;
  return std::nullopt;
}
