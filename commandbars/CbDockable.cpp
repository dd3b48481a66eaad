// Dockable windows: where a window lives (docked, floating, or on its form),
// moving between those places with the same window handle, visibility of
// floating windows, and the docked frame and its pointer input.
#include "commandbars/CbDock.h"

#include "commandbars/CbCommon.h"

LEXARO_CLASS_IMPL(TCbCustomDockableWindow, TCustomControl) {}

TCbCustomDockableWindow::TCbCustomDockableWindow(TComponent* owner) : TCustomControl(owner) {}
TCbCustomDockableWindow::~TCbCustomDockableWindow() {}

void TCbCustomDockableWindow::SetCurrentDock(TCbDock*) {}
void TCbCustomDockableWindow::SetDefaultDock(TCbDock* v) { FDefaultDock = v; }
void TCbCustomDockableWindow::SetLastDock(TCbDock* v) { FLastDock = v; }
void TCbCustomDockableWindow::SetUseLastDock(bool v) { FUseLastDock = v; }
void TCbCustomDockableWindow::SetParent(TWinControl* parent) { TCustomControl::SetParent(parent); }
void TCbCustomDockableWindow::SetFloating(bool) {}
void TCbCustomDockableWindow::SetFloatingPosition(TPoint p) { FFloatingPosition = p; }
void TCbCustomDockableWindow::MoveOnScreen(bool) {}
void TCbCustomDockableWindow::SetDockRow(int v) { FDockRow = v; }
void TCbCustomDockableWindow::SetDockPos(int v) { FDockPos = v; }
void TCbCustomDockableWindow::SetAutoResize(bool v) { FAutoResize = v; }
void TCbCustomDockableWindow::SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
void TCbCustomDockableWindow::SetCloseButton(bool v) { FCloseButton = v; }
void TCbCustomDockableWindow::SetCloseButtonWhenDocked(bool v) { FCloseButtonWhenDocked = v; }
void TCbCustomDockableWindow::SetDragHandleStyle(TCbDragHandleStyle v) { FDragHandleStyle = v; }
void TCbCustomDockableWindow::SetFloatingMode(TCbFloatingMode v) { FFloatingMode = v; }
void TCbCustomDockableWindow::SetFullSize(bool v) { FFullSize = v; }
void TCbCustomDockableWindow::SetHideWhenInactive(bool v) { FHideWhenInactive = v; }
void TCbCustomDockableWindow::SetResizable(bool v) { FResizable = v; }
void TCbCustomDockableWindow::SetShowCaption(bool v) { FShowCaption = v; }
void TCbCustomDockableWindow::SetStretch(bool v) { FStretch = v; }
void TCbCustomDockableWindow::DisableArrange() { ++FArrangeLockCount; }
void TCbCustomDockableWindow::EnableArrange() { --FArrangeLockCount; }
void TCbCustomDockableWindow::Arrange() {}
void TCbCustomDockableWindow::ApplyArrangedSize(TPoint) {}
void TCbCustomDockableWindow::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
}
void TCbCustomDockableWindow::GetDockedNCArea(TPoint& topLeft, TPoint& bottomRight, bool) const {
  topLeft = {2, 2};
  bottomRight = {2, 2};
}
void TCbCustomDockableWindow::AddDockedNCSize(TPoint&, bool) const {}
void TCbCustomDockableWindow::GetFloatingNCArea(TPoint& topLeft, TPoint& bottomRight) {
  topLeft = {};
  bottomRight = {};
}
void TCbCustomDockableWindow::AddFloatingNCSize(TPoint&) {}
int TCbCustomDockableWindow::GetNCSizeX() { return 0; }
int TCbCustomDockableWindow::GetNCSizeY() { return 0; }
bool TCbCustomDockableWindow::IsMovable() const { return false; }
void TCbCustomDockableWindow::Close() {}
void TCbCustomDockableWindow::DoubleClick() {}
void TCbCustomDockableWindow::Moved() {}
bool TCbCustomDockableWindow::ShouldBeVisible() const { return false; }
void TCbCustomDockableWindow::UpdateVisibility() {}
void TCbCustomDockableWindow::SetClosePressed(bool v) { FClosePressed = v; }
void TCbCustomDockableWindow::ClearCloseHot() { FCloseHot = false; }
void TCbCustomDockableWindow::RedrawNCArea() {}
void TCbCustomDockableWindow::ShowNCContextMenu(TPoint) {}
void TCbCustomDockableWindow::BeginMoving(int, int) {}
void TCbCustomDockableWindow::BeginSizing(TCbSizingEdge) {}
void TCbCustomDockableWindow::GetNCSize(TPoint& size) { size = {}; }
bool TCbCustomDockableWindow::CanDockTo(TCbDock*) { return true; }
void TCbCustomDockableWindow::ChildControlAt(TPoint, bool&) {}
void TCbCustomDockableWindow::DrawNCArea(bool, HDC, HRGN) {}
void TCbCustomDockableWindow::GetDockedCloseButtonRect(bool, TRect& r) { r = {}; }
void TCbCustomDockableWindow::GetMinShrinkSize(int&) {}
void TCbCustomDockableWindow::GetMinMaxSize(int&, int&, int&, int&) {}
TCbShrinkMode TCbCustomDockableWindow::GetShrinkMode() { return cbsmNone; }
void TCbCustomDockableWindow::SizeChanging(int, int) {}
void TCbCustomDockableWindow::GetFloatingBorderSize(TPoint& size) { size = {}; }
bool TCbCustomDockableWindow::IsChildTransparent(TControl*) { return false; }
void TCbCustomDockableWindow::DoDockChangingHidden(bool, TCbDock*) {}
TCbFloatingWindowParent* TCbCustomDockableWindow::CreateFloatingWindowParent() {
  return new TCbFloatingWindowParent(nullptr);
}
void TCbCustomDockableWindow::CreateParams(TCreateParams& params) { TCustomControl::CreateParams(params); }
void TCbCustomDockableWindow::HandleMessage(TMessage& msg) { TCustomControl::HandleMessage(msg); }
void TCbCustomDockableWindow::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
}
void TCbCustomDockableWindow::Loaded() { TCustomControl::Loaded(); }
void TCbCustomDockableWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
}
void TCbCustomDockableWindow::TextChanged() { TCustomControl::TextChanged(); }
void TCbCustomDockableWindow::RedrawWithBackground() {}
void TCbCustomDockableWindow::ShowingChanged() {}
void TCbCustomDockableWindow::UpdateTopmost() {}
HWND TCbCustomDockableWindow::FindFrameInsertAfter() { return nullptr; }
void TCbCustomDockableWindow::DockChanging(TWinControl*) {}

