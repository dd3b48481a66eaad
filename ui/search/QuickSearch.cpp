#include "ui/search/QuickSearch.h"

#include <algorithm>

#include "core/settings/Globals.h"
#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/regex/WideRegex.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ListView.h"
#include "platform/gui/ContextMenu.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "ui/bibleview/VerseDrag.h"
#include "ui/bibleview/VerseTooltip.h"

LEXARO_CLASS_IMPL(TQuickSearch, TComponent) {}

namespace {
constexpr int LastOldTestamentVerse = 23145;
constexpr int FirstNewTestamentBook = 40;

bool IsNewTestamentVerse(int verse) { return verse > LastOldTestamentVerse; }

int BookOf(const TVsRef& ref) { return GlobalUtils::VerseToBook(ref.Verse); }

class TSearchWait {
public:
  TSearchWait() : FOld(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~TSearchWait() { Screen->SetCursor(FOld); }

private:
  TCursor FOld;
};

// The plain edit box as the search box.
class TPlainSearchBox : public ISearchBox {
public:
  explicit TPlainSearchBox(TEdit* edit) : FEdit(edit) {}
  TWinControl* Control() override { return FEdit; }
  // The window's own UTF-16: its Text is in the system code page, not
  // UTF-8, and an accented letter read as UTF-8 became U+FFFD.
  std::wstring TextW() override { return FEdit->TextW(); }
  void SetTextW(const std::wstring& text) override { FEdit->SetTextW(text); }
  void SelectAll() override { FEdit->SelectAll(); }
  void SetTextColor(TColor color) override { FEdit->Font()->SetColor(color); }
  void SetTextFont(const std::string& name, int size) override {
    FEdit->Font()->SetName(name);
    FEdit->Font()->SetSize(size);
  }

private:
  TEdit* FEdit;
};
} // namespace

// ---- Rules ----------------------------------------------------------------------------------

TVsRefArray FilterSearchResults(const TVsRefArray& all, int filter) {
  TVsRefArray shown;
  for (const TVsRef& ref : all) {
    const int book = BookOf(ref);
    const bool pass = filter == SearchFilterAll || (filter == SearchFilterNT && book >= FirstNewTestamentBook) ||
                      (filter == SearchFilterOT && book < FirstNewTestamentBook) || filter == book;
    if (pass) shown.push_back(ref);
  }
  return shown;
}

std::vector<TSearchFilterCell> SearchFilterCells(const TVsRefArray& all) {
  std::vector<TSearchFilterCell> cells;
  if (all.empty()) return cells;
  int oldCount = 0, newCount = 0;
  std::vector<std::pair<int, int>> books; // book, count, in the order found
  for (const TVsRef& ref : all) {
    const int book = BookOf(ref);
    (book >= FirstNewTestamentBook ? newCount : oldCount)++;
    if (books.empty() || books.back().first != book) books.emplace_back(book, 0);
    books.back().second++;
  }
  const auto caption = [](const std::string& text, size_t count) { return text + " (" + std::to_string(count) + ")"; };
  cells.push_back({caption(LangMessage("rc_search_filter_all_books"), all.size()), SearchFilterAll, -1});
  cells.push_back({caption(LangMessage("rc_search_filter_ot"), oldCount), SearchFilterOT, -1});
  cells.push_back({caption(LangMessage("rc_search_filter_nt"), newCount), SearchFilterNT, -1});
  for (const auto& [book, count] : books)
    cells.push_back({caption(Books[book].DisplayName, count), book, book >= FirstNewTestamentBook ? 3 : 0});
  return cells;
}

std::string SearchResultsCaption(int verses) {
  if (verses <= 0) return LangMessage("rc_search_no_results");
  if (verses == 1) return "1 " + LangMessage("rc_search_filter_1verse");
  return std::to_string(verses) + " " + LangMessage("rc_search_filter_verses");
}

std::string SearchResultsCopyText(const TVsRefArray& shown, const std::vector<int>& rows, TVolume& module) {
  std::string text;
  for (int row : rows) {
    if (row < 0 || row >= static_cast<int>(shown.size())) continue;
    const int verse = shown[static_cast<size_t>(row)].Verse;
    std::string verseText;
    if (module.IsUnicode()) verseText = WideToUtf8(module.GetVerseW(verse, false));
    else verseText = Utils::CodePageToUtf8(module.GetVerse(verse, false, false, false), module.CodePage);
    if (!text.empty()) text += "\r\n";
    text += GlobalUtils::FormatVerseRef(verse, 1, 0) + " " + Filters::StripTags(verseText);
  }
  return text;
}

std::unique_ptr<ISearchBox> MakePlainSearchBox(TComponent* owner, TEdit*& edit) {
  edit = new TEdit(owner);
  edit->SetMaxLength(255);
  return std::make_unique<TPlainSearchBox>(edit);
}

// ---- The panel ------------------------------------------------------------------------------

TQuickSearch::TQuickSearch(TComponent* owner, IQuickSearchHost& host, TCbDock* dock, TCbPopupMenu* popup)
    : TComponent(owner), FHost(host), FPopup(popup) {
  SetName("QuickSearch");
  CreateBar(owner, dock);

  lvSearch = new TListView(owner);
  lvSearch->SetName("lvSearch");
  lvSearch->SetViewStyle(vsReport);
  lvSearch->SetOwnerData(true);
  lvSearch->SetShowColumnHeaders(false);
  lvSearch->SetMultiSelect(true);
  lvSearch->SetReadOnly(true);
  lvSearch->SetRowSelect(true);
  lvSearch->SetHotTrack(true);
  lvSearch->SetHotTrackStyles(htHandPoint | htUnderlineHot);
  // In the pane's tab order always, after the box and its buttons: the
  // keyboard reaches the results again once the focus has left them.
  lvSearch->SetTabStop(true);
  TListColumn* reference = lvSearch->Columns()->Add();
  reference->SetWidth(170);
  TListColumn* hits = lvSearch->Columns()->Add();
  hits->SetWidth(30);
  hits->SetMaxWidth(30);
  lvSearch->SetAlign(alClient);
  lvSearch->SetParent(PanelControl());
  // The reference column takes the room the hits leave, and that of the
  // vertical scroll bar a long list shows (no resize tells of it): the rows
  // are never wider than the pane, so it needs no horizontal scroll bar.
  lvSearch->OnResize = [this, reference, hits](TObject*) {
    const int width = std::max(40, lvSearch->Width() - 4 - GetSystemMetrics(SM_CXVSCROLL) - hits->Width());
    if (reference->Width() != width) reference->SetWidth(width);
  };

  txtQuickSearch->OnEnter = [this](TObject* s) { txtQuickSearchEnter(s); };
  txtQuickSearch->OnExit = [this](TObject* s) { txtQuickSearchExit(s); };
  txtQuickSearch->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { txtQuickSearchKeyDown(s, k, sh); };
  txtQuickSearch->OnKeyPress = [this](TObject* s, char& k) { txtQuickSearchKeyPress(s, k); };
  txtQuickSearch->OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { txtQuickSearchKeyUp(s, k, sh); };
  lvSearch->OnData = [this](TObject* s, TListItem* item) { lvSearchData(s, item); };
  lvSearch->OnCustomDrawItem = [this](TCustomListView* s, TListItem* item, TCustomDrawState st, bool& d) {
    lvSearchCustomDrawItem(s, item, st, d);
  };
  lvSearch->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { lvSearchKeyDown(s, k, sh); };
  lvSearch->OnKeyPress = [this](TObject* s, char& k) { lvSearchKeyPress(s, k); };
  lvSearch->OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { lvSearchKeyUp(s, k, sh); };
  // The menu key opens the results menu at the focused row, as the right
  // button does at the row under the mouse.
  lvSearch->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_CONTEXTMENU || !IsKeyboardContextMenu(msg.LParam)) return next(msg);
    msg.Result = 1;
    TListItem* item = lvSearch->ItemFocused();
    if (!item && lvSearch->Items()->Count() > 0) item = lvSearch->Items()->Item(0);
    const TRect r = item ? item->DisplayRect(true) : TRect{0, 0, 4, 4};
    lvSearchMouseDown(lvSearch, mbRight, {}, r.Left + 2, (r.Top + r.Bottom) / 2);
  });
  lvSearch->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    lvSearchMouseDown(s, b, sh, x, y);
  };
  lvSearch->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    lvSearchMouseUp(s, b, sh, x, y);
  };
  lvSearch->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { lvSearchMouseMove(s, sh, x, y); };
  lvSearch->OnStartDrag = [this](TObject*, TDragObject*&) { StartResultsDrag(); };
  lvSearch->OnEndDrag = [this](TObject*, TObject* target, int x, int y) { EndResultsDrag(target, x, y); };
  RegisterVerseDragSource(lvSearch, [this] { return FDragged; });
  // The list selects the row the mouse rests on; resting on, it would take
  // the selection back from the keys walking the list (and the view would
  // no longer show the selected row). Only a mouse that moved selects.
  // The row is selected here, not by the system list, whose own hover also
  // takes the keyboard focus: a mouse left resting on the pane took it
  // from the page the reader was in, and the page's keys went to the list.
  lvSearch->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_MOUSEHOVER) {
      next(msg);
      return;
    }
    msg.Result = 0;
    POINT at{};
    GetCursorPos(&at);
    if (FHoverAt && FHoverAt->X == at.x && FHoverAt->Y == at.y) return;
    FHoverAt = TPoint{at.x, at.y};
    const TPoint p = PointFromLParam(msg.LParam);
    if (TListItem* row = lvSearch->GetItemAt(p.X, p.Y))
      if (!row->Selected() || lvSearch->SelCount() != 1) lvSearch->SetSelected(row);
  });
  txtQuickSearchExit(txtQuickSearch);
}

