// The row under a point, the mouse on the text of a Bible view, and a
// selection turned into a range of one verse's text.
#include "ui/bibleview/BibleViewSelection.h"

#include <algorithm>
#include <climits>

#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Utils.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"

namespace {

void CrLfToLf(std::wstring& s) {
  for (size_t p; (p = s.find(L"\r\n")) != std::wstring::npos;) s.erase(p, 1);
}

// Blanks in text from the 1-based position p on.
int BlanksAt(const std::wstring& text, size_t p) {
  int n = 0;
  for (size_t i = p - 1; i < text.size() && text[i] == L' '; ++i) ++n;
  return n;
}

class TViewerSeam : public ISelectionViewer {
public:
  explicit TViewerSeam(THtmlViewEx& html) : FHtml(html) {}
  int SelStart() override { return FHtml.SelStart(); }
  int SelLength() override { return FHtml.SelLength(); }
  void SetSelStart(int v) override { FHtml.SetSelStart(v); }
  void SetSelLength(int v) override { FHtml.SetSelLength(v); }
  std::wstring SelText() override { return FHtml.SelText(); }
  int DisplayToSourcePos(int displayPos) override { return FHtml.DisplayToSourcePos(displayPos); }
  int SourceToDisplayPos(int sourcePos) override { return FHtml.SourceToDisplayPos(sourcePos); }

private:
  THtmlViewEx& FHtml;
};

} // namespace

int PageRowOfDisplayPos(ISelectionViewer& viewer, const TLineCounter& rows, int displayPos) {
  return rows.LineOfPos(viewer.DisplayToSourcePos(displayPos));
}

bool SelectionInVerse(ISelectionViewer& viewer, const TLineCounter& rows, int firstVerse, int verseCount,
                      const std::function<std::wstring(int verse)>& verseText, TSelectionInVerse& result) {
  int len = viewer.SelLength(), start = viewer.SelStart();
  if (len == 0) return false;
  if (len < 0) {
    start += len;
    len = -len;
  }
  const int row = PageRowOfDisplayPos(viewer, rows, start + 1);
  if (row < 1 || row > verseCount) return false;
  // The last selected character must lie in the same row.
  if (PageRowOfDisplayPos(viewer, rows, start + len - 1) != row) return false;
  // The display position before the row's first shown character: the row's
  // source begins with markup, which shows nothing.
  const int rowSource = rows.LineStart(row);
  int rowStart = viewer.SourceToDisplayPos(rowSource);
  if (rowStart > 0 && viewer.DisplayToSourcePos(rowStart) != rowSource) --rowStart;
  const int digits = row < 10 ? 1 : row < 100 ? 2 : 3;
  int displayStart = start;
  int off = start - rowStart - digits - 3;
  if (off < 0) {
    // Begun inside the verse number: from the first character of the text.
    displayStart = start - off;
    len += off;
    if (len <= 0) return false;
    viewer.SetSelStart(displayStart);
    viewer.SetSelLength(len);
    off = 0;
  }
  std::wstring sel = viewer.SelText();
  const std::wstring text = verseText(firstVerse + row - 1);
  const size_t firstNonBlank = text.find_first_not_of(L' ');
  const int i = firstNonBlank == std::wstring::npos ? 1 : static_cast<int>(firstNonBlank) + 1;
  viewer.SetSelStart(rowStart + digits + 3);
  viewer.SetSelLength(off + i);
  std::wstring prefix = viewer.SelText();
  off += i - 1;
  if (!prefix.empty()) {
    viewer.SetSelLength(0);
    CrLfToLf(prefix);
    // A line break shown inside the text stands for the blanks of the verse there.
    for (size_t p; (p = prefix.find(L'\n')) != std::wstring::npos && p + 1 <= text.size();) {
      off += BlanksAt(text, p + 1);
      prefix[p] = L' ';
    }
  }
  CrLfToLf(sel);
  for (size_t p; (p = sel.find(L'\n')) != std::wstring::npos && static_cast<size_t>(off) + p + 1 <= text.size();)
    sel.replace(p, 1, static_cast<size_t>(BlanksAt(text, static_cast<size_t>(off) + p + 1)), L' ');
  result.VerseIndex = firstVerse + row - 1;
  result.Start = off;
  result.DisplayStart = displayStart;
  result.DisplayLength = len;
  result.TextLength = static_cast<int>(sel.size());
  return true;
}

