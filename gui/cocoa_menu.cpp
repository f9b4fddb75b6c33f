/*
 * Copies a plug-in menu model into a platform menu, one entry per model item, and handles
 * sub-menus by constructing the same class again with the same receiver. menuSelected hands a
 * chosen item to the receiver view, which holds on to it for a later reader.
 */
#include "gui/cocoa_menu.h"

#include <cstdio>
#include <string>

namespace {

void menuSelected(NSObject* target, NSMenuItem* sender) {
  if (auto* receiver = dynamic_cast<IGraphicsMenuRcvr_vVellumtide_au*>(target)) receiver->OnMenuSelection(sender);
}

}  // namespace

IGraphicsMenuRcvr_vVellumtide_au::~IGraphicsMenuRcvr_vVellumtide_au() {
  if (mMenuItem) mMenuItem->release();
}

void IGraphicsMenuRcvr_vVellumtide_au::OnMenuSelection(NSMenuItem* sender) {
  NSAssignRetained(mMenuItem, sender);
}

IGraphicsNSMenu_vVellumtide_au::IGraphicsNSMenu_vVellumtide_au(IPopupMenu* menu,
                                                               IGraphicsMenuRcvr_vVellumtide_au* receiver)
    : NSMenu(""), mIPopupMenu(menu) {
  // With automatic enabling on, AppKit would override the setEnabled calls below.
  setAutoenablesItems(false);
  if (!menu) return;
  for (int32_t i = 0; i < menu->NItems(); ++i) {
    IPopupMenuItem* item = menu->GetItem(i);
    std::string title = item->mText.Get();
    static const char* const kPrefix[] = {nullptr, "%1d: ", "%02d: ", "%03d: "};
    if (menu->mPrefix >= 1 && menu->mPrefix <= 3) {
      char prefix[16];
      // The number is the item's index plus one, so separators and sub-menus use up numbers too;
      // with mPrefix 2 the first title starts with "01: ".
      std::snprintf(prefix, sizeof prefix, kPrefix[menu->mPrefix], i + 1);
      title.insert(0, prefix);
    }
    if (item->mSubmenu) {
      NSMenuItem* entry = addItemWithTitle(title, nullptr, "");
      auto* nested = new IGraphicsNSMenu_vVellumtide_au(item->mSubmenu, receiver);
      entry->setSubmenu(nested);
      // The entry keeps its own reference after setSubmenu, so the one from new is given up.
      nested->release();
    } else if (item->mFlags & IPopupMenuItem::kSeparator) {
      addItem(NSMenuItem::separatorItem());
    } else {
      NSMenuItem* entry = addItemWithTitle(title, menuSelected, "");
      if (item->mFlags & IPopupMenuItem::kIndented) entry->setIndentationLevel(1);
      entry->setState((item->mFlags & IPopupMenuItem::kChecked) ? NSOnState : NSOffState);
      entry->setEnabled(!(item->mFlags & IPopupMenuItem::kDisabled));
    }
  }
}