TQuickSearch::~TQuickSearch() {
  UnregisterVerseDragSource(lvSearch);
  if (FDragged) FDragged->Finished(nullptr, 0, 0, false);
}

TDraggedVerses* TQuickSearch::StartResultsDrag() {
  if (FDragged) FDragged->Finished(nullptr, 0, 0, false);
  FDragged = nullptr;
  TVolume* module = FHost.SearchCurrentModule();
  auto* dragged = new TDraggedVerses;
  for (int row : SelectedRows())
    if (row >= 0 && row < static_cast<int>(ShownResults().size()))
      dragged->Items.push_back(new TDisplayInfo(module, ShownResults()[static_cast<size_t>(row)]));
  if (dragged->Items.empty()) {
    dragged->Finished(nullptr, 0, 0, false);
    return nullptr;
  }
  FDragged = dragged;
  return FDragged;
}

void TQuickSearch::EndResultsDrag(TObject* target, int x, int y) {
  if (!FDragged) return;
  TDraggedVerses* dragged = FDragged;
  FDragged = nullptr;
  dragged->Finished(target, x, y, target != nullptr);
}

void TQuickSearch::ShowAndFocus() {
  SetPanelVisible(true);
  if (txtQuickSearch->CanFocus()) txtQuickSearch->SetFocus();
  txtQuickSearchEnter(txtQuickSearch);
}

