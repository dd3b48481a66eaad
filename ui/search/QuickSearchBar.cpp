// The pane, its bar and the filter menu: the command bars' side of the
// quick search (kept apart from the list view, which names sdLeft as they do).
#include "ui/search/QuickSearch.h"

#include <algorithm>
#include <string>

#include "commandbars/CbItem.h"
#include "core/settings/Globals.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"
#include "themes/MyToolPalette.h"

// Builds the pane and its bar and wires the buttons to the search, clear and filter methods. It
// has to run before SetPanelVisible, PanelVisible, PanelControl or EnableFilter, which use the
// controls made here without a null test.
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
  // The member pointer comes in by reference, so each call both creates a button and sets the
  // field that the rest of the class uses.
  const auto button = [&](TButton*& item, const char* name, const char* caption, const char* hint) {
    item = new TButton(owner);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetHint(hint);
    item->SetShowHint(true);
    item->SetParent(tlbxSearch);
  };
  button(cmdFilterSearch, "cmdFilterSearch", "Filter", "Show the results of some books only");
  button(cmdSearch, "cmdSearch", "Search", "Search");
  button(cmdQuickSearchClose, "cmdQuickSearchClose", "X", "Clear the results");
  // Fills txtQuickSearch through its reference parameter, so this must come before the lines below
  // that use the edit; FBox keeps the seam object.
  FBox = MakePlainSearchBox(owner, txtQuickSearch);
  txtQuickSearch->SetName("txtQuickSearch");
  txtQuickSearch->SetParent(tlbxSearch);
  // Tab goes from the box through its buttons to the results below them.
  txtQuickSearch->SetTabOrder(0);
  // Set only once the box and all three buttons exist, since PlaceBar moves the buttons without
  // testing them. The direct call after it lays the bar out for the width it has now.
  tlbxSearch->OnResize = [this](TObject*) { PlaceBar(); };
  PlaceBar();
  // Nothing has been found yet, so there is nothing to filter; EnableFilter switches the button
  // later.
  cmdFilterSearch->SetEnabled(false);
  cmdSearch->OnClick = [this](TObject*) { RunSearch(); };
  cmdQuickSearchClose->OnClick = [this](TObject* s) { cmdQuickSearchCloseClick(s); };
  cmdFilterSearch->OnClick = [this](TObject*) { PopupFilterMenu(); };
  // The default way to show the menu; a replacement has to be assigned after this runs, or it is
  // overwritten.
  PopupResultsMenu = [](TCbPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };

}

// The buttons take 110 pixels, so one row needs a width of at least 210. At 220 the box gets 110,
// Filter starts at 110, Search at 154, Clear at 198, and the height is 24. At 200 only 90 would be
// left, so the box takes the full 200, the buttons move to top 24 and the height is 48.
TSearchBarPlaces SearchBarPlaces(int width) {
  constexpr int rowHeight = 24, boxHeight = 21, filterWidth = 44, searchWidth = 44, clearWidth = 22;
  // The box keeps room for a few words; a narrower pane puts the buttons
  // on a row of their own under it.
  constexpr int leastBoxWidth = 100;
  const int buttons = filterWidth + searchWidth + clearWidth;
  const bool oneRow = width - buttons >= leastBoxWidth;
  TSearchBarPlaces places;
  places.Height = oneRow ? rowHeight : 2 * rowHeight;
  const int boxWidth = std::max(0, oneRow ? width - buttons : width);
  // Integer division gives a top of 1 and a bottom of 22: one pixel free above the box, two below.
  places.Box = TRect{0, (rowHeight - boxHeight) / 2, boxWidth, (rowHeight - boxHeight) / 2 + boxHeight};
  const int top = oneRow ? 0 : rowHeight;
  // The right edge walks leftwards, so the buttons are placed in reverse of the order in which
  // they appear.
  int right = width;
  places.Clear = TRect{right - clearWidth, top, right, top + rowHeight};
  right -= clearWidth;
  places.Search = TRect{right - searchWidth, top, right, top + rowHeight};
  right -= searchWidth;
  places.Filter = TRect{right - filterWidth, top, right, top + rowHeight};
  return places;
}

