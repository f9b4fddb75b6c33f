#pragma once
// Answers to the prompts of the preset actions given in advance: tests and
// the host's preset properties queue them, and an action takes the first
// queued answer of its kind before it would ask the editor.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

class ScriptedAnswers {
 public:
  // The preset menu: the item of the preset with this file key is picked,
  // or (nothing) the menu is closed without a choice.
  void PushMenuAnswer(std::optional<std::string> fileKey);
  // The file dialog: the chosen full path, empty for a cancelled dialog.
  void PushFileAnswer(std::string path);
  // Opening a folder: whether the system took it.
  void PushLinkAnswer(bool accepted);

  // The first queued answer of each kind, taken off the queue; none when no
  // answer of that kind is queued.
  std::optional<std::optional<std::string>> TakeMenuAnswer();
  std::optional<std::string> TakeFileAnswer();
  std::optional<bool> TakeLinkAnswer();

 private:
  struct Menu {
    std::optional<std::string> fileKey;
  };
  struct File {
    std::string path;
  };
  struct Link {
    bool accepted;
  };
  using Answer = std::variant<Menu, File, Link>;

  template <class T>
  std::optional<T> Take();

  std::mutex mLock;
  std::deque<Answer> mQueue;
};
