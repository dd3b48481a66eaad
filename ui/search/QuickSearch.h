// ui/search: the quick search over the text of a module.
//
// The quick search: the panel "Search (F10)" with the search box, the
// search and clear buttons, the result filter, and the result list. A
// search runs a regular expression over the whole text of the current
// module and lists every verse found; the list is virtual (rows are drawn
// from the result array on demand); walking it moves the active view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/Types.h"
#include "platform/gui/Component.h"
#include "platform/gui/Controls.h"
#include "platform/gui/TreeView.h" // TCustomDrawState

class TCbDock;
class TButton;
class TCbPopupMenu;
class TPanel;
class TCbxDockablePanel;
class TCustomListView;
class TDraggedVerses;
class TEdit;
class TListItem;
class TListView;
class TCustomImageList;
class TMyToolPalette;
class TVolume;

// ---- Rules without windows ----------------------------------------------------------------

// Filter values: 0 all books, -1 Old Testament, -2 New Testament, 1..66 a book.
constexpr int SearchFilterAll = 0, SearchFilterOT = -1, SearchFilterNT = -2;
// The results that pass the filter, in order.
TVsRefArray FilterSearchResults(const TVsRefArray& all, int filter);
// One cell of the filter: caption with its count, the filter value, the
// image (-1 none, 0 an Old Testament book, 3 a New Testament book).
struct TSearchFilterCell {
  std::string Caption;
  int Value = 0;
  int Image = -1;
};
// All books, Old and New Testament, then each book that has results, in order.
std::vector<TSearchFilterCell> SearchFilterCells(const TVsRefArray& all);
// The caption of the reference column after a search of verses verses.
std::string SearchResultsCaption(int verses);
// Where the search box and its buttons (filter, search, clear) lie in a bar
// width pixels wide, and the bar's height: one row while the box keeps room
// for a few words, else the box on top and the buttons right-aligned under it.
struct TSearchBarPlaces {
  TRect Box, Filter, Search, Clear;
  int Height = 0;
};
TSearchBarPlaces SearchBarPlaces(int width);
// The copied lines: reference (full names), a blank, the tag-free verse
// text of module; CR LF between lines. UTF-8.
std::string SearchResultsCopyText(const TVsRefArray& shown, const std::vector<int>& rows, TVolume& module);

// The search box behind a seam, so that another edit control (the themed
// rich edit) can take the plain edit box's place.
class ISearchBox {
public:
  virtual ~ISearchBox() = default;
  virtual TWinControl* Control() = 0;
  virtual std::wstring TextW() = 0;
  virtual void SetTextW(const std::wstring& text) = 0;
  virtual void SelectAll() = 0;
  virtual void SetTextColor(TColor color) = 0;
  virtual void SetTextFont(const std::string& name, int size) = 0;
};
// The plain edit box: one line, at most 255 characters.
std::unique_ptr<ISearchBox> MakePlainSearchBox(TComponent* owner, TEdit*& edit);

// What the search needs of the main window.
class IQuickSearchHost {
public:
  virtual ~IQuickSearchHost() = default;
  // The current module (the one the active view shows in single display).
  virtual TVolume* SearchCurrentModule() = 0;
  // The active view shows the verse with its hits in module.
  virtual void ShowSearchHit(const TVsRef& ref, TVolume* module) = 0;
  // The active view shows the verse alone in its own display mode.
  virtual void ShowSearchVerse(int verse) = 0;
  // True when the active view shows module in single-module display.
  virtual bool ActiveViewShowsModule(TVolume* module) = 0;
  // Keys the box and the list leave go to the main window's key handler.
  virtual void SearchPassKey(WORD& key, TShiftState shift) = 0;
  // Whether the tips over the list show the user's formatting.
  virtual bool SearchWithMarkup() { return true; }
  // The active view's verse list takes the verses, each in module.
  virtual void SearchResultsToVerseList(const std::vector<int>& verses, TVolume* module) {
    (void)verses;
    (void)module;
  }
};

class TQuickSearch : public TComponent {
  LEXARO_CLASS(TQuickSearch)

public:
  // owner: the main window; the panel goes into dock.
  TQuickSearch(TComponent* owner, IQuickSearchHost& host, TCbDock* dock, TCbPopupMenu* popup);
  ~TQuickSearch() override;

  TCbxDockablePanel* dckPnlSearch = nullptr;
  TPanel* tlbxSearch = nullptr;
  TEdit* txtQuickSearch = nullptr;
  TButton *cmdFilterSearch = nullptr, *cmdSearch = nullptr, *cmdQuickSearchClose = nullptr;
  TListView* lvSearch = nullptr;

