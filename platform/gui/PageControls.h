// A page control: a tab control whose tabs are its sheets' captions and
// that shows the sheet of the selected tab, filling the display area.
#pragma once

#include <vector>

#include "platform/gui/TabControls.h"

class TPageControl;

class TTabSheet : public TWinControl {
  LEXARO_CLASS(TTabSheet)

public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  // Setting it places the sheet (and its tab) last in that control.
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* v);
  // Its place among the control's sheets; -1 without one.
  int PageIndex() const;
  void SetPageIndex(int v);
  // The image of its tab in the control's Images; -1 none.
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  // Without its tab the sheet is still a page: code can make it active.
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool v);
  // Its tab's index among the shown tabs; -1 when it has none.
  int TabIndex() const;

protected:
  void HandleMessage(TMessage& msg) override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  int FImageIndex = -1;
  bool FTabVisible = true;
};

class TPageControl : public TCustomTabControl {
  LEXARO_CLASS(TPageControl)

public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  // EListError for a bad index.
  TTabSheet* Pages(int index) const;
  // Only the active sheet is visible. Setting it asks nobody.
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* v);
  int ActivePageIndex() const;
  void SetActivePageIndex(int v);
  // The next sheet after the active one (before it when backwards),
  // going round; through OnChanging and OnChange as a user's choice.
  void SelectNextPage(bool goForward);

protected:
  int GetImageIndex(int tabIndex) override;
  void Change() override;
  void AlignControls(TControl* control, TRect& rect) override;
  // Ctrl+Tab and Ctrl+Shift+Tab, which the form passes on as dialog keys,
  // turn the pages while the focus is on the control or in it.
  void HandleMessage(TMessage& msg) override;

private:
  friend class TTabSheet;
  // The sheet whose tab is tab (null: none), and the tabs made again from
  // the sheets that show one.
  TTabSheet* PageOfTab(int tab) const;
  void RebuildTabs();
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};
