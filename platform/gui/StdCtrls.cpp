// Panel, label and scroll bar; the enumerations of the standard controls.
#include "platform/gui/StdCtrls.h"

#include <algorithm>

#include "platform/gui/Graphics.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// In these tables the names carry no numbers, so their order must stay in step with the
// enumerators: a name inserted in the middle would shift the meaning of those after it.
const TEnumInfo TAlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumInfo TBorderStyleInfo{"TBorderStyle", {"bsNone", "bsSingle"}};
const TEnumInfo TPanelBevelInfo{"TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
const TEnumInfo TScrollBarKindInfo{"TScrollBarKind", {"sbHorizontal", "sbVertical"}};
const TEnumInfo TScrollStyleInfo{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};
const TEnumInfo TEditCharCaseInfo{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}};
const TEnumInfo TCheckBoxStateInfo{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};
const TEnumInfo TComboBoxStyleInfo{"TComboBoxStyle",
                                   {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}};
const TEnumInfo TListBoxStyleInfo{"TListBoxStyle", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"}};

namespace {

// DrawText with the canvas's font and colour, leaving the canvas's own
// selection as it was. Characters the font has no glyph of its own for
// are drawn in a face that has them all (a complex script would show as
// boxes), and text the system must shape is shaped a line at a time.
void DrawCanvasText(TCanvas& canvas, const std::wstring& text, TRect& rect, UINT format, TColor color) {
  HDC dc = canvas.Handle();
  HGDIOBJ oldFont = SelectObject(dc, canvas.Font()->Handle());
  COLORREF oldColor = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  {
    // The braces end the life of face before the lines below restore the device context. Without
    // them its destructor would run last, after the canvas's old font was back.
    const TTextFaceScope face(dc, text);
    TTextLines(dc, text, rect.Width(), format).Draw(*AsRECT(rect));
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColor);
  SelectObject(dc, oldFont);
}

// Gives only the horizontal flag; the callers add the vertical and line-breaking ones.
UINT AlignmentFormat(TAlignment a) {
  switch (a) {
  case taRightJustify: return DT_RIGHT;
  case taCenter: return DT_CENTER;
  default: return DT_LEFT;
  }
}

} // namespace

// Each pass draws one ring and shrinks rect by a pixel per side, stopping early once nothing is
// left. For (0, 0, 10, 6) the first colour runs from (0, 5) up to (0, 0) and right towards (9, 0),
// the second down to (9, 5) and back; rect becomes (1, 1, 9, 5).
void Frame3D(TCanvas& canvas, TRect& rect, TColor topLeft, TColor bottomRight, int width) {
  TPen* pen = canvas.Pen();
  pen->SetWidth(1);
  for (int i = 0; i < width && !rect.IsEmpty(); ++i) {
    int right = rect.Right - 1, bottom = rect.Bottom - 1;
    pen->SetColor(topLeft);
    canvas.MoveTo(rect.Left, bottom);
    canvas.LineTo(rect.Left, rect.Top);
    canvas.LineTo(right, rect.Top);
    pen->SetColor(bottomRight);
    canvas.LineTo(right, bottom);
    // LineTo leaves out its end pixel, so the line aims one past the left edge to cover the bottom
    // left corner.
    canvas.LineTo(rect.Left - 1, bottom);
    rect.Inflate(-1, -1);
  }
}

// ---- TCustomPanel --------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomPanel, TCustomControl) {
  props.Enum("BevelInner", TPanelBevelInfo, &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
  props.Enum("BevelOuter", TPanelBevelInfo, &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
  props.Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth);
  props.Integer("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
  props.Enum("BorderStyle", TBorderStyleInfo, &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle);
  props.Boolean("Ctl3D", &TCustomPanel::Ctl3D, &TCustomPanel::SetCtl3D);
  props.Enum("Alignment", TAlignmentInfo, &TCustomPanel::Alignment, &TCustomPanel::SetAlignment);
  props.String("Caption", &TCustomPanel::Caption, &TCustomPanel::SetCaption);
}
LEXARO_CLASS_IMPL(TPanel, TCustomPanel) {}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks);
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  SetParentColor(false);
}

