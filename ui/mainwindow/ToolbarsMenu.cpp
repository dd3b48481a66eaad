/*
 * Builds one set of visibility toggles at construction and shows it in two places: as a submenu of
 * the View menu and, through a link, in a popup made at a right press. One handler sits on the
 * docks and toolbars and decides by mouse button whether the popup opens. The bars must exist
 * before construction, because their pointers are read once and a null one gets no toggle.
 */
#include "ui/mainwindow/ToolbarsMenu.h"

#include "platform/gui/Forms.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "ui/navigation/Bookmarks.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/navigation/RefBox.h"
#include "ui/bibleview/UserFormat.h"

LEXARO_CLASS_IMPL(TToolbarsMenu, TComponent) {}

TToolbarsMenu::TToolbarsMenu(TMainReaderForm& form) : TComponent(&form), FForm(form) {
  SetName("ToolbarsMenu");
  cmdViewToolbars = new TCbxSubmenuItem(&form);
  cmdViewToolbars->SetName("cmdViewToolbars");
  cmdViewToolbars->SetCaption("&Toolbars");
  form.mnuView->Add(new TCbxSeparatorItem(&form));
  form.mnuView->Add(cmdViewToolbars);
  const auto toggle = [this, &form](TControl* bar) {
    if (!bar) return;
    auto* item = new TCbxVisibilityToggleItem(&form);
    item->SetName("cmdView_" + bar->Name());
    item->SetControl(bar);
    cmdViewToolbars->Add(item);
  };
  toggle(form.tlbxApp);
  toggle(form.RefBox ? form.RefBox->tlbxVerseRef : nullptr);
  toggle(form.UserFormatting ? form.UserFormatting->tlbxFmt : nullptr);
  toggle(form.Bookmarks ? form.Bookmarks->tlbxBkm : nullptr);

  PopupMenu = [](TPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };
  const auto pressed = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    dckTopMouseDown(sender, button, shift, x, y);
  };
  for (TControl* c : std::initializer_list<TControl*>{form.dckTop, form.CbxDock1, form.CbxDock2, form.CbxDock3,
                                                      form.tlbxMainMenu, form.tlbxApp})
    if (c) c->OnMouseDown = pressed;
  // The bars behind the toggles take the same handler; the application bar is skipped because the
  // loop above has already set it.
  for (int i = 0; i < cmdViewToolbars->Count(); ++i)
    if (auto* item = dynamic_cast<TCbxVisibilityToggleItem*>(cmdViewToolbars->Items(i)))
      if (item->Control() && item->Control() != form.tlbxApp) item->Control()->OnMouseDown = pressed;
  // A bookmark's own button answers the right button with the bookmark's menu.
  if (TBookmarks* bookmarks = form.Bookmarks)
    bookmarks->tlbxBkm->OnMouseDown = [this, bookmarks](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                                        int y) {
      // This handler replaces the plain one the loop put on the bar, so it must be assigned after
      // it.
      if (button == mbRight && bookmarks->UsedSlotAt(x, y) >= 0) return;
      dckTopMouseDown(sender, button, shift, x, y);
    };
}

TToolbarsMenu::~TToolbarsMenu() = default;

void TToolbarsMenu::dckTopMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbRight) return;
  // The last popup lives until the next right press, so Popup() can still be read after the menu
  // closes.
  delete FPopup;
  FPopup = new TCbxPopupMenu(&FForm);
  FPopup->SetLinkSubitems(cmdViewToolbars);
  // The pointer's screen position is used because the handler's coordinates belong to whichever
  // control was pressed.
  const TPoint at = Mouse->CursorPos();
  PopupMenu(FPopup, TPoint(at.X, at.Y + 5));
}
