/*
 * Implements a themed push button in three layers. The lowest tracks hover, focus and the pressed
 * state, the middle one measures and draws a caption and fits the height to it, and the top one
 * adds an image, check groups, a drop-down menu and repeated clicks. Hover uses one timer and one
 * current object shared by the panel objects, so entering one control first ends the hover of
 * another. Changes that affect size run through ContentChanged, AdjustAutoHeight and the virtual
 * CalcTextHeight. A press goes through MouseDown, which either calls Click at once, for menus and
 * repeating buttons, or leaves the click to the inherited mouse handling.
 */
#include "themes/CbxButtons.h"

#include <algorithm>
#include <vector>

#include "commandbars/CbCommon.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Menus.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/ScrollingWin.h"
#include "platform/gui/Timers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDraw.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"

// The names follow the order in which TextFlags indexes its tables.
const TEnumInfo TTextWrappingInfo{"TTextWrapping", {"twNone", "twEndEllipsis", "twPathEllipsis", "twWordWrap"}};
const TEnumInfo TButtonStyleInfo{"TButtonStyle", {"bsNormal", "bsFlat"}};

LEXARO_CLASS_IMPL(TCbxPanelObject, TCustomControl) {}
LEXARO_CLASS_IMPL(TCbxTextObject, TCbxPanelObject) {}
LEXARO_CLASS_IMPL(TCbxCustomButton, TCbxTextObject) {}
LEXARO_CLASS_IMPL(TCbxButton, TCbxCustomButton) {
  props.Enum("Alignment", TAlignmentInfo, &TCbxButton::Alignment, &TCbxButton::SetAlignment);
  props.Boolean("AllowAllUnchecked", &TCbxButton::AllowAllUnchecked, &TCbxButton::SetAllowAllUnchecked);
  props.Integer("BorderSize", &TCbxButton::BorderSize, &TCbxButton::SetBorderSize);
  props.Enum("ButtonStyle", TButtonStyleInfo, &TCbxButton::ButtonStyle, &TCbxButton::SetButtonStyle);
  props.Boolean("Checked", &TCbxButton::Checked, &TCbxButton::SetChecked);
  props.Boolean("DropDownCombo", &TCbxButton::DropDownCombo, &TCbxButton::SetDropDownCombo);
  props.Integer("GlyphSpacing", &TCbxButton::GlyphSpacing, &TCbxButton::SetGlyphSpacing);
  props.Integer("GroupIndex", &TCbxButton::GroupIndex, &TCbxButton::SetGroupIndex);
  props.Integer("ImageIndex", &TCbxButton::ImageIndex, &TCbxButton::SetImageIndex);
  props.Object("Images", &TCbxButton::Images, &TCbxButton::SetImages);
  props.Object("Margins", &TCbxButton::Margins, &TCbxButton::SetMargins);
  props.Object("DropDownMenu", &TCbxButton::DropDownMenu, &TCbxButton::SetDropDownMenu);
  props.Enum("Layout", TButtonLayoutInfo, &TCbxButton::Layout, &TCbxButton::SetLayout);
  props.Integer("ModalResult", &TCbxButton::ModalResult, &TCbxButton::SetModalResult);
  props.Boolean("Repeating", &TCbxButton::Repeating, &TCbxButton::SetRepeating);
  props.Integer("RepeatDelay", &TCbxButton::RepeatDelay, &TCbxButton::SetRepeatDelay);
  props.Integer("RepeatInterval", &TCbxButton::RepeatInterval, &TCbxButton::SetRepeatInterval);
  props.Boolean("ShowAccelChar", &TCbxButton::ShowAccelChar, &TCbxButton::SetShowAccelChar);
  props.Boolean("SmartFocus", &TCbxButton::SmartFocus, &TCbxButton::SetSmartFocus);
  props.Enum("Wrapping", TTextWrappingInfo, &TCbxButton::Wrapping, &TCbxButton::SetWrapping);
}

// ---- Margins and free routines ------------------------------------------------------------------

void TCbxControlMargins::Set(int& field, int v) {
  // Setting the same value again fires nothing, so a caption isn't measured anew without need.
  if (field == v) return;
  field = v;
  if (OnChange) OnChange(this);
}

void TCbxControlMargins::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TCbxControlMargins*>(&source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  // The fields are written directly, not through Set, so OnChange fires once for the four of them.
  FLeft = s->FLeft;
  FTop = s->FTop;
  FRight = s->FRight;
  FBottom = s->FBottom;
  if (OnChange) OnChange(this);
}

// Null margins leave the rectangle as it is. Margins of 4, 2, 4, 2 turn (0, 0, 100, 30) into (4,
// 2, 96, 28). Nothing is clamped, so margins larger than the control give an inverted rectangle.
TRect ApplyControlMargins(const TRect& r, const TCbxControlMargins* m) {
  if (!m) return r;
  return TRect{r.Left + m->Left(), r.Top + m->Top(), r.Right - m->Right(), r.Bottom - m->Bottom()};
}

void DrawFocusRectBW(HDC dc, const TRect& r) {
  // DrawFocusRect combines its pattern with the DC's text and background colours. Fixing them to
  // black on white keeps the dots independent of what was drawn before, and the caller's colours
  // are put back afterwards.
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  DrawFocusRect(dc, &rc);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
}

// Controls here never read right to left, so the alignment stands.
TAlignment GetEffectiveAlignment(const TControl*, TAlignment alignment) { return alignment; }

// Walks up from the form's active control, so the answer is also true when parent is itself the
// active control. Without a parent or a form it is false.
bool ContainsActiveControl(const TWinControl* parent) {
  if (!parent) return false;
  TCustomForm* form = GetParentForm(parent);
  if (!form) return false;
  for (TWinControl* c = form->ActiveControl(); c; c = c->Parent())
    if (c == parent) return true;
  return false;
}

