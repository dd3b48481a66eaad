/*
 * Draws a framed horizontal bar whose filled width follows a progress value held between two
 * bounds. The setters drop unchanged values and store new ones; range, colour and text changes
 * then only invalidate, while a progress change goes through PaintNow and shows at once. Paint
 * keeps nothing of its own: it works out the fill and the percentage from the fields again on
 * every call. The bound setters keep the minimum at or below the maximum, which the clamping
 * relies on.
 */
#include "platform/gui/Gauge.h"

#include <algorithm>

#include "platform/gui/Graphics.h"

LEXARO_CLASS_IMPL(TGauge, TGraphicControl) {
  props.Integer("MinValue", &TGauge::MinValue, &TGauge::SetMinValue);
  props.Integer("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue);
  props.Integer("Progress", &TGauge::Progress, &TGauge::SetProgress);
  props.Boolean("ShowText", &TGauge::ShowText, &TGauge::SetShowText);
  props.Integer("ForeColor", &TGauge::ForeColor, &TGauge::SetForeColor);
  props.Integer("BackColor", &TGauge::BackColor, &TGauge::SetBackColor);
}

TGauge::TGauge(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 100, 100); }

void TGauge::SetMinValue(int v) {
  if (v == FMinValue || v > FMaxValue) return;
  FMinValue = v;
  // Progress follows a bound that passes it: at 10, raising the minimum to 30 makes it 30. Writing
  // the field directly leaves one Invalidate for both changes.
  if (FProgress < v) FProgress = v;
  Invalidate();
}

void TGauge::SetMaxValue(int v) {
  if (v == FMaxValue || v < FMinValue) return;
  FMaxValue = v;
  if (FProgress > v) FProgress = v;
  Invalidate();
}

void TGauge::SetProgress(int v) {
  v = std::clamp(v, FMinValue, FMaxValue);
  if (v == FProgress) return;
  FProgress = v;
  PaintNow();
}

void TGauge::AddProgress(int amount) {
  // In 64 bits, so that a large amount cannot wrap around to a small value.
  const long long sum = static_cast<long long>(FProgress) + amount;
  SetProgress(static_cast<int>(std::clamp<long long>(sum, FMinValue, FMaxValue)));
}

void TGauge::SetShowText(bool v) {
  if (v == FShowText) return;
  FShowText = v;
  Invalidate();
}

void TGauge::SetForeColor(TColor v) {
  if (v == FForeColor) return;
  FForeColor = v;
  Invalidate();
}

void TGauge::SetBackColor(TColor v) {
  if (v == FBackColor) return;
  FBackColor = v;
  Invalidate();
}

int TGauge::PercentDone() const {
  const long long range = static_cast<long long>(FMaxValue) - FMinValue;
  if (range <= 0) return 0;
  return static_cast<int>((static_cast<long long>(FProgress) - FMinValue) * 100 / range);
}

void TGauge::PaintNow() {
  Invalidate();
  Update();
}

void TGauge::Paint() {
  TCanvas* canvas = Canvas();
  const int w = Width();
  const int h = Height();
  if (w <= 0 || h <= 0) return;
  // A one-pixel sunken frame: shadow above and left, highlight below and right.
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(static_cast<TColor>(0xFF000000u | COLOR_BTNSHADOW));
  canvas->MoveTo(0, h - 1);
  canvas->LineTo(0, 0);
  canvas->LineTo(w - 1, 0);
  canvas->Pen()->SetColor(static_cast<TColor>(0xFF000000u | COLOR_BTNHIGHLIGHT));
  canvas->LineTo(w - 1, h - 1);
  // LineTo leaves out its end pixel, so the lower left corner keeps the shadow colour the first
  // line gave it.
  canvas->LineTo(0, h - 1);
  const TRect inner{1, 1, w - 1, h - 1};
  const long long range = static_cast<long long>(FMaxValue) - FMinValue;
  const int innerWidth = std::max(inner.Right - inner.Left, 0);
  // With a width of 100 the inside is 98 pixels, so 37 of 0..100 fills 3626 / 100 = 36 of them.
  const int fill = range <= 0 ? 0
                              : static_cast<int>((static_cast<long long>(FProgress) - FMinValue) * innerWidth / range);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FBackColor);
  canvas->FillRect(TRect{inner.Left + fill, inner.Top, inner.Right, inner.Bottom});
  if (fill > 0) {
    canvas->Brush()->SetColor(FForeColor);
    canvas->FillRect(TRect{inner.Left, inner.Top, inner.Left + fill, inner.Bottom});
  }
  if (FShowText) {
    canvas->Font()->Assign(*Font());
    // A clear brush makes the text background transparent, so both fills stay visible behind the
    // percentage.
    canvas->Brush()->SetStyle(bsClear);
    const std::string text = PercentText();
    const TSize extent = canvas->TextExtent(text);
    canvas->TextOut((w - extent.cx) / 2, (h - extent.cy) / 2, text);
  }
}