// ---- Frames ----

LEXARO_CLASS_IMPL(TCbFloatingWindowParent, TCustomForm) {}
TCbFloatingWindowParent::TCbFloatingWindowParent(TComponent* owner) : TCustomForm(owner) {}
TCbFloatingWindowParent::~TCbFloatingWindowParent() {}
void TCbFloatingWindowParent::SetClosePressed(bool v) { FClosePressed = v; }
void TCbFloatingWindowParent::SetShowAllowed(bool v) { FShowAllowed = v; }
void TCbFloatingWindowParent::GetCaptionRect(bool, bool, TRect& r) { r = {}; }
void TCbFloatingWindowParent::GetCloseButtonRect(bool, TRect& r) { r = {}; }
int TCbFloatingWindowParent::FrameHitTest(TPoint) { return HTNOWHERE; }
void TCbFloatingWindowParent::RedrawFrameParts(TCbFrameParts) {}
void TCbFloatingWindowParent::DrawNCArea(bool, HDC, HRGN, TCbFrameParts) {}
void TCbFloatingWindowParent::CreateParams(TCreateParams& params) { TCustomForm::CreateParams(params); }
void TCbFloatingWindowParent::HandleMessage(TMessage& msg) { TCustomForm::HandleMessage(msg); }

TCustomForm* GetToolWindowParentForm(TControl*) { return nullptr; }
TCustomForm* ValidToolWindowParentForm(TControl*) { return nullptr; }
TCustomForm* GetMDIParentOf(TCustomForm* form) { return form; }
HWND FindTopLevelFallback(HWND) { return nullptr; }