// ---- Panel object ---------------------------------------------------------------------------------

namespace {

// The hover timer all panel objects share and the one the mouse is over.
std::unique_ptr<TTimer> GHoverTimer;
// The number of living panel objects: the first one creates the timer and the last one frees it.
int GPanelObjects = 0;
TCbxPanelObject* GHoverObject = nullptr;

TControl* ControlUnderCursor() {
  POINT p;
  GetCursorPos(&p);
  return FindDragTarget(TPoint{p.x, p.y}, true);
}

} // namespace

TCbxPanelObject* TCbxPanelObject::HoverObject() { return GHoverObject; }

TCbxPanelObject::TCbxPanelObject(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle((ControlStyle() | csAcceptsControls | csClickEvents | csDoubleClicks) & ~csOpaque);
  SetParentColor(false);
  // Having no colour of its own makes WM_ERASEBKGND paint the parent's background.
  SetColor(clNone);
  if (GPanelObjects++ == 0) {
    GHoverTimer = std::make_unique<TTimer>(nullptr);
    GHoverTimer->SetEnabled(false);
    // The timer looks for a lost mouse eight times a second, but runs only while an object is
    // hovered.
    GHoverTimer->SetInterval(125);
  }
  AddThemeListener(this);
}

TCbxPanelObject::~TCbxPanelObject() {
  RemoveThemeListener(this);
  // Must come before the timer is freed: the timer's handler holds a pointer to the hovered
  // object, and GHoverObject may be this one.
  StopHoverTracking();
  if (--GPanelObjects == 0) GHoverTimer.reset();
}

void TCbxPanelObject::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Windows then doesn't repaint the whole control for a new size. TCbxTextObject turns the
  // horizontal half on again.
  params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCbxPanelObject::SetBuffering(uint8_t v) {
  if (v == FBuffering) return;
  FBuffering = v;
  SetDoubleBuffered((v & 1) != 0);
  // An existing window is made again so that the new buffering takes effect on it.
  if (HandleAllocated()) RecreateWnd();
}

void TCbxPanelObject::SetPushed(bool v) {
  if (FPushed == v) return;
  FPushed = v;
  Invalidate();
}

void TCbxPanelObject::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TCbxPanelObject::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TCbxPanelObject::StopHoverTracking() {
  // Tracking may already have passed to another object, whose timer must go on running.
  if (GHoverObject != this) return;
  if (GHoverTimer) GHoverTimer->SetEnabled(false);
  GHoverObject = nullptr;
}

void TCbxPanelObject::HoverEnter() {
  // The FMouseInside test keeps enter and leave events paired, however often a move or a press
  // reports the mouse here.
  if (!Enabled() || FMouseInside) return;
  FMouseInside = true;
  DoMouseEnter();
}

void TCbxPanelObject::HoverLeave() {
  // A disabled object gets past this without leaving; the CM_ENABLEDCHANGED handler does the
  // leaving for that case.
  if (!Enabled() || !FMouseInside) return;
  FMouseInside = false;
  StopHoverTracking();
  DoMouseLeave();
  Invalidate();
}

void TCbxPanelObject::CheckHoverTimer() {
  // Catches a mouse that left without another message reaching this control, for instance by a
  // fast move into another window.
  if (ControlUnderCursor() != this) HoverLeave();
}

void TCbxPanelObject::MouseMove(TShiftState shift, int x, int y) {
  TControl* under = FindDragTarget(ClientToScreen(TPoint{x, y}), true);
  if (under == this) {
    if (GHoverObject != this) {
      // The old object must leave before this one is entered as current, because its HoverLeave
      // stops the timer and clears GHoverObject.
      if (GHoverObject) GHoverObject->HoverLeave();
      GHoverObject = this;
      if (GHoverTimer) {
        GHoverTimer->OnTimer = [this](TObject*) { CheckHoverTimer(); };
        GHoverTimer->SetEnabled(true);
      }
      HoverEnter();
    }
  } else if (HandleAllocated() && GetCapture() == Handle() && FMouseInside) {
    // With the mouse captured, moves keep arriving from outside the control, so leaving is noticed
    // here without waiting for the timer.
    HoverLeave();
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCbxPanelObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) SetPushed(true);
  // Covers a press that arrives before any move has been seen.
  if (Enabled()) HoverEnter();
  // With FSmartFocus set, a press takes the focus only when it is already somewhere inside the
  // same parent, so clicking a button on a tool panel doesn't pull the focus out of an editor
  // elsewhere. FSmartFocusing tells the WM_SETFOCUS handler not to scroll the parent for such a
  // change.
  if (!FSmartFocus) {
    if (CanFocus()) SetFocus();
  } else if (CanFocus() && ContainsActiveControl(Parent())) {
    FSmartFocusing = true;
    SetFocus();
    FSmartFocusing = false;
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCbxPanelObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  SetPushed(false);
  Invalidate();
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCbxPanelObject::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (FSpaceClicks && key == VK_SPACE) SetPushed(true);
}

void TCbxPanelObject::KeyUp(WORD& key, TShiftState shift) {
  // Needs FPushed as well as the key: losing the focus clears it, so holding space and moving the
  // focus away cancels the click.
  if (FSpaceClicks && key == VK_SPACE && FPushed) {
    SetPushed(false);
    Click();
    Invalidate();
  }
  TCustomControl::KeyUp(key, shift);
}

void TCbxPanelObject::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_ENABLEDCHANGED:
    TCustomControl::HandleMessage(msg);
    if (!Enabled() && FMouseInside) {
      // Enabled() is already false here, and HoverLeave would return at once, so its steps are
      // done by hand.
      FMouseInside = false;
      StopHoverTracking();
      DoMouseLeave();
      Invalidate();
      // Breaks off a press in progress; the button's own handler for this message also frees its
      // repeat timer.
      Perform(WM_CANCELMODE);
    }
    return;
  case WM_SETFOCUS:
    TCustomControl::HandleMessage(msg);
    if (!FSmartFocusing)
      if (auto* scroller = dynamic_cast<TScrollingWinControl*>(Parent())) scroller->ScrollInView(this);
    Invalidate();
    return;
  case WM_KILLFOCUS:
    TCustomControl::HandleMessage(msg);
    FPushed = false;
    Invalidate();
    return;
  case WM_ERASEBKGND: {
    auto dc = reinterpret_cast<HDC>(msg.WParam);
    // Double buffered, only the buffer's pass paints the background.
    if (dc && (!(FBuffering & 1) || !HandleAllocated() || WindowFromDC(dc) != Handle())) {
      if (Color() == clNone) FillParentBackground(this, dc, ClientRect());
      else FillRectColor(dc, ClientRect(), Color());
    }
    msg.Result = 1;
    return;
  }
  case CM_PARENTCOLORCHANGED:
    // A zero WParam means that no colour came along, so the parent's is looked up and stored
    // before the inherited handling sees the message.
    if (msg.WParam == 0 && Parent()) {
      msg.WParam = 1;
      msg.LParam = static_cast<LPARAM>(GetEffectiveColor(Parent()));
    }
    TCustomControl::HandleMessage(msg);
    Invalidate();
    return;
  case CM_CBXTHEMECHANGE:
    if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
    return;
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}

