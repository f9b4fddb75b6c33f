#pragma once
// Menus and their items. A menu retains its items; an item retains its
// sub-menu. Choosing an item sends the item's action to its target, or,
// without a target, to the view the menu popped up for.
#include <string>
#include <vector>

#include "platform/ns_event.h"
#include "platform/ns_object.h"

class NSMenu;
class NSView;

enum : int64_t { NSOffState = 0, NSOnState = 1 };

class VT_PLATFORM_API NSMenuItem : public NSObject {
 public:
  // The selector: called with the receiver and the chosen item.
  using Action = void (*)(NSObject* target, NSMenuItem* sender);

  NSMenuItem(std::string title, Action action, std::string keyEquivalent)
      : mTitle(std::move(title)), mAction(action), mKeyEquivalent(std::move(keyEquivalent)) {}
  static NSMenuItem* separatorItem();

  const std::string& title() const { return mTitle; }
  Action action() const { return mAction; }
  NSObject* target() const { return mTarget; }
  void setTarget(NSObject* target) { mTarget = target; }
  NSMenu* menu() const { return mMenu; }
  NSMenu* submenu() const { return mSubmenu; }
  void setSubmenu(NSMenu* menu);
  bool hasSubmenu() const { return mSubmenu != nullptr; }
  bool isSeparatorItem() const { return mSeparator; }
  int64_t indentationLevel() const { return mIndent; }
  void setIndentationLevel(int64_t level) { mIndent = level; }
  int64_t state() const { return mState; }
  void setState(int64_t state) { mState = state; }
  bool isEnabled() const { return mEnabled; }
  void setEnabled(bool on) { mEnabled = on; }

 protected:
  ~NSMenuItem() override;

 private:
  friend class NSMenu;
  std::string mTitle;
  Action mAction = nullptr;
  std::string mKeyEquivalent;
  NSObject* mTarget = nullptr;
  NSMenu* mMenu = nullptr;
  NSMenu* mSubmenu = nullptr;
  bool mSeparator = false;
  int64_t mIndent = 0;
  int64_t mState = NSOffState;
  bool mEnabled = true;
};

class VT_PLATFORM_API NSMenu : public NSObject {
 public:
  explicit NSMenu(std::string title) : mTitle(std::move(title)) {}

  const std::string& title() const { return mTitle; }
  void setAutoenablesItems(bool on) { mAutoenables = on; }
  bool autoenablesItems() const { return mAutoenables; }
  // Retains the item.
  void addItem(NSMenuItem* item);
  NSMenuItem* addItemWithTitle(const std::string& title, NSMenuItem::Action action, const std::string& key);
  void setSubmenuForItem(NSMenu* menu, NSMenuItem* item) { item->setSubmenu(menu); }
  int64_t numberOfItems() const { return int64_t(mItems.size()); }
  NSMenuItem* itemAtIndex(int64_t i) const;
  // Counts every entry, separators included; -1 when absent.
  int64_t indexOfItem(const NSMenuItem* item) const;
  const std::vector<NSMenuItem*>& itemArray() const { return mItems; }

  // Shows the menu for the view at the event's location (in the view's
  // window) and returns when it closes; a chosen item's action is sent.
  static void popUpContextMenu(NSMenu* menu, const NSEvent* event, NSView* view);

 protected:
  ~NSMenu() override;

 private:
  std::string mTitle;
  std::vector<NSMenuItem*> mItems;
  bool mAutoenables = true;
};
