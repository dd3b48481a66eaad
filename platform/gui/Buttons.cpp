// TSpeedButton: states, groups and painting.
#include "platform/gui/Buttons.h"

#include <algorithm>

#include "platform/gui/TextMeasure.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"

// Turns mouse events into button states and paints the button from them. FDown is the lasting
// state and FState the look of the moment, so a press shows bsDown while FDown waits for the
// release. MouseDown starts a drag, MouseMove follows the pointer, and MouseUp settles the state,
// toggles a grouped button through SetDown and then calls Click. UpdateExclusive carries a change
// to the other buttons of the group on the same parent. Paint itself moves FState into and out of
// bsDisabled, following Enabled.
const TEnumInfo TButtonLayoutInfo{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};

LEXARO_CLASS_IMPL(TSpeedButton, TGraphicControl) {
  props.String("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
  props.Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
  props.Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
  props.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
  props.Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
  props.Boolean("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
  props.Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
  props.Enum("Layout", TButtonLayoutInfo, &TSpeedButton::Layout, &TSpeedButton::SetLayout);
  props.Integer("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
  props.Integer("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
}

// A new button is not flat, so csOpaque is set although FTransparent starts true, just as
// UpdateOpaque would decide. FGlyph is never null from here on; the drawing code only asks whether
// it is empty.
TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(std::make_unique<TBitmap>()) {
  // The click comes from MouseUp, which knows whether the release counts.
  SetControlStyle((ControlStyle() | csCaptureMouse | csDoubleClicks | csOpaque) & ~csClickEvents);
  SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

// Null or an empty bitmap clears the picture and leaves FNumGlyphs as it was.
void TSpeedButton::SetGlyph(const TBitmap* value) {
  if (value && !value->Empty()) {
    FGlyph->Assign(*value);
    // A strip of square images says how many it holds.
    const int w = FGlyph->Width(), h = FGlyph->Height();
    // A 64x16 strip gives 4 and a 16x16 image 1; 40x16 (not a whole number) and 80x16 (five) leave
    // the count alone.
    if (h > 0 && w % h == 0 && w / h >= 1 && w / h <= 4) FNumGlyphs = w / h;
  } else {
    FGlyph = std::make_unique<TBitmap>();
  }
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(int v) {
  // The lower limit matters to DrawGlyphAndCaption, which divides by this count.
  v = std::clamp(v, 1, 4);
  if (v == FNumGlyphs) return;
  FNumGlyphs = v;
  Invalidate();
}

void TSpeedButton::SetDown(bool v) {
  if (FGroupIndex == 0) v = false;
  if (v == FDown) return;
  if (FDown && !FAllowAllUp) return; // only another button of the group puts it up
  FDown = v;
  FState = v ? bsExclusive : bsUp;
  Invalidate();
  // FDown must already be set here: UpdateExclusive releases the others only when it finds this
  // button down.
  if (v) UpdateExclusive();
}

// A button that joins a group while down releases the one that was down there, and its FAllowAllUp
// replaces the group's.
void TSpeedButton::SetGroupIndex(int v) {
  if (v == FGroupIndex) return;
  FGroupIndex = v;
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool v) {
  if (v == FAllowAllUp) return;
  FAllowAllUp = v;
  UpdateExclusive();
}

// The other buttons of the group on the same parent: up when this one is
// down, and AllowAllUp as this one has it.
void TSpeedButton::UpdateExclusive() {
  TWinControl* parent = Parent();
  if (FGroupIndex == 0 || !parent) return;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* other = dynamic_cast<TSpeedButton*>(parent->Controls(i));
    if (!other || other == this || other->FGroupIndex != FGroupIndex) continue;
    if (FDown && other->FDown) {
      // Written directly, because SetDown would refuse to release a button whose FAllowAllUp is
      // false. The released button gets no Click.
      other->FDown = false;
      other->FState = bsUp;
      other->Invalidate();
    }
    other->FAllowAllUp = FAllowAllUp;
  }
}

void TSpeedButton::SetFlat(bool v) {
  if (v == FFlat) return;
  FFlat = v;
  UpdateOpaque();
  Invalidate();
}

void TSpeedButton::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  UpdateOpaque();
  Invalidate();
}

// Only a flat, transparent button lets the parent paint under it.
void TSpeedButton::UpdateOpaque() {
  if (FFlat && FTransparent)
    SetControlStyle(ControlStyle() & ~csOpaque);
  else
    SetControlStyle(ControlStyle() | csOpaque);
}

void TSpeedButton::SetLayout(TButtonLayout v) {
  if (v == FLayout) return;
  FLayout = v;
  Invalidate();
}

void TSpeedButton::SetMargin(int v) {
  // Values below -1 are ignored, not clamped, as -1 is the one negative value with a meaning.
  if (v == FMargin || v < -1) return;
  FMargin = v;
  Invalidate();
}

void TSpeedButton::SetSpacing(int v) {
  if (v == FSpacing) return;
  FSpacing = v;
  Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  // A button that is already down keeps its look, but the drag still starts so that the release
  // can toggle it.
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!FDragging) return;
  // Pressed while the pointer is on the button; its resting look otherwise.
  const bool inside = x >= 0 && x < ClientWidth() && y >= 0 && y < ClientHeight();
  // A button that is down stays bsExclusive wherever the pointer goes. The comparison with FState
  // below saves a repaint on each move that changes nothing.
  TButtonState wanted = FDown ? bsExclusive : bsUp;
  if (inside && !FDown) wanted = bsDown;
  if (wanted != FState) {
    FState = wanted;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  // A release counts only after a press on this button. Paint clears FDragging when the button is
  // disabled, which cancels a press in progress.
  if (!FDragging || button != mbLeft) return;
  FDragging = false;
  const bool inside = x >= 0 && x < ClientWidth() && y >= 0 && y < ClientHeight();
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (inside) {
    // FDown changes before Click runs, so a handler reads the new value. Click follows even when
    // SetDown refuses the release.
    SetDown(!FDown);
    FState = FDown ? bsExclusive : bsUp; // a refused release stays down
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  if (inside) Click(); // may free the button: nothing of it is touched after
}

void TSpeedButton::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case CM_MOUSEENTER:
  case CM_MOUSELEAVE:
    if (msg.LParam == 0) {
      FMouseInControl = msg.Msg == CM_MOUSEENTER;
      // Only a flat button's edge depends on the pointer, so other buttons need no repaint.
      if (FFlat && Enabled()) Invalidate();
    }
    break;
  }
  TGraphicControl::HandleMessage(msg);
}

void TSpeedButton::Paint() {
  TCanvas& canvas = *Canvas();
  const TRect client = ClientRect();
  // Disabling overwrites FState, so the first paint after enabling rebuilds it from FDown.
  if (!Enabled()) {
    FState = bsDisabled;
    FDragging = false;
  } else if (FState == bsDisabled) {
    FState = FDown ? bsExclusive : bsUp;
  }
  const bool pressed = FState == bsDown || FState == bsExclusive;
  TRect content = client;
  if (!FFlat) {
    content = DrawButtonFace(canvas, client, 1, false, pressed, false);
  } else {
    if (!FTransparent) {
      canvas.Brush()->SetColor(Color());
      canvas.FillRect(client);
    }
    // A flat button's edge: raised under the mouse, sunken when down.
    if (pressed || (FMouseInControl && Enabled())) {
      TRect edge = client;
      DrawCanvasEdge(canvas, edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
  }
  if (FState == bsExclusive && !FFlat) {
    // The checked look: the face dithered with the highlight colour.
    TRect inner = client;
    inner.Inflate(-2, -2);
    // The first column shifts by one on every second row, which gives a checkerboard: with
    // inner.Left at 2, rows start at 2, 3, 2, 3.
    for (int y = inner.Top; y < inner.Bottom; ++y)
      for (int x = inner.Left + ((y - inner.Top) & 1); x < inner.Right; x += 2) canvas.SetPixels(x, y, clBtnHighlight);
  }
  const TPoint offset = pressed ? TPoint{1, 1} : TPoint{0, 0};
  DrawGlyphAndCaption(canvas, client, offset);
}

void TSpeedButton::DrawGlyphAndCaption(TCanvas& canvas, const TRect& client, TPoint offset) {
  // Which image of the strip the state shows (the first when it has fewer).
  int index = 0;
  switch (FState) {
  case bsDisabled: index = 1; break;
  case bsDown: index = 2; break;
  case bsExclusive: index = 3; break;
  default: break;
  }
  // With three images a button that stays down borrows the pressed one (index 3 becomes 2); with
  // two, both pressed states fall back to image 0.
  if (index >= FNumGlyphs) index = FState == bsExclusive && FNumGlyphs > 2 ? 2 : 0;
  const bool hasGlyph = !FGlyph->Empty();
  // Columns left over by the division are not drawn: a strip 50 wide with 4 images gives 12 each
  // and leaves 2.
  const int gw = hasGlyph ? FGlyph->Width() / FNumGlyphs : 0, gh = hasGlyph ? FGlyph->Height() : 0;

  std::wstring caption = TextW();
  canvas.SetFont(*Font());
  HDC dc = canvas.Handle();
  HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
  // "&" marks the access key: it is underlined, not drawn, and not measured.
  const UINT format = DT_SINGLELINE | DT_NOCLIP;
  TSize text{0, 0};
  if (!caption.empty()) {
    TTextLines lines(dc, caption, 32767, format);
    text = {lines.Width(), lines.Height()};
  }
  const bool vertical = FLayout == blGlyphTop || FLayout == blGlyphBottom;
  // The gap counts only when there are two things to separate, so a lone glyph or caption is
  // centred by its own size.
  const int spacing = hasGlyph && !caption.empty() ? FSpacing : 0;
  const int total = vertical ? gh + spacing + text.cy : gw + spacing + text.cx;
  const int room = vertical ? client.Height() : client.Width();
  // With the glyph on the left, a 16-pixel glyph, spacing 4 and a 40-pixel caption make 60; in a
  // width of 100 start is 20, which puts the glyph at 20 and the caption at 40. Content larger
  // than the room gives a negative start and sticks out on both sides.
  const int start = FMargin < 0 ? (room - total) / 2 : FMargin;
  TPoint glyphAt, textAt;
  const int midX = client.Left + client.Width() / 2, midY = client.Top + client.Height() / 2;
  switch (FLayout) {
  case blGlyphLeft:
    glyphAt = {client.Left + start, midY - gh / 2};
    textAt = {glyphAt.X + gw + spacing, midY - text.cy / 2};
    break;
  case blGlyphRight:
    textAt = {client.Left + start, midY - text.cy / 2};
    glyphAt = {textAt.X + text.cx + spacing, midY - gh / 2};
    break;
  case blGlyphTop:
    glyphAt = {midX - gw / 2, client.Top + start};
    textAt = {midX - text.cx / 2, glyphAt.Y + gh + spacing};
    break;
  case blGlyphBottom:
    textAt = {midX - text.cx / 2, client.Top + start};
    glyphAt = {midX - gw / 2, textAt.Y + text.cy + spacing};
    break;
  }
  glyphAt = {glyphAt.X + offset.X, glyphAt.Y + offset.Y};
  textAt = {textAt.X + offset.X, textAt.Y + offset.Y};

  if (hasGlyph) {
    // The chosen image, its bottom-left colour left out.
    TBitmap image(gw, gh, pf32bit);
    image.Canvas()->CopyRect({0, 0, gw, gh}, FGlyph->Canvas(), {index * gw, 0, index * gw + gw, gh});
    // Taken from the chosen image, not from the strip's first one, so each image may have its own
    // background colour.
    const TColor transparent = FGlyph->Canvas()->Pixels(index * gw, gh - 1);
    // With two or more images, index 1 supplies the disabled picture and no embossing is needed.
    const bool disabledLook = FState == bsDisabled && FNumGlyphs < 2;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        TColor c = image.Canvas()->Pixels(x, y);
        if (c == transparent) continue;
        if (disabledLook) {
          // Embossed: a highlight copy one pixel down and right, the shape in shadow.
          canvas.SetPixels(glyphAt.X + x + 1, glyphAt.Y + y + 1, clBtnHighlight);
          // Pixels are visited row by row, so a later pixel of the shape overwrites a highlight
          // laid on its place; highlights survive only where the shape has none.
          canvas.SetPixels(glyphAt.X + x, glyphAt.Y + y, clBtnShadow);
        } else {
          canvas.SetPixels(glyphAt.X + x, glyphAt.Y + y, c);
        }
      }
  }
  if (!caption.empty()) {
    // Selected again so that the text is drawn in the font it was measured with, whatever the
    // canvas calls in between selected.
    SelectObject(dc, Font()->Handle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = GetTextColor(dc);
    const auto draw = [&](int x, int y, TColor color) {
      SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
      DrawCaptionText(dc, caption, RECT{x, y, x + text.cx, y + text.cy}, format);
    };
    // The highlight copy goes first, so that the shadow text lies on top of it.
    if (FState == bsDisabled) {
      draw(textAt.X + 1, textAt.Y + 1, clBtnHighlight);
      draw(textAt.X, textAt.Y, clBtnShadow);
    } else {
      draw(textAt.X, textAt.Y, Font()->Color());
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
  }
  SelectObject(dc, oldFont);
}
