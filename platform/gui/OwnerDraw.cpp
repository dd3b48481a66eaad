#include "platform/gui/OwnerDraw.h"

#include <algorithm>

#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/SysUtils.h"

void AnswerMeasureItem(TMessage& msg, int baseHeight, const std::function<void(int index, int& height)>& measure) {
  auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
  int height = baseHeight;
  measure(static_cast<int>(m->itemID), height);
  m->itemHeight = static_cast<UINT>(std::clamp(height, 1, 255));
  msg.Result = 1;
}

void DrawItemText(TCanvas& canvas, const TRect& rect, std::wstring_view text) {
  canvas.FillRect(rect);
  if (text.empty()) return;
  canvas.TextExtentW(L" "); // brings the canvas's font into the context
  TTextFaceScope face(canvas.Handle(), text);
  canvas.TextOutW(rect.Left + 2, rect.Top, text);
}

void PaintOwnerDrawItem(TWinControl& control, TCanvas& canvas, LPARAM drawItem,
                        const std::function<void(int index, const TRect& rect, TOwnerDrawState state)>& draw) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(drawItem);
  if (!d) return;
  auto state = static_cast<TOwnerDrawState>(d->itemState & 0xFFFF);
  TRect rect(d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom);
  int index = static_cast<int>(d->itemID);
  canvas.SetHandle(d->hDC);
  // The context goes back to the system as it came, whatever draw throws.
  struct TDetach {
    TCanvas& Canvas;
    ~TDetach() { Canvas.SetHandle(nullptr); }
  } detach{canvas};
  canvas.SetFont(*control.Font());
  canvas.Brush()->SetColor(control.Color());
  if (index >= 0 && (state & odSelected)) {
    canvas.Brush()->SetColor(clHighlight);
    canvas.Font()->SetColor(clHighlightText);
  }
  if (index >= 0)
    draw(index, rect, state);
  else
    canvas.FillRect(rect);
  if ((state & odFocused) && !(state & odNoFocusRect)) canvas.DrawFocusRect(rect);
}

namespace {
// The attributes a font handle is made of: the colour is the context's.
bool SameFace(const TFont& a, const TFont& b) {
  return a.Name() == b.Name() && a.Height() == b.Height() && a.Style() == b.Style() && a.Charset() == b.Charset() &&
         a.Pitch() == b.Pitch() && a.Orientation() == b.Orientation();
}
} // namespace

LRESULT DrawCustomItem(TWinControl& control, TCanvas& canvas, HDC dc, DWORD& text, DWORD& back,
                       const std::function<bool()>& draw, std::wstring_view itemText) {
  canvas.SetHandle(dc);
  bool defaultDraw = true;
  bool changed = false;
  {
    // The context goes back to the system as it came, whatever the handler throws.
    struct TDetach {
      TCanvas& Canvas;
      ~TDetach() { Canvas.SetHandle(nullptr); }
    } detach{canvas};
    canvas.SetFont(*control.Font());
    TColor textColor = text == CLR_DEFAULT || text == CLR_NONE ? control.Font()->Color() : static_cast<TColor>(text);
    TColor backColor = back == CLR_DEFAULT || back == CLR_NONE ? control.Color() : static_cast<TColor>(back);
    canvas.Font()->SetColor(textColor);
    canvas.Brush()->SetColor(backColor);
    defaultDraw = draw();
    if (canvas.Font()->Color() != textColor) {
      text = static_cast<DWORD>(ColorToRGB(canvas.Font()->Color()));
      changed = true;
    }
    if (canvas.Brush()->Color() != backColor) {
      back = static_cast<DWORD>(ColorToRGB(canvas.Brush()->Color()));
      changed = true;
    }
    if (defaultDraw && !itemText.empty()) {
      TFont& font = *canvas.Font();
      const std::string face = FaceForText(font.Name(), (font.Style() & fsBold) != 0, itemText);
      if (!SameText(face, font.Name())) font.SetName(face);
    }
    if (!SameFace(*canvas.Font(), *control.Font())) changed = true;
  }
  if (!defaultDraw) return CDRF_SKIPDEFAULT;
  // An item drawn as the control would draw it: a new font would have the
  // control measure its text again, a third of a tree's painting under Wine.
  if (!changed) return CDRF_DODEFAULT;
  // The canvas's font stays alive until the next item; the window puts its
  // own back after this item.
  SelectObject(dc, canvas.Font()->Handle());
  return CDRF_NEWFONT;
}
