#pragma once
// The menus the editor runs itself (theme, tap target, patterns) and the
// check mark of a menu's chosen item.
#include <cstdint>

#include "framework/ipopupmenu.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"

// Marks item `chosen` of the menu and unmarks every other.
inline void CheckOnly(IPopupMenu& menu, int32_t chosen) {
  for (int32_t i = 0; i < menu.NItems(); ++i) {
    IPopupMenuItem* item = menu.GetItem(i);
    item->mFlags = i == chosen ? (item->mFlags | IPopupMenuItem::kChecked) : (item->mFlags & ~IPopupMenuItem::kChecked);
  }
}

// Runs a menu at its control's place: the chosen item of the menu itself,
// or -1 when it was dismissed.
inline int32_t RunMenu(IGraphicsMac* g, ISimpleMenu* control) {
  if (!g || !control) return -1;
  IPopupMenu* chosen = g->RunPopupMenu(&control->mMenu, &control->mRECT);
  if (chosen != &control->mMenu) return -1;
  const int32_t item = control->mMenu.mChosenItemIdx;
  return item >= 0 && item < control->mMenu.NItems() ? item : -1;
}