// ---- Text object -----------------------------------------------------------------------------------

TCbxTextObject::TCbxTextObject(TComponent* owner)
    : TCbxPanelObject(owner), FMargins(std::make_unique<TCbxControlMargins>()) {
  SetControlStyle((ControlStyle() | csSetCaption) & ~csDoubleClicks);
  // A change to any margin can change the height, so it is treated like a change of the caption.
  FMargins->OnChange = [this](TObject*) { ContentChanged(); };
  SetBuffering(1);
  SetAutoSize(true);
  SetWidth(100);
}

TCbxTextObject::~TCbxTextObject() = default;

void TCbxTextObject::CreateParams(TCreateParams& params) {
  TCbxPanelObject::CreateParams(params);
  // Alignment and word wrapping depend on the width, so a new width has to repaint the whole
  // control.
  params.ClassStyle |= CS_HREDRAW;
}

void TCbxTextObject::SetMargins(const TCbxControlMargins* v) {
  // The values are copied and the object stays this control's own. Null is ignored.
  if (v) FMargins->Assign(*v);
}

void TCbxTextObject::SetWrapping(TTextWrapping v) {
  if (FWrapping == v) return;
  FWrapping = v;
  Invalidate();
  AdjustAutoHeight();
}

void TCbxTextObject::SetShowAccelChar(bool v) {
  if (FShowAccelChar == v) return;
  FShowAccelChar = v;
  Invalidate();
  AdjustAutoHeight();
}

TRect TCbxTextObject::MarginRect() const { return ApplyControlMargins(ClientRect(), FMargins.get()); }

void TCbxTextObject::ContentChanged() {
  Invalidate();
  AdjustAutoHeight();
}

UINT TCbxTextObject::TextFlags(bool measuring) {
  // Both tables are indexed by FWrapping, and a value outside the enum falls back to entry 0. A
  // centred caption with twEndEllipsis and no accelerator gives DT_SINGLELINE, DT_END_ELLIPSIS,
  // DT_CENTER and DT_NOPREFIX when painting.
  static const UINT kPaint[4] = {DT_SINGLELINE, DT_SINGLELINE | DT_END_ELLIPSIS, DT_SINGLELINE | DT_PATH_ELLIPSIS,
                                 DT_WORDBREAK};
  // DT_SINGLELINE is absent when measuring, so line breaks in the caption count towards the
  // height.
  static const UINT kMeasure[4] = {0, DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_WORDBREAK};
  int wrap = FWrapping < twNone || FWrapping > twWordWrap ? 0 : static_cast<int>(FWrapping);
  UINT flags = measuring ? kMeasure[wrap] : kPaint[wrap];
  if (!measuring) {
    TAlignment a = GetEffectiveAlignment(this, GetTextAlignment());
    flags |= a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
  }
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  return flags;
}

// Serves both purposes: with DT_CALCRECT in flags nothing is drawn and r is replaced by the space
// needed, otherwise the text is drawn and r is left alone. Both ways return the text height.
int TCbxTextObject::DrawTextPart(TCanvas& canvas, TRect& r, UINT flags) {
  std::string text;
  GetLabelCaption(text);
  bool measuring = (flags & DT_CALCRECT) != 0;
  // An empty caption or a lone "&" still measures one line.
  if (measuring && (text.empty() || text == "&")) text += " ";
  canvas.SetFont(*Font());
  AdjustTextFont(canvas.Font());
  HDC dc = canvas.Handle();
  HGDIOBJ oldFont = SelectObject(dc, canvas.Font()->Handle());
  int mode = SetBkMode(dc, TRANSPARENT);
  std::wstring w = AnsiToWide(text);
  auto draw = [&](TRect at, TColor color) {
    COLORREF old = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
    RECT rc{at.Left, at.Top, at.Right, at.Bottom};
    int h;
    if (measuring) {
      h = DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rc, flags);
    } else {
      DrawCaptionText(dc, w, rc, flags);
      // The drawing call's result isn't used, so the height comes from a second call that only
      // measures.
      h = DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rc, flags | DT_CALCRECT);
    }
    SetTextColor(dc, old);
    if (measuring) r = TRect{rc.left, rc.top, rc.right, rc.bottom};
    return h;
  };
  int height;
  if (measuring) {
    flags &= ~static_cast<UINT>(DT_VCENTER);
    height = draw(r, Font()->Color());
  } else if (Enabled()) {
    height = draw(r, canvas.Font()->Color());
  } else {
    // Disabled text is drawn twice for an engraved look: a light copy one pixel down and right,
    // then the dark one on top. The order matters because the copies overlap.
    TRect moved = r;
    moved.Offset(1, 1);
    draw(moved, clBtnHighlight);
    height = draw(r, clBtnShadow);
  }
  SetBkMode(dc, mode);
  SelectObject(dc, oldFont);
  return height;
}

