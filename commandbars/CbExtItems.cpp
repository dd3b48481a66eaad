/*
 * Puts an editable text box into a menu or toolbar and keeps its text as a narrow and a wide
 * string. The viewer measures and paints a picture of the box until DoExecute calls DoEdit, which
 * lays a real edit control over it and runs EditLoop while EditContinues holds. Keys come in
 * through Route and EditMessage, which set FEditStatus to end the loop. DoEdit and DoExecute read
 * that status afterwards to decide whether the selection moves on, the menu closes and the edit
 * counts as accepted.
 */
#include "commandbars/CbExtItems.h"

#include <cstdio>

#include "commandbars/CbCommon.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ThemeServices.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

void TCbInPlaceEditLink::Route(TMessage& msg, const std::function<void(TMessage&)>& base) {
  bool handled = false;
  // The viewer sees the message first, and what it marks as handled is not passed to the edit
  // control. DoEdit sets Viewer to null before it deletes the control.
  if (Viewer) Viewer->EditMessage(msg, handled);
  if (!handled) base(msg);
  // Only a focus loss while the user is still typing ends the menu: once
  // a key has ended the edit, the focus moving away (an accept handler's
  // message box, the control being freed) is part of closing the box.
  if (msg.Msg == WM_KILLFOCUS && Viewer && (Viewer->FEditStatus & TCbEditItemViewer::esEditing)) {
    Viewer->FEditStatus = TCbEditItemViewer::esCloseMenu;
    Viewer->View()->CancelLoop();
  }
}

TEdit* TCbEditItemViewer::NewEditControl() { return new TCbInPlaceEdit<TEdit>(this); }

LEXARO_CLASS_IMPL(TCbEditItem, TCbCustomItem) {}

TCbEditItem::TCbEditItem(TComponent* owner) : TCbCustomItem(owner) {}

void TCbEditItem::SetCharCase(TEditCharCase v) {
  // Sending the current text through SetTextExW folds it to the new case at once; going back to
  // normal case does not bring the old letters back.
  FCharCase = v;
  SetTextExW(FTextW, 0);
}
void TCbEditItem::SetEditCaption(const std::string& v) {
  if (v == FEditCaption) return;
  FEditCaption = v;
  FEditCaptionW = AnsiToWide(v);
  Change(true);
}
void TCbEditItem::SetEditCaptionW(const std::wstring& v) {
  if (v == FEditCaptionW) return;
  FEditCaptionW = v;
  FEditCaption = WideToAnsi(v);
  Change(true);
}
void TCbEditItem::SetEditOptions(TCbEditItemOptions v) {
  if (v == FEditOptions) return;
  FEditOptions = v;
  Change(true);
}
void TCbEditItem::SetEditWidth(int v) {
  if (v == FEditWidth) return;
  FEditWidth = v;
  Change(true);
}
void TCbEditItem::SetMaxLength(int v) {
  if (v == FMaxLength) return;
  FMaxLength = v;
  Change(false);
}

void TCbEditItem::SetTextEx(std::string value, int reason) {
  // A value equal to FText stands for the text already held, so the wide original is passed on;
  // converting back would lose characters the code page lacks.
  SetTextExW(value == FText ? FTextW : AnsiToWide(value), reason);
}

void TCbEditItem::SetTextExW(std::wstring value, int reason) {
  // Runs before the comparison: in upper case mode "abc" becomes "ABC", and if that is the text
  // already, nothing is stored or reported.
  DoTextChanging(FTextW, value, reason);
  if (value == FTextW) return;
  FTextW = std::move(value);
  FText = WideToAnsi(FTextW);
  Change(false);
  DoTextChanged(reason);
}