void TQuickSearch::txtQuickSearchEnter(TObject*) {
  if (SameText(WideToUtf8(FBox->TextW()), LangMessage("rc_search_quick"))) {
    FBox->SetTextW(L"");
    FBox->SetTextColor(clWindowText);
  }
  FBox->SelectAll();
}

void TQuickSearch::txtQuickSearchExit(TObject*) {
  if (!FBox->TextW().empty()) return;
  FBox->SetTextW(Utf8ToWide(LangMessage("rc_search_quick")));
  FBox->SetTextColor(clHighlight);
}

void TQuickSearch::txtQuickSearchKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_RETURN) {
    FSearchTextW = FBox->TextW();
    RunSearch();
    key = 0;
    FSwallowEnter = true;
    return;
  }
  FHost.SearchPassKey(key, shift);
}

void TQuickSearch::txtQuickSearchKeyPress(TObject*, char& key) {
  // The Enter that ran the search would beep in a one-line box.
  if (key == '\r' && FSwallowEnter) key = 0;
  FSwallowEnter = false;
}

void TQuickSearch::txtQuickSearchKeyUp(TObject*, WORD&, TShiftState) { FSearchTextW = FBox->TextW(); }

void TQuickSearch::ResetList(int count) {
  lvSearch->Items()->BeginUpdate();
  lvSearch->Items()->SetCount(0);
  lvSearch->Items()->SetCount(count);
  lvSearch->Items()->EndUpdate();
  lvSearch->Invalidate();
}