void TCbxTextObject::CalcTextHeight(TCanvas& canvas, int& height) {
  TRect m;
  GetTextMargins(m);
  TRect r = MarginRect();
  // The width left after both sets of margins decides how many lines wrapped text takes, so it has
  // to be reduced before measuring.
  r = TRect{r.Left + m.Left, r.Top + m.Top, r.Right - m.Right, r.Bottom - m.Bottom};
  int h = DrawTextPart(canvas, r, TextFlags(true) | DT_CALCRECT | DT_EXPANDTABS);
  height = m.Top + m.Bottom + FMargins->Top() + FMargins->Bottom() + h;
}

void TCbxTextObject::AdjustAutoHeight() {
  // FAdjustingHeight stops the recursion that SetBounds below could start by way of CanAutoSize.
  // Without a window or during loading nothing is measured; Loaded catches up on the latter.
  if (!HandleAllocated() || FAdjustingHeight || (ComponentState() & csLoading) || !AutoSize()) return;
  FAdjustingHeight = true;
  // Measures on a memory DC, which leaves the control's own drawing surface untouched.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ScreenBitmap());
  int h = Height();
  {
    // The inner scope ends the canvas before the DC it was using is deleted.
    TCanvas canvas;
    canvas.SetHandle(dc);
    CalcTextHeight(canvas, h);
    canvas.SetHandle(nullptr);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  SetBounds(Left(), Top(), Width(), h);
  FAdjustingHeight = false;
}

// Adjusts the height only; the width is handed back as it stands. Returning false refuses the
// resize while there is no window, while loading, or while AdjustAutoHeight is setting the bounds.
bool TCbxTextObject::CanAutoSize(int& newWidth, int& newHeight) {
  if (!HandleAllocated() || FAdjustingHeight || (ComponentState() & csLoading)) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ScreenBitmap());
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    CalcTextHeight(canvas, newHeight);
    canvas.SetHandle(nullptr);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  newWidth = Width();
  return true;
}

void TCbxTextObject::Loaded() {
  TCbxPanelObject::Loaded();
  // Height changes were held back during loading, so the height is fitted once the inherited
  // method has finished.
  AdjustAutoHeight();
}

void TCbxTextObject::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_FONTCHANGED:
    TCbxPanelObject::HandleMessage(msg);
    ContentChanged();
    return;
  case CM_TEXTCHANGED:
    TCbxPanelObject::HandleMessage(msg);
    Invalidate();
    AdjustAutoHeight();
    return;
  case CM_ENABLEDCHANGED:
    TCbxPanelObject::HandleMessage(msg);
    Invalidate();
    return;
  default:
    break;
  }
  TCbxPanelObject::HandleMessage(msg);
}

void TCbxTextObject::Paint() {
  TCanvas& canvas = *Canvas();
  TRect r = MarginRect();
  if (Focused()) {
    TRect focus;
    GetFocusFrame(r, focus);
    if (!focus.IsEmpty()) DrawFocusRectBW(canvas.Handle(), focus);
  }
  UINT flags = TextFlags(false) | DT_EXPANDTABS;
  canvas.Brush()->SetStyle(bsClear);
  TRect m;
  GetTextMargins(m);
  r = TRect{r.Left + m.Left, r.Top + m.Top, r.Right - m.Right, r.Bottom - m.Bottom};
  TRect measure = r;
  // Measured on a copy without DT_SINGLELINE, so that r keeps the full area for the centring
  // below.
  int h = DrawTextPart(canvas, measure, (flags & ~static_cast<UINT>(DT_SINGLELINE)) | DT_CALCRECT);
  // Centres the text block: an area 30 high with text 14 high moves the top down by 8. Text taller
  // than the area moves the top up instead and overhangs evenly at both ends.
  r.Top += (r.Height() - h) / 2;
  r.Bottom = r.Top + h;
  DrawTextPart(canvas, r, flags);
  canvas.Brush()->SetStyle(bsSolid);
}

// ---- Button ---------------------------------------------------------------------------------------

namespace {

// Without a theme a metric counts as 0, so no room is kept for a drop-down arrow.
int Metric(int id) { return CurrentTheme ? CurrentTheme->GetMetricInt(id) : 0; }

// Clears a flag when the scope ends, also on exceptions.
struct TFlagScope {
  // A reference to the button's own field, so the flag is cleared at whichever return the method
  // takes.
  bool& Flag;
  ~TFlagScope() { Flag = false; }
};

} // namespace

TCbxCustomButton::TCbxCustomButton(TComponent* owner)
    : TCbxTextObject(owner), FImageChangeLink(std::make_unique<TChangeLink>()) {
  FImageChangeLink->OnChange = [this](TObject* sender) { ImagesChanged(sender); };
  FSmartFocus = true;
  FSpaceClicks = true;
  SetTabStop(true);
}

TCbxCustomButton::~TCbxCustomButton() {
  // Detaches the link from the image list first, so the list can't report a change to a button
  // that is going away.
  FImageChangeLink->SetSender(nullptr);
  FreeRepeatTimer();
}

void TCbxCustomButton::SetAlignment(TAlignment v) {
  if (FAlignment == v) return;
  FAlignment = v;
  Invalidate();
}

