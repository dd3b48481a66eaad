// Host panels in a page: a PANEL element becomes a panel the host fills
// with its own controls (OnPanelCreate), placed where the element flows.
#pragma once

#include "html/HtDocument.h"
#include "platform/gui/StdCtrls.h"

class ThvPanel : public TPanel {
  LEXARO_CLASS(ThvPanel)

public:
  explicit ThvPanel(TComponent* owner) : TPanel(owner) {}
  // Painted in the page and printed only while set.
  bool PanelShown = true;
};
