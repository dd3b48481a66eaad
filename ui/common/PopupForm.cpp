/*
 * Shows a borderless window beside an owner form without activating it, and puts shadows round it.
 * ShowPopup hooks the owner's window procedure and notes its focused control; ClosePopup undoes
 * this, hands the focus back where that is right and then calls OnClosed. Should the owner be
 * destroyed first, Notification forgets it. The frame and shadow functions keep no state and serve
 * other windows as well.
 */
#include "ui/common/PopupForm.h"

#include <algorithm>

#include "platform/gui/Win.h"
#include "themes/CbxShadows.h"

LEXARO_CLASS_IMPL(TPopupForm, TForm) {}

void PaintWindowFrame(TWindowHandle wnd, int whiteLines) {
  HDC dc = GetWindowDC(wnd);
  RECT r{};
  GetWindowRect(wnd, &r);
  // The window DC has its origin at the window's own corner, so the screen rectangle is moved to
  // 0, 0 before drawing.
  OffsetRect(&r, -r.left, -r.top);
  FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  for (int k = 0; k < whiteLines; ++k) {
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ReleaseDC(wnd, dc);
}

std::unique_ptr<TShadows> ShowShadowsRoundClient(TWindowHandle wnd, int size, uint8_t opacity,
                                                 std::unique_ptr<TShadows> reuse) {
  RECT client{};
  GetClientRect(wnd, &client);
  // Two points are mapped in one call: the rectangle's top left and bottom right corners.
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const TRect r{client.left, client.top, client.right, client.bottom};
  std::unique_ptr<TShadows> shadows = std::move(reuse);
  // A set that cannot be moved is replaced, and the assignment destroys it.
  if (!shadows || !shadows->MoveAround(r)) shadows = std::make_unique<TShadows>(TRect{}, r, size, opacity, false);
  shadows->ShowBehind(wnd);
  return shadows;
}

TPopupForm::TPopupForm(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  SetBounds(0, 0, 280, 179);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);
}

TPopupForm::~TPopupForm() {
  Unhook();
  FShadows.reset();
}

// Style and ExStyle replace what the base class chose. OnClosed and CloseOnDeactivate are reset
// here too, so a caller sets them once the window handle exists.
void TPopupForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.Style = WS_POPUP;
  params.ClassStyle |= CS_SAVEBITS;
  params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  FShadows.reset();
  OnClosed = nullptr;
  CloseOnDeactivate = true;
}

// Leaves FOwnerForm set; callers that go on living overwrite or clear it next.
void TPopupForm::Unhook() {
  if (FOwnerForm && FOwnerHook) FOwnerForm->UnhookWindowProc(FOwnerHook);
  if (FOwnerForm) FOwnerForm->RemoveFreeNotification(this);
  FOwnerHook = 0;
}

// Mind the order of the four numbers: height and width stand between left and top.
void TPopupForm::ShowPopup(TCustomForm* owner, int left, int height, int width, int top) {
  Unhook();
  FOwnerForm = owner;
  FOwnerFocus = owner ? owner->ActiveControl() : nullptr;
  FOwnerFocusAlive = std::make_unique<TControlWatch>(FOwnerFocus);
  if (owner) {
    owner->FreeNotification(this);
    // The owner keeps an active caption while the pop-up has the keyboard.
    FOwnerHook = owner->HookWindowProc([](TMessage& msg, const TWndMethod& next) {
      if (msg.Msg == WM_NCACTIVATE) msg.WParam = TRUE;
      next(msg);
    });
  }
  SetBounds(left, top, width, height);
  ShowNoActivate();
  // Comes last because the shadows are measured from the window at its final place and size.
  FShadows = ShowShadowsRoundClient(Handle(), 7, 50);
}

TPoint TPopupForm::PlaceAtCursor(TPoint cursor, int width, int height, const TRect& screen) {
  TPoint p = cursor;
  // A window 280 wide at x 1800 on a screen ending at 1920 moves to 1640. One wider than the
  // screen starts at its left edge.
  if (p.X + width > screen.Right) p.X = std::max(screen.Left, screen.Right - width);
  if (p.Y + height > screen.Bottom) p.Y = std::max(screen.Top, screen.Bottom - height);
  return p;
}

void TPopupForm::ShowPopupAtCursor(TCustomForm* owner) {
  POINT cursor{};
  GetCursorPos(&cursor);
  const TPoint p = PlaceAtCursor(TPoint{cursor.x, cursor.y}, Width(), Height(),
                                 Screen->MonitorFromPoint(TPoint{cursor.x, cursor.y}).WorkareaRect);
  ShowPopup(owner, p.X, Height(), Width(), p.Y);
}

void TPopupForm::ClosePopup() {
  if (!Visible()) return;
  TCustomForm* owner = FOwnerForm;
  // The keys go back only when the pop-up held them (or nothing did): a
  // pop-up closed because a click put the focus elsewhere leaves it there.
  const HWND focus = GetFocus();
  const bool held = !focus || (HandleAllocated() && (focus == Handle() || IsChild(Handle(), focus)));
  Unhook();
  FOwnerForm = nullptr;
  Hide();
  if (held && owner && FOwnerFocus && FOwnerFocusAlive && FOwnerFocusAlive->Alive() && FOwnerFocus->CanFocus()) owner->SetActiveControl(FOwnerFocus);
  FOwnerFocus = nullptr;
  FShadows.reset();
  // Runs last, when the owner, the focus control and the shadows are already let go.
  if (OnClosed) OnClosed(this);
}

void TPopupForm::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  if (operation == opRemove && component == FOwnerForm) {
    // Its hooks went with it.
    FOwnerHook = 0;
    FOwnerForm = nullptr;
    FOwnerFocus = nullptr;
  }
}

void TPopupForm::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_ACTIVATE:
    if (CloseOnDeactivate && LOWORD(msg.WParam) == WA_INACTIVE) ClosePopup();
    break;
  case WM_MOUSEACTIVATE:
    msg.Result = MA_NOACTIVATE;
    return;
  case WM_NCCALCSIZE: {
    auto* r = reinterpret_cast<RECT*>(msg.LParam);
    // Leaves one pixel on each side for the frame drawn at WM_NCPAINT: a 280 x 179 window has a
    // client area of 278 x 177.
    InflateRect(r, -1, -1);
    msg.Result = 0;
    return;
  }
  case WM_NCPAINT:
    PaintWindowFrame(Handle(), 0);
    msg.Result = 0;
    return;
  default:
    break;
  }
  TForm::HandleMessage(msg);
}
