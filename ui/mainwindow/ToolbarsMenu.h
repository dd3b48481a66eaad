// The "Toolbars" submenu of the View menu (`cmdViewToolbars`: one
// visibility toggle per toolbar of the main window) and the same items as
// a context menu on the window's toolbar docks and toolbars.
#pragma once

#include <functional>

#include "platform/gui/Component.h"
#include "platform/gui/Controls.h"

class TCbxPopupMenu;
class TCbxSubmenuItem;
class TMainReaderForm;
class TPopupMenu;

class TToolbarsMenu : public TComponent {
  LEXARO_CLASS(TToolbarsMenu)

public:
  // Made once every toolbar exists; the submenu goes at the end of the View menu.
  explicit TToolbarsMenu(TMainReaderForm& form);
  ~TToolbarsMenu() override;

  TCbxSubmenuItem* cmdViewToolbars = nullptr;
  // The context menu, made anew at each right press.
  TCbxPopupMenu* Popup() const { return FPopup; }
  // A right press on a dock or a toolbar: the toggles pop up 5 pixels below
  // the pointer.
  void dckTopMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  // How the menu is shown at a screen point (tests look at it instead).
  std::function<void(TPopupMenu* menu, TPoint screen)> PopupMenu;

private:
  TMainReaderForm& FForm;
  TCbxPopupMenu* FPopup = nullptr;
};