void TCbxCustomButton::SetButtonStyle(TButtonStyle v) {
  if (FButtonStyle == v) return;
  FButtonStyle = v;
  Invalidate();
}

void TCbxCustomButton::SetDropDownCombo(bool v) {
  if (FDropDownCombo == v) return;
  FDropDownCombo = v;
  Invalidate();
}

void TCbxCustomButton::SetBorderSize(int v) {
  if (FBorderSize == v) return;
  FBorderSize = v;
  ContentChanged();
}

void TCbxCustomButton::SetGlyphSpacing(int v) {
  if (FGlyphSpacing == v) return;
  FGlyphSpacing = v;
  ContentChanged();
}

void TCbxCustomButton::SetLayout(TButtonLayout v) {
  if (FLayout == v) return;
  FLayout = v;
  ContentChanged();
}

void TCbxCustomButton::SetImageIndex(int v) {
  if (FImageIndex == v) return;
  FImageIndex = v;
  // The images in a list share one size, so another index needs a repaint but no new measuring.
  if (FImages) Invalidate();
}

void TCbxCustomButton::SetImages(TCustomImageList* v) {
  if (FImages == v) return;
  // The list isn't owned. The free notification is moved from the old list to the new one so that
  // Notification can drop the pointer when the list is destroyed.
  if (FImages) RemoveFreeNotification(FImages);
  FImages = v;
  FImageChangeLink->SetSender(v);
  if (FImages) FreeNotification(FImages);
  ContentChanged();
}

void TCbxCustomButton::ImagesChanged(TObject* sender) {
  // A report from a list that has since been replaced is ignored.
  if (sender != FImages) return;
  ContentChanged();
}

void TCbxCustomButton::SetDropDownMenu(TPopupMenu* v) {
  if (FDropDownMenu == v) return;
  if (FDropDownMenu) RemoveFreeNotification(FDropDownMenu);
  FDropDownMenu = v;
  if (FDropDownMenu) FreeNotification(FDropDownMenu);
  Invalidate();
}

void TCbxCustomButton::Notification(TComponent* component, TOperation operation) {
  TCbxTextObject::Notification(component, operation);
  if (operation != opRemove) return;
  // Both pointers are tested separately from the inherited call, and cleared here so that later
  // painting or clicking can't use a destroyed component.
  if (component == FImages) {
    FImages = nullptr;
    FImageChangeLink->SetSender(nullptr);
    Invalidate();
  }
  if (component == FDropDownMenu) {
    FDropDownMenu = nullptr;
    Invalidate();
  }
}

void TCbxCustomButton::SetGroupIndex(int v) {
  if (FGroupIndex == v) return;
  FGroupIndex = v;
  // Index 0 means no group, so there are no neighbours to bring into line.
  if (FGroupIndex != 0) UpdateButtonGroup();
}

void TCbxCustomButton::SetAllowAllUnchecked(bool v) {
  if (FAllowAllUnchecked == v) return;
  FAllowAllUnchecked = v;
  if (FGroupIndex != 0) UpdateButtonGroup();
}

void TCbxCustomButton::SetChecked(bool v) {
  // A button outside any group can't be checked.
  if (FGroupIndex == 0) v = false;
  // A checked button of a group comes unchecked only where the group allows none.
  if (v == FChecked || (FChecked && !FAllowAllUnchecked)) return;
  FChecked = v;
  Invalidate();
  if (FChecked) UpdateButtonGroup();
}

// Brings the siblings with the same parent and group index into line with this button: if it is
// checked the others lose their check, and they take over its FAllowAllUnchecked. The last button
// to change that setting therefore decides for the group.
void TCbxCustomButton::UpdateButtonGroup() {
  if (FGroupIndex == 0 || !Parent()) return;
  TWinControl* parent = Parent();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* other = dynamic_cast<TCbxCustomButton*>(parent->Controls(i));
    if (!other || other == this || other->FGroupIndex != FGroupIndex) continue;
    if (FChecked && other->FChecked) {
      // Written directly, because SetChecked would refuse to clear the check in a group that must
      // keep one button checked.
      other->FChecked = false;
      other->Invalidate();
    }
    other->FAllowAllUnchecked = FAllowAllUnchecked;
  }
}

// Fills r with four widths, not corners. A border of 4 with a 16 pixel image on the left and a
// spacing of 4 gives a left margin of 24; without a caption the spacing is dropped.
void TCbxCustomButton::GetTextMargins(TRect& r) {
  r = TRect{FBorderSize, FBorderSize, FBorderSize, FBorderSize};
  bool captioned = !Caption().empty();
  if (FImages) {
    int spacing = captioned ? FGlyphSpacing : 0;
    switch (FLayout) {
    case blGlyphLeft: r.Left += FImages->Width() + spacing; break;
    case blGlyphTop: r.Top += FImages->Height() + spacing; break;
    case blGlyphRight: r.Right += FImages->Width() + spacing; break;
    case blGlyphBottom: r.Bottom += FImages->Height() + spacing; break;
    }
  }
  if (FDropDownMenu) {
    // Metric 10 is the width Paint gives the split part and metric 20 that of the glyph strip. A
    // caption above or below an image reserves no strip.
    if (FDropDownCombo) r.Right += Metric(10);
    else if (!(captioned && FImages && (FLayout == blGlyphTop || FLayout == blGlyphBottom))) r.Right += Metric(20);
  }
}

