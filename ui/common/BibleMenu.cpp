/*
 * Builds a three-level popup menu step by step and paints its items. Each popup rebuilds the
 * books; opening a book or chapter fills the next level, and a verse click hands book, chapter and
 * verse numbers to OnVerseClick. Numbers are never stored in the items: they are read from an
 * item's position among its siblings, so order and the removal of placeholders matter. FBookItem
 * and FChapterItem remember the one filled book and chapter, which are trimmed when another opens.
 */
#include "ui/common/BibleMenu.h"

#include "core/settings/Versification.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/SysUtils.h"

LEXARO_CLASS_IMPL(TBibleMenu, TPopupMenu) {}

namespace {

enum TItemKind { ikBook, ikChapter, ikVerse };
// One past the highest verse index. It serves as the "next first verse" of the last book and last
// chapter, so verse spans can be treated as half-open everywhere.
constexpr int AfterLastVerse = 31103;
constexpr int ChaptersPerCol = 15;
constexpr int VersesPerCol = 10;

// A result of zero or less for the following chapter is taken to mean there is none, and the span
// then ends at AfterLastVerse.
int NextChapterFirstVerse(int chapter) {
  const int next = GlobalUtils::ChapterFirstVerse(chapter + 1);
  return next > 0 ? next : AfterLastVerse;
}

// One line, centred vertically, from x in (or centred across).
void ItemText(TCanvas* canvas, const TRect& rect, const std::string& text, int x, bool centre) {
  // With a clear brush the text leaves the background alone; callers that fill afterwards must set
  // the brush back to solid.
  canvas->Brush()->SetStyle(bsClear);
  const TSize size = canvas->TextExtent(text);
  const int left = centre ? rect.Left + (rect.Width() - size.cx) / 2 : rect.Left + x;
  canvas->TextRect(rect, left, rect.Top + (rect.Height() - size.cy) / 2, text);
}

// The light copy goes down first, one pixel right and below, and the shadow copy over it. This
// relies on ItemText's clear brush, since an opaque second copy would wipe out the first.
void Embossed(TCanvas* canvas, const TRect& rect, const std::string& text, int x) {
  canvas->Font()->SetStyle(TFontStyles{});
  canvas->Font()->SetColor(clBtnHighlight);
  ItemText(canvas, TRect{rect.Left + 1, rect.Top + 1, rect.Right + 1, rect.Bottom + 1}, text, x, false);
  canvas->Font()->SetColor(clBtnShadow);
  ItemText(canvas, rect, text, x, false);
}

// The bar at the left of an item in the column after a bar break: the
// system draws it only between columns of items it paints itself.
void ColumnBar(TCanvas* canvas, const TRect& rect) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->FillRect(TRect{rect.Left, rect.Top, rect.Left + 1, rect.Bottom});
  canvas->Brush()->SetColor(clBtnHighlight);
  canvas->FillRect(TRect{rect.Left + 1, rect.Top, rect.Left + 2, rect.Bottom});
}

// An enabled book keeps its testament colour even when selected: only a frame and a 16-pixel strip
// at the right take the highlight. Odd-numbered books are bold, so neighbours are easier to tell
// apart.
void DrawBook(TMenuItem* item, TCanvas* canvas, const TRect& rect, TOwnerDrawState state, int book, bool bar) {
  const std::string text = item->Caption();
  if (state & (odDisabled | odGrayed)) {
    Embossed(canvas, rect, text, 5);
    if (bar) ColumnBar(canvas, rect);
    return;
  }
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clMenu);
  canvas->FillRect(rect);
  canvas->Font()->SetColor(book >= 40 ? TBibleMenu::NewTestamentColor : TBibleMenu::OldTestamentColor);
  canvas->Font()->SetStyle(book % 2 ? TFontStyles{fsBold} : TFontStyles{});
  ItemText(canvas, rect, text, 5, false);
  if (state & odSelected) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clHighlight);
    canvas->FrameRect(rect);
    canvas->FillRect(TRect{rect.Right - 16, rect.Top, rect.Right, rect.Bottom});
  }
  // Drawn last, as the background fill and the selection frame would cover it. The caption starts
  // 5 pixels in and so clears the 2-pixel bar.
  if (bar) ColumnBar(canvas, rect);
}