void TQuickSearch::RunSearch() {
  SetPanelVisible(true);
  TSearchWait wait;
  const std::wstring pattern = Utf8ToWide(Trim(WideToUtf8(FBox->TextW())));
  if (pattern.empty()) return;
  TVolume* module = FHost.SearchCurrentModule();
  if (!module) return;
  int verses = ResultLimit;
  int hits = 0;
  if (!module->IsUnicode()) {
    // A character the module's code page has no place for cannot be in its
    // text; converted, it would become "?", which PCRE reads as a repeat
    // ("a" and a Greek letter found every "a"). Within a class or an
    // alternative it could be left out, but a search that answers only
    // part of what was typed would mislead as much.
    const std::vector<std::wstring> missing = CharsNotInCodePage(pattern, module->CodePage);
    if (!missing.empty()) {
      std::wstring named;
      for (const std::wstring& c : missing) named += (named.empty() ? L"" : L" ") + c;
      RejectSearch(FormatW(AnsiToWide(LangMessage("rc_search_chars_not_in_text")), {named}));
      return;
    }
  }
  // The results before the last lend their room: a common word fills
  // thousands of entries, each with its hit arrays.
  TVsRefArray found = std::move(FSpare);
  FSpare.clear();
  try {
    if (module->IsUnicode()) {
      if (!FSearchTextW.empty() || !pattern.empty()) module->SearchWide(pattern, verses, hits, found);
    } else {
      module->Search(Utils::WideToCodePage(pattern, module->CodePage), verses, hits, found);
    }
  } catch (const ESearchStopped& stopped) {
    // The pattern is valid, but the verses it matches are not known; the
    // reason is the work it would take.
    RejectSearch(FormatW(AnsiToWide(LangMessage("rc_search_stopped")), {AnsiToWide(stopped.Message())}));
    return;
  } catch (const EWideRegex& error) {
    // The engine gave up on a verse: the pattern is valid but needs too much work.
    const int code = error.ErrorNumber();
    if (code == reeMatchTooDeep || code == reeMatchTooComplex || code == reeLoopStackExceeded) {
      RejectSearch(AnsiToWide(LangMessage("rc_search_stopped")));
      return;
    }
    // The engine's words without the name it gives itself.
    const std::string& reason = error.Message();
    const size_t named = reason.find("): ");
    RejectPattern(named == std::string::npos ? reason : reason.substr(named + 3));
    return;
  }
  // The 8-bit search finds nothing for a pattern PCRE refuses, and says why apart.
  if (!module->IsUnicode() && !module->SearchPatternError().empty()) {
    RejectPattern(module->SearchPatternError());
    return;
  }
  verses = static_cast<int>(found.size());
  if (verses >= ResultLimit)
    Application->MessageBox(Format(LangMessage("rc_search_too_many_results"), {hits, verses}),
                            LangMessage("rc_app_message_title"), MB_OK | MB_ICONINFORMATION);
  FHits = hits;
  FFilter = SearchFilterAll;
  FFiltered.clear();
  FSpare = std::move(FAll);
  FAll = std::move(found);
  FSearchModule = module;
  lvSearch->SetShowColumnHeaders(true);
  lvSearch->Columns()->Items(0)->SetCaption(SearchResultsCaption(verses));
  ResetList(verses);
  if (verses == 0) {
    EnableFilter(false);
    FBox->SelectAll();
    if (txtQuickSearch->CanFocus()) txtQuickSearch->SetFocus();
  } else {
    EnableFilter(true);
    if (lvSearch->CanFocus()) lvSearch->SetFocus();
  }
}

void TQuickSearch::RejectPattern(const std::string& reason) {
  RejectSearch(AnsiToWide(Format(LangMessage("rc_search_bad_pattern"), {reason})));
}