  ISearchBox& Box() { return *FBox; }
  bool IsResultList(const TWinControl* control) const;
  // F3: the panel shown, the focus in the box.
  void ShowAndFocus();
  // F10: the panel shown or hidden.
  void TogglePanel() { SetPanelVisible(!PanelVisible()); }
  // Enter in the box or cmdSearch: searches the current module.
  void RunSearch();
  void ApplySearchFilter(int value);
  // The filter button's drop-down: the shared pop-up holding one filter
  // palette (built, not shown).
  void FillFilterMenu();
  // The filter cells in palette: all books, the two testaments, each book
  // with results (with their counts); a cell clicked applies its filter,
  // the active one is drawn in bold; arranged in rows of at most 15.
  void FillFilterPalette(TMyToolPalette* palette);
  void cmdQuickSearchCloseClick(TObject* sender);
  // The selected result shown in the active view (Ctrl and Alt as held).
  void ShowSelectedResult(TShiftState shift);
  // The selected results on the clipboard.
  void CopySelected();
  std::vector<int> SelectedRows() const;

  // The list as its rows show it (through OnData): count, texts, the verse
  // of a row, the reference column's caption; and its selection.
  int RowCount() const;
  std::string RowCaption(int row) const;
  std::string RowHits(int row) const;
  int RowVerse(int row) const;
  std::string ListCaption() const;
  bool ListHeadersShown() const;
  // The list as a control, and where a row's label lies in it.
  TWinControl* ResultList() const;
  TRect RowLabelRect(int row) const;
  // Selects and focuses the row alone.
  void SelectRow(int row);
  int SelectedRow() const;
  void SelectAllRows();

  const TVsRefArray& AllResults() const { return FAll; }
  // The results that pass the filter: all of them while there is none.
  const TVsRefArray& ShownResults() const { return FFilter == SearchFilterAll ? FAll : FFiltered; }
  int Filter() const { return FFilter; }
  TVolume* SearchModule() const { return FSearchModule; }
  int ResultLimit = 32000;
  uint8_t BookNameForm = 1;
  // The "Icons" option of the list's menu ([general] search.list.icons).
  bool ShowIcons = true;

  // The list's menu, made anew in the shared pop-up: view (onItem: the
  // press was on a row), filter, move to the verse list, copy, select all,
  // clear, and the options (book names, icons).
  TCbPopupMenu* BuildResultsMenu(bool onItem);
  // How the menu is shown at a screen point (tests look at it instead).
  std::function<void(TCbPopupMenu* menu, TPoint screen)> PopupResultsMenu;
  // The selected results (first selected first) added to the active view's
  // verse list, in the current module.
  void MoveSelectedToList();
  // Full (true) or short book names in the list, kept in the settings.
  void SetFullBookNames(bool full);
  void SetShowIcons(bool show);
  // The pictures of the rows (those of the Bible tree: 2 an Old Testament
  // verse, 5 a New Testament one), shown while ShowIcons is on.
  void SetImages(TCustomImageList* images);
  // The pictures the list shows its rows with; null while the icons are off.
  TCustomImageList* ListImages() const;
  // A drag out of the list: the selected results (first selected first)
  // in the current module, with their hits; the verse lists take them.
  TDraggedVerses* StartResultsDrag();
  TDraggedVerses* DraggedResults() const { return FDragged; }
  void EndResultsDrag(TObject* target, int x, int y);
  int LastHits() const { return FHits; }

  void txtQuickSearchEnter(TObject* sender);
  void txtQuickSearchExit(TObject* sender);
  void txtQuickSearchKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void txtQuickSearchKeyPress(TObject* sender, char& key);
  void txtQuickSearchKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void lvSearchData(TObject* sender, TListItem* item);
  void lvSearchCustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw);
  void lvSearchKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void lvSearchKeyPress(TObject* sender, char& key);
  void lvSearchKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void lvSearchMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void lvSearchMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  // Over a result's label the tip shows the verse with its hits; elsewhere
  // the tip goes.
  void lvSearchMouseMove(TObject* sender, TShiftState shift, int x, int y);

private:
  // The panel, its toolbar and the filter menu (apart from the list: the
  // command bars and the list view name two things alike).
  void CreateBar(TComponent* owner, TCbDock* dock);
  // The box and the buttons placed for the bar's width (SearchBarPlaces).
  void PlaceBar();
  void PopupFilterMenu();
  void SetPanelVisible(bool visible);
  bool PanelVisible() const;
  TWinControl* PanelControl() const;
  void EnableFilter(bool enabled);
  void ResetList(int count);
  // A pattern the engine refused: no list, and a box that says why (the
  // engine's reason and the place of the fault in the pattern).
  void RejectPattern(const std::string& reason);
  // A search that cannot answer: no list, and a box with message.
  void RejectSearch(const std::wstring& message);

  IQuickSearchHost& FHost;
  TCbPopupMenu* FPopup;
  std::unique_ptr<ISearchBox> FBox;
  std::wstring FSearchTextW;
  // All results; those of a filter (empty while there is none); the
  // search before the last's, kept for its room.
  TVsRefArray FAll, FFiltered, FSpare;
  int FFilter = 0;
  int FHits = 0;
  TVolume* FSearchModule = nullptr;
  TCustomImageList* FImages = nullptr;
  bool FPressOnItem = false;
  // Where the mouse was when it last selected a row by resting, or when a
  // key last walked the list (screen pixels).
  std::optional<TPoint> FHoverAt;
  // Where the mouse was when a key last walked the list, until it moves.
  std::optional<TPoint> FWalkedAt;
  bool FSwallowEnter = false;
  TDraggedVerses* FDragged = nullptr;
};
