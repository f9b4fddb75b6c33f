/*
 * Builds the tree of preset menus and answers questions about it through mMenus, a flat list with
 * one entry per menu. Each appended item gets an entry at the same index in its menu's itemKeys,
 * so a menu and an item index lead to a file key, and an empty key marks an item that is no
 * preset. Build expects a model fresh from Reset; AdoptTree then moves the finished tree into the
 * model in use. The tree under mRoot owns the menus, and all other menu pointers only borrow from
 * it.
 */
#include "plugin/presets/preset_menu.h"

#include <utility>

namespace {

constexpr std::string_view kUserHeader = "--  User  Presets  --";
constexpr std::string_view kFactoryHeader = "--  Factory  Presets  --";
constexpr std::string_view kNotValid = "NOT VALID";

// Menus of the factory bank's own level are the root menu, which the user
// bank's key names.
std::string MenuKeyForFolder(std::string key) {
  if (key == kFactoryBankKey) key = kUserBankKey;
  return key;
}

// The key of the folder holding a folder ("/User Presets/Bass/" for
// "/User Presets/Bass/Soft/").
std::string ParentKey(const std::string& folderKey) {
  // The trailing slash goes first, or rfind would find that one. A bank's own key gives "/", which
  // no menu is registered under, so Build makes no submenu for the bank folder but still lists its
  // files.
  const std::string trimmed = folderKey.substr(0, folderKey.empty() ? 0 : folderKey.size() - 1);
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
}

// The key of the folder holding a file.
std::string FolderOfFile(const std::string& fileKey) {
  const size_t slash = fileKey.rfind('/');
  return slash == std::string::npos ? std::string() : fileKey.substr(0, slash + 1);
}

}  // namespace

PresetMenuModel::PresetMenuModel() { Reset(); }
PresetMenuModel::~PresetMenuModel() = default;
// A moved-from model has no root menu but keeps copies of the current and checked pointers, so it
// needs Reset before further use.
PresetMenuModel::PresetMenuModel(PresetMenuModel&&) noexcept = default;
PresetMenuModel& PresetMenuModel::operator=(PresetMenuModel&&) noexcept = default;

void PresetMenuModel::Reset() {
  // The borrowed pointers and the registrations are dropped before the assignment to mRoot frees
  // the old root menu.
  mCurrentMenu = nullptr;
  mCheckedMenu = nullptr;
  mMenus.clear();
  mRoot = std::make_unique<IPopupMenu>();
  mMenus.push_back({"", std::string(kUserBankKey), mRoot.get(), {}});
}

std::vector<PresetEntry> PresetMenuModel::Build(const std::vector<PresetEntry>& folders,
                                                const std::vector<PresetEntry>& files) {
  std::vector<PresetEntry> steps;
  steps.reserve(files.size());
  const std::pair<std::string_view, std::string_view> banks[] = {{kUserBankKey, kUserHeader},
                                                                  {kFactoryBankKey, kFactoryHeader}};
  for (const auto& [bankKey, header] : banks) {
    mRoot->AppendItem(std::string(header).c_str(), kMenuItemDisabled);
    // The header takes up an item index too, so it needs an empty key. Reset put the root menu at
    // the front of mMenus.
    mMenus.front().itemKeys.emplace_back();
    for (const PresetEntry& folder : folders) {
      if (!folder.key.starts_with(bankKey)) continue;
      const std::string parentKey = MenuKeyForFolder(ParentKey(folder.key));
      // A parent must come before its sub-folders in the sorted list, since a folder whose parent
      // is not registered yet gets no menu. The test for an empty key matters because FindMenu
      // would answer it with the current menu.
      if (IPopupMenu* parent = parentKey.empty() ? nullptr : FindMenu(parentKey)) {
        auto sub = std::make_unique<IPopupMenu>();
        IPopupMenu* subMenu = sub.get();
        if (IPopupMenuItem* item = parent->AppendItem(folder.name.c_str(), 0)) {
          // Ownership passes to the item only once the append has worked; otherwise sub frees the
          // new menu.
          item->mSubmenu = sub.release();
          Registered(parent)->itemKeys.emplace_back();
          mMenus.push_back({folder.name, folder.key, subMenu, {}});
        }
      }
      for (const PresetEntry& file : files) {
        // Only the files lying directly in this folder.
        if (!file.key.starts_with(folder.key) || std::string_view(file.key).substr(folder.key.size()) != file.name)
          continue;
        // The preset joins the result before its menu is looked up, so it is returned even when no
        // menu takes it.
        steps.push_back(file);
        const std::string menuKey = MenuKeyForFolder(FolderOfFile(file.key));
        if (IPopupMenu* menu = menuKey.empty() ? nullptr : FindMenu(menuKey)) {
          if (menu->AppendItem(file.name.c_str(), 0)) Registered(menu)->itemKeys.push_back(file.key);
        }
      }
    }
  }
  return steps;
}