void TQuickSearch::RejectSearch(const std::wstring& message) {
  // The list of the search before belongs to another pattern, perhaps to
  // another module: none is better than one that seems to answer this one.
  FAll.clear();
  FFiltered.clear();
  FFilter = SearchFilterAll;
  FHits = 0;
  ResetList(0);
  lvSearch->SetShowColumnHeaders(false);
  EnableFilter(false);
  FBox->SelectAll();
  if (txtQuickSearch->CanFocus()) txtQuickSearch->SetFocus();
  Application->MessageBoxW(message, AnsiToWide(LangMessage("rc_app_message_title")), MB_OK | MB_ICONWARNING);
}

void TQuickSearch::ApplySearchFilter(int value) {
  FFilter = value;
  FFiltered = value == SearchFilterAll ? TVsRefArray() : FilterSearchResults(FAll, value);
  lvSearch->ClearSelection();
  ResetList(static_cast<int>(ShownResults().size()));
}

void TQuickSearch::cmdQuickSearchCloseClick(TObject*) {
  TSearchWait wait;
  FBox->SetTextW(L"");
  TVolume* module = FHost.SearchCurrentModule();
  if (module && module->IsUnicode() && !module->TextFont().empty()) FBox->SetTextFont(module->TextFont(), 10);
  else if (auto* form = GetParentForm(lvSearch)) FBox->SetTextFont(form->Font()->Name(), 8);
  FBox->SetTextColor(clBlack);
  ResetList(0);
  lvSearch->SetShowColumnHeaders(false);
  if (PanelVisible() && txtQuickSearch->CanFocus()) txtQuickSearch->SetFocus();
  FAll.clear();
  FFiltered.clear();
  FFilter = SearchFilterAll;
  EnableFilter(false);
}

void TQuickSearch::lvSearchData(TObject*, TListItem* item) {
  const int i = item->Index();
  if (i < 0 || i >= static_cast<int>(ShownResults().size())) return;
  const TVsRef& ref = ShownResults()[static_cast<size_t>(i)];
  item->SetData(const_cast<TVsRef*>(&ref));
  item->SetCaption(GlobalUtils::FormatVerseRef(ref.Verse, BookNameForm, 0));
  item->SubItems()->Clear();
  item->SubItems()->Add(std::to_string(ref.HitStarts.size()));
  item->SetImageIndex(IsNewTestamentVerse(ref.Verse) ? 5 : 2);
}

void TQuickSearch::lvSearchCustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState state,
                                          bool& defaultDraw) {
  defaultDraw = true;
  if (state & (cdsSelected | cdsHot | cdsDefault)) return;
  const int i = item->Index();
  TFont* font = sender->Canvas()->Font();
  if (i % 2 == 1) font->SetColor(clHighlight);
  else if (const TVsRefArray& shown = ShownResults(); FFilter != SearchFilterAll && i < static_cast<int>(shown.size()))
    font->SetColor(IsNewTestamentVerse(shown[static_cast<size_t>(i)].Verse) ? TColor(0x000080) : TColor(0x006600));
}

int TQuickSearch::RowCount() const { return lvSearch->Items()->Count(); }
std::string TQuickSearch::RowCaption(int row) const { return lvSearch->Items()->Item(row)->Caption(); }
std::string TQuickSearch::RowHits(int row) const {
  TListItem* item = lvSearch->Items()->Item(row);
  return item->SubItems()->Count() > 0 ? item->SubItems()->Strings(0) : std::string();
}
int TQuickSearch::RowVerse(int row) const {
  const auto* ref = static_cast<const TVsRef*>(lvSearch->Items()->Item(row)->Data());
  return ref ? ref->Verse : 0;
}
std::string TQuickSearch::ListCaption() const { return lvSearch->Columns()->Items(0)->Caption(); }
bool TQuickSearch::ListHeadersShown() const { return lvSearch->ShowColumnHeaders(); }
void TQuickSearch::SelectRow(int row) {
  lvSearch->SetItemIndex(row);
  lvSearch->SetItemFocused(row >= 0 ? lvSearch->Items()->Item(row) : nullptr);
}
int TQuickSearch::SelectedRow() const { return lvSearch->ItemIndex(); }
void TQuickSearch::SelectAllRows() { lvSearch->SelectAll(); }

