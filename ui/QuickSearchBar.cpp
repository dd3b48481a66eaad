// The pane, its bar and the filter menu: the command bars' side of the
// quick search (kept apart from the list view, which names sdLeft as they do).
#include "ui/QuickSearch.h"

#include <string>

#include "commandbars/CbItem.h"
#include "core/settings/Globals.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"

// Builds the dockable search pane with its box and three buttons, and fills the two menus that act
// on the results. CreateBar comes first, since the pane and filter button methods at the end use
// what it makes. Clicks run the search, clear the results or open the filter menu. Both menus
// share FPopup, which is emptied and filled again for each opening, so check marks follow the
// present filter and settings.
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
    // Wrapping one side in std::string makes this compare the text; two plain char pointers would
    // compare addresses.
    item->SetWidth(name == std::string("cmdQuickSearchClose") ? 22 : 44);
    item->SetAlign(alRight);
    item->SetParent(tlbxSearch);
  };
  button(cmdQuickSearchClose, "cmdQuickSearchClose", "X", "Clear the results");
  button(cmdSearch, "cmdSearch", "Search", "Search");
  button(cmdFilterSearch, "cmdFilterSearch", "Filter", "Show the results of some books only");
  FBox = MakePlainSearchBox(owner, txtQuickSearch);
  txtQuickSearch->SetName("txtQuickSearch");
  // The buttons take 22 + 44 + 44 = 110 pixels of the row, and the box fills what is left.
  txtQuickSearch->SetAlign(alClient);
  txtQuickSearch->SetParent(tlbxSearch);
  // Off until EnableFilter turns it on, as a new pane has no results to narrow.
  cmdFilterSearch->SetEnabled(false);
  cmdSearch->OnClick = [this](TObject*) { RunSearch(); };
  cmdQuickSearchClose->OnClick = [this](TObject* s) { cmdQuickSearchCloseClick(s); };
  cmdFilterSearch->OnClick = [this](TObject*) { PopupFilterMenu(); };
  // The results menu is shown through a replaceable function; this default opens it at the given
  // screen point.
  PopupResultsMenu = [](TCbPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };

}

// The cells come from FAll, not from the rows on show, so choosing one book does not remove the
// other choices.
void TQuickSearch::FillFilterMenu() {
  FPopup->Items()->Clear();
  for (const TSearchFilterCell& cell : SearchFilterCells(FAll)) {
    auto* item = new TCbxItem(FPopup);
    item->SetCaption(cell.Caption);
    item->SetTag(cell.Value);
    // The active filter's cell stands out.
    item->SetChecked(cell.Value == FFilter);
    // The value is copied into the handler, because the loop's cell is gone by the time the user
    // clicks.
    item->OnClick = [this, value = cell.Value](TObject*) { ApplySearchFilter(value); };
    FPopup->Items()->Add(item);
  }
}

void TQuickSearch::PopupFilterMenu() {
  if (FAll.empty()) return;
  FillFilterMenu();
  const TPoint at = Mouse->CursorPos();
  // Opens just under the pointer: a click at (300, 200) puts the menu at (300, 205).
  FPopup->Popup(at.X, at.Y + 5);
}

// Fills the menu without showing it. The caller gets the shared FPopup, so the result holds only
// until either menu is filled again.
TCbPopupMenu* TQuickSearch::BuildResultsMenu(bool onItem) {
  FPopup->Items()->Clear();
  const bool any = !FShown.empty();
  const bool selected = any && !SelectedRows().empty();
  const auto item = [this](TCbCustomItem* parent, const std::string& caption, std::function<void()> click) {
    auto* i = new TCbxItem(FPopup);
    i->SetCaption(caption);
    if (click) i->OnClick = [click](TObject*) { click(); };
    parent->Add(i);
    return i;
  };
  const auto submenu = [this](const std::string& caption) {
    auto* i = new TCbxSubmenuItem(FPopup);
    i->SetCaption(caption);
    FPopup->Items()->Add(i);
    return i;
  };
  TCbCustomItem* root = FPopup->Items();
  if (onItem) {
    TCbxItem* view = item(root, LangMessage("rc_mnu_search_view"), [this] { ShowSelectedResult(0); });
    view->FontSettings()->SetBold(tsTrue);
  }
  // Tests FAll rather than FShown: a filter that leaves no rows can still be changed from here.
  if (!FAll.empty()) {
    TCbxSubmenuItem* filter = submenu(LangMessage("rc_mnu_search_filter"));
    for (const TSearchFilterCell& cell : SearchFilterCells(FAll))
      item(filter, cell.Caption, [this, value = cell.Value] { ApplySearchFilter(value); })->SetChecked(cell.Value == FFilter);
  }
  if (selected) {
    item(root, LangMessage("rc_mnu_search_move_to_list"), [this] { MoveSelectedToList(); });
    item(root, LangMessage("rc_mnu_search_copy"), [this] { CopySelected(); });
  }
  if (any) {
    // The text after the tab only displays the shortcut; the key itself is not bound here.
    item(root, LangMessage("rc_mnu_search_select_all") + "\tCtrl+A", [this] { SelectAllRows(); });
    item(root, LangMessage("rc_mnu_search_clear"), [this] { cmdQuickSearchCloseClick(this); });
  }
  TCbxSubmenuItem* options = submenu(LangMessage("rc_mnu_search_options"));
  auto* names = new TCbxSubmenuItem(FPopup);
  names->SetCaption(LangMessage("rc_mnu_search_book_names"));
  options->Add(names);
  // Form 1 means long names and every other value counts as short, so exactly one of the two items
  // is checked.
  item(names, LangMessage("rc_mnu_search_book_names_long"), [this] { SetFullBookNames(true); })
      ->SetChecked(BookNameForm == 1);
  item(names, LangMessage("rc_mnu_search_book_names_short"), [this] { SetFullBookNames(false); })
      ->SetChecked(BookNameForm != 1);
  item(options, LangMessage("rc_mnu_search_icons"), [this] { SetShowIcons(!ShowIcons); })->SetChecked(ShowIcons);
  return FPopup;
}

void TQuickSearch::SetPanelVisible(bool visible) { dckPnlSearch->SetVisible(visible); }
bool TQuickSearch::PanelVisible() const { return dckPnlSearch->Visible(); }
TWinControl* TQuickSearch::PanelControl() const { return dckPnlSearch; }
// Affects the bar's button only; the filter submenu of the results menu depends on FAll.
void TQuickSearch::EnableFilter(bool enabled) { cmdFilterSearch->SetEnabled(enabled); }
