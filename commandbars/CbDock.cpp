// Docks: the list of windows a dock holds, its row arrangement (the
// arithmetic is in CbDockLayout), its frame and its shared background.
#include "commandbars/CbDock.h"

#include <algorithm>

#include "commandbars/CbCommon.h"

LEXARO_CLASS_IMPL(TCbBasicBackground, TComponent) {}
LEXARO_CLASS_IMPL(TCbDock, TCustomControl) {}

TCbDockPlacement DockPlacementOf(const TCbDock* dock, bool floating) {
  if (floating) return plFloating;
  if (!dock) return plNone;
  return dock->Position() == dpLeft || dock->Position() == dpRight ? plVertical : plHorizontal;
}

int DragHandleWidth(bool closeButtonWhenDocked, TCbDragHandleStyle style) {
  if (closeButtonWhenDocked) return 14;
  switch (style) {
  case dhDouble:
    return 9;
  case dhSingle:
    return 6;
  default:
    return 0;
  }
}

int DragHandleGripOffset(bool closeButtonWhenDocked, TCbDragHandleStyle style) {
  switch (style) {
  case dhDouble:
    return closeButtonWhenDocked ? 5 : 4;
  case dhSingle:
    return closeButtonWhenDocked ? 7 : 3;
  default:
    return -1;
  }
}

TCbDock::TCbDock(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle((ControlStyle() | csAcceptsControls | csMenuEvents) & ~(csCaptureMouse | csClickEvents | csOpaque));
  SetParentColor(false);
  SetColor(clBtnFace);
  SetAlign(alTop);
}

TCbDock::~TCbDock() {}

void TCbDock::SetPosition(TCbDockPosition v) { FPosition = v; }
void TCbDock::SetAllowDrag(bool v) { FAllowDrag = v; }
void TCbDock::SetBoundLines(TCbDockBoundLines v) { FBoundLines = v; }
void TCbDock::SetBackground(TCbBasicBackground* v) { FBackground = v; }
void TCbDock::SetBackgroundOnToolbars(bool v) { FBackgroundOnToolbars = v; }
void TCbDock::SetFixAlign(bool v) { FFixAlign = v; }
void TCbDock::BeginUpdate() { ++FArrangeLockCount; }
void TCbDock::EndUpdate() { --FArrangeLockCount; }
TCbCustomDockableWindow* TCbDock::GetVisibleWindow(int index) const {
  return FVisibleWindows.at(static_cast<size_t>(index));
}
bool TCbDock::HasVisibleWindows() const { return false; }
void TCbDock::ChangeWindowList(bool, TCbCustomDockableWindow*) {}
void TCbDock::UpdateVisibleList(TCbCustomDockableWindow*, bool) {}
void TCbDock::ChangeDockSize(int, int) {}
int TCbDock::GetRowThickness(int, bool& fullSizeRow) const {
  fullSizeRow = false;
  return 0;
}
int TCbDock::GetRowCrossSize(int, const TCbCustomDockableWindow*) const { return 0; }
int TCbDock::GetHighestRow(bool) const { return -1; }
int TCbDock::RowAtOffset(int) const { return 0; }
void TCbDock::CommitArrangedPositions() {}
void TCbDock::InvalidateBackground() {}
void TCbDock::RelayMessageToWindows(TMessage&) {}
bool TCbDock::AcceptsDockableWindow(TCbCustomDockableWindow*) { return FAllowDrag; }
void TCbDock::DrawBackground(HDC, const TRect&) {}
bool TCbDock::UsingBackground() { return false; }
void TCbDock::ArrangeToolbars() {}
void TCbDock::CreateParams(TCreateParams& params) { TCustomControl::CreateParams(params); }
void TCbDock::HandleMessage(TMessage& msg) { TCustomControl::HandleMessage(msg); }
void TCbDock::SetParent(TWinControl* parent) { TCustomControl::SetParent(parent); }
void TCbDock::AlignControls(TControl*, TRect&) {}
void TCbDock::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
}
void TCbDock::Loaded() { TCustomControl::Loaded(); }
void TCbDock::DrawNCArea(bool, HDC, HRGN) {}
void TCbDock::BackgroundChanged() {}
void TCbDock::ArrangeNow() {}
bool IsWindowOnDockVisible(const TCbDock*, const TCbCustomDockableWindow*) { return false; }