int TfmBibleView::RowAtPoint(int x, int y) {
  std::wstring word;
  int start = 0, end = 0;
  if (!FLineCounter) return -1;
  if (!html->WordAtPoint(x, y, word, start, end)) {
    // A blank of a verse's row (after its last words, between its lines, under
    // a line of the current verse's frame) is on that verse: the rows part
    // where the frame would part them. Verses of a paragraph share lines.
    if (FViewType != vtParallel && (FViewType != vtSingle || FParagraphMode)) return -1;
    const int last = std::min(ChapterVerseCount(), FLineCounter->Count() - 2);
    const int docY = y + html->VScrollPosition();
    const auto rowTop = [this](int row) {
      int px = 0, py = 0;
      if (!html->DisplayPosToPoint(html->SourceToDisplayPos(FLineCounter->LineStart(row)), px, py)) return INT_MAX;
      return PlaceVerseMarkers(py, py, 0, 0).Top.Top;
    };
    if (last < 1 || docY < rowTop(1)) return -1;
    // The last row whose top lies above the point.
    int lo = 1, hi = last;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (rowTop(mid) <= docY) lo = mid;
      else hi = mid - 1;
    }
    return docY < rowTop(lo + 1) ? lo : -1;
  }
  TViewerSeam seam(*html);
  // The word's first character: its end may already be the next row's.
  return PageRowOfDisplayPos(seam, *FLineCounter, start + 1);
}

int TfmBibleView::ChapterVerseCount() const {
  return FChapterIndex >= 1 && FChapterIndex <= BibleChapters ? VerseCounts[FChapterIndex] : 0;
}

void TfmBibleView::htmlMouseDown(TMouseButton button, int x, int y) {
  SetActive(true);
  if (FViewType != vtSingle && FViewType != vtParallel) return;
  const int row = RowAtPoint(x, y);
  if (button == mbLeft) {
    if (row >= 1 && row <= ChapterVerseCount()) {
      FCurrentRef.Verse = static_cast<int16_t>(GlobalUtils::ChapterFirstVerse(FChapterIndex) + row - 1);
      FCurrentRef.HitStarts = {};
      FCurrentRef.HitEnds = {};
      html->PaintPanel()->Invalidate(); // the frame moves with the next paint
      FireViewChanged();
    }
  } else if (button == mbRight) {
    TextMenuAt(row, x, y);
  }
}

void TfmBibleView::htmlMouseUp(TMouseButton button, int x, int y) {
  if (button != mbLeft || (FViewType != vtSingle && FViewType != vtParallel)) return;
  const int selStart = html->SelStart(), selLength = html->SelLength();
  const int row = RowAtPoint(x, y);
  if (row >= 1 && row <= ChapterVerseCount()) {
    const int verse = GlobalUtils::ChapterFirstVerse(FChapterIndex) + row - 1;
    if (verse != FCurrentRef.Verse) html->PaintPanel()->Invalidate();
    FCurrentRef.Verse = static_cast<int16_t>(verse);
    FCurrentRef.HitStarts = {};
    FCurrentRef.HitEnds = {};
  }
  // The word query moves the caret; the drag's selection stays as made.
  if (html->SelStart() != selStart) {
    html->SetSelStart(selStart);
    html->SetSelLength(selLength);
  }
  MarkParallelCurrentVerse();
}

bool TfmBibleView::GetSelectionInVerse(int& verseIndex, int& start, int& displayLength, int& displayStart,
                                       int& textLength) {
  if (FViewType != vtSingle || !FActiveVolume || !FLineCounter || html->SelLength() == 0) return false;
  TViewerSeam seam(*html);
  TVolume* module = FActiveVolume;
  TSelectionInVerse r;
  const auto text = [module](int verse) {
    return Utils::Utf8ToWide(Filters::StripTags(module->GetVerse(verse, false, true, false)));
  };
  if (!SelectionInVerse(seam, *FLineCounter, GlobalUtils::ChapterFirstVerse(FChapterIndex), ChapterVerseCount(),
                        text, r))
    return false;
  verseIndex = r.VerseIndex;
  start = r.Start;
  displayLength = r.DisplayLength;
  displayStart = r.DisplayStart;
  textLength = r.TextLength;
  return true;
}

void TfmBibleView::SetViewSelection(int displayStart, int displayLength) {
  html->SetSelStart(displayStart);
  html->SetSelLength(displayLength);
}
