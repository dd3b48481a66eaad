// Toolbars and menu bars: a dockable window that shows an item tree through
// a toolbar view, puts the items that do not fit behind a chevron (or wraps
// them into rows), hosts ordinary child controls through control items, and
// as a menu bar opens its menus from Alt, F10 and Alt+letter and takes the
// form's keyboard shortcuts.
#pragma once

#include <memory>
#include <vector>

#include "commandbars/CbDock.h"
#include "commandbars/CbFloatSizes.h"
#include "commandbars/CbItem.h"

class TCbCustomToolbar;

enum TCbChevronPriorityForNewItems : uint8_t { cbcpHighest, cbcpLowest };

// The item that collects what does not fit; its pop-up shows the toolbar's
// items whose viewers were pushed off the edge.
class TCbChevronItem : public TCbCustomItem {
  LEXARO_CLASS(TCbChevronItem)
public:
  explicit TCbChevronItem(TCbCustomToolbar* toolbar);
  TCbView* GetChevronParentView() override;
  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;
  TCbCustomToolbar* Toolbar() const { return FToolbar; }

private:
  TCbCustomToolbar* FToolbar;
};

class TCbChevronItemViewer : public TCbItemViewer {
public:
  using TCbItemViewer::TCbItemViewer;
  LEXARO_CLASS_NAME(TCbChevronItemViewer)
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;
};

class TCbToolbarView : public TCbView {
  LEXARO_CLASS(TCbToolbarView)
public:
  TCbToolbarView(TCbCustomToolbar* toolbar, TCbCustomItem* parentItem, bool trackPriority);
  TCbCustomToolbar* Toolbar() const { return FToolbar; }
  void ResizeToContent(int width, int height) override;
  TPoint UpdatePositions() override;
  TCbCustomItem* GetChevronItem() override;
  TFont* GetFont() override;
  void InvalidatePositions() override;

private:
  TCbCustomToolbar* FToolbar;
  TPoint FMinSize;
};

// How a toolbar lays out in a place: its orientation, and the limits the
// place sets. Plain data so that the rules are tested without windows.
struct TCbToolbarPlace {
  bool Docked = false;
  bool Floating = false;
  TCbDockPosition DockPosition = dpTop;
  bool IsCurrentDock = true;  // the dock asked about is the one it sits in
  TCbShrinkMode ShrinkMode = cbsmChevron;
  int FloatingWrapWidth = 0;
  TPoint DockClient;          // the dock's client size
  TPoint ToolbarNC;           // the toolbar's non-client size (width, height)
  int ShrunkSize = 0;         // the length the dock gave it; 0: not shrunk
};
TCbViewAxis CbToolbarOrientation(const TCbToolbarPlace& place);
int CbToolbarWrapLimit(const TCbToolbarPlace& place);
int CbToolbarChevronLimit(const TCbToolbarPlace& place, TCbViewAxis orientation);

// What a derived toolbar (the themed one) makes instead of the plain parts.
struct TCbToolbarClasses {
  std::function<TCbRootItem*(TComponent* owner)> RootItem;
  std::function<TCbChevronItem*(TCbCustomToolbar* toolbar)> ChevronItem;
  std::function<TCbToolbarView*(TCbCustomToolbar* toolbar, TCbCustomItem* parentItem, bool trackPriority)> View;
};

class TCbCustomToolbar : public TCbCustomDockableWindow {
  LEXARO_CLASS(TCbCustomToolbar)

public:
  explicit TCbCustomToolbar(TComponent* owner) : TCbCustomToolbar(owner, TCbToolbarClasses{}) {}
  TCbCustomToolbar(TComponent* owner, const TCbToolbarClasses& classes);
  ~TCbCustomToolbar() override;

  void BeginUpdate();
  void EndUpdate();
  TCbRootItem* Items() const { return FItems; }
  TCbToolbarView* View() const { return FView; }
  TCbChevronItem* ChevronItem() const { return FChevronItem; }
  TPoint BaseSize() const { return FBaseSize; }
  void SetBaseSize(TPoint v) { FBaseSize = v; }
  int LastWrappedLines() const { return FLastWrappedLines; }