bool TQuickSearch::IsResultList(const TWinControl* control) const { return control && control == lvSearch; }

std::vector<int> TQuickSearch::SelectedRows() const {
  std::vector<int> rows;
  if (!lvSearch->HandleAllocated()) {
    // Before the list has a window it keeps the selection itself.
    for (int i = 0; i < lvSearch->Items()->Count(); ++i)
      if (lvSearch->Items()->Item(i)->Selected()) rows.push_back(i);
    return rows;
  }
  for (TListItem* item = lvSearch->GetNextItem(nullptr, sdAll, isSelected); item;
       item = lvSearch->GetNextItem(item, sdAll, isSelected))
    rows.push_back(item->Index());
  return rows;
}

void TQuickSearch::ShowSelectedResult(TShiftState shift) {
  const int i = lvSearch->ItemIndex();
  if (i < 0 || i >= static_cast<int>(ShownResults().size()) || !FSearchModule) return;
  const TVsRef& ref = ShownResults()[static_cast<size_t>(i)];
  const bool alt = (shift & ssAlt) != 0, ctrl = (shift & ssCtrl) != 0;
  if (!alt && (!ctrl || FHost.ActiveViewShowsModule(FSearchModule))) FHost.ShowSearchHit(ref, FSearchModule);
  else FHost.ShowSearchVerse(ref.Verse);
}

void TQuickSearch::CopySelected() {
  TVolume* module = FHost.SearchCurrentModule();
  if (!module) return;
  TSearchWait wait;
  const std::string text = SearchResultsCopyText(ShownResults(), SelectedRows(), *module);
  Utils::CopyWideText(Utf8ToWide(text), 1, true);
}

void TQuickSearch::MoveSelectedToList() {
  std::vector<int> verses;
  for (int row : SelectedRows())
    if (row >= 0 && row < static_cast<int>(ShownResults().size()))
      verses.push_back(ShownResults()[static_cast<size_t>(row)].Verse);
  if (verses.empty()) return;
  FHost.SearchResultsToVerseList(verses, FHost.SearchCurrentModule());
}

void TQuickSearch::SetFullBookNames(bool full) {
  BookNameForm = full ? 1 : 3;
  if (TIniFile* ini = ConfigIni()) ini->WriteBool("general", "search.list.full.booknames", full);
  lvSearch->Invalidate();
}

void TQuickSearch::SetShowIcons(bool show) {
  ShowIcons = show;
  if (TIniFile* ini = ConfigIni()) ini->WriteBool("general", "search.list.icons", show);
  lvSearch->SetSmallImages(show ? FImages : nullptr);
  // Without pictures the columns are laid out anew, which the list does
  // when its headers come back.
  if (!show && lvSearch->ShowColumnHeaders() && !ShownResults().empty()) {
    lvSearch->SetShowColumnHeaders(false);
    lvSearch->SetShowColumnHeaders(true);
  }
  lvSearch->Invalidate();
}

TCustomImageList* TQuickSearch::ListImages() const { return lvSearch->SmallImages(); }

void TQuickSearch::SetImages(TCustomImageList* images) {
  FImages = images;
  lvSearch->SetSmallImages(ShowIcons ? FImages : nullptr);
}

