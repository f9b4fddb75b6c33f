#pragma once
// A menu as the plug-in builds it: items with texts, flags and optional
// sub-menus, an item-number prefix, and the index the user chose. The
// editor surface shows it with the platform's menus and reports the menu
// (or sub-menu) holding the chosen item.
#include <cstdint>

#include "framework/kit_string.h"
#include "framework/kit_typedbuf.h"

class IPopupMenu;

struct IPopupMenuItem {
  enum Flags : int32_t { kDisabled = 1, kIndented = 2, kChecked = 4, kSeparator = 8 };

  IPopupMenuItem() = default;
  IPopupMenuItem(const IPopupMenuItem&) = delete;
  IPopupMenuItem& operator=(const IPopupMenuItem&) = delete;
  ~IPopupMenuItem();

  KIT_String mText;
  IPopupMenu* mSubmenu = nullptr;  // owned
  int32_t mFlags = 0;
};

class IPopupMenu {
 public:
  // Prefix kinds: the item number (from 1) in front of each item's text.
  enum Prefix : int32_t { kPrefixNone = 0, kPrefixOne = 1, kPrefixTwo = 2, kPrefixThree = 3 };

  IPopupMenu() = default;
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;
  ~IPopupMenu() { RemoveAllItems(); }

  // A new item with a copy of text (null = empty), no sub-menu and the
  // flags; null (and nothing added) when the list cannot grow.
  IPopupMenuItem* AppendItem(const char* text, int32_t flags = 0);
  int32_t NItems() const { return mItems.Count(); }
  IPopupMenuItem* GetItem(int32_t i) const { return mItems.Get(i); }
  // Deletes the items with their texts and sub-menus, the last first.
  void RemoveAllItems() { mItems.RemoveAllItems(true); }

  int32_t mPrefix = kPrefixNone;
  int32_t mChosenItemIdx = -1;
  bool mFlag = false;
  KIT_PtrList<IPopupMenuItem> mItems;
};

inline IPopupMenuItem::~IPopupMenuItem() { delete mSubmenu; }

inline IPopupMenuItem* IPopupMenu::AppendItem(const char* text, int32_t flags) {
  auto* item = new IPopupMenuItem;
  item->mText.Set(text ? text : "");
  item->mFlags = flags;
  if (!mItems.Add(item)) {
    delete item;
    return nullptr;
  }
  return item;
}