void TCustomPanel::SetBevelInner(TPanelBevel v) {
  if (v == FBevelInner) return;
  FBevelInner = v;
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel v) {
  if (v == FBevelOuter) return;
  FBevelOuter = v;
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
  // Raised to 1 before the comparison, so asking for 0 on a panel of width 1 neither changes nor
  // repaints it.
  v = std::max(v, 1);
  if (v == FBevelWidth) return;
  FBevelWidth = v;
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  // The border belongs to the window's creation styles, unlike the bevels, for which a repaint is
  // enough.
  if (HandleAllocated()) RecreateWnd();
}

// Takes the border width back out of the base's frame: a frame of 5 pixels a side with a
// BorderWidth of 3 becomes 2, and Paint draws those 3 pixels inside the client area.
TRect TCustomPanel::NonClientFrame() const {
  TRect frame = TCustomControl::NonClientFrame();
  int b = BorderWidth();
  return Rect(frame.Left - b, frame.Top - b, frame.Right - b, frame.Bottom - b);
}

void TCustomPanel::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Invalidate();
}

void TCustomPanel::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Keeps the panel's own fill from painting over its child windows.
  params.Style |= WS_CLIPCHILDREN;
  if (FBorderStyle == bsSingle) AddBorderStyle(params);
}

void TCustomPanel::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_TEXTCHANGED:
  case CM_FONTCHANGED:
  case CM_COLORCHANGED:
    Invalidate();
    break;
  }
  TCustomControl::HandleMessage(msg);
}

// Works from the outside in, each Frame3D leaving a smaller rect for the next step. With a client
// area of 185 by 41, both bevels 1 wide and a border of 4, rect goes to 183 by 39, 175 by 31 and
// 173 by 29, where background and caption go.
void TCustomPanel::Paint() {
  TCanvas& canvas = *Canvas();
  TRect rect = ClientRect();
  // Every bevel but bvLowered gets the raised colours, which is why bvSpace is overridden
  // afterwards: it takes up its width but shows only the panel's colour.
  auto bevelColors = [](TPanelBevel bevel, TColor& topLeft, TColor& bottomRight) {
    topLeft = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    bottomRight = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  TColor topLeft, bottomRight;
  if (FBevelOuter != bvNone) {
    bevelColors(FBevelOuter, topLeft, bottomRight);
    if (FBevelOuter == bvSpace) topLeft = bottomRight = Color();
    Frame3D(canvas, rect, topLeft, bottomRight, FBevelWidth);
  }
  Frame3D(canvas, rect, Color(), Color(), BorderWidth());
  if (FBevelInner != bvNone) {
    bevelColors(FBevelInner, topLeft, bottomRight);
    if (FBevelInner == bvSpace) topLeft = bottomRight = Color();
    Frame3D(canvas, rect, topLeft, bottomRight, FBevelWidth);
  }
  // The solid fill is the fallback, used when the parent's background is not wanted or could not
  // be painted.
  if (!ParentBackground() || !PaintParentBackground(canvas.Handle(), rect)) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(rect);
  }
  const std::wstring caption = TextW();
  if (!caption.empty()) {
    // DrawCanvasText selects the canvas's font, so the control's font must be assigned first.
    canvas.Font()->Assign(*Font());
    DrawCanvasText(canvas, caption, rect, DT_SINGLELINE | DT_VCENTER | AlignmentFormat(FAlignment),
                   Enabled() ? Font()->Color() : clGrayText);
  }
}

// ---- TLabel --------------------------------------------------------------------

LEXARO_CLASS_IMPL(TLabel, TGraphicControl) {
  props.String("Caption", &TLabel::Caption, &TLabel::SetCaption);
  props.Enum("Alignment", TAlignmentInfo, &TLabel::Alignment, &TLabel::SetAlignment);
  props.Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent);
  props.Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
  props.Boolean("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar);
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() | csReplicatable | csOpaque);
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