bool TCbEditItem::DoAcceptText(std::wstring& newText) {
  bool accept = true;
  // The wide handler takes precedence, and the narrow one is then not called. With neither set,
  // the text is accepted.
  if (OnAcceptTextW) {
    OnAcceptTextW(this, newText, accept);
  } else if (OnAcceptText) {
    const std::string typed = WideToAnsi(newText);
    std::string text = typed;
    OnAcceptText(this, text, accept);
    // A handler that leaves the text as it is keeps it whole.
    if (text != typed) newText = AnsiToWide(text);
  }
  return accept;
}

void TCbEditItem::DoBeginEdit(TCbEditItemViewer* viewer) {
  if (OnBeginEdit) OnBeginEdit(this, viewer, viewer->EditControl());
}

void TCbEditItem::DoTextChanging(const std::wstring&, std::wstring& newText, int) {
  if (FCharCase == ecUpperCase) newText = WideUpperCase(newText);
  else if (FCharCase == ecLowerCase) newText = WideLowerCase(newText);
}

bool TCbEditItem::WantsEditViewer(TCbView* view) const {
  return view->Orientation != axVertical || (FEditOptions & cboUseEditWhenVertical);
}

TCbItemViewer* TCbEditItem::CreateViewer(TCbView* view, int groupLevel) {
  if (WantsEditViewer(view)) return new TCbEditItemViewer(view, this, groupLevel);
  return TCbCustomItem::CreateViewer(view, groupLevel);
}

bool TCbEditItem::ViewerNeedsRecreate(TCbItemViewer* viewer) {
  return WantsEditViewer(viewer->View()) != (dynamic_cast<TCbEditItemViewer*>(viewer) != nullptr);
}

// ---- Viewer ---------------------------------------------------------------------------------

std::string TCbEditItemViewer::GetCaptionText() const { return EditItem()->EditCaption(); }
std::wstring TCbEditItemViewer::GetCaptionTextW() const { return EditItem()->EditCaptionW(); }

bool TCbEditItemViewer::CaptionShown() const { return !IsToolbarStyle() && TCbItemViewer::CaptionShown(); }

void TCbEditItemViewer::CalcSize(HDC dc, int& width, int& height) {
  int h = GetTextHeight(dc);
  width = EditItem()->EditWidth();
  height = h;
  bool menu = !IsToolbarStyle();
  // The 10 is Paint's caption cell margin of 6 plus its gap of 4: a caption 50 wide puts the box
  // at 60. GetEditControlBounds adds the same 10, so the three must change together.
  if (menu && !EditItem()->EditCaption().empty()) width += GetTextWidth(dc, EditItem()->EditCaptionW(), true) + 10;
  if (menu) height += DivRoundOut(h, 4);
  // At least 7 more than the text: a text height of 13 gives 20. In a menu the added quarter wins
  // for tall text, 40 giving 50 instead of 47.
  if (height < h + 7) height = h + 7;
}

