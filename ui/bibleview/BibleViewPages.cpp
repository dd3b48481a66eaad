// The Bible view's pages: building and showing a chapter of one module or of
// several side by side, moving by verse, chapter and book, the history of
// pages with the place the reader left each one, zoom, print and the frame
// of the current verse.
#include <algorithm>

#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/CheckLst.h"
#include "core/text/Utils.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/ParallelSelect.h"
#include "ui/bibleview/VerseList.h"

namespace {

// The wait cursor for a scope; the cursor before it comes back whatever
// leaves the scope.
class TWaitCursor {
public:
  TWaitCursor() : FOld(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~TWaitCursor() { Screen->SetCursor(FOld); }
  // A copy would set the old cursor back a second time, at a moment of its own.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
  TCursor FOld;
};

// Raises a missing or zero verse to 1, so that BeginPage looks up the chapter and book of a real
// verse. It also makes a copy, which lets callers pass FCurrentRef itself although BeginPage
// overwrites it.
TVsRef AtLeastVerseOne(const TVsRef& ref) {
  TVsRef r = ref;
  if (r.Verse < 1) r.Verse = 1;
  return r;
}

} // namespace

// Printing asks through this replaceable function which pages to print; by default it is the
// system's dialog.
std::function<bool(int pageCount, int& fromPage, int& toPage)> TfmBibleView::ChoosePrintPages = SystemPrintDialog;

// ---- showing pages --------------------------------------------------------------------------------------------------

void TfmBibleView::ShowModuleRef(const TVsRef& ref, TVolume* module, bool fromHistory) {
  // While the lock is set a request is dropped, not kept for later. RefreshPage lifts the lock and
  // shows the current verse.
  if (FRefreshLocked || !module) return;
  TWaitCursor wait;
  const TVsRef current = AtLeastVerseOne(ref);
  const int v = current.Verse;

  // The viewer still holds the old page here, so the position returned is where the reader leaves
  // it. Reading it after the load would give a place on the new page.
  const int leftAt = BeginPage(vtSingle, module, current);
  if (module->HasVerse(v)) {
    if (FParagraphMode)
      HtmlPages::BuildChapterParagraphHtml(*FPageLines, *module, FCurrentRef, *FLineCounter,
                                           static_cast<int16_t>(FFootNotesState), FHighlightVersesWithNotes,
                                           FShowUserFormatting, FShowHeaderFooter);
    else
      HtmlPages::BuildChapterHtml(*FPageLines, *module, FCurrentRef, *FLineCounter,
                                  static_cast<int16_t>(FFootNotesState), FHighlightVersesWithNotes,
                                  FShowUserFormatting, FShowHeaderFooter);
    if (html->CharSet() != module->Charset) html->SetCharSet(module->Charset);
    html->LoadFromStrings(*FPageLines);
    ScrollToVerse(v);
    // The old position must go to the waiting entry before AddHistoryEntry makes the new page the
    // waiting one.
    TakePendingPosition(leftAt);
    if (!fromHistory) {
      // Showing the same verse of the same module again, as a redraw does, adds no second entry.
      // The comparison is with the newest entry alone, not with the one FHistoryIndex points at.
      const bool same = !FHistory.empty() && FHistory.back()->Ref.Verse == v && FHistory.back()->Module == module &&
                        FHistory.back()->Kind == 1;
      if (!same) AddHistoryEntry(module, 1);
    }
  } else {
    // A module without the verse gets a message page, which leaves no entry in the history.
    FPageLines->Add(LangMessage("rc_no_verses_in_bible"));
    html->SetCharSet(SystemCharset);
    html->LoadFromStrings(*FPageLines);
  }
  UpdateNavigationActions();
}

// The view's state for a new page of the current verse; the place where the
// reader leaves the page on screen.
int TfmBibleView::BeginPage(TViewType type, TVolume* module, const TVsRef& current) {
  FViewType = type;
  // Not overwritten by null: after a parallel page, which has no active module, the last single
  // module is still known, and ShowRef returns to it from the verse list.
  if (FActiveVolume) FPreviousVolume = FActiveVolume;
  FActiveVolume = module;
  FCurrentRef = current;
  FChapterIndex = GlobalUtils::VerseToChapter(current.Verse);
  FBook = GlobalUtils::VerseToBook(current.Verse);
  SelectTab(module, type);
  SetViewType(type);
  // The builders fill the counter together with the page lines, so both start empty. The frame and
  // the keyboard menu later look up a verse's line in it.
  FLineCounter = std::make_unique<TLineCounter>();
  FPageLines->Clear();
  return html->DocumentPosition();
}

// The verse is an index counted through the whole Bible, not a number within a chapter; the same
// holds for ShowVerseIndex.
void TfmBibleView::ShowModuleVerse(int verse, TVolume* module) {
  TVsRef ref;
  ref.Verse = static_cast<int16_t>(verse);
  ShowModuleRef(ref, module, false);
}

// Does nothing when no module is active, since ShowModuleRef returns on null.
void TfmBibleView::RedrawModulePage() { ShowModuleRef(FCurrentRef, FActiveVolume, false); }

void TfmBibleView::ShowParallelRef(const TVsRef& ref, const std::vector<TVolume*>& modules, bool fromHistory) {
  if (FRefreshLocked) return;
  TWaitCursor wait;
  const TVsRef current = AtLeastVerseOne(ref);
  const int v = current.Verse;

  std::vector<TVolume*> list; // modules may be the parallel list itself
  for (TVolume* m : modules)
    if (m) list.push_back(m);
  // FParallelList keeps what the reader chose; FParallelShown holds those of them that have the
  // verse, and these become the columns. A module missing here can come back at the next verse.
  FParallelList = std::move(list);
  FParallelShown.clear();
  for (TVolume* m : FParallelList)
    if (m->HasVerse(v)) FParallelShown.push_back(m);

  const int leftAt = BeginPage(vtParallel, nullptr, current);
  HtmlPages::BuildParallelChapterHtml(*FPageLines, FParallelShown, FChapterIndex, *FLineCounter, v,
                                      static_cast<int16_t>(FFootNotesState), FShowUserFormatting,
                                      FShowHeaderFooter);
  // The mark is part of the page's HTML. Keeping its verse lets MarkParallelCurrentVerse skip the
  // rebuild when nothing has moved.
  FParallelMarkedVerse = v;
  // The first chosen module gives the character set, even if it has no column at this verse. With
  // no columns at all the system's set is used.
  html->SetCharSet(FParallelShown.empty() || FParallelList.empty() ? SystemCharset : FParallelList.front()->Charset);
  html->LoadFromStrings(*FPageLines);
  ScrollToVerse(v);

  if (!FParallelShown.empty()) {
    TakePendingPosition(leftAt);
    if (!fromHistory) {
      // Parallel entries do not record their modules, so the same verse counts as the same page
      // even after another choice of modules.
      const bool same = !FHistory.empty() && FHistory.back()->Kind == 2 && FHistory.back()->Ref.Verse == v;
      if (!same) AddHistoryEntry(nullptr, 2);
    }
  }
  UpdateNavigationActions();
}

// Leaving the verse list turns the view into a single-module page, with the last module used or
// else the default one. A view that has shown nothing yet (vtNone) stays as it is.
void TfmBibleView::ShowRef(const TVsRef& ref) {
  if (FViewType == vtVerseList) {
    FViewType = vtSingle;
    FActiveVolume = FPreviousVolume ? FPreviousVolume : FDefaultVolume;
  }
  if (FViewType == vtSingle) ShowModuleRef(ref, FActiveVolume, false);
  else if (FViewType == vtParallel) ShowParallelRef(ref, FParallelList, false);
}

void TfmBibleView::ShowVerseIndex(int verse) {
  TVsRef ref;
  ref.Verse = static_cast<int16_t>(verse);
  ShowRef(ref);
}

void TfmBibleView::ShowCurrentRef() { ShowRef(FCurrentRef); }

void TfmBibleView::RefreshPage() {
  if (FViewType == vtNone) return;
  // The place and the selection are read before the page is rebuilt, because loading it scrolls to
  // the current verse.
  const int position = Position();
  const int selStart = html->SelStart();
  const int selLength = html->SelLength();
  // Without this the ShowCurrentRef below would return at once on a locked view. The lock stays
  // off afterwards.
  FRefreshLocked = false;
  if (FViewType == vtVerseList) {
    if (FVerseList) FVerseList->RefreshVerseList();
    return;
  }
  // The page comes back at its place: its bar is redrawn once at the end,
  // and not at all when it ends where it was.
  T32ScrollBar::THeldRedraw held(html->VerticalBar());
  ShowCurrentRef();
  // Undoes the scroll to the current verse that showing the page has just made.
  SetPosition(position);
  if (selLength != 0) {
    html->SetSelStart(selStart);
    html->SetSelLength(selLength);
  }
}

void TfmBibleView::RefreshIfShowsModule(TVolume* module) {
  if (module == FActiveVolume || std::find(FParallelList.begin(), FParallelList.end(), module) != FParallelList.end())
    RefreshPage();
}

void TfmBibleView::RefreshIfSameChapter(TfmBibleView& other) {
  // Two parallel views both have a null active module, so they match by chapter alone, whichever
  // modules they show.
  if (other.FViewType == FViewType && other.FChapterIndex == FChapterIndex && other.FActiveVolume == FActiveVolume)
    RefreshPage();
}

void TfmBibleView::RefreshIfMarksVerse(int verse) {
  // Single pages alone are built with the marks for verses with notes, so other views need no
  // refresh.
  if (FViewType == vtSingle && FHighlightVersesWithNotes && GlobalUtils::VerseToChapter(verse) == FChapterIndex)
    RefreshPage();
}

void TfmBibleView::ScrollToVerse(int verse) {
  // The first verse goes to the very top instead of its anchor, so that whatever the page has
  // above it is seen too.
  if (GlobalUtils::VerseNumber(verse) == 1) html->SetDocumentPosition(0);
  else html->ScrollToAnchor(PageLinks::VerseAnchor(verse));
}

// ---- history --------------------------------------------------------------------------------------------------------

void TfmBibleView::TakePendingPosition(int position) {
  // FPendingEntry is the entry of the page last added, whose leaving place is not known yet. It
  // points into FHistory without owning the entry, and null means that none is waiting.
  if (!FPendingEntry) return;
  FPendingEntry->Position = position;
  FPendingEntry = nullptr;
}

void TfmBibleView::AddHistoryEntry(TVolume* module, uint8_t kind) {
  auto entry = std::make_unique<TBibleHistoryData>();
  entry->Module = module;
  entry->Kind = kind;
  entry->Ref = FCurrentRef;
  // -1 means that the place is not known yet; OpenHistoryEntry then leaves the page at its verse.
  entry->Position = -1;
  while (HistoryCount() >= HistoryLimit) {
    // The oldest entry is about to be destroyed; a pointer left to it would be written through by
    // the next TakePendingPosition.
    if (FHistory.front().get() == FPendingEntry) FPendingEntry = nullptr;
    FHistory.erase(FHistory.begin());
  }
  // Taken before the move empties entry. The object itself stays where it is, so the pointer
  // remains good even when the vector grows.
  FPendingEntry = entry.get();
  FHistory.push_back(std::move(entry));
  // A new page goes to the end and entries ahead of the old place are kept: with 5 entries and
  // index 2, the list grows to 6 and the index becomes 5.
  FHistoryIndex = HistoryCount() - 1;
  UpdateHistoryActions();
}

void TfmBibleView::OpenHistoryAt(int index) {
  if (index < 0 || index >= HistoryCount() || index == FHistoryIndex) return;
  // Opening passes fromHistory as true, so no entry is added and this index stays as set.
  FHistoryIndex = index;
  OpenHistoryEntry(*FHistory[static_cast<size_t>(index)]);
  UpdateHistoryActions();
}

void TfmBibleView::OpenHistoryEntry(const TBibleHistoryData& entry) {
  const TBibleHistoryData copy = entry; // the list may change below
  // A parallel entry has no modules of its own and opens with the ones chosen now.
  if (copy.Kind == 1) ShowModuleRef(copy.Ref, copy.Module, true);
  else ShowParallelRef(copy.Ref, FParallelList, true);
  if (copy.Position != -1) SetPosition(copy.Position);
}

void TfmBibleView::UpdateHistoryActions() {
  // With 3 entries and index 0, next is enabled and back is not; at index 2 it is the reverse.
  actBibleHistoryNext->SetEnabled(!FHistory.empty() && FHistoryIndex < HistoryCount() - 1);
  actBibleHistoryBack->SetEnabled(!FHistory.empty() && FHistoryIndex > 0);
}

// Lists the entries nearest to the current one first, in either direction. Target is the entry's
// index in FHistory, as OpenHistoryAt takes it.
std::vector<TBibleMenuEntry> TfmBibleView::HistoryMenu(bool back) const {
  std::vector<TBibleMenuEntry> items;
  auto add = [&](int i) {
    const TBibleHistoryData& e = *FHistory[static_cast<size_t>(i)];
    TBibleMenuEntry item;
    item.Caption = AnsiToWide(GlobalUtils::FormatVerseRef(e.Ref.Verse, bnLong, 0) + " (") +
                   (e.Kind == 2 || !e.Module ? AnsiToWide(LangMessage("rc_tab_volumes_parallel")) : e.Module->ShortTitleW()) +
                   L")";
    item.ImageIndex = GlobalUtils::VerseToBook(e.Ref.Verse) >= 40 ? 17 : 16;
    item.Target = i;
    items.push_back(std::move(item));
  };
  if (back)
    for (int i = FHistoryIndex - 1; i >= 0; --i) add(i);
  else
    for (int i = FHistoryIndex + 1; i < HistoryCount(); ++i) add(i);
  return items;
}

// Nearest book first: from book 3, previous gives 2 and 1. Empty as long as the view has no
// chapter.
std::vector<TBibleMenuEntry> TfmBibleView::BookMenu(bool previous) const {
  std::vector<TBibleMenuEntry> items;
  if (FChapterIndex < 1) return items;
  auto add = [&](int b) { items.push_back({AnsiToWide(Books[b].DisplayName), b >= 40 ? 17 : 16, b}); };
  if (previous)
    for (int b = FBook - 1; b >= 1; --b) add(b);
  else
    for (int b = FBook + 1; b <= BibleBooks; ++b) add(b);
  return items;
}

// ---- place ----------------------------------------------------------------------------------------------------------

int TfmBibleView::Chapter() const { return GlobalUtils::ChapterNumber(FChapterIndex); }

// The number within the chapter, while FCurrentRef.Verse counts through the whole Bible.
int TfmBibleView::Verse() const { return GlobalUtils::VerseNumber(FCurrentRef.Verse); }

int TfmBibleView::Position() const { return html->DocumentPosition(); }

void TfmBibleView::SetPosition(int position) { html->SetDocumentPosition(position); }

void TfmBibleView::SetBook(int book) {
  if (book >= 1 && book <= BibleBooks) ShowVerseIndex(GlobalUtils::BookFirstVerse(book));
}

void TfmBibleView::SetChapter(int chapter) {
  // Chapter 0 is the previous book's last, one past the last the next book's first.
  const int index = GlobalUtils::ChapterIndex(FBook, chapter);
  // An index outside the Bible, past either end, is ignored.
  if (index >= 1 && index <= BibleChapters) ShowVerseIndex(GlobalUtils::ChapterFirstVerse(index));
}

// Within the chapter the loaded page is kept and scrolled, with no history entry. Beyond it the
// index runs on into the neighbouring chapter: with 20 verses from index 100, verse 21 is 120, the
// next chapter's first, and verse 0 is 99, the last of the one before.
void TfmBibleView::SetVerse(int verse) {
  if (FChapterIndex < 1 || FChapterIndex > BibleChapters) return;
  const int first = GlobalUtils::ChapterFirstVerse(FChapterIndex);
  const int index = first + verse - 1;
  if (verse < 1 || verse > VerseCounts[FChapterIndex]) {
    if (index >= 1 && index <= BibleVerses) ShowVerseIndex(index);
  } else {
    FCurrentRef.Verse = static_cast<int16_t>(index);
    html->ScrollToAnchor(PageLinks::VerseAnchor(index));
    html->PaintPanel()->Invalidate(); // the frame moves with the next paint
    // Compares FCurrentRef with the verse marked on the page, so it must come after the assignment
    // above.
    MarkParallelCurrentVerse();
    UpdateNavigationActions();
  }
  FireViewChanged();
}

void TfmBibleView::MarkParallelCurrentVerse() {
  // Nothing to do when the page already marks this verse. A verse of another chapter is not on
  // this page; ShowParallelRef has to build that one.
  if (FViewType != vtParallel || FParallelShown.empty() || FCurrentRef.Verse == FParallelMarkedVerse ||
      GlobalUtils::VerseToChapter(FCurrentRef.Verse) != FChapterIndex)
    return;
  // The same page with the other verse marked: the reader keeps the place
  // and the selection, and the history gets no new entry.
  const int position = Position();
  const int selStart = html->SelStart(), selLength = html->SelLength();
  T32ScrollBar::THeldRedraw held(html->VerticalBar());
  // The counter is refilled along with the lines; the old one would give the frame places from the
  // former page.
  FLineCounter = std::make_unique<TLineCounter>();
  FPageLines->Clear();
  HtmlPages::BuildParallelChapterHtml(*FPageLines, FParallelShown, FChapterIndex, *FLineCounter, FCurrentRef.Verse,
                                      static_cast<int16_t>(FFootNotesState), FShowUserFormatting,
                                      FShowHeaderFooter);
  FParallelMarkedVerse = FCurrentRef.Verse;
  html->LoadFromStrings(*FPageLines);
  SetPosition(position);
  if (selLength != 0) {
    html->SetSelStart(selStart);
    html->SetSelLength(selLength);
  }
}

void TfmBibleView::UpdateNavigationActions() {
  actBiblePrevBook->SetEnabled(FBook > 1);
  actBibleNextBook->SetEnabled(FBook < BibleBooks);
  actBiblePrevChapter->SetEnabled(FChapterIndex > 1);
  actBibleNextChapter->SetEnabled(FChapterIndex < BibleChapters);
  // Has to be worked out before the SetEnabled calls below, which would make old and new states
  // equal.
  const bool verseStates = actBiblePrevVerse->Enabled() != (FCurrentRef.Verse > 1) ||
                           actBibleNextVerse->Enabled() != (FCurrentRef.Verse < BibleVerses);
  actBiblePrevVerse->SetEnabled(FCurrentRef.Verse > 1);
  actBibleNextVerse->SetEnabled(FCurrentRef.Verse < BibleVerses);
  // The verse buttons draw their action's state themselves, so they are
  // painted again when that state changes (and not at every page).
  if (!verseStates) return;
  for (TControl* button : {static_cast<TControl*>(cmdBiblePrevVerse), static_cast<TControl*>(cmdBibleNextVerse)})
    if (button) button->Invalidate();
}

// ---- zoom and print -------------------------------------------------------------------------------------------------

double TfmBibleView::FontSize() const { return html->DefFontSize(); }

// Sizes of 30 and more grow no further. ZoomOut stops below 7, so a step from 7 to 6 is still
// made.
void TfmBibleView::ZoomIn() {
  if (html->DefFontSize() >= 30) return;
  html->SetDefFontSize(html->DefFontSize() + 1);
  LoadPage();
  ListFollowsZoom();
}

void TfmBibleView::ZoomOut() {
  if (html->DefFontSize() < 7) return;
  html->SetDefFontSize(html->DefFontSize() - 1);
  LoadPage();
  ListFollowsZoom();
}

// The verse list takes the new size when it is next shown.
void TfmBibleView::ListFollowsZoom() {
  // A view without a list needs nothing here: CreateVerseList takes the size from the viewer when
  // it makes one.
  if (!FVerseList) return;
  FVerseList->SetListFont("", html->DefFontSize());
  FVerseList->SetTag(1);
}

// The kept page again (a new size) at the same place, without building it.
void TfmBibleView::LoadPage() {
  if (FPageLines->Count() == 0) return;
  const int position = Position();
  T32ScrollBar::THeldRedraw held(html->VerticalBar());
  html->LoadFromStrings(*FPageLines);
  SetPosition(position);
}

void TfmBibleView::PrintText() { html->PrintPages(ChoosePrintPages); }

// ---- the frame of the current verse ---------------------------------------------------------------------------------

void TfmBibleView::HideMarkers() {
  for (TMarkerPanel* m : Markers)
    if (m && m->Visible()) m->SetVisible(false);
}

// Places the frame in advance while the view has no window of its own; once it has one, this does
// nothing.
void TfmBibleView::PlaceMarkersBeforeWindow() {
  if (!HandleAllocated()) PlaceMarkers(nullptr);
}

// Finds where the current verse's row and the next one begin, measured in the document and not yet
// scrolled. The outputs are meaningful when it returns true. Single pages in paragraph mode get no
// frame, while parallel pages do whatever that mode is.
bool TfmBibleView::FramedVerseRows(int& rowY, int& nextY) {
  if (FCurrentRef.Verse < 1 || FChapterIndex < 1 || !FLineCounter) return false;
  const int n = Verse();
  const bool framed = FViewType != vtVerseList && n >= 1 && n <= VerseCounts[FChapterIndex] &&
                      (!FActiveVolume || FActiveVolume->HasVerse(FCurrentRef.Verse)) &&
                      (FViewType == vtParallel || !FParagraphMode) && FLineCounter->Count() > n;
  int x = 0;
  // The next verse's start serves as the lower edge of the frame, so both lookups must succeed.
  return framed && html->DisplayPosToPoint(html->SourceToDisplayPos(FLineCounter->LineStart(n)), x, rowY) &&
         html->DisplayPosToPoint(html->SourceToDisplayPos(FLineCounter->LineStart(n + 1)), x, nextY);
}

// Takes the control that sent the event as the surface, or the viewer's paint panel if there is
// none. Any exception on the way hides the frame instead of reaching the caller.
void TfmBibleView::PlaceMarkers(TObject* sender) {
  if (FCurrentRef.Verse < 1 || FChapterIndex < 1 || !FLineCounter) return;
  try {
    auto* surface = dynamic_cast<TControl*>(sender);
    if (!surface) surface = html->PaintPanel();
    int rowY = 0, nextY = 0;
    if (!FramedVerseRows(rowY, nextY)) {
      HideMarkers();
      return;
    }
    const TVerseMarkerPlaces p = PlaceVerseMarkers(rowY, nextY, html->VScrollPosition(), surface->Width());
    // The markers are the viewer's children; the surface may lie inside its border.
    const int dx = surface->Left(), dy = surface->Top();
    // The order left, right, top, bottom must be the order of the Markers array, since both are
    // walked with one index.
    const TRect* places[4] = {&p.Left, &p.Right, &p.Top, &p.Bottom};
    for (int i = 0; i < 4; ++i) {
      TRect r = *places[i];
      r.Offset(dx, dy);
      // Markers already in place are not touched, so a call that changes nothing moves and
      // repaints no window.
      if (Markers[i]->Left() != r.Left || Markers[i]->Top() != r.Top || Markers[i]->Width() != r.Width() ||
          Markers[i]->Height() != r.Height()) {
        Markers[i]->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        // A moved window takes along what the screen showed at its old
        // place, which, after the viewer itself moved, is not yet its own.
        Markers[i]->Invalidate();
      }
      // Shown after it is placed, so that it does not appear at its old spot first.
      if (!Markers[i]->Visible()) Markers[i]->SetVisible(true);
    }
  } catch (...) {
    HideMarkers();
  }
}

void TfmBibleView::actParallelSelectExecute() {
  // One window serves all views and is made at the first use. The handler is therefore set again
  // at each opening, so that the choice goes to the view that asked.
  if (!frmParallelSelect) frmParallelSelect = new TfrmParallelSelect(Application);
  // Making the window clears its closed handler: the window comes first.
  frmParallelSelect->HandleNeeded();
  frmParallelSelect->OnClosed = [this](TPopupForm*) { ParallelSelected(); };
  frmParallelSelect->ClosedOwner = this;
  // Starts from the order and the ticks this view kept from its last choice.
  frmParallelSelect->FillParallelList(FModules, FParallelOrderIds, FParallelVisibleIds);
  frmParallelSelect->ShowPopupAtCursor(GetParentForm(this));
  // The choice is made with the keyboard too, and leaving the window (its
  // deactivation) closes it and applies the choice.
  SetActiveWindow(frmParallelSelect->Handle());
  if (frmParallelSelect->lstParallel->CanFocus()) frmParallelSelect->lstParallel->SetFocus();
}

void TfmBibleView::ParallelSelected() {
  if (!frmParallelSelect) return;
  // The ids are kept for the next opening of the window; the modules themselves make the page
  // below.
  FParallelOrderIds = frmParallelSelect->ParallelOrderIds();
  FParallelVisibleIds = frmParallelSelect->ParallelCheckedIds();
  FParallelList = frmParallelSelect->ParallelCheckedModules();
  ShowParallelRef(FCurrentRef, FParallelList, false);
}
