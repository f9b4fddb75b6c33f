#pragma once
// The host's platform backends share this: prompts take the script's
// queued answers first (menus, texts, dialogs, file panels), and every
// prompt is logged as one line on standard output. What happens without a
// queued answer is the backend's: the headless one dismisses and logs, the
// live one asks the user.
#include <deque>
#include <ostream>
#include <string>

#include "host/editor_script.h"
#include "platform/ns_menu.h"
#include "platform/ns_text.h"
#include "platform/ui_backend.h"

namespace vhost {

class ScriptedBackend : public PlatformBackend {
 public:
  explicit ScriptedBackend(std::ostream& log) : mLog(log) {}
  ~ScriptedBackend() override;

  // Queues the answer of a menu, text, dialog or file command.
  void Queue(const ScriptCommand& answer);

  NSMenuItem* PopUpMenu(NSMenu* menu, NSPoint locationInWindow, NSWindow* window) override;
  int RunAlert(const PlatformAlert& alert) override;
  bool RunFilePanel(const PlatformFilePanel& panel, std::string* path) override;
  bool OpenURL(const std::string& url) override;
  void TextFieldBeganEditing(NSTextField* field) override;

  // Gives a text field that began editing its queued answer. Without one
  // the field is left to AskText.
  void ServiceTextField();

 protected:
  // The prompts without a queued answer. The base dismisses each.
  virtual NSMenuItem* AskMenu(NSMenu* menu, NSPoint locationInWindow, NSWindow* window) { return nullptr; }
  virtual int AskAlert(const PlatformAlert& alert) { return kPlatformAlertCancel; }
  virtual bool AskFile(const PlatformFilePanel& panel, std::string* path) { return false; }
  // True when the field stays open for the user; false aborts it.
  virtual bool AskText(NSTextField* field) { return false; }
  // Hands the URL to the desktop; the base only logs.
  virtual bool Launch(const std::string& url) { return true; }

  // Lets go of the field the user was typing into.
  void ReleaseEditingField();

  std::ostream& mLog;
  std::deque<ScriptCommand> mMenus, mTexts, mDialogs, mFiles;
  NSTextField* mPendingField = nullptr;  // retained while pending
  NSTextField* mEditingField = nullptr;  // the field the user is typing into (retained)
};

// One line describing a menu: each item's index, text and flags.
std::string DescribeMenu(NSMenu* menu);
// The enabled leaf item a menu answer names, or null.
NSMenuItem* FindMenuItem(NSMenu* menu, const ScriptCommand& answer);
// A text for the log: in double quotes, with \" and \\ escaped.
std::string Quote(const std::string& text);

}  // namespace vhost