void TCbxCustomButton::CalcTextHeight(TCanvas& canvas, int& height) {
  if (!Caption().empty()) {
    TCbxTextObject::CalcTextHeight(canvas, height);
    // With the image beside the caption the taller of the two counts: a 32 pixel image and a
    // border of 4 need 40, even if the text asks for 21. An image above or below is already part
    // of the text margins.
    if (FImages && (FLayout == blGlyphLeft || FLayout == blGlyphRight))
      height = std::max(height, FImages->Height() + 2 * FBorderSize);
  } else if (FImages) {
    height = FImages->Height() + 2 * FBorderSize;
  } else {
    // Keeps an empty button at least 16 high: a border of 7 would give 14 and becomes 16, a border
    // of 10 gives 20.
    height = 2 * FBorderSize < 15 ? 16 : 2 * FBorderSize;
  }
}

void TCbxCustomButton::GetFocusFrame(const TRect&, TRect& focusRect) {
  focusRect = MarginRect();
  focusRect.Inflate(-2, -2);
}

bool TCbxCustomButton::PointInButton(TPoint p) { return MarginRect().Contains(p); }

bool TCbxCustomButton::FillItemInfo(TCbxItemInfo& info) {
  info = TCbxItemInfo{};
  info.ViewType = FButtonStyle == bsNormal ? 0x1200 : 0x1000;
  info.ItemOptions = 0x21;
  info.Enabled = Enabled();
  // The button looks pressed while held with the mouse over it, or while its menu is open. The
  // last term keeps the main part of a split button up when the arrow part was the one pressed.
  info.Pushed = FPushed && (FMouseInside || FDropDownPart) && !(FDropDownPart && FDropDownCombo);
  info.OpensPopup = FDropDownPart;
  info.Checked = FChecked;
  info.Vertical = false;
  info.SplitPart = FDropDownMenu && FDropDownCombo ? 1 : 0;
  // The open menu counts as hover because Click has by then called HoverLeave, which cleared
  // FMouseInside.
  info.HoverState = FMouseInside || FDropDownPart ? 2 : 0;
  return FDropDownMenu != nullptr;
}

int TCbxCustomButton::DrawTextPart(TCanvas& canvas, TRect& r, UINT flags) {
  // The theme only draws. Measuring stays with the inherited method, and so does drawing when
  // there is no theme.
  if ((flags & DT_CALCRECT) || !CurrentTheme) return TCbxTextObject::DrawTextPart(canvas, r, flags);
  TCbxItemInfo info;
  FillItemInfo(info);
  canvas.SetFont(*Font());
  AdjustTextFont(canvas.Font());
  canvas.Font()->SetColor(clNone);
  std::string caption;
  GetLabelCaption(caption);
  CurrentTheme->DrawCaptionText(canvas, r, info, caption, flags, false);
  TRect measured = r;
  HDC dc = canvas.Handle();
  HGDIOBJ old = SelectObject(dc, canvas.Font()->Handle());
  std::wstring w = AnsiToWide(caption);
  RECT rc{measured.Left, measured.Top, measured.Right, measured.Bottom};
  int h = DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rc, flags | DT_CALCRECT);
  SelectObject(dc, old);
  return h;
}

void TCbxCustomButton::Paint() {
  TCbxTheme* theme = CurrentTheme;
  // Without a theme nothing is painted, not even the caption.
  if (!theme) return;
  TCanvas& canvas = *Canvas();
  TRect r = MarginRect();
  TCbxItemInfo info;
  FillItemInfo(info);
  if (FDropDownMenu && FDropDownCombo) {
    // A split button is drawn as two buttons side by side with separate pressed states. With w =
    // 12 and a right edge of 100 the arrow part covers 88 to 100, the same strip that MouseDown
    // tests.
    int w = theme->GetMetricInt(10);
    TCbxItemInfo part = info;
    part.SplitPart = 3;
    part.Pushed = FDropDownPart;
    theme->DrawItemButton(canvas, TRect{r.Right - w, r.Top, r.Right, r.Bottom}, part);
    part.SplitPart = 2;
    part.Pushed = FPushed && !FDropDownPart;
    theme->DrawItemButton(canvas, TRect{r.Left, r.Top, r.Right - w, r.Bottom}, part);
  } else {
    theme->DrawItemButton(canvas, r, info);
  }
  if (Focused()) {
    TRect f = r;
    f.Inflate(-2, -2);
    DrawFocusRectBW(canvas.Handle(), f);
  }
  TRect c = r;
  c.Inflate(-FBorderSize, -FBorderSize);
  if (FDropDownMenu && !FDropDownCombo) {
    TRect strip{c.Right - theme->GetMetricInt(20), c.Top, c.Right, c.Bottom};
    theme->DrawDropDownGlyph(canvas, strip, info);
    // The caption and image keep a further gap, metric 21, from the arrow strip.
    c.Right = strip.Left - theme->GetMetricInt(21);
  }
  std::string caption = Caption();
  if (caption.empty() && !FImages) return;
  TAlignment alignment = GetEffectiveAlignment(this, FAlignment);
  UINT prefix = FShowAccelChar ? 0 : DT_NOPREFIX;
  int iw = FImages ? FImages->Width() : 0, ih = FImages ? FImages->Height() : 0;
  TPoint image{c.Left, c.Top};
  auto imageX = [&] {
    return alignment == taLeftJustify ? c.Left : alignment == taRightJustify ? c.Right - iw : (c.Left + c.Right - iw) / 2;
  };
  // Takes the rectangle by value, so measuring leaves the caller's copy as it was.
  auto measure = [&](TRect t, UINT flags) {
    DrawTextPart(canvas, t, flags | DT_CALCRECT | prefix);
    return t;
  };
  canvas.Brush()->SetStyle(bsClear);
  if (!caption.empty() && FImages && (FLayout == blGlyphLeft || FLayout == blGlyphRight)) {
    image.Y = (c.Top + c.Bottom - ih) / 2;
    TRect text = c;
    if (FLayout == blGlyphLeft) text.Left += iw + FGlyphSpacing;
    else text.Right -= iw + FGlyphSpacing;
    TRect size = measure(text, DT_SINGLELINE);
    int th = size.Height(), tw = size.Width();
    text.Top = (c.Top + c.Bottom - th) / 2;
    text.Bottom = text.Top + th;
    // Image, spacing and text are aligned as one group. In an area from 4 to 96 a 16 pixel image,
    // a spacing of 4 and text 40 wide make 60: centred, the image starts at (100 - 60) / 2 = 20
    // and the text runs from 40 to 80.
    int g = iw + FGlyphSpacing + tw;
    int x = alignment == taLeftJustify ? c.Left : alignment == taRightJustify ? c.Right - g : (c.Left + c.Right - g) / 2;
    if (FLayout == blGlyphLeft) {
      // Text too long for the button would push the group past the left edge, so the start is held
      // there and the right end is cut off.
      x = std::max(x, c.Left);
      image.X = x;
      text.Left = x + iw + FGlyphSpacing;
      text.Right = std::min(text.Left + tw, c.Right);
      DrawTextPart(canvas, text, DT_SINGLELINE | DT_LEFT | prefix);
    } else {
      text.Left = x;
      text.Right = x + tw;
      image.X = text.Right + FGlyphSpacing;
      DrawTextPart(canvas, text, DT_SINGLELINE | DT_RIGHT | prefix);
    }
  } else if (!caption.empty()) {
    UINT align = alignment == taLeftJustify ? DT_LEFT : alignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    // The alignment and prefix flags are taken out here and added again from this method's own
    // values when the text is drawn.
    UINT wrap = TextFlags(false) & ~static_cast<UINT>(DT_LEFT | DT_RIGHT | DT_CENTER | DT_NOPREFIX);
    int h = measure(c, wrap).Height();
    TRect text = c;
    if (FImages) {
      // Centres image, spacing and text as one stack. In an area from 4 to 96 an image 32 high, a
      // spacing of 4 and text 14 high give y = (100 - 50) / 2 = 25, with the text under the image
      // starting at 61.
      int y = (c.Top + c.Bottom - ih - FGlyphSpacing - h) / 2;
      image.X = imageX();
      if (FLayout == blGlyphTop) {
        image.Y = y;
        text.Top = y + ih + FGlyphSpacing;
      } else {
        text.Top = y;
        image.Y = y + h + FGlyphSpacing;
      }
    } else {
      text.Top = (c.Top + c.Bottom - h) / 2;
    }
    text.Bottom = text.Top + h;
    DrawTextPart(canvas, text, wrap | align | prefix);
  } else {
    image.X = imageX();
    image.Y = (c.Top + c.Bottom - ih) / 2;
  }
  canvas.Brush()->SetStyle(bsSolid);
  if (FImages) theme->DrawImageGlyph(canvas, TRect{image.X, image.Y, image.X + iw, image.Y + ih}, info, FImages, FImageIndex);
}

