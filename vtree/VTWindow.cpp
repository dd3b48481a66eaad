// What follows the window's life: its class style, theme use and OLE drop
// registration.
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

void TBaseVTree::CreateWnd() {
  SwitchStates(tsWindowCreating, 0);
  try {
    TCustomControl::CreateWnd();
  } catch (...) {
    SwitchStates(0, tsWindowCreating);
    throw;
  }
  SwitchStates(0, tsWindowCreating);
  UpdateThemeState();
  UpdateOleDropRegistration();
  RefreshScrollBars(true);
}

void TBaseVTree::UpdateThemeState() {
  bool use = (FOptions->PaintOptions() & toThemeAware) && ThemeServices()->ThemesEnabled();
  if (use)
    SwitchStates(tsUseThemes, 0);
  else
    SwitchStates(0, tsUseThemes);
}

void TBaseVTree::UpdateOleDropRegistration() {
  bool want = (FOptions->MiscOptions() & toAcceptOLEDrop) && !(ComponentState() & csDesigning) && !FDestroying;
  if (!want) {
    FOleDropLink.reset();
    return;
  }
  if (FOleDropLink)
    return;
  if (!FOleDropTarget)
    ObtainDragManager()->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(FOleDropTarget.Put()));
  // The link registers the window now when it exists, else when it is made,
  // and follows a re-created window.
  FOleDropLink = std::make_unique<TDropTargetLink>(this, FOleDropTarget.Get());
}
