// The themed edit, combo box and rich edit: their state machines, the frame
// the current theme paints, and the rich edit's text transfer.
#include "themes/CbxEdits.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/Win.h"
#include "themes/CbxNexus.h"

// ---- Shared frame painting ----------------------------------------------------------

TCbxItemInfo CbxControlItemInfo(uint8_t state, bool enabled) {
  // The braces zero the whole record, so fields not set below, such as Checked, read as off.
  TCbxItemInfo info{};
  info.ViewType = 0x1001;
  info.ItemOptions = 0x21;
  info.Enabled = true;
  // Over and down both count as hot with HoverState 2, and down adds Pushed. Callers pass the
  // state through the paint-state functions first, which turn it to normal for a disabled control,
  // so a disabled record carries neither.
  if (state == cbxStateOver) info.HoverState = 2;
  if (state == cbxStateDown) {
    info.Pushed = true;
    info.HoverState = 2;
  }
  info.Enabled = enabled;
  return info;
}

TCbxEditFrameInfo CbxControlEditInfo(uint8_t state, int rightButtonWidth) {
  TCbxEditFrameInfo info{};
  info.RightButtonWidth = rightButtonWidth;
  info.RightButton.ButtonType = 1;
  // Over gives 2, down gives 4 and normal gives 0. The flat theme's DrawEditBoxButton tests these
  // as bits, and either of them makes it paint a button face behind the arrow.
  info.RightButton.ButtonState = state == cbxStateOver ? 2u : state == cbxStateDown ? 4u : 0u;
  return info;
}

uint8_t CbxEditPaintState(uint8_t state, bool focused, bool enabled) {
  if (!enabled) return cbxStateNormal;
  // Focus replaces the down state too: a focused edit that is being clicked has state 2 but is
  // painted as 1.
  return focused ? static_cast<uint8_t>(cbxStateOver) : state;
}

uint8_t CbxComboPaintState(uint8_t state, bool focused, bool enabled) {
  if (!enabled) return cbxStateNormal;
  // Unlike in the edit, down survives focus, so the button of a focused combo box still looks
  // pressed while its list is open.
  return focused && state != cbxStateDown ? static_cast<uint8_t>(cbxStateOver) : state;
}

void CbxPaintControlFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& info,
                          const TCbxEditFrameInfo* editInfo) {
  TCbxTheme* theme = CurrentTheme;
  if (!theme) return;
  theme->DrawControlFrame(canvas, r, info);
  TColor back = theme->GetViewBackColor(0x1001);
  theme->DrawViewBackground(canvas, r, r, r, back, false, 0x1001);
  theme->DrawDockBackground(canvas, r, r, 1);
  // A later call can cover an earlier one, so the order is part of the look: metric 5 decides
  // whether the view or the dock background ends on top, and the frame or button has to come after
  // both.
  if (theme->GetMetricBool(5)) theme->DrawViewBackground(canvas, r, r, r, back, false, 0x1001);
  else theme->DrawDockBackground(canvas, r, r, 1);
  if (editInfo) theme->DrawEditBoxFrame(canvas, r, info, *editInfo);
  else theme->DrawItemButton(canvas, r, info);
}

