#pragma once
// The preset menu of one instance as plain data: the tree of menus the
// editor's preset menu shows, the folder key each menu was registered under,
// the file key of every preset item, and the check mark.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_port.h"
#include "framework/ipopupmenu.h"
#include "plugin/presets/preset_store.h"

inline constexpr int32_t kMenuItemDisabled = IPopupMenuItem::kDisabled;
inline constexpr int32_t kMenuItemChecked = IPopupMenuItem::kChecked;

// The key the root menu is registered under, and the bank folders' keys.
inline constexpr std::string_view kUserBankKey = "/User Presets/";
inline constexpr std::string_view kFactoryBankKey = "/Factory Presets/";

class PresetMenuModel {
 public:
  struct Menu {
    std::string name;  // the folder's name; empty for the root menu
    std::string key;   // the folder key it is registered under
    IPopupMenu* menu;  // owned by the tree
    // Per item of the menu, the file key of a preset item; empty for the
    // headers and the folder items. Items keep their own keys, so that a
    // preset lying directly in the factory bank (listed in the root menu)
    // still names its own file.
    std::vector<std::string> itemKeys;
  };

  PresetMenuModel();
  ~PresetMenuModel();
  PresetMenuModel(PresetMenuModel&&) noexcept;
  PresetMenuModel& operator=(PresetMenuModel&&) noexcept;

  // A new tree with the root menu alone, registered under the user bank's
  // key; no current and no checked menu. The checked index is kept.
  void Reset();

  // Builds the menus from the sorted folder and file lists (after Reset) and
  // returns the presets in menu order: the user bank before the factory
  // bank, each folder's own files before those of its sub-folders.
  std::vector<PresetEntry> Build(const std::vector<PresetEntry>& folders, const std::vector<PresetEntry>& files);

  // Takes the tree and the registered menus of other (built) model; the
  // check mark is lost, the checked index kept. The old tree is returned to
  // be freed where the caller chooses.
  std::unique_ptr<IPopupMenu> AdoptTree(PresetMenuModel&& built);

  // The menu registered under key; for an empty key the current menu.
  IPopupMenu* FindMenu(std::string_view key) const;
  // The key menu was registered under (null: the current menu); empty when
  // it is not registered.
  std::string MenuKey(const IPopupMenu* menu) const;
  // The chosen item of the current menu, as the state block keeps it with
  // the menu's key: -1 when the current menu is not registered.
  int32_t CurrentChosenItem() const;
  // The file key of the checked preset: empty when nothing is checked; the
  // menu's key and "NOT VALID" for an index the current menu does not have;
  // the menu's key and the item's text for an item that is no preset.
  std::string CheckedPath() const;
  // The check mark moves to item k of menu alone, which becomes the current
  // and the checked menu with k as its chosen item.
  void MoveCheckMark(IPopupMenu* menu, int32_t k);
  // The item that stands for the preset with this file key.
  std::optional<PopupMenuChoice> FindPreset(std::string_view fileKey) const;
  // The file key of item index of menu; empty when it is no preset.
  std::string ItemKey(const IPopupMenu* menu, int32_t index) const;
  // True when the choice names a preset item of this tree.
  bool IsPresetChoice(const PopupMenuChoice& choice) const;

  IPopupMenu& Root() const { return *mRoot; }
  const std::vector<Menu>& Menus() const { return mMenus; }
  IPopupMenu* CheckedMenu() const { return mCheckedMenu; }
  void SetCurrentMenu(IPopupMenu* menu) { mCurrentMenu = menu; }

 private:
  const Menu* Registered(const IPopupMenu* menu) const;
  Menu* Registered(const IPopupMenu* menu);

  std::unique_ptr<IPopupMenu> mRoot;
  std::vector<Menu> mMenus;
  int32_t mCheckedIndex = -1;
  IPopupMenu* mCurrentMenu = nullptr;
  IPopupMenu* mCheckedMenu = nullptr;
};