// Stores the caller's place unless AdjustSize is replaying it. For a right-justified label asked
// for left 100 and width 80, a caption 50 wide moves left to 130, so the right edge stays at 180.
void TLabel::SetBounds(int left, int top, int width, int height) {
  if (!FAdjusting) FAskedLeft = left, FAskedWidth = width;
  if (AutoSize() && FAlignment == taRightJustify && !FWordWrap && Align() == alNone) {
    // Measured on copies: only left is corrected here, while width and height go to the base class
    // as asked.
    int w = width, h = height;
    if (CanAutoSize(w, h)) left += width - w; // the right edge stays where it was asked
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

// Replays the place last asked for, not the present one. A label asked to be 80 wide and since
// shrunk to 50 thus wraps at 80 when WordWrap is turned on, and returns to its asked left when it
// stops being right-justified.
void TLabel::AdjustSize() {
  if (!AutoSize() || FAdjusting) return;
  FAdjusting = true;
  try {
    SetBounds(FAskedLeft, Top(), FAskedWidth, Height());
  } catch (...) {
    // Left set, the flag would make every later AdjustSize return at once.
    FAdjusting = false;
    throw;
  }
  FAdjusting = false;
}

void TLabel::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Invalidate();
  AdjustSize();
}

void TLabel::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  // csOpaque must agree with Paint, which fills the whole rectangle only when the label is not
  // transparent.
  SetControlStyle(v ? ControlStyle() & ~csOpaque : ControlStyle() | csOpaque);
  Invalidate();
}

void TLabel::SetWordWrap(bool v) {
  if (v == FWordWrap) return;
  FWordWrap = v;
  Invalidate();
  AdjustSize();
}

void TLabel::SetShowAccelChar(bool v) {
  if (v == FShowAccelChar) return;
  FShowAccelChar = v;
  Invalidate();
  AdjustSize();
}

void TLabel::SetFocusControl(TWinControl* v) {
  if (v == FFocusControl) return;
  // The old control's registration goes before the new one is made, so Notification hears of the
  // control now held.
  if (FFocusControl) RemoveFreeNotification(FFocusControl);
  FFocusControl = v;
  if (v) FreeNotification(v);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // Without this the accelerator would later call into a destroyed control.
  if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
}

void TLabel::Paint() {
  TCanvas& canvas = *Canvas();
  TRect rect = ClientRect();
  if (!FTransparent) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(rect);
  }
  const std::wstring caption = TextW();
  if (caption.empty()) return;
  canvas.Font()->Assign(*Font());
  UINT format = DT_EXPANDTABS | AlignmentFormat(FAlignment) | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  // Without an accelerator an "&" is drawn as an ordinary character.
  if (!FShowAccelChar) format |= DT_NOPREFIX;
  if (Enabled()) {
    DrawCanvasText(canvas, caption, rect, format, Font()->Color());
  } else {
    // The engraved look of disabled text: a highlight offset by one pixel
    // under the shadow-coloured text.
    TRect shadowRect = rect;
    shadowRect.Offset(1, 1);
    DrawCanvasText(canvas, caption, shadowRect, format, clBtnHighlight);
    DrawCanvasText(canvas, caption, rect, format, clBtnShadow);
  }
}

// Leaves both sizes alone and returns false when there is no device context to measure with. A
// single line sets both; a wrapped caption takes newWidth as given and sets only the height, so
// three lines of 13 pixels in a width of 80 give 80 by 39.
bool TLabel::CanAutoSize(int& newWidth, int& newHeight) {
  std::wstring caption = TextW();
  if (caption.empty()) caption = L" "; // an empty label keeps a line's height
  HDC dc = MeasureDC();
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  RECT r{0, 0, FWordWrap ? std::max(newWidth, 1) : 0, 0};
  // These flags must match those in Paint, or the label would be sized for another layout than the
  // one drawn. The alignment is left out, as it does not change the extent.
  UINT format = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  if (!FShowAccelChar) format |= DT_NOPREFIX;
  {
    // Measured as Paint draws it: in the same face, shaped the same way.
    const TTextFaceScope face(dc, caption);
    const TTextLines lines(dc, caption, r.right, format);
    r.right = lines.Width();
    r.bottom = lines.Height();
  }
  SelectObject(dc, old);
  if (!FWordWrap) newWidth = r.right - r.left;
  newHeight = r.bottom - r.top;
  return true;
}