TCustomForm* TCbxCustomButton::ParentFormOf() const { return GetParentForm(this); }

// The menu opens by default when there is one, and OnDropDown has the last word. If the handler
// refuses, Click goes on as an ordinary click.
bool TCbxCustomButton::DoDropDown() {
  bool allow = FDropDownMenu != nullptr;
  if (OnDropDown) OnDropDown(this, allow);
  return allow;
}

void TCbxCustomButton::Click() {
  // A repeating button skips the group, modal result and menu handling, since RepeatTick calls
  // this many times during one press.
  if (FRepeating && !FDropDownPart) {
    TCbxTextObject::Click();
    return;
  }
  // While this is set MouseDown won't treat a press as one for the menu, which matters because the
  // menu lets messages through while it is open.
  FInClick = true;
  TFlagScope inClick{FInClick};
  if (FGroupIndex != 0 && !FDropDownPart) SetChecked(!FChecked);
  HoverLeave();
  // A split button opens its menu only for a press on the arrow part. From the keyboard
  // FDropDownPart is false, so Enter or space on it is a plain click.
  if (!FDropDownMenu || (FDropDownCombo && !FDropDownPart)) {
    if (FModalResult != mrNone)
      if (TCustomForm* form = ParentFormOf()) form->SetModalResult(FModalResult);
    TCbxTextObject::Click();
    return;
  }
  // The menu needs the mouse for itself, and the press that led here may still hold the capture.
  if (GetCapture()) ReleaseCapture();
  if (!DoDropDown()) {
    TCbxTextObject::Click();
    return;
  }
  TPopupMenu* menu = FDropDownMenu;
  TPopupAlignment alignment = menu->Alignment();
  // Runs when Click ends, by return or by exception, after the menu has closed. The alignment is
  // put back, the button comes up, and then the leftover presses are removed from the queue.
  struct TRestore {
    TCbxCustomButton* Button;
    TPopupMenu* Menu;
    TPopupAlignment Alignment;
    ~TRestore() {
      Menu->SetAlignment(Alignment);
      Button->FPushed = false;
      Button->Invalidate();
      Button->FlushClickMessages();
    }
  } restore{this, menu, alignment};
  menu->SetPopupComponent(this);
  if (auto* themed = dynamic_cast<TCbxPopupMenu*>(menu)) {
    // A themed menu gets the whole button in screen co-ordinates and can place itself around it; a
    // plain one only gets the point at the lower left corner.
    TRect r = MarginRect();
    TPoint topLeft = ClientToScreen(TPoint{r.Left, r.Top});
    themed->PopupAtControlRect(TRect{topLeft.X, topLeft.Y, topLeft.X + r.Width(), topLeft.Y + r.Height()});
  } else {
    TPoint p = ClientToScreen(TPoint{0, ClientHeight()});
    menu->Popup(p.X, p.Y);
  }
}