namespace {

// A canvas on a device context for one paint; the context's state (clip,
// selected objects) comes back as it was, also on failure.
class TScopedCanvas {
public:
  // The context is saved before the canvas gets it, so whatever the canvas selects into it is
  // undone by the restore.
  TScopedCanvas(TCanvas& canvas, HDC dc) : FCanvas(canvas), FDC(dc), FSaved(SaveDC(dc)) { canvas.SetHandle(dc); }
  ~TScopedCanvas() {
    // The canvas lets go of the context first; restoring while it still held the context would
    // change the selected objects behind its back.
    FCanvas.SetHandle(nullptr);
    RestoreDC(FDC, FSaved);
  }
  // A copy would restore the same saved state a second time.
  TScopedCanvas(const TScopedCanvas&) = delete;
  TScopedCanvas& operator=(const TScopedCanvas&) = delete;

private:
  TCanvas& FCanvas;
  HDC FDC;
  int FSaved;
};

// The frame of a window in its non-client area, into dc (window
// co-ordinates): the theme's look outside the inner rectangle left open by
// inset (left and top 2, right and bottom inset).
void PaintThemedFrame(TWinControl* control, HDC dc, uint8_t state, int inset, TCanvas& canvas) {
  RECT w{};
  GetWindowRect(control->Handle(), &w);
  // GetWindowRect answers in screen co-ordinates, while a window context starts at 0, 0, so just
  // the width and height are taken from it.
  TRect r{0, 0, w.right - w.left, w.bottom - w.top};
  TScopedCanvas scope(canvas, dc);
  // Keeps the control's content from being painted over. In a window of 100 by 20 with inset 1
  // this shuts out columns 2 to 98 and rows 2 to 18. It has to come before the painting, and the
  // scope above lifts it again.
  ExcludeClipRect(dc, 2, 2, r.Right - inset, r.Bottom - inset);
  TCbxItemInfo info = CbxControlItemInfo(state, control->Enabled());
  CbxPaintControlFrame(canvas, r, info);
  canvas.Brush()->SetColor(control->Color());
  // Clipped by the rectangle shut out above, this fill leaves just a thin line inside the border.
  // At a width of 100 and inset 2, columns 1 and 98 take the control's colour and columns 0 and 99
  // keep the theme's; with inset 1 the line shows at the left and top alone.
  canvas.FillRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
}

void RedrawNonClient(TWinControl* control) {
  if (!control->HandleAllocated()) return;
  RECT r{};
  GetClientRect(control->Handle(), &r);
  // RDW_FRAME works only together with RDW_INVALIDATE, and RDW_UPDATENOW has the frame painted
  // before the call returns, so a new state shows at once.
  RedrawWindow(control->Handle(), &r, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
}

} // namespace

// ---- Edit and rich edit --------------------------------------------------------------

template <class Base, int Inset>
TCbxFramedEdit<Base, Inset>::TCbxFramedEdit(TComponent* owner)
    : Base(owner), FFrameCanvas(std::make_unique<TCanvas>()) {
  this->SetParentColor(false);
  // From here on theme changes arrive as CM_CBXTHEMECHANGE in HandleMessage; the destructor must
  // take the control off the list again, or the message would go to a dead object.
  AddThemeListener(this);
}

template <class Base, int Inset>
TCbxFramedEdit<Base, Inset>::~TCbxFramedEdit() {
  RemoveThemeListener(this);
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::RedrawFrame() {
  RedrawNonClient(this);
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::SetState(uint8_t state) {
  FState = state;
  RedrawFrame();
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::PaintFrameOn(HDC dc) {
  // What is painted is worked out afresh from the stored state, the focus and the enabled flag, so
  // FState can say normal while a focused control shows over.
  PaintThemedFrame(this, dc, CbxEditPaintState(FState, this->Focused(), this->Enabled()), Inset, *FFrameCanvas);
  if (OnAfterFrame) OnAfterFrame(this);
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  SetState(cbxStateDown);
  Base::MouseDown(button, shift, x, y);
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // With the focus the state is left alone, since painting shows over for a focused control
  // anyway, and CM_EXIT later sets it to normal.
  if (!this->Focused()) SetState(FMouseInside ? cbxStateOver : cbxStateNormal);
  Base::MouseUp(button, shift, x, y);
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::Resize() {
  RedrawFrame();
  Base::Resize();
}

template <class Base, int Inset>
void TCbxFramedEdit<Base, Inset>::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_NCPAINT:
    // The system paints its own border first, so that the themed frame lies on top of it.
    Base::HandleMessage(msg);
    if (HDC dc = GetWindowDC(this->Handle())) {
      try {
        PaintFrameOn(dc);
      } catch (...) {
        ReleaseDC(this->Handle(), dc);
        throw;
      }
      ReleaseDC(this->Handle(), dc);
    }
    return;
  case WM_PRINT:
    Base::HandleMessage(msg);
    // WM_PRINT carries the target context in WParam; the frame goes into it just when the caller
    // asked for the non-client area.
    if ((msg.LParam & PRF_NONCLIENT) && msg.WParam) PaintFrameOn(reinterpret_cast<HDC>(msg.WParam));
    return;
  case CM_MOUSEENTER:
    Base::HandleMessage(msg);
    if (!msg.LParam && !this->Focused()) {
      FMouseInside = true;
      SetState(cbxStateOver);
    }
    return;
  case CM_MOUSELEAVE:
    Base::HandleMessage(msg);
    if (!msg.LParam && !this->Focused()) {
      FMouseInside = false;
      SetState(cbxStateNormal);
    }
    return;
  case CM_ENTER:
    Base::HandleMessage(msg);
    SetState(cbxStateOver);
    return;
  case CM_EXIT:
    Base::HandleMessage(msg);
    SetState(cbxStateNormal);
    return;
  case CM_CBXTHEMECHANGE:
    if (msg.WParam == 2) RedrawFrame();
    return;
  }
  Base::HandleMessage(msg);
}

// The member templates are defined in this source file and the header declares these instances
// extern, so a further base or inset needs a line both here and there.
template class TCbxFramedEdit<TCustomEdit, 1>;
template class TCbxFramedEdit<TXcRichEdit, 2>;

TmbCbxCustomEdit::TmbCbxCustomEdit(TComponent* owner) : TCbxFramedEdit(owner) { SetDoubleBuffered(true); }

// ---- Combo box ----------------------------------------------------------------------

TmbCbxCustomComboBox::TmbCbxCustomComboBox(TComponent* owner) : TCustomComboBox(owner) {
  SetParentColor(false);
  SetDoubleBuffered(true);
  AddThemeListener(this);
}

TmbCbxCustomComboBox::~TmbCbxCustomComboBox() { RemoveThemeListener(this); }

void TmbCbxCustomComboBox::SetThemedSelect(bool v) {
  if (v == FThemedSelect) return;
  FThemedSelect = v;
  Invalidate();
}

void TmbCbxCustomComboBox::SetCoverBorder(bool v) {
  if (v == FCoverBorder) return;
  FCoverBorder = v;
  Invalidate();
}

void TmbCbxCustomComboBox::SetState(uint8_t state) {
  FState = state;
  // The combo box's look is painted after WM_PAINT, over the client area, so a new state needs
  // that area repainted rather than the window's frame.
  Invalidate();
}

void TmbCbxCustomComboBox::MouseDown(TMouseButton, TShiftState, int, int) { SetState(cbxStateDown); }

void TmbCbxCustomComboBox::MouseUp(TMouseButton, TShiftState, int, int) {
  // While the list is open or the control has the focus the pressed state is kept; CloseUp is what
  // ends it.
  if (DroppedDown() || Focused()) {
    Invalidate();
    return;
  }
  SetState(FMouseInside ? cbxStateOver : cbxStateNormal);
}

void TmbCbxCustomComboBox::DropDown() {
  // A mouse press has already set the down state and caused the repaint; a list opened by other
  // means, such as the keyboard, gets it here.
  if (FState != cbxStateDown) SetState(cbxStateDown);
  TCustomComboBox::DropDown();
}

void TmbCbxCustomComboBox::CloseUp() {
  SetState(FMouseInside ? cbxStateOver : cbxStateNormal);
  TCustomComboBox::CloseUp();
}

void TmbCbxCustomComboBox::PaintFrameOn(HDC dc) {
  RECT w{};
  GetWindowRect(Handle(), &w);
  TRect r{0, 0, w.right - w.left, w.bottom - w.top};
  TCanvas canvas;
  // Declared after the canvas, so it is destroyed first, while the canvas it resets still exists.
  TScopedCanvas scope(canvas, dc);
  uint8_t state = CbxComboPaintState(FState, Focused(), Enabled());
  TCbxItemInfo info = CbxControlItemInfo(state, Enabled());
  int arrow = GetSystemMetrics(SM_CXHSCROLL);
  if (Style() == csSimple) {
    ExcludeClipRect(dc, 2, 2, r.Right - 1, r.Bottom - 1);
    CbxPaintControlFrame(canvas, r, info);
    r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  } else {
    int b = FCoverBorder ? 3 : 2;
    // Leaves the text area as the system painted it. At a width of 100, an arrow of 17 and b of 2,
    // columns 2 to 80 are shut out, and the button at the right is painted by the theme.
    ExcludeClipRect(dc, b, b, r.Right - arrow - b, r.Bottom - b);
    TCbxEditFrameInfo edit = CbxControlEditInfo(state, arrow);
    CbxPaintControlFrame(canvas, r, info, &edit);
    r.Right -= arrow;
    int d = FCoverBorder ? 1 : 2;
    r = TRect{r.Left + d, r.Top + d, r.Right - d, r.Bottom - d};
  }
  canvas.Brush()->SetColor(Color());
  // With FCoverBorder this rectangle reaches two pixels beyond the shut-out one on each side, so a
  // band of that width takes the control's colour and hides the system's border. Without it the
  // two rectangles are the same and the fill shows nothing.
  canvas.FillRect(r);
}

void TmbCbxCustomComboBox::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_PAINT:
    TCustomComboBox::HandleMessage(msg);
    // A context fetched after the system's painting is not clipped to the part that was invalid,
    // so the whole frame can be drawn, not just a piece of it.
    if (HDC dc = GetDC(Handle())) {
      try {
        PaintFrameOn(dc);
      } catch (...) {
        ReleaseDC(Handle(), dc);
        throw;
      }
      ReleaseDC(Handle(), dc);
    }
    return;
  case WM_PRINTCLIENT:
  case WM_PRINT:
    TCustomComboBox::HandleMessage(msg);
    if (msg.WParam) PaintFrameOn(reinterpret_cast<HDC>(msg.WParam));
    return;
  case CM_MOUSEENTER:
    TCustomComboBox::HandleMessage(msg);
    if (!msg.LParam) {
      FMouseInside = true;
      if (!DroppedDown() && !Focused()) SetState(cbxStateOver);
      else Invalidate();
    }
    return;
  case CM_MOUSELEAVE:
    TCustomComboBox::HandleMessage(msg);
    if (!msg.LParam) {
      FMouseInside = false;
      if (!DroppedDown() && !Focused()) SetState(cbxStateNormal);
      else Invalidate();
    }
    return;
  case CM_CBXTHEMECHANGE:
    if (msg.WParam == 2) SetState(cbxStateNormal);
    return;
  }
  TCustomComboBox::HandleMessage(msg);
}

// ---- Rich edit ----------------------------------------------------------------------

void TCbxXcRichEdit::EnabledStateChanged() {
  RedrawFrame();
  TCbxFramedEdit::EnabledStateChanged();
}

namespace {

struct TTransfer {
  const std::string* Source = nullptr;
  size_t Position = 0;
};

// The control calls this until it gets no more bytes. With 10 bytes to send and room for 4, it
// hands out 4, 4, 2 and then 0, which ends the transfer. Returning 0 reports no error.
DWORD CALLBACK TransferIn(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
  auto& t = *reinterpret_cast<TTransfer*>(cookie);
  size_t n = std::min(static_cast<size_t>(std::max<LONG>(count, 0)), t.Source->size() - t.Position);
  std::memcpy(buffer, t.Source->data() + t.Position, n);
  t.Position += n;
  *done = static_cast<LONG>(n);
  return 0;
}

} // namespace

std::wstring TCbxXcRichEdit::GetUnicodeText() {
  // Without a window and without a parent to make one in there is nothing to ask, so the text is
  // empty.
  if (!HandleAllocated() && !Parent() && !ParentWindow()) return {};
  HandleNeeded();
  // Asked for whole, in UTF-16, with CR LF line ends: a stream-out of the
  // same text costs the control a thousand times as much. Marks held back
  // from the window when the text was set come back with it.
  return WithHeldMarks(ReadBackText());
}

void TCbxXcRichEdit::StreamIn(WPARAM format, const std::string& bytes) {
  TTransfer t;
  t.Source = &bytes;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&t), 0, TransferIn};
  // The message returns after the last callback, so the local record and the caller's string live
  // long enough. Neither caller passes SFF_SELECTION, so the stream replaces the whole content.
  Send(EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
}

void TCbxXcRichEdit::SetUnicodeText(const std::wstring& text) {
  // UTF-16 takes two bytes per unit, and no terminator is added: three units make 6 bytes, and the
  // callback ends the text by its length.
  std::string bytes(text.size() * 2, '\0');
  std::memcpy(bytes.data(), text.data(), bytes.size());
  StreamIn(SF_TEXT | SF_UNICODE, bytes);
}

void TCbxXcRichEdit::LoadRTF(const std::string& data) { StreamIn(SF_RTF, data); }
