// Themed pop-up windows (submenus, drop-downs, chevron lists, pop-up menus):
// the view-type answer, borders of the theme's size, the client and frame
// painted by the theme, drop shadows, and the placement of pop-ups that join
// the item that opened them. Opening, keys, mouse, scrolling and animation
// are the command bars' own.
#pragma once

#include <memory>

#include "commandbars/CbItem.h"
#include "commandbars/CbLayout.h"
#include "themes/CbxNexus.h"
#include "themes/CbxShadows.h"
#include "themes/CbxTheme.h"

// The view of a themed pop-up window; it marks themed pop-ups by class.
class TCbxPopupView : public TCbPopupView {
  LEXARO_CLASS(TCbxPopupView)

public:
  using TCbPopupView::TCbPopupView;
};

class TCbxPopupWindow : public TCbPopupWindow {
  LEXARO_CLASS(TCbxPopupWindow)

public:
  TCbxPopupWindow(TComponent* owner, TCbView* parentView, TCbCustomItem* item, bool customizing);
  ~TCbxPopupWindow() override;

  // The screen rectangle of the control a pop-up menu belongs to; empty
  // otherwise.
  TRect ControlRect;
  TShadows* Shadows() const { return FShadows.get(); }

  int ViewType() const;
  TPoint GetNCSize() const override;
  virtual void CreateShadow();
  virtual void DestroyShadow();
  // No shadow for a list pop-up.
  virtual bool HasShadow() const;
  virtual bool IsChevronPopup() const { return false; }

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;

private:
  std::unique_ptr<TShadows> FShadows;
};

class TCbxChevronPopupWindow : public TCbxPopupWindow {
public:
  using TCbxPopupWindow::TCbxPopupWindow;
  LEXARO_CLASS_NAME(TCbxChevronPopupWindow)
  bool IsChevronPopup() const override { return true; }
};

// Paints the frame of a themed pop-up (also when it prints itself).
void CbxPopupNCPaintProc(HWND wnd, HDC dc, TCbView* view);

// The placement of a pop-up that joins the item that opened it, around the
// command bars' own computation (base), when the theme asks for it.
void CbxAttachedPopupPosition(TCbPopupPlacement& p, const std::function<void(TCbPopupPlacement&)>& base);

class TCbxRootItem : public TCbRootItem {
  LEXARO_CLASS(TCbxRootItem)

public:
  explicit TCbxRootItem(TComponent* owner) : TCbRootItem(owner) {}
  TRect PopupControlRect;
  // Opens the pop-up below (or, when there is no room, above) a control's
  // screen rectangle.
  virtual TCbPopupWindow* PopupAtControlRect(bool selectFirstItem, const TRect& controlRect, uint8_t alignment);
  void GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& placement) override;
  TCbPopupWindow* NewPopupWindow(TCbView* parentView, bool customizing) override;
};

class TCbxPopupMenu : public TCbPopupMenu, public ICbxQueryTarget {
  LEXARO_CLASS(TCbxPopupMenu)

public:
  explicit TCbxPopupMenu(TComponent* owner);
  TCbxRootItem* RootItem() const { return static_cast<TCbxRootItem*>(Items()); }
  // Runs the menu below a control's screen rectangle and carries out the
  // chosen command.
  void PopupAtControlRect(const TRect& controlRect);
  // Answers the view-type query as a menu.
  void Dispatch(TMessage& msg) override;
};