void TCbxCustomButton::FlushClickMessages() {
  if (!HandleAllocated()) return;
  RECT own;
  GetWindowRect(Handle(), &own);
  std::vector<MSG> keep;
  MSG msg;
  bool quit = false;
  // Starting one above WM_MOUSEFIRST leaves mouse moves in the queue. The messages taken out are
  // collected and posted again after the loop, because posting them inside it would make it find
  // them again without end.
  while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST + 1, WM_MOUSELAST, PM_REMOVE)) {
    // Messages above the three main buttons, such as the wheel, are kept without a look at their
    // position.
    if (msg.message > WM_MBUTTONDBLCLK) {
      keep.push_back(msg);
      continue;
    }
    bool downOrDouble = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                        msg.message == WM_MBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK ||
                        msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDBLCLK;
    // A press that closed the menu over this button must not open it again.
    if (downOrDouble && PtInRect(&own, msg.pt)) continue;
    keep.push_back(msg);
  }
  // A quit request is taken out and raised again with the same exit code after the kept messages
  // are posted, so the outer loop still ends.
  if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) quit = true;
  for (const MSG& m : keep) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
}

void TCbxCustomButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCbxTextObject::MouseDown(button, shift, x, y);
  if (!Enabled() || button != mbLeft) return;
  // Without the split the whole button opens the menu. With it, a right edge of 100 and a part 12
  // wide make it x >= 88. The flag lasts for this call only, which includes the time the menu is
  // open.
  FDropDownPart = !FInClick && FDropDownMenu &&
                  (!FDropDownCombo || x >= MarginRect().Right - Metric(10));
  TFlagScope part{FDropDownPart};
  if (FDropDownPart) {
    // Clearing csClicked keeps the release of the mouse from producing a second click for the same
    // press.
    SetControlState(ControlState() & ~csClicked);
    Click();
  } else if (FRepeating) {
    // The first click comes with the press itself. The timer then waits FRepeatDelay before the
    // next one, and an interval of 0 or less is raised to 1.
    Click();
    SetControlState(ControlState() & ~csClicked);
    if (!FRepeatTimer) FRepeatTimer = std::make_unique<TTimer>(nullptr);
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetInterval(static_cast<unsigned>(std::max(FRepeatDelay, 1)));
    FRepeatTimer->OnTimer = [this](TObject*) { RepeatTick(); };
    FRepeatTimer->SetEnabled(true);
  }
}

void TCbxCustomButton::RepeatTick() {
  if (!FRepeatTimer) return;
  // The first tick ends the delay and changes to the shorter pace: a delay of 400 and an interval
  // of 100 give clicks at 0, 400, 500 and 600 milliseconds.
  FRepeatTimer->SetInterval(static_cast<unsigned>(std::max(FRepeatInterval, 1)));
  // The timer object is let go on release; a lost capture only stops it.
  if (!HandleAllocated() || GetCapture() != Handle()) {
    FRepeatTimer->SetEnabled(false);
    return;
  }
  POINT p;
  GetCursorPos(&p);
  // Moving off the button only pauses the clicks. The timer object is kept, and MouseMove starts
  // it again when the mouse comes back.
  if (FRepeating && FPushed && PointInButton(ScreenToClient(TPoint{p.x, p.y}))) Click();
  else FRepeatTimer->SetEnabled(false);
}

void TCbxCustomButton::MouseMove(TShiftState shift, int x, int y) {
  TCbxTextObject::MouseMove(shift, x, y);
  if (FRepeatTimer && PointInButton(TPoint{x, y})) FRepeatTimer->SetEnabled(true);
}

void TCbxCustomButton::FreeRepeatTimer() { FRepeatTimer.reset(); }

void TCbxCustomButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Freed before the inherited handling, so no further tick follows the release.
  if (button == mbLeft) FreeRepeatTimer();
  TCbxTextObject::MouseUp(button, shift, x, y);
}

void TCbxCustomButton::DoMouseEnter() {
  TCbxTextObject::DoMouseEnter();
  Invalidate();
}

void TCbxCustomButton::DoMouseLeave() {
  TCbxTextObject::DoMouseLeave();
  Invalidate();
}

void TCbxCustomButton::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_LBUTTONDBLCLK:
    // A double click is a second press.
    msg.Msg = WM_LBUTTONDOWN;
    TCbxTextObject::HandleMessage(msg);
    return;
  case WM_CANCELMODE:
    FreeRepeatTimer();
    HoverLeave();
    break;
  case WM_NCHITTEST:
    // The margins aren't part of the button: a hit there is passed on to the window beneath.
    if (!MarginRect().Contains(ScreenToClient(PointFromLParam(msg.LParam)))) {
      msg.Result = HTTRANSPARENT;
      return;
    }
    break;
  case CM_DIALOGCHAR: {
    char accel = AccelCharOf(Caption());
    std::string typed = WideToAnsi(DialogCharText(msg));
    // The accelerator is compared without regard to case and counts only for a button that is
    // enabled, visible and able to take the focus. Typed text that isn't exactly one ANSI
    // character goes on to the inherited handler.
    if (Enabled() && FShowAccelChar && accel && typed.size() == 1 &&
        AnsiCompareText(std::string(1, accel), typed) == 0 && CanFocus() && Showing()) {
      Click();
      msg.Result = 1;
      return;
    }
    break;
  }
  case CM_DIALOGKEY:
    // Enter presses the focused button only without Shift, Ctrl or Alt. The result of 1 marks the
    // key as used.
    if (msg.WParam == VK_RETURN && Focused() && (KeyDataToShiftState(msg.LParam) & (ssShift | ssCtrl | ssAlt)) == 0) {
      Click();
      msg.Result = 1;
      return;
    }
    break;
  default:
    break;
  }
  TCbxTextObject::HandleMessage(msg);
}
