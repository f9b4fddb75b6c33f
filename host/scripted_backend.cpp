/*
 * Answers the platform's prompts from queues of script commands, one queue per kind, and logs each
 * prompt. A prompt takes the front answer of its queue; only when that queue is empty does it call
 * the matching Ask method, which a derived class can override. Menus, alerts and file panels are
 * answered inside the call. A text field is only remembered when editing begins and is answered by
 * a later call of ServiceTextField, so something must keep calling that method.
 */
#include "host/scripted_backend.h"

#include <cctype>
#include <sstream>

#include "platform/ns_view.h"

namespace vhost {

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

namespace {

// Indexes count separators and start again at 0 in each submenu, so the numbers logged here are
// the ones FindMenuItem takes. A menu may read: 0 "A" checked | 1 separator | 2 "B" submenu [0
// "C"].
void describeItems(NSMenu* menu, std::ostringstream& out) {
  for (int64_t i = 0; i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    if (i) out << " | ";
    out << i;
    if (item->isSeparatorItem()) {
      out << " separator";
      continue;
    }
    out << ' ' << Quote(item->title());
    if (item->state() == NSOnState) out << " checked";
    if (!item->isEnabled()) out << " disabled";
    if (item->indentationLevel() > 0) out << " indented";
    if (NSMenu* sub = item->submenu()) {
      out << " submenu [";
      describeItems(sub, out);
      out << "]";
    }
  }
}

// Searches depth first in menu order, and the first leaf with the title wins. An item with a
// submenu is searched but never matched itself.
NSMenuItem* findByTitle(NSMenu* menu, const std::string& title) {
  for (NSMenuItem* item : menu->itemArray()) {
    if (item->isSeparatorItem()) continue;
    if (NSMenu* sub = item->submenu()) {
      if (NSMenuItem* found = findByTitle(sub, title)) return found;
    } else if (item->title() == title) {
      return item;
    }
  }
  return nullptr;
}

const char* answerName(int answer) {
  switch (answer) {
    case kPlatformAlertDefault: return "default";
    case kPlatformAlertAlternate: return "alternate";
    case kPlatformAlertOther: return "other";
    default: return "dismissed";
  }
}

}  // namespace

std::string DescribeMenu(NSMenu* menu) {
  std::ostringstream out;
  describeItems(menu, out);
  return out.str();
}

// Text takes precedence over indexes. Index 2 with subIndex 0 picks the first item inside the
// third one; index 2 alone gives null if that item has a submenu.
NSMenuItem* FindMenuItem(NSMenu* menu, const ScriptCommand& answer) {
  NSMenuItem* item = nullptr;
  if (!answer.text.empty()) {
    item = findByTitle(menu, answer.text);
  } else if (answer.index >= 0) {
    item = menu->itemAtIndex(answer.index);
    if (item && answer.subIndex >= 0) item = item->submenu() ? item->submenu()->itemAtIndex(answer.subIndex) : nullptr;
  }
  if (!item || item->isSeparatorItem() || item->submenu() || !item->isEnabled()) return nullptr;
  return item;
}

ScriptedBackend::~ScriptedBackend() {
  if (mPendingField) mPendingField->release();
  ReleaseEditingField();
}

void ScriptedBackend::ReleaseEditingField() {
  if (mEditingField) mEditingField->release();
  mEditingField = nullptr;
}

// Answers keep their order only within a kind: a queued text does not wait for a menu answer
// queued before it.
void ScriptedBackend::Queue(const ScriptCommand& a) {
  switch (a.kind) {
    case ScriptCommand::kMenu: mMenus.push_back(a); break;
    case ScriptCommand::kText: mTexts.push_back(a); break;
    case ScriptCommand::kDialog: mDialogs.push_back(a); break;
    case ScriptCommand::kFile: mFiles.push_back(a); break;
    default: break;
  }
}

NSMenuItem* ScriptedBackend::PopUpMenu(NSMenu* menu, NSPoint at, NSWindow* window) {
  mLog << "menu: " << DescribeMenu(menu);
  NSMenuItem* chosen = nullptr;
  if (!mMenus.empty()) {
    const ScriptCommand a = mMenus.front();
    // The answer is used up even when it names no usable item; the menu is then dismissed, not
    // passed to AskMenu.
    mMenus.pop_front();
    chosen = a.cancel ? nullptr : FindMenuItem(menu, a);
    if (chosen) mLog << " -> " << Quote(chosen->title()) << "\n";
    else mLog << (a.cancel ? " -> cancelled\n" : " -> no such item; dismissed\n");
    mLog.flush();
    return chosen;
  }
  mLog.flush();
  chosen = AskMenu(menu, at, window);
  mLog << (chosen ? " -> " + Quote(chosen->title()) : std::string(" -> dismissed")) << "\n";
  mLog.flush();
  return chosen;
}

int ScriptedBackend::RunAlert(const PlatformAlert& alert) {
  const std::string ok = alert.defaultButton.empty() ? "OK" : alert.defaultButton;
  mLog << "dialog: " << Quote(alert.header) << ' ' << Quote(alert.message) << " [" << ok;
  if (!alert.alternateButton.empty()) mLog << '|' << alert.alternateButton;
  if (!alert.otherButton.empty()) mLog << '|' << alert.otherButton;
  mLog << ']';
  int answer = kPlatformAlertCancel;
  if (!mDialogs.empty()) {
    const std::string word = mDialogs.front().text;
    mDialogs.pop_front();
    // A button is named by its title; "ok" also names the default button
    // whatever its title. A name without a button dismisses the alert.
    auto titled = [&word](const std::string& title) {
      std::string lower;
      for (char c : title) lower += char(std::tolower(static_cast<unsigned char>(c)));
      // Only the title is lowered, so word has to be in lower case to match: "save" finds "Save".
      // The empty title of an absent button matches nothing.
      return !title.empty() && lower == word;
    };
    if (word == "ok" || titled(ok)) answer = kPlatformAlertDefault;
    else if (titled(alert.alternateButton)) answer = kPlatformAlertAlternate;
    else if (titled(alert.otherButton)) answer = kPlatformAlertOther;
  } else {
    mLog.flush();
    answer = AskAlert(alert);
  }
  mLog << " -> " << answerName(answer) << "\n";
  mLog.flush();
  return answer;
}

bool ScriptedBackend::RunFilePanel(const PlatformFilePanel& panel, std::string* path) {
  mLog << "panel: " << (panel.save ? "save" : "open") << " in " << Quote(panel.directory) << " name "
       << Quote(panel.defaultName) << " types";
  for (const std::string& t : panel.fileTypes) mLog << ' ' << t;
  if (panel.fileTypes.empty()) mLog << " any";
  bool ok = false;
  if (!mFiles.empty()) {
    const ScriptCommand a = mFiles.front();
    mFiles.pop_front();
    ok = !a.cancel && !a.text.empty();
    if (ok) *path = a.text;
  } else {
    mLog.flush();
    ok = AskFile(panel, path);
  }
  mLog << " -> " << (ok ? Quote(*path) : std::string("cancelled")) << "\n";
  mLog.flush();
  return ok;
}

bool ScriptedBackend::OpenURL(const std::string& url) {
  mLog << "link: " << url << "\n";
  mLog.flush();
  return Launch(url);
}

void ScriptedBackend::TextFieldBeganEditing(NSTextField* field) {
  if (!field || field == mPendingField || field == mEditingField) return;
  // The new field is retained before the old one is let go. A field still pending at this point is
  // replaced and gets no answer.
  field->retain();
  if (mPendingField) mPendingField->release();
  mPendingField = field;
}

void ScriptedBackend::ServiceTextField() {
  NSTextField* field = mPendingField;
  if (!field) return;
  // Cleared before the field is touched, so that another field which begins editing during the
  // calls below becomes the new pending one and is not lost. The reference taken over here is
  // dropped at the end.
  mPendingField = nullptr;
  // A field that was closed before the user got to it needs no answer.
  if (field->window() && field->delegate()) {
    mLog << "text: " << Quote(field->stringValue());
    if (!mTexts.empty()) {
      const ScriptCommand a = mTexts.front();
      mTexts.pop_front();
      if (a.cancel) {
        mLog << " -> cancelled\n";
        mLog.flush();
        field->abortEditing();
      } else {
        // Emptied first, because the answer replaces the old text. The log then shows what the
        // field made of it.
        field->setStringValue("");
        field->insertText(a.text);
        mLog << " -> " << Quote(field->stringValue()) << "\n";
        mLog.flush();
        field->endEditing();
      }
    } else {
      mLog.flush();
      if (AskText(field)) {
        ReleaseEditingField();
        // A second reference, since the pending one is released below while the field stays open.
        mEditingField = static_cast<NSTextField*>(field->retain());
        mLog << " -> (typing)\n";
      } else {
        mLog << " -> dismissed\n";
        mLog.flush();
        field->abortEditing();
      }
    }
  }
  field->release();
}

}  // namespace vhost