std::unique_ptr<IPopupMenu> PresetMenuModel::AdoptTree(PresetMenuModel&& built) {
  mCurrentMenu = nullptr;
  mCheckedMenu = nullptr;
  std::unique_ptr<IPopupMenu> old = std::move(mRoot);
  // Moving the unique_ptr leaves the menus where they are in memory, so the pointers in
  // built.mMenus stay valid here.
  mRoot = std::move(built.mRoot);
  mMenus = std::move(built.mMenus);
  // Gives built a new root menu in place of the one moved out, so that Root() has something to
  // refer to.
  built.Reset();
  return old;
}

IPopupMenu* PresetMenuModel::FindMenu(std::string_view key) const {
  if (key.empty()) return mCurrentMenu;
  for (const Menu& m : mMenus)
    if (m.key == key) return m.menu;
  return nullptr;
}

std::string PresetMenuModel::MenuKey(const IPopupMenu* menu) const {
  const Menu* m = Registered(menu ? menu : mCurrentMenu);
  return m ? m->key : std::string();
}

int32_t PresetMenuModel::CurrentChosenItem() const {
  const Menu* m = Registered(mCurrentMenu);
  return m ? m->menu->mChosenItemIdx : -1;
}

// Only addresses are compared and menu itself is not dereferenced.
const PresetMenuModel::Menu* PresetMenuModel::Registered(const IPopupMenu* menu) const {
  if (!menu) return nullptr;
  for (const Menu& m : mMenus)
    if (m.menu == menu) return &m;
  return nullptr;
}

PresetMenuModel::Menu* PresetMenuModel::Registered(const IPopupMenu* menu) {
  // as_const selects the const overload; without it this function would call itself.
  return const_cast<Menu*>(std::as_const(*this).Registered(menu));
}

std::string PresetMenuModel::ItemKey(const IPopupMenu* menu, int32_t index) const {
  const Menu* m = Registered(menu);
  if (!m || index < 0 || size_t(index) >= m->itemKeys.size()) return {};
  return m->itemKeys[size_t(index)];
}

std::string PresetMenuModel::CheckedPath() const {
  // The checked index outlives Reset and AdoptTree, so it may not fit the menu that is current
  // now. If GetItem then returns null in the root menu, the result is "/User Presets/NOT VALID".
  if (!mCurrentMenu || mCheckedIndex < 0) return {};
  const std::string menuKey = MenuKey(mCurrentMenu);
  const IPopupMenuItem* item = mCurrentMenu->GetItem(mCheckedIndex);
  if (!item) return menuKey + std::string(kNotValid);
  if (std::string key = ItemKey(mCurrentMenu, mCheckedIndex); !key.empty()) return key;
  return menuKey + item->mText.Get();
}

void PresetMenuModel::MoveCheckMark(IPopupMenu* menu, int32_t k) {
  // The old mark may sit in any menu of the tree, so all of them are cleared first.
  for (const Menu& m : mMenus)
    for (int32_t i = 0; i < m.menu->NItems(); ++i) m.menu->GetItem(i)->mFlags &= ~kMenuItemChecked;
  mCheckedMenu = menu;
  mCurrentMenu = menu;
  mCheckedIndex = k;
  // With a null menu the tree stays unmarked, though k is already stored as the checked index.
  if (!menu) return;
  menu->mChosenItemIdx = k;
  for (int32_t i = 0; i < menu->NItems(); ++i) {
    IPopupMenuItem* item = menu->GetItem(i);
    item->mFlags = i == k ? (item->mFlags | kMenuItemChecked) : (item->mFlags & ~kMenuItemChecked);
  }
}

std::optional<PopupMenuChoice> PresetMenuModel::FindPreset(std::string_view fileKey) const {
  // Headers and folder items have empty keys, so an empty fileKey would match the first header.
  if (fileKey.empty()) return std::nullopt;
  for (const Menu& m : mMenus)
    for (size_t i = 0; i < m.itemKeys.size(); ++i)
      if (m.itemKeys[i] == fileKey) return PopupMenuChoice{m.menu, int32_t(i)};
  return std::nullopt;
}

bool PresetMenuModel::IsPresetChoice(const PopupMenuChoice& choice) const {
  // A menu from another tree, a negative index and an index past the end all give an empty key and
  // so count as no preset.
  return !ItemKey(choice.menu, choice.index).empty();
}