void TQuickSearch::lvSearchKeyDown(TObject*, WORD& key, TShiftState shift) {
  const int count = static_cast<int>(ShownResults().size());
  const TShiftState mods = shift & (ssShift | ssAlt | ssCtrl);
  if (mods == ssCtrl && key == 'A') {
    lvSearch->SelectAll();
    key = 0;
    return;
  }
  if (mods == ssAlt && (key == VK_UP || key == VK_DOWN)) {
    TListItem* focused = lvSearch->ItemFocused();
    int i = focused ? focused->Index() : -1;
    if (key == VK_UP && i > 0) --i;
    else if (key == VK_DOWN && i < 0 && count > 0) i = 0;
    else if (key == VK_DOWN && i >= 0 && i + 1 < count) ++i;
    else i = -2;
    if (i >= 0) {
      lvSearch->SetItemIndex(i);
      lvSearch->SetItemFocused(lvSearch->Items()->Item(i));
      lvSearch->Items()->Item(i)->MakeVisible();
    }
    key = 0;
    return;
  }
  if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT) {
    // The keys walk the list now: the mouse, where it rests, neither selects
    // nor tells of its row.
    POINT at{};
    GetCursorPos(&at);
    FHoverAt = FWalkedAt = TPoint{at.x, at.y};
    if (TToolTipForm* tip = ToolTipForm()) tip->ShowTip("", lvSearch, 0);
    return;
  }
  if (key == VK_RETURN) return;
  FHost.SearchPassKey(key, shift);
}

void TQuickSearch::lvSearchKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  TShiftState shift = 0;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  ShowSelectedResult(shift);
  key = 0;
}

void TQuickSearch::lvSearchKeyUp(TObject*, WORD& key, TShiftState shift) {
  // Stepping through the list follows it in the Bible view.
  if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) ShowSelectedResult(shift & ~ssAlt);
}

void TQuickSearch::lvSearchMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  if (button == mbLeft) {
    TListItem* item = lvSearch->GetItemAt(x, y);
    FPressOnItem = item != nullptr;
    // A press on a label may become a drag once the mouse moves far enough.
    if (item && item->DisplayRect(true).Contains(TPoint{x, y})) lvSearch->BeginDrag(false);
    return;
  }
  if (button != mbRight) return;
  // The row's verse tip would stand over the menu the press opens.
  if (TToolTipForm* tip = ToolTipForm()) tip->ShowTip("", lvSearch, 0);
  // The menu acts on the selection: a row pressed outside it becomes the
  // selection, so that the reader sees what the menu's commands take. A
  // row inside it keeps the selection as it is.
  TListItem* item = lvSearch->GetItemAt(x, y);
  if (item && !item->Selected()) {
    lvSearch->ClearSelection();
    SelectRow(item->Index());
  }
  // The list shows its selection only while it has the focus, and the menu
  // opens before the list would take it for the press.
  if (lvSearch->CanFocus()) lvSearch->SetFocus();
  const TPoint at = lvSearch->ClientToScreen(TPoint{x, y + 5});
  PopupResultsMenu(BuildResultsMenu(item != nullptr), at);
}

TWinControl* TQuickSearch::ResultList() const { return lvSearch; }

TRect TQuickSearch::RowLabelRect(int row) const {
  if (row < 0 || row >= lvSearch->Items()->Count()) return TRect{};
  return lvSearch->Items()->Item(row)->DisplayRect(true);
}

void TQuickSearch::lvSearchMouseMove(TObject*, TShiftState, int x, int y) {
  TToolTipForm* tip = ToolTipForm();
  if (!tip) return;
  if (FWalkedAt) {
    // The moves the system reports while the mouse rests (the rows changed
    // under it) are none of the user's: the tip stays hidden.
    POINT at{};
    GetCursorPos(&at);
    if (FWalkedAt->X == at.x && FWalkedAt->Y == at.y) return;
    FWalkedAt.reset();
  }
  TListItem* item = lvSearch->GetItemAt(x, y);
  const int i = item ? item->Index() : -1;
  const TVsRefArray& shown = ShownResults();
  if (FSearchModule && i >= 0 && i < static_cast<int>(shown.size()) && item->DisplayRect(true).Contains(TPoint{x, y})) {
    tip->ShowTip(HtmlPages::BuildSearchHitHtml(shown[static_cast<size_t>(i)], *FSearchModule, FHost.SearchWithMarkup()),
                 lvSearch, FSearchModule->Charset);
    return;
  }
  tip->ShowTip("", lvSearch, 0);
}

void TQuickSearch::lvSearchMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
  if (button != mbLeft || !FPressOnItem) return;
  FPressOnItem = false;
  TListItem* item = lvSearch->GetItemAt(x, y);
  if (item && item->DisplayRect(true).Contains(TPoint{x, y})) ShowSelectedResult(shift);
}