void DrawChapter(TMenuItem* item, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
  const std::string text = item->Caption();
  if (state & (odDisabled | odGrayed)) return Embossed(canvas, rect, text, 2);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clMenu);
  canvas->FillRect(rect);
  canvas->Font()->SetColor((state & odSelected) ? clHighlight : clMenuText);
  ItemText(canvas, rect, text, 2, false);
  if (state & odSelected) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clHighlight);
    canvas->FrameRect(rect);
    canvas->FillRect(TRect{rect.Right - 12, rect.Top, rect.Right, rect.Bottom});
  }
}

void DrawVerse(TMenuItem* item, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
  const std::string text = item->Caption();
  if (state & (odDisabled | odGrayed)) return Embossed(canvas, rect, text, 0);
  if (state & odSelected) {
    canvas->Pen()->SetColor(clHighlight);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clHighlight);
    canvas->RoundRect(rect.Left + 1, rect.Top + 2, rect.Right - 1, rect.Bottom - 1, 5, 5);
    canvas->Font()->SetColor(clHighlightText);
  } else {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clMenu);
    canvas->FillRect(rect);
    canvas->Font()->SetColor(clMenuText);
    canvas->RoundRect(rect.Left + 1, rect.Top + 2, rect.Right - 1, rect.Bottom - 1, 5, 5);
  }
  ItemText(canvas, rect, text, 0, true);
}

} // namespace

// Owner drawing must be on for the measure and draw handlers to be used. Manual hotkeys keep
// accelerator marks out of the captions, which are painted as they stand.
TBibleMenu::TBibleMenu(TComponent* owner) : TPopupMenu(owner) {
  SetOwnerDraw(true);
  SetAutoHotkeys(maManual);
  ClearRange();
}

void TBibleMenu::ClearRange() {
  RangeFromVerseIndex = 0;
  RangeToVerseIndex = 0;
}

// Tests the half-open span from firstVerse up to nextFirstVerse against the inclusive range. For a
// span of 1 to 32, a lower limit of 31 still overlaps, while 32 puts it outside; partial overlap
// keeps an item enabled.
bool TBibleMenu::OutsideRange(int firstVerse, int nextFirstVerse) const {
  return RangeFromVerseIndex >= nextFirstVerse || (RangeToVerseIndex != 0 && RangeToVerseIndex < firstVerse);
}

TMenuItem* TBibleMenu::NewItem(TMenuItem* parent, const std::string& caption, int kind, bool enabled,
                               bool placeholder) {
  auto* item = new TMenuItem(this);
  item->SetCaption(caption);
  item->SetEnabled(enabled);
  // The incoming width is adjusted, while the height is replaced outright.
  item->OnMeasureItem = [kind](TObject*, TCanvas*, int& width, int& height) {
    switch (kind) {
    case ikBook: width += 15, height = 15; break;
    case ikChapter: width += 3, height = 18; break;
    default: width -= 5, height = 20; break;
    }
  };
  parent->Add(item);
  // An empty child makes the item a submenu before its real contents exist, so that it can open
  // and be filled. Disabled items get none.
  if (placeholder) item->Add(new TMenuItem(this));
  return item;
}

// A range must be set before the popup to affect the books: by the time OnPopup runs, their
// enabled states are settled.
void TBibleMenu::DoPopup(TObject* sender) {
  BuildBooks(sender);
  TPopupMenu::DoPopup(sender);
}

void TBibleMenu::BuildBooks(TObject*) {
  // Both pointers refer to items that Clear removes, so they are reset first.
  FBookItem = nullptr;
  FChapterItem = nullptr;
  Items()->Clear();
  for (int b = 1; b <= BibleBooks; ++b) {
    const int next = b < BibleBooks ? GlobalUtils::BookFirstVerse(b + 1) : AfterLastVerse;
    const bool enabled = !OutsideRange(GlobalUtils::BookFirstVerse(b), next);
    TMenuItem* item = NewItem(Items(), Books[b].DisplayName, ikBook, enabled, enabled);
    // The New Testament always starts a new column, and rows are counted afresh from there. With
    // 16 rows, columns start at books 1, 17, 33, 40 and 56.
    if (b == 40) item->SetBreak(mbBarBreak);
    else if ((b > 40 && (b - 40) % RowsPerCol == 0) || (b < 40 && b > 1 && (b - 1) % RowsPerCol == 0))
      item->SetBreak(mbBreak);
    const bool bar = b >= 40 && b < 40 + RowsPerCol; // the column the bar break starts
    item->OnAdvancedDrawItem = [item, b, bar](TObject*, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
      DrawBook(item, canvas, rect, state, b, bar);
    };
    item->OnClick = [this](TObject* s) { FillChapters(s); };
  }
}