// Stepping over both characters of "&&" keeps the second from being read as a marker: "A&&B &Exit"
// gives 'E'. The loop stops one short of the end, so a lone "&" there marks nothing.
char AccelChar(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return caption[i + 1];
    ++i;
  }
  return 0;
}

// The typed UTF-16 unit is converted to the 8-bit code page, as captions are. A character that
// does not become exactly one byte matches nothing, nor does a caption without an accelerator.
// "C&lose" matches both 'l' and 'L'.
bool IsAccelFor(const std::string& caption, WPARAM typed) {
  const char accel = AccelChar(caption);
  const std::string ch = WideToAnsi(std::wstring(1, static_cast<wchar_t>(typed)));
  return accel && ch.size() == 1 && AnsiCompareText(std::string(1, accel), ch) == 0;
}

void TLabel::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_TEXTCHANGED:
  case CM_FONTCHANGED:
  case CM_COLORCHANGED:
    Invalidate();
    break;
  case CM_DIALOGCHAR: {
    if (FShowAccelChar && FFocusControl && Enabled() && Showing()) {
      // When the control cannot take the focus, the message stays unanswered and goes on to the
      // base class.
      if (IsAccelFor(Caption(), msg.WParam) && FFocusControl->CanFocus()) {
        FFocusControl->SetFocus();
        msg.Result = 1;
        return;
      }
    }
    break;
  }
  }
  TGraphicControl::HandleMessage(msg);
}

// ---- TScrollBar ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TScrollBar, TWinControl) {
  props.Enum("Kind", TScrollBarKindInfo, &TScrollBar::Kind, &TScrollBar::SetKind);
  props.Integer("Min", &TScrollBar::Min, &TScrollBar::SetMin);
  props.Integer("Max", &TScrollBar::Max, &TScrollBar::SetMax);
  props.Integer("Position", &TScrollBar::Position, &TScrollBar::SetPosition);
  props.Integer("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize);
  props.Integer("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange);
  props.Integer("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange);
}

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  // As thick as the system's own horizontal bars.
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
  SetTabStop(true);
  SetControlStyle(csFramed | csDoubleClicks | csOpaque);
}

void TScrollBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"SCROLLBAR");
  params.Style |= FKind == sbHorizontal ? SBS_HORZ : SBS_VERT;
}

void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  // A new window knows nothing of the object's range and position, which may have been set before
  // it existed.
  ApplyScrollInfo();
}

// Sends range, page and position in one call, so the bar is never drawn with a new range and an
// old position. Without a window it does nothing, as CreateWnd calls it later.
void TScrollBar::ApplyScrollInfo() {
  if (!HandleAllocated()) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  info.nMin = FMin;
  info.nMax = FMax;
  info.nPage = static_cast<UINT>(FPageSize);
  info.nPos = FPosition;
  SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind v) {
  if (v == FKind) return;
  FKind = v;
  // Width and height change places, so a bar of 121 by 17 becomes 17 by 121 and keeps its top left
  // corner.
  SetBounds(Left(), Top(), Height(), Width());
  if (HandleAllocated()) RecreateWnd();
}

// The thumb covers a page, so the last position is where its far end meets Max: 0 to 100 with a
// page of 10 gives 91, and with no page 100. The lower bound at FMin keeps the limits given to
// std::clamp in order when the page exceeds the range.
int TScrollBar::MaxPosition() const { return FPageSize > 0 ? std::max(FMin, FMax - FPageSize + 1) : FMax; }

