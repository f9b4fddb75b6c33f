/*
 * Builds menus out of reference-counted items and turns the user's pick from a pop-up into a call
 * of that item's action. A menu owns one reference to each entry, while the entry's pointer back
 * to its menu is plain and also marks it as taken, so an item sits in one menu at a time. The
 * platform backend runs the pop-up and hands back the chosen item.
 */
#include "platform/ns_menu.h"

#include <algorithm>

#include "platform/ns_view.h"
#include "platform/ui_backend.h"

NSMenuItem* NSMenuItem::separatorItem() {
  auto* item = new NSMenuItem("", nullptr, "");
  item->mSeparator = true;
  item->autorelease();
  return item;
}

NSMenuItem::~NSMenuItem() {
  if (mSubmenu) mSubmenu->release();
}

void NSMenuItem::setSubmenu(NSMenu* menu) {
  NSAssignRetained(mSubmenu, menu);
}

NSMenu::~NSMenu() {
  for (NSMenuItem* item : mItems) {
    // An item that someone else still retains outlives the menu, so its back pointer is cleared
    // first.
    item->mMenu = nullptr;
    item->release();
  }
}

void NSMenu::addItem(NSMenuItem* item) {
  if (!item || item->mMenu) return;
  item->retain();
  item->mMenu = this;
  mItems.push_back(item);
}

NSMenuItem* NSMenu::addItemWithTitle(const std::string& title, NSMenuItem::Action action, const std::string& key) {
  auto* item = new NSMenuItem(title, action, key);
  addItem(item);
  // The menu's reference now keeps the item alive; the caller gets a borrowed pointer.
  item->release();
  return item;
}

NSMenuItem* NSMenu::itemAtIndex(int64_t i) const {
  return i >= 0 && i < int64_t(mItems.size()) ? mItems[size_t(i)] : nullptr;
}

int64_t NSMenu::indexOfItem(const NSMenuItem* item) const {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  return it == mItems.end() ? -1 : int64_t(it - mItems.begin());
}

void NSMenu::popUpContextMenu(NSMenu* menu, const NSEvent* event, NSView* view) {
  if (!menu || !event || !view) return;
  // The action may drop the last other reference to the menu or the view, so both are held until
  // it returns.
  menu->retain();
  view->retain();
  NSMenuItem* chosen = PlatformCurrentBackend().PopUpMenu(menu, event->locationInWindow(),
                                                                 event->window() ? event->window() : view->window());
  // Only an enabled leaf item counts; separators and sub-menu titles do not.
  if (chosen && chosen->isEnabled() && !chosen->isSeparatorItem() && !chosen->hasSubmenu() && chosen->action()) {
    chosen->retain();
    chosen->action()(chosen->target() ? chosen->target() : view, chosen);
    chosen->release();
  }
  view->release();
  menu->release();
}
