// The pane, its bar and the filter menu: the command bars' side of the
// quick search (kept apart from the list view, which names sdLeft as they do).
#include "ui/QuickSearch.h"

#include <string>

#include "commandbars/CbItem.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"

void TQuickSearch::CreateBar(TComponent* owner, TCbDock* dock) {
  dckPnlSearch = new TCbxDockablePanel(owner);
  dckPnlSearch->SetName("dckPnlSearch");
  dckPnlSearch->SetText("Search (F10)");
  dckPnlSearch->SetDockedWidth(220);
  if (dock) dckPnlSearch->SetParent(dock);

  // The bar: the box and its three buttons in a row above the list (the
  // pane is a tool window, which holds no toolbar dock).
  tlbxSearch = new TPanel(owner);
  tlbxSearch->SetName("tlbxSearch");
  tlbxSearch->SetCaption("");
  tlbxSearch->SetBevelOuter(bvNone);
  tlbxSearch->SetHeight(24);
  tlbxSearch->SetAlign(alTop);
  tlbxSearch->SetParent(dckPnlSearch);
  const auto button = [&](TButton*& item, const char* name, const char* caption, const char* hint) {
    item = new TButton(owner);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetHint(hint);
    item->SetShowHint(true);
    item->SetWidth(name == std::string("cmdQuickSearchClose") ? 22 : 44);
    item->SetAlign(alRight);
    item->SetParent(tlbxSearch);
  };
  button(cmdQuickSearchClose, "cmdQuickSearchClose", "X", "Clear the results");
  button(cmdSearch, "cmdSearch", "Search", "Search");
  button(cmdFilterSearch, "cmdFilterSearch", "Filter", "Show the results of some books only");
  FBox = MakePlainSearchBox(owner, txtQuickSearch);
  txtQuickSearch->SetName("txtQuickSearch");
  txtQuickSearch->SetAlign(alClient);
  txtQuickSearch->SetParent(tlbxSearch);
  cmdFilterSearch->SetEnabled(false);
  cmdSearch->OnClick = [this](TObject*) { RunSearch(); };
  cmdQuickSearchClose->OnClick = [this](TObject* s) { cmdQuickSearchCloseClick(s); };
  cmdFilterSearch->OnClick = [this](TObject*) { PopupFilterMenu(); };

}

void TQuickSearch::FillFilterMenu() {
  FPopup->Items()->Clear();
  for (const TSearchFilterCell& cell : SearchFilterCells(FAll)) {
    auto* item = new TCbxItem(FPopup);
    item->SetCaption(cell.Caption);
    item->SetTag(cell.Value);
    // The active filter's cell stands out.
    item->SetChecked(cell.Value == FFilter);
    item->OnClick = [this, value = cell.Value](TObject*) { ApplySearchFilter(value); };
    FPopup->Items()->Add(item);
  }
}

void TQuickSearch::PopupFilterMenu() {
  if (FAll.empty()) return;
  FillFilterMenu();
  const TPoint at = Mouse->CursorPos();
  FPopup->Popup(at.X, at.Y + 5);
}

void TQuickSearch::SetPanelVisible(bool visible) { dckPnlSearch->SetVisible(visible); }
bool TQuickSearch::PanelVisible() const { return dckPnlSearch->Visible(); }
TWinControl* TQuickSearch::PanelControl() const { return dckPnlSearch; }
void TQuickSearch::EnableFilter(bool enabled) { cmdFilterSearch->SetEnabled(enabled); }
