// Stand-ins the main window uses until the themed classes exist: the
// status bar of panels. Kept here alone, so that switching to the themed
// status bar touches one place.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Controls.h"

// A status bar of panels along the window's bottom edge: each panel has a
// width (the first stretches over what the others leave) and a text cut
// with an ellipsis where it does not fit.
class TStatusBarStandIn : public TCustomControl {
  LEXARO_CLASS(TStatusBarStandIn)

public:
  explicit TStatusBarStandIn(TComponent* owner);

  struct TPanelInfo {
    std::string Text;
    int Width = 0; // ignored for a stretching panel
    bool Stretch = false;
  };
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  void AddPanel(int width, bool stretch);
  const std::string& PanelText(int index) const { return FPanels.at(static_cast<size_t>(index)).Text; }
  void SetPanelText(int index, const std::string& text);
  // The panel's rectangle in the client area.
  TRect PanelRect(int index) const;

protected:
  void Paint() override;

private:
  std::vector<TPanelInfo> FPanels;
};