void TBibleMenu::FillChapters(TObject* sender) {
  auto* bookItem = dynamic_cast<TMenuItem*>(sender);
  // Reopening the filled book keeps its chapters as they are.
  if (!bookItem || bookItem == FBookItem) return;
  // One child stays behind as the placeholder, so the book left can still open and be refilled
  // later.
  if (FBookItem)
    while (FBookItem->Count() > 1) FBookItem->Delete(FBookItem->Count() - 1);
  // The filled chapter belonged to the book just trimmed and may be deleted, so FillVerses must
  // not touch it again.
  FChapterItem = nullptr;
  const int book = Items()->IndexOf(bookItem) + 1;
  for (int n = 1; n <= Books[book].ChapterCount; ++n) {
    const int chapter = GlobalUtils::ChapterIndex(book, n);
    const bool enabled = !OutsideRange(GlobalUtils::ChapterFirstVerse(chapter), NextChapterFirstVerse(chapter));
    TMenuItem* item = NewItem(bookItem, IntToStr(n), ikChapter, enabled, enabled);
    if (n > 1 && (n - 1) % ChaptersPerCol == 0) item->SetBreak(mbBreak);
    item->OnAdvancedDrawItem = [item](TObject*, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
      DrawChapter(item, canvas, rect, state);
    };
    item->OnClick = [this](TObject* s) { FillVerses(s); };
  }
  // The placeholder goes only after the chapters are appended, so the submenu is never empty.
  // Until then positions are one too high; afterwards chapter n sits at index n - 1, as FillVerses
  // and VerseItemClick expect. The book must therefore enter with exactly one child.
  bookItem->Delete(0);
  FBookItem = bookItem;
}

// Works like FillChapters one level down, with the same placeholder rule. If a chapter starts at
// verse index 32 and the next at 57, it gets 25 items, and item 3 is tested against the range as
// index 34.
void TBibleMenu::FillVerses(TObject* sender) {
  auto* chapterItem = dynamic_cast<TMenuItem*>(sender);
  if (!chapterItem || chapterItem == FChapterItem || !chapterItem->Parent()) return;
  if (FChapterItem)
    while (FChapterItem->Count() > 1) FChapterItem->Delete(FChapterItem->Count() - 1);
  const int book = Items()->IndexOf(chapterItem->Parent()) + 1;
  const int chapter = GlobalUtils::ChapterIndex(book, chapterItem->Parent()->IndexOf(chapterItem) + 1);
  const int first = GlobalUtils::ChapterFirstVerse(chapter);
  const int count = NextChapterFirstVerse(chapter) - first;
  for (int n = 1; n <= count; ++n) {
    const int verse = first + n - 1;
    const bool enabled = verse >= RangeFromVerseIndex && (RangeToVerseIndex == 0 || verse <= RangeToVerseIndex);
    TMenuItem* item = NewItem(chapterItem, IntToStr(n), ikVerse, enabled, false);
    if (n > 1 && (n - 1) % VersesPerCol == 0) item->SetBreak(mbBreak);
    item->OnAdvancedDrawItem = [item](TObject*, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
      DrawVerse(item, canvas, rect, state);
    };
    item->OnClick = [this](TObject* s) { VerseItemClick(s); };
  }
  chapterItem->Delete(0);
  FChapterItem = chapterItem;
}

// Walks up from the verse to its chapter and book, turning each zero-based position into a number
// from 1. An item without both ancestors is ignored, as is a click when no handler is set.
void TBibleMenu::VerseItemClick(TObject* sender) {
  auto* verseItem = dynamic_cast<TMenuItem*>(sender);
  if (!verseItem || !verseItem->Parent() || !verseItem->Parent()->Parent()) return;
  TMenuItem* chapterItem = verseItem->Parent();
  TMenuItem* bookItem = chapterItem->Parent();
  const auto book = static_cast<int16_t>(Items()->IndexOf(bookItem) + 1);
  const auto chapter = static_cast<int16_t>(bookItem->IndexOf(chapterItem) + 1);
  const auto verse = static_cast<int16_t>(chapterItem->IndexOf(verseItem) + 1);
  if (OnVerseClick) OnVerseClick(this, book, chapter, verse);
}
