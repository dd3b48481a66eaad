/*
 * Keeps a list of text panels and paints them side by side along the bottom edge. AddPanel and
 * SetPanelText only change the list and invalidate; Paint later asks PanelRect for each place,
 * worked out afresh from the current width.
 */
#include "ui/MainFormStandIns.h"

#include <algorithm>

#include "platform/gui/Graphics.h"
#include "platform/gui/Win.h"

LEXARO_CLASS_IMPL(TStatusBarStandIn, TCustomControl) {}

TStatusBarStandIn::TStatusBarStandIn(TComponent* owner) : TCustomControl(owner) {
  SetHeight(22);
  SetAlign(alBottom);
  SetColor(static_cast<TColor>(0xFF000000u | COLOR_BTNFACE));
}

void TStatusBarStandIn::AddPanel(int width, bool stretch) {
  FPanels.push_back(TPanelInfo{"", width, stretch});
  Invalidate();
}

void TStatusBarStandIn::SetPanelText(int index, const std::string& text) {
  // An index out of range, negative ones included, throws here.
  TPanelInfo& panel = FPanels.at(static_cast<size_t>(index));
  if (panel.Text == text) return;
  panel.Text = text;
  Invalidate();
}

TRect TStatusBarStandIn::PanelRect(int index) const {
  int fixed = 0;
  // With 500 pixels and fixed panels of 100 and 80, a stretching panel gets 320; when the fixed
  // ones need more than there is, it gets 0. The row fits exactly only with a single stretching
  // panel.
  for (const TPanelInfo& p : FPanels)
    if (!p.Stretch) fixed += p.Width;
  const int stretch = std::max(ClientWidth() - fixed, 0);
  int x = 0;
  for (int i = 0; i < PanelCount(); ++i) {
    const TPanelInfo& p = FPanels[static_cast<size_t>(i)];
    const int w = p.Stretch ? stretch : p.Width;
    if (i == index) return TRect{x, 0, x + w, ClientHeight()};
    x += w;
  }
  return TRect{};
}

void TStatusBarStandIn::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  canvas->Font()->Assign(*Font());
  for (int i = 0; i < PanelCount(); ++i) {
    TRect r = PanelRect(i);
    RECT edge{r.Left, r.Top + 2, r.Right - 2, r.Bottom};
    DrawEdge(canvas->Handle(), &edge, BDR_SUNKENOUTER, BF_RECT);
    RECT text{r.Left + 4, r.Top + 2, r.Right - 6, r.Bottom};
    canvas->Brush()->SetStyle(bsClear);
    DrawTextA(canvas->Handle(), FPanels[static_cast<size_t>(i)].Text.c_str(), -1, &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
}
