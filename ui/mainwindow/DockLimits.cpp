// How far the panels docked at the main window's edges may grow: a panel
// never takes so much of the window that the opposite dock and the Bible
// area in between are squeezed out, and the window cannot be made smaller
// than its docks plus that area.
#include <algorithm>

#include "platform/gui/Win.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxStatusBar.h"
#include "ui/mainwindow/MainForm.h"

namespace {

// What the docks leave to the Bible area at the least.
constexpr int DockLimitMargin = 80;

// Each visible panel of dock gets those client limits (0: none).
void LimitPanelsOf(TCbDock* dock, int maxClientWidth, int maxClientHeight) {
  if (!dock) return;
  for (int i = 0; i < dock->GetVisibleWindowCount(); ++i) {
    auto* panel = dynamic_cast<TCbxDockablePanel*>(dock->GetVisibleWindow(i));
    if (!panel) continue;
    if (maxClientWidth >= 0) panel->SetMaxClientWidth(maxClientWidth);
    if (maxClientHeight >= 0) panel->SetMaxClientHeight(maxClientHeight);
  }
}

// A hidden dock takes no room, whatever size it was left with.
int Extent(TControl* control, bool vertical) {
  if (!control || !control->Visible()) return 0;
  return vertical ? control->Height() : control->Width();
}

} // namespace

void TMainReaderForm::VerticaldockResize(TObject*) {
  if (!mdckLeft || !mdckRight) return;
  const int left = Extent(mdckLeft, false), right = Extent(mdckRight, false);
  // A window narrower than its docks leaves no limit to keep (a limit of 0
  // or less means none to the panels) until it is made wide enough again.
  LimitPanelsOf(mdckLeft, std::max(0, Width() - right - DockLimitMargin), -1);
  LimitPanelsOf(mdckRight, std::max(0, Width() - left - DockLimitMargin), -1);
  Constraints()->SetMinWidth(left + right + DockLimitMargin);
}

void TMainReaderForm::HorizontalDockResize(TObject*) {
  if (!mdckTop || !mdckBottom) return;
  const int top = Extent(mdckTop, true), bottom = Extent(mdckBottom, true);
  const int fixed = Extent(dckTop, true) + Extent(stBar, true);
  LimitPanelsOf(mdckTop, -1, std::max(0, Height() - bottom - fixed - DockLimitMargin));
  LimitPanelsOf(mdckBottom, -1, std::max(0, Height() - top - fixed - DockLimitMargin));
  Constraints()->SetMinHeight(top + bottom + fixed + DockLimitMargin);
}

void TMainReaderForm::GeneralDockChanged(TObject* sender) {
  if (auto* panel = dynamic_cast<TCbxDockablePanel*>(sender)) {
    panel->SetMaxClientWidth(0);
    panel->SetMaxClientHeight(0);
  }
  // A panel that came to one of the window's own docks is limited there at
  // once; its dock may have taken its size before this event.
  VerticaldockResize(sender);
  HorizontalDockResize(sender);
}

void TMainReaderForm::InstallDockLimits() {
  for (TCbxMultiDock* dock : {mdckLeft, mdckRight})
    if (dock) dock->OnResize = [this](TObject* sender) { VerticaldockResize(sender); };
  // The top dock as well as the bottom one: a taller top panel would
  // otherwise leave the bottom panels their old room and the window its old
  // least height, and the two could be made to overlap.
  for (TCbxMultiDock* dock : {mdckTop, mdckBottom})
    if (dock) dock->OnResize = [this](TObject* sender) { HorizontalDockResize(sender); };
  // The window's own size changes the room as much as a dock's does: the
  // limits follow it, so a window made wider lets the panels grow at once.
  HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    next(msg);
    if (msg.Msg == WM_SIZE && msg.WParam != SIZE_MINIMIZED) {
      VerticaldockResize(this);
      HorizontalDockResize(this);
    }
  });
}
