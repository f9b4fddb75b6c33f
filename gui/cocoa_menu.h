#pragma once
// A platform menu built from a plug-in menu model, and the view that
// receives the chosen item.
#include "framework/ipopupmenu.h"
#include "platform/ns_menu.h"
#include "platform/ns_view.h"

class IGraphicsMenuRcvr_vVellumtide_au : public NSView {
 public:
  explicit IGraphicsMenuRcvr_vVellumtide_au(NSRect frame) : NSView(frame) {}
  void OnMenuSelection(NSMenuItem* sender);
  // The chosen item (null until one is chosen).
  NSMenuItem* MenuItem() const { return mMenuItem; }

 protected:
  ~IGraphicsMenuRcvr_vVellumtide_au() override;

 private:
  NSMenuItem* mMenuItem = nullptr;
};

class IGraphicsNSMenu_vVellumtide_au : public NSMenu {
 public:
  // Builds the entries of the model (and nested menus for its sub-menus);
  // plain items send OnMenuSelection to the receiver.
  IGraphicsNSMenu_vVellumtide_au(IPopupMenu* menu, IGraphicsMenuRcvr_vVellumtide_au* receiver);
  // The model this menu shows (not owned).
  IPopupMenu* AssociatedIPopupMenu() const { return mIPopupMenu; }

 private:
  IPopupMenu* mIPopupMenu;
};
