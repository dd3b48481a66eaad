// A selection on a single-module page turned into a character range of the
// verse's own text (without module tags), for formatting that is stored with
// the verse; and the row of a page under a point.
#pragma once

#include <functional>
#include <string>

class TLineCounter;

// What the conversion asks of the viewer: its selection in display
// positions, and the mapping between display and page-source positions.
class ISelectionViewer {
public:
  virtual ~ISelectionViewer() = default;
  virtual int SelStart() = 0;
  virtual int SelLength() = 0;
  virtual void SetSelStart(int v) = 0;
  virtual void SetSelLength(int v) = 0;
  virtual std::wstring SelText() = 0;
  virtual int DisplayToSourcePos(int displayPos) = 0;
  virtual int SourceToDisplayPos(int sourcePos) = 0;
};

struct TSelectionInVerse {
  int VerseIndex = 0;    // absolute verse index
  int Start = 0;         // offset in the tag-free verse text
  int DisplayStart = 0;  // where the caller restores the selection
  int DisplayLength = 0;
  int TextLength = 0;    // characters of the verse text the selection covers
};

// The row of the page holding display position displayPos: 0 for the page
// header, n for the row of verse n of the chapter.
int PageRowOfDisplayPos(ISelectionViewer& viewer, const TLineCounter& rows, int displayPos);

// The selection as a range of one verse's text. verseText gives the tag-free
// text of an absolute verse index. False when the selection is empty, does
// not begin in a verse row of the chapter, or ends in another row than it
// begins (a range longer than the verse would be stored otherwise). The
// viewer's selection is changed on the way; the caller restores it from
// DisplayStart and DisplayLength.
bool SelectionInVerse(ISelectionViewer& viewer, const TLineCounter& rows, int firstVerse, int verseCount,
                      const std::function<std::wstring(int verse)>& verseText, TSelectionInVerse& result);