  const std::string& ChevronHint() const;
  void SetChevronHint(const std::string& v);
  // Whether the hint differs from the standard one (and so is saved).
  bool ChevronHintStored() const;
  bool ChevronMoveItems() const { return FChevronMoveItems; }
  void SetChevronMoveItems(bool v);
  TCbChevronPriorityForNewItems ChevronPriorityForNewItems() const { return FChevronPriorityForNewItems; }
  void SetChevronPriorityForNewItems(TCbChevronPriorityForNewItems v);
  int DisableAlignArrange() const { return FDisableAlignArrange; }
  int FloatingWrapWidth() const { return FFloatingWrapWidth; }
  void SetFloatingWrapWidth(int v);
  TCustomImageList* Images() const { return FItems->SubMenuImages(); }
  void SetImages(TCustomImageList* v) { FItems->SetSubMenuImages(v); }
  TCbCustomItem* LinkSubitems() const { return FItems->LinkSubitems(); }
  void SetLinkSubitems(TCbCustomItem* v) { FItems->SetLinkSubitems(v); }
  TCbItemOptions Options() const { return FItems->Options(); }
  void SetOptions(TCbItemOptions v) { FItems->SetOptions(v); }
  bool MenuBar() const { return FMenuBar; }
  void SetMenuBar(bool v);
  bool ProcessShortCuts() const { return FProcessShortCuts; }
  void SetProcessShortCuts(bool v);
  TCbShrinkMode ShrinkMode() const { return FShrinkMode; }
  void SetShrinkMode(TCbShrinkMode v);
  bool SystemFont() const { return FSystemFont; }
  void SetSystemFont(bool v);
  bool UpdateActions() const { return FUpdateActions; }
  void SetUpdateActions(bool v) { FUpdateActions = v; }
  TShortCutEvent OnShortCut;

  // The periodic action update: with UpdateActions, the actions of all the
  // toolbar's items update them.
  void InitiateAction() override;

  void AddControlItem(int index, TControl* control);
  void AddControlItemsForChildren();
  // Key 0: Alt or F10 alone. True when menu mode was entered.
  bool OpenByKey(char key, bool primaryOnly);
  bool HandleShortCut(TWMKey& msg);
  void CancelHotTrack();
  void UpdateViewLimits();
  int WrapLimitFor(TCbDock* dock);
  int ChevronLimitFor(TCbDock* dock, TCbViewAxis orientation);
  int DockRowThickness();
  TCbToolbarPlace PlaceFor(TCbDock* dock, bool floating);
  // The content sizes the toolbar can take when floating, one row first.
  virtual void GetPotentialSizes(std::vector<TPoint>& list);
  void GetTabOrderList(std::vector<TWinControl*>& list) override;

  // The dockable window's content contract.
  void ChildControlAt(TPoint p, bool& found) override;
  void ArrangeContents(bool apply, TCbDockPlacement current, bool wouldBeFloating, TCbDock* wouldBeDock,
                       TPoint& size) override;
  void GetBaseSize(TPoint& size) override;
  void GetMinShrinkSize(int& minSize) override;
  TCbShrinkMode GetShrinkMode() override { return FShrinkMode; }
  void ResizeBegin(TCbSizingEdge edge) override;
  void ResizeTrack(TRect& rect, const TRect& origRect) override;
  void ResizeTrackAccept() override;
  void ResizeEnd() override;
  void ReadPositionData(TCbLayoutReadAccess& data) override;
  void WritePositionData(TCbLayoutWriteAccess& data) override;

protected:
  void HandleMessage(TMessage& msg) override;
  void Paint() override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void Loaded() override;

private:
  friend class TCbToolbarView;
  void UpdateShortCutHook();
  bool HandleSysCommand(TMessage& msg);
  TPoint NCSize();

  TPoint FBaseSize;
  TCbChevronItem* FChevronItem = nullptr;
  bool FChevronMoveItems = true;
  TCbChevronPriorityForNewItems FChevronPriorityForNewItems = cbcpHighest;
  int FDisableAlignArrange = 0;
  int FFloatingWrapWidth = 0;
  bool FIgnoreMouseLeave = false;
  TCbRootItem* FItems = nullptr;
  int FLastWrappedLines = 1;
  bool FMenuBar = false;
  bool FProcessShortCuts = false;
  bool FShortCutHookInstalled = false;
  TCbShrinkMode FShrinkMode = cbsmChevron;
  std::unique_ptr<TCbFloatSizer> FSizer;
  bool FSystemFont = true;
  bool FUpdateActions = true;
  TCbToolbarView* FView = nullptr;
  bool FDestroying = false;
  int FInArrangeContents = 0;
};

class TCbToolbar : public TCbCustomToolbar {
  LEXARO_CLASS(TCbToolbar)
public:
  using TCbCustomToolbar::TCbCustomToolbar;
};

// Offers WM_SYSCOMMAND (SC_KEYMENU) to the menu bars and docks among
// control's children; true when one took it.
bool SendSysCommandToMenuBars(TWinControl* control, WPARAM wParam, LPARAM lParam);