// Setting the height may raise OnResize and come back here; the same width gives the same height,
// so the height test ends the round.
void TQuickSearch::PlaceBar() {
  if (!tlbxSearch || !txtQuickSearch) return;
  const TSearchBarPlaces places = SearchBarPlaces(tlbxSearch->Width());
  const auto place = [](TControl* control, const TRect& r) { control->SetBounds(r.Left, r.Top, r.Width(), r.Height()); };
  place(txtQuickSearch, places.Box);
  place(cmdFilterSearch, places.Filter);
  place(cmdSearch, places.Search);
  place(cmdQuickSearchClose, places.Clear);
  // Only the height changes here: the bar is aligned to the top, so its
  // width (and with it this layout) stays.
  if (tlbxSearch->Height() != places.Height) tlbxSearch->SetHeight(places.Height);
}

void TQuickSearch::FillFilterPalette(TMyToolPalette* palette) {
  palette->ClearItems();
  palette->SetImages(FImages);
  // The cells come from all results, not the filtered ones, so another filter can be picked while
  // one is active. Each filter value travels in the item's object pointer, -1 and -2 included; it
  // is a number in disguise and must never be dereferenced.
  for (const TSearchFilterCell& cell : SearchFilterCells(FAll))
    palette->AddItem(cell.Caption, reinterpret_cast<TObject*>(static_cast<intptr_t>(cell.Value)), cell.Image);
  palette->SetMarginHeight(0);
  palette->SetMarginWidth(0);
  // The active cell is bold: the cells are sized as bold, so it fits.
  palette->CalcTextAsBold = true;
  palette->ArrangeInRows(15);
  palette->OnItemClick = [this](TObject*, const std::string&, TObject* object, int) {
    ApplySearchFilter(static_cast<int>(reinterpret_cast<intptr_t>(object)));
  };
  // FFilter is read at each painting, so the bold cell follows the filter without refilling the
  // palette.
  palette->OnPaintText = [this, palette](TObject*, int item, TCanvas*& canvas) {
    if (item < 0 || item >= palette->ItemCount()) return;
    if (static_cast<int>(reinterpret_cast<intptr_t>(palette->GetItemObject(item))) == FFilter)
      canvas->Font()->SetStyle(static_cast<TFontStyles>(canvas->Font()->Style() | fsBold));
  };
}

// The pop-up is shared with BuildResultsMenu, so whatever it held before is cleared first.
void TQuickSearch::FillFilterMenu() {
  FPopup->Items()->Clear();
  auto* palette = new TMyToolPalette(FPopup);
  FillFilterPalette(palette);
  FPopup->Items()->Add(palette);
}

void TQuickSearch::PopupFilterMenu() {
  if (FAll.empty()) return;
  FillFilterMenu();
  const TPoint at = Mouse->CursorPos();
  FPopup->Popup(at.X, at.Y + 5);
}

// Built from the current state at each call, so checks and entries are right only until that state
// changes; the caller shows the menu.
TCbPopupMenu* TQuickSearch::BuildResultsMenu(bool onItem) {
  FPopup->Items()->Clear();
  const bool any = !ShownResults().empty();
  const bool selected = any && !SelectedRows().empty();
  // The click function is copied into the handler because the item outlives this call. The item is
  // returned so that callers can set its font or check mark.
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
  // Tests all results rather than the shown ones: a filter that lets nothing through can still be
  // changed from here.
  if (!FAll.empty()) {
    TCbxSubmenuItem* filter = submenu(LangMessage("rc_mnu_search_filter"));
    auto* palette = new TMyToolPalette(FPopup);
    FillFilterPalette(palette);
    filter->Add(palette);
  }
  if (selected) {
    item(root, LangMessage("rc_mnu_search_move_to_list"), [this] { MoveSelectedToList(); });
    item(root, LangMessage("rc_mnu_search_copy"), [this] { CopySelected(); });
  }
  if (any) {
    // The tab sets the shortcut off from the caption; it is text only and binds no key.
    item(root, LangMessage("rc_mnu_search_select_all") + "\tCtrl+A", [this] { SelectAllRows(); });
    item(root, LangMessage("rc_mnu_search_clear"), [this] { cmdQuickSearchCloseClick(this); });
  }
  TCbxSubmenuItem* options = submenu(LangMessage("rc_mnu_search_options"));
  auto* names = new TCbxSubmenuItem(FPopup);
  names->SetCaption(LangMessage("rc_mnu_search_book_names"));
  options->Add(names);
  // Form 1 means long names and any other value counts as short, so exactly one of the two entries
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
// The conversion to TWinControl needs the complete panel type, which the class header only
// declares forward.
TWinControl* TQuickSearch::PanelControl() const { return dckPnlSearch; }
void TQuickSearch::EnableFilter(bool enabled) { cmdFilterSearch->SetEnabled(enabled); }