void TCbEditItemViewer::GetEditControlBounds(TRect& r) {
  r = BoundsRect;
  if (!FView->IsToolbar && !EditItem()->EditCaption().empty()) {
    // There is no paint DC to measure with, so a screen DC is borrowed. The view's font must be
    // selected for the width to be that of its text, and the old font goes back before the
    // release.
    HDC dc = GetDC(nullptr);
    TFont* font = FView->GetFont();
    HGDIOBJ old = SelectObject(dc, font ? font->Handle() : GetStockObject(DEFAULT_GUI_FONT));
    r.Left += GetTextWidth(dc, EditItem()->EditCaptionW(), true) + 10;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
}

void TCbEditItemViewer::GetCursor(TPoint p, HCURSOR& cursor) {
  if (!FItem->Enabled()) return;
  TRect r;
  GetEditControlBounds(r);
  r.Offset(-BoundsRect.Left, -BoundsRect.Top);
  r.Inflate(-2, -2);
  if (r.Contains(p)) cursor = Screen->Cursors(crIBeam);
}

void TCbEditItemViewer::Paint(HDC dc, TRect r, bool selected, bool, bool disabledShadow) {
  TRect client = r;
  bool enabled = FItem->Enabled();
  if (!IsToolbarStyle() && !EditItem()->EditCaption().empty()) {
    int w = GetTextWidth(dc, EditItem()->EditCaptionW(), true) + 6;
    TRect cell = Rect(r.Left, r.Top, r.Left + w, r.Bottom);
    if (selected) {
      RECT rc{cell.Left, cell.Top, cell.Right, cell.Bottom};
      FillRect(dc, &rc, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
    }
    TRect text = cell;
    text.Left += 3;
    SetBkMode(dc, TRANSPARENT);
    DrawItemCaption(dc, text, EditItem()->EditCaptionW(), disabledShadow, DT_SINGLELINE | DT_VCENTER);
    r = client;
    r.Left += w + 4;
  }
  if (selected && enabled) DrawClassicEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  // Three steps inwards: frame at 1, fill at 2, text at 3. DoEdit insets its control by the same
  // 3, so the typed text appears where the painted text was.
  InflateRect(&rc, -1, -1);
  FrameRect(dc, &rc, GetSysColorBrush(enabled ? COLOR_BTNFACE : COLOR_WINDOW));
  InflateRect(&rc, -1, -1);
  FillRect(dc, &rc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  InflateRect(&rc, -1, -1);
  const std::wstring& w = EditItem()->TextW();
  if (!w.empty()) {
    SetBkMode(dc, TRANSPARENT);
    COLORREF old = SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rc, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
    SetTextColor(dc, old);
  }
}

void TCbEditItemViewer::MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) {
  if (IsPtInButtonPart(x, y)) MouseBeginEdit();
  else TCbItemViewer::MouseDown(shift, x, y, mouseDownOnMenu);
}

void TCbEditItemViewer::MouseUp(int x, int y, bool mouseWasDownOnMenu) {
  if (IsPtInButtonPart(x, y)) MouseBeginEdit();
  else TCbItemViewer::MouseUp(x, y, mouseWasDownOnMenu);
}

void TCbEditItemViewer::MouseBeginEdit() {
  if (FItem->Enabled()) Execute(true);
  else if (!FView->ParentView() && !FView->IsPopup) FView->EndLoop();
}

bool TCbEditItemViewer::DoExecute() {
  FView->CancelDropDowns();
  // DoEdit returns true when the menu is to close. Enter closes it and gives true here; Tab keeps
  // the menu open and gives false though its text was offered; a focus loss closes it with false.
  if (DoEdit(FView->LoopWindow())) {
    TCbView* root = FView->GetRootView();
    root->EndLoop();
    return (FEditStatus & esAccepted) != 0;
  }
  return false;
}

bool TCbEditItemViewer::EditContinues() {
  return (FEditStatus & esEditing) && !FView->LoopEnding() && FEdit && FEdit->HandleAllocated() &&
         GetFocus() == FEdit->Handle() && FItem->Enabled();
}

void TCbEditItemViewer::AcceptEdit() {
  std::wstring text = FEdit->TextW();
  if (AskAccept(text)) EditItem()->SetTextExW(text, 2);
}

bool TCbEditItemViewer::AskAccept(std::wstring& text) {
  const HWND kept = FTitleKeptActive;
  if (!kept || !IsWindow(kept)) return EditItem()->DoAcceptText(text);
  // DoEdit keeps this title drawn as active while the box has the focus. The handler may open a
  // window of its own, so the title shows its real state meanwhile; it is tested again afterwards
  // because the handler may have destroyed it.
  SendMessageW(kept, WM_NCACTIVATE, GetActiveWindow() == kept, 0);
  const bool accepted = EditItem()->DoAcceptText(text);
  // Back to the menu's look while the menu goes on; its end draws the title as it is then.
  if (IsWindow(kept) && GetActiveWindow() != kept) SendMessageW(kept, WM_NCACTIVATE, 1, 0);
  return accepted;
}

void TCbEditItemViewer::EditMessage(TMessage& msg, bool& handled) {
  if (msg.Msg != WM_CHAR) return;
  switch (msg.WParam) {
  case VK_TAB:
    // Set before AcceptEdit: Route then no longer treats a focus loss inside the handler as a
    // cancelled menu, and EditContinues ends the loop.
    FEditStatus = esAccepted;
    AcceptEdit();
    handled = true;
    break;
  case VK_RETURN:
    FEditStatus = esAccepted | esCloseMenu;
    AcceptEdit();
    handled = true;
    break;
  case VK_ESCAPE:
    // With no flag left, the text is dropped even if ExtendedAccept is on, and the menu stays
    // open.
    FEditStatus = 0;
    handled = true;
    break;
  default:
    break;
  }
}

bool TCbEditItemViewer::DoEdit(HWND captureWnd) {
  TRect r;
  GetEditControlBounds(r);
  if (r.IsEmpty()) return false;
  HWND activeBefore = GetActiveWindow();
  HWND focusBefore = GetFocus();
  r.Inflate(-3, -3);
  TWinControl* window = FView->Window();
  TEdit* edit = NewEditControl();
  auto* link = dynamic_cast<TCbInPlaceEditLink*>(edit);
  char name[96];
  std::snprintf(name, sizeof name, "%s_edit_control_%p", ClassName(), static_cast<void*>(edit));
  std::string safeName;
  for (const char* p = name; *p; ++p) safeName += (isalnum(static_cast<unsigned char>(*p)) || *p == '_') ? *p : '_';
  std::wstring finalText;
  bool ncActivated = false;
  try {
    edit->SetName(safeName);
    edit->SetVisible(false);
    edit->SetBorderStyle(bsNone);
    edit->SetAutoSize(false);
    edit->SetFont(FView->GetFont());
    edit->SetTextW(EditItem()->TextW());
    edit->SetCharCase(EditItem()->CharCase());
    edit->SetMaxLength(EditItem()->MaxLength());
    edit->SetBoundsRect(r);
    edit->SetParentWindow(window->Handle());
    // Set before DoBeginEdit, whose handler is given the viewer's edit control. The box is still
    // hidden then, so changes made there do not show.
    FEdit = edit;
    edit->SelectAll();
    EditItem()->DoBeginEdit(this);
    edit->SetVisible(true);
    ::SetFocus(edit->Handle());
    // Focusing the box can make another window active; the earlier one keeps its active title, and
    // AskAccept needs to know which it was.
    if (activeBefore && GetActiveWindow() != activeBefore) {
      SendMessageW(activeBefore, WM_NCACTIVATE, 1, 0);
      ncActivated = true;
      FTitleKeptActive = activeBefore;
    }
    FEditStatus = esEditing;
    EditLoop(captureWnd);
    finalText = edit->TextW();
  } catch (...) {
    if (link) link->Viewer = nullptr;
    FEdit = nullptr;
    FTitleKeptActive = nullptr;
    delete edit;
    throw;
  }
  // Freeing the control takes the focus from it: that is no reason to
  // cancel the menu.
  if (link) link->Viewer = nullptr;
  FEdit = nullptr;
  delete edit;
  // Still esEditing means that neither a key nor a focus loss ended the edit, but for example a
  // press outside the box. ExtendedAccept then takes the text from the copy made before the
  // control was deleted.
  if (FEditStatus == esEditing && EditItem()->ExtendedAccept() && AskAccept(finalText))
    EditItem()->SetTextExW(finalText, 2);
  FTitleKeptActive = nullptr;
  if (window->HandleAllocated()) {
    InvalidateRect(window->Handle(), nullptr, TRUE);
    UpdateWindow(window->Handle());
  }
  // Null when this thread has no active window, as after a switch to another program; focus and
  // capture are then left alone.
  if (GetActiveWindow()) {
    if (focusBefore && IsWindow(focusBefore)) ::SetFocus(focusBefore);
    if (!GetCapture() && captureWnd) SetCapture(captureWnd);
  }
  if (ncActivated && IsWindow(activeBefore)) SendMessageW(activeBefore, WM_NCACTIVATE, GetActiveWindow() == activeBefore, 0);
  if (FView->IsPopup && window->HandleAllocated())
    SetWindowPos(window->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  FView->RaiseFocusEvent();
  bool close = (FEditStatus & esCloseMenu) != 0;
  // After Tab the selection moves to the next selectable item, or backwards with Shift, provided
  // the menu still has the capture.
  if (!close && captureWnd && GetCapture() == captureWnd && (FEditStatus & esAccepted)) {
    FView->Select(FView->StepToSelectable(FView->Selected(), GetKeyState(VK_SHIFT) >= 0));
    FView->RevealSelection();
  }
  return close;
}

void TCbEditItemViewer::EditLoop(HWND captureWnd) {
  auto overEdit = [&](const MSG& msg) {
    HWND w = WindowFromPoint(msg.pt);
    return w && (w == FEdit->Handle() || IsChild(FEdit->Handle(), w));
  };
  while (EditContinues()) {
    MSG msg;
    // Peeked without removal, so that a break leaves the message queued for the menu loop. It is
    // taken out further down, once this loop is to deal with it.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
      // Over the box the box gets the mouse; elsewhere the menu keeps it.
      if (GetCapture() == captureWnd && overEdit(msg)) ReleaseCapture();
      else if (!GetCapture() && !overEdit(msg) && captureWnd) SetCapture(captureWnd);
      if (GetCapture() == captureWnd) SetCursor(Screen->Cursors(crArrow));
    }
    bool press = (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK && msg.message != WM_LBUTTONUP &&
                  msg.message != WM_RBUTTONUP && msg.message != WM_MBUTTONUP) ||
                 (msg.message >= WM_NCLBUTTONDOWN && msg.message <= WM_NCMBUTTONDBLCLK &&
                  msg.message != WM_NCLBUTTONUP && msg.message != WM_NCRBUTTONUP && msg.message != WM_NCMBUTTONUP);
    if (press && msg.hwnd != FEdit->Handle()) break; // stays queued for the menu loop
    if (msg.message == WM_SYSKEYDOWN) {
      WPARAM key = msg.wParam;
      bool keypadDigit = false;
      UINT scan = (msg.lParam >> 16) & 0xFF;
      // Alt with keypad digits types a character by its code. Scan codes are compared because with
      // Num Lock off the key arrives as VK_HOME, say, instead of VK_NUMPAD7.
      for (UINT k = VK_NUMPAD0; k <= VK_NUMPAD9; ++k)
        if (MapVirtualKeyW(k, MAPVK_VK_TO_VSC) == scan && scan != 0) keypadDigit = true;
      if (key != VK_MENU && key != VK_SHIFT && key != VK_KANJI && !keypadDigit) {
        FEditStatus = esCloseMenu;
        break;
      }
    }
    if (msg.message == WM_SYSKEYUP && msg.wParam == VK_MENU) {
      FEditStatus = esCloseMenu;
      break;
    }
    if (!PeekMessageW(&msg, nullptr, msg.message, msg.message, PM_REMOVE | PM_NOYIELD)) continue;
    if (msg.message == WM_QUIT) {
      // Posted again for the menu loop and then the application's loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      FEditStatus = esCloseMenu;
      break;
    }
    // Mouse input for the menu's capture window is taken out and dropped, so the menu does not
    // react to it during the edit.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd == captureWnd) continue;
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
      // The edit's own keys: the dialog-key chain of the forms must not
      // take Tab, Enter or Esc from it.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      Application->RouteMessage(msg);
    }
  }
  // Characters left in the queue by the key that ended the edit could otherwise reach the menu as
  // input.
  DiscardMessageRange(WM_CHAR, WM_DEADCHAR);
  DiscardMessageRange(WM_SYSCHAR, WM_SYSDEADCHAR);
}