void TScrollBar::SetPageSize(int v) {
  // Both ends of the range count, so 0 to 100 allows a page of up to 101. While Min equals Max the
  // upper limit is not checked.
  if (v < 0 || (FMax > FMin && v > FMax - FMin + 1))
    throw EInvalidOperation("Scroll bar page size %d is out of range", {v});
  // The system's bar is told only of a change: each telling redraws it.
  if (v == FPageSize) return;
  FPageSize = v;
  int old = FPosition;
  // A larger page lowers the last position: at 95 in 0 to 100, a page of 10 moves the bar to 91
  // and fires OnChange.
  FPosition = std::clamp(FPosition, FMin, MaxPosition());
  ApplyScrollInfo();
  if (FPosition != old) Change();
}

// SetMin, SetMax and SetPosition all come through here. A bad range throws before any field is
// touched, leaving the bar as it was.
void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range (%d > %d)", {min, max});
  int old = FPosition;
  const int oldMin = FMin, oldMax = FMax, oldPage = FPageSize;
  FMin = min;
  FMax = max;
  // The page shrinks with the range: cutting Max from 100 to 4 with Min 0 turns a page of 10 into
  // 5. This must come before the clamp, which uses the page.
  if (FPageSize > FMax - FMin + 1) FPageSize = FMax - FMin + 1;
  FPosition = std::clamp(position, FMin, MaxPosition());
  // Nothing new means no redraw and no event, which also ends the recursion when an OnChange
  // handler sets the position it was just told of.
  if (FPosition == old && FMin == oldMin && FMax == oldMax && FPageSize == oldPage) return;
  ApplyScrollInfo();
  // Comes last, so the handler finds both fields and window up to date.
  if (FPosition != old) Change();
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& scrollPos) {
  if (OnScroll) OnScroll(this, code, scrollPos);
}

// Turns the request into a wanted position, offers it to OnScroll and then applies it. OnScroll
// therefore runs before OnChange, while Position() still gives the old value.
void TScrollBar::DoScroll(TMessage& msg) {
  int request = LoWord(static_cast<uintptr_t>(msg.WParam));
  TScrollCode code;
  int pos = FPosition;
  switch (request) {
  // The horizontal codes share these values (SB_LINELEFT equals SB_LINEUP), so one switch serves
  // both kinds of bar.
  case SB_LINEUP: code = scLineUp; pos -= FSmallChange; break;
  case SB_LINEDOWN: code = scLineDown; pos += FSmallChange; break;
  case SB_PAGEUP: code = scPageUp; pos -= FLargeChange; break;
  case SB_PAGEDOWN: code = scPageDown; pos += FLargeChange; break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK: {
    code = request == SB_THUMBTRACK ? scTrack : scPosition;
    // The message carries 16 bits; the bar's own record has all 32.
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_TRACKPOS;
    if (HandleAllocated() && GetScrollInfo(Handle(), SB_CTL, &info))
      pos = info.nTrackPos;
    else
      pos = HiWord(static_cast<uintptr_t>(msg.WParam));
    break;
  }
  case SB_TOP: code = scTop; pos = FMin; break;
  // The clamp below brings this back to MaxPosition when there is a page.
  case SB_BOTTOM: code = scBottom; pos = FMax; break;
  // Keeps the current position, so the end is reported without moving unless the handler changes
  // it.
  case SB_ENDSCROLL: code = scEndScroll; break;
  default: return;
  }
  // The handler sees a valid position: paging up by 10 from 5 offers 0, not -5. What it writes
  // back is clamped again in SetParams, so 200 in a range of 0 to 100 without a page ends as 100.
  pos = std::clamp(pos, FMin, MaxPosition());
  Scroll(code, pos);
  SetPosition(pos);
}

void TScrollBar::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CN_HSCROLL:
  case CN_VSCROLL:
    DoScroll(msg);
    msg.Result = 0;
    return;
  case WM_ERASEBKGND:
    // The system paints the whole bar.
    DefaultHandler(msg);
    return;
  }
  TWinControl::HandleMessage(msg);
}
