// The group box, painted by the control itself (so that it also paints into
// a bitmap exactly as on the screen).
#include "platform/gui/GroupBox.h"

#include "platform/gui/TextMeasure.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"

LEXARO_CLASS_IMPL(TCustomGroupBox, TCustomControl) {
  props.String("Caption", &TCustomGroupBox::Caption, &TCustomGroupBox::SetCaption);
}
LEXARO_CLASS_IMPL(TGroupBox, TCustomGroupBox) {}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks);
  SetBounds(0, 0, 185, 105);
}

int TCustomGroupBox::CaptionHeight() {
  HDC dc = MeasureDC();
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW metrics{};
  BOOL ok = GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  return ok ? metrics.tmHeight : 0;
}

void TCustomGroupBox::AlignControls(TControl* control, TRect& rect) {
  rect.Top += CaptionHeight();
  rect.Inflate(-2, -2); // inside the etched lines, with a pixel to spare
  TCustomControl::AlignControls(control, rect);
}

void TCustomGroupBox::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_TEXTCHANGED:
  case CM_FONTCHANGED:
    TCustomControl::HandleMessage(msg);
    Invalidate();
    Realign();
    return;
  case CM_DIALOGCHAR: {
    // Alt and the caption's accelerator: the focus goes to the first child
    // that takes it.
    std::string caption = Caption();
    size_t amp = caption.find('&');
    if (amp != std::string::npos && amp + 1 < caption.size() && CanFocus() &&
        std::toupper(static_cast<unsigned char>(caption[amp + 1])) == std::toupper(static_cast<int>(msg.WParam & 0xFF))) {
      SelectNext(this, true, true);
      msg.Result = 1;
      return;
    }
    break;
  }
  }
  TCustomControl::HandleMessage(msg);
}

void TCustomGroupBox::Paint() {
  TCanvas& canvas = *Canvas();
  TRect r = ClientRect();
  if (!ParentBackground() || !PaintParentBackground(canvas.Handle(), r)) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(r);
  }
  HDC dc = canvas.Handle();
  int h = CaptionHeight();
  // The etched frame: a shadow line with a highlight line below and right of it.
  RECT frame{r.Left, r.Top + h / 2, r.Right, r.Bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  std::wstring caption = AnsiToWide(Caption());
  if (caption.empty()) return;
  HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
  RECT text{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE);
  OffsetRect(&text, r.Left + 8, r.Top);
  text.right += 4; // a gap in the frame on each side of the text
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(Color())));
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Enabled() ? Font()->Color() : clGrayText)));
  RECT gap{text.left, text.top, text.right, text.bottom};
  if (!(ParentBackground() && Parent())) {
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color())));
    FillRect(dc, &gap, brush);
    DeleteObject(brush);
  }
  SetBkMode(dc, TRANSPARENT);
  RECT place{text.left + 2, text.top, text.right, text.bottom};
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &place, DT_SINGLELINE);
  SelectObject(dc, oldFont);
}
