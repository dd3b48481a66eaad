#include "platform/gui/OwnerDraw.h"

#include "platform/gui/Win.h"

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
