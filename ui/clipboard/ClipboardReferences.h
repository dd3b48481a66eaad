// What the clipboard viewer does with a copied text, apart from its window:
// finding the verse references in it, bounding each item to verses that
// exist, stepping items verse by verse (or chapter by chapter), and the page
// and reference texts the viewer shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TVolume;

// One chapter of a found reference. Chapter, First and Last are the parser's
// (First 0: the whole chapter); the viewer adds the absolute indexes of the
// first and last verse and how far the user has stepped (in verses, or in
// chapters for a whole chapter).
struct TClipRefItem {
  int32_t Chapter = 0;
  int32_t First = 0;
  int32_t Last = 0;
  int32_t FirstIndex = 0;
  int32_t LastIndex = 0;
  int32_t Shift = 0;
};

struct TClipRef {
  std::string Text; // the matched text, trimmed, code page 1253
  int32_t Book = 0;
  std::vector<TClipRefItem> Items;
};

// The code page the copied text is looked at in: the pattern and the Greek
// book names of the language files are written in it, and it holds every
// character of English references too.
constexpr unsigned ClipboardCodePage = 1253;

// What one copied text may cost, whatever size of text is looked at: the
// references kept, and the verses their page shows (an item shows at most
// HtmlPages::RangeMaxVerses). Any program can put a text on the clipboard
// while the reader merely runs, so neither may grow with the text.
constexpr int ClipMaxReferences = 50;
constexpr int ClipMaxVerses = 500;
// The search's own bounds, for a size looked at raised up to 10 MB: the
// places that look like references examined, and the length of one (a
// longer one is read up to its last item within that length).
constexpr int ClipMaxMatches = 1000;
constexpr size_t ClipMaxMatchLength = 1000;

class TClipboardReferences {
public:
  // Finds the references of text (code page 1253); returns how many places
  // looked like one (usable or not) up to where the search stopped. The
  // current index becomes 0. The search stops once ClipMaxReferences are
  // kept, their verses would pass ClipMaxVerses or ClipMaxMatches places
  // were examined; Capped() tells.
  int Find(const std::string& text);
  // Whether references (or items) of the text were left out by the bounds.
  bool Capped() const { return FCapped; }
  // The page: one block per reference, each item with its step links; empty
  // when there is no reference. The page is UTF-8. copyCaption is the text
  // of the copy link; withMarkup lays the user's formatting over the verses.
  // At most ClipMaxVerses verses are shown; an item cut short ends in "...".
  // An item the module does not hold says so ("rc_no_verses_in_bible").
  std::string BuildHtml(TVolume& module, bool withMarkup, const std::string& copyCaption);
  // The page again after reference i changed (a step or reset): only its
  // block is built anew, the others are kept from the last build.
  std::string RebuildReference(int i, TVolume& module, bool withMarkup, const std::string& copyCaption);
  // The verses the last build put on the page.
  int ShownVerses() const;
  // The verses item j of reference i shows now, with its shift corrected to
  // keep them inside the Bible (and inside the book, for verses).
  void ShownRange(int i, int j, int& from, int& to);
  // The links of the page: "c", "n", "p", "r" + i + "_" + j. Steps move the
  // item; false for a link that names no item.
  bool ParseLink(const std::string& link, char& kind, int& i, int& j) const;
  void Step(int i, int j, int delta);
  void ResetShift(int i, int j);
  // The text the copy link puts on the clipboard: the shown verses of every
  // item that the module holds, each as plain text (its tags taken out)
  // with a blank after it, in the module's code page (UTF-8 for a Unicode
  // module); empty when the module holds none of them.
  std::string CopyText(int i, TVolume& module);

  const std::vector<TClipRef>& References() const { return FRefs; }
  int Count() const { return static_cast<int>(FRefs.size()); }
  int Matches() const { return FMatches; }
  int CurrentIndex() const { return FCurrent; }
  void SetCurrentIndex(int index);
  int LastIndex() const { return static_cast<int>(FRefs.size()) - 1; }

  // The reference as the heading and the drop-down show it: the book name,
  // a blank and the items ("John 3:16-18,20; 4").
  static std::string FormatReference(const std::string& bookName, const TClipRef& ref);
  // Bounds the item to its chapter (see the .cpp).
  static void Normalise(int book, TClipRefItem& item);

private:
  // Reference i's block with at most budget verses; verses tells how many it shows.
  std::string BuildPiece(int i, TVolume& module, bool withMarkup, const std::string& copyCaption, int budget,
                         int& verses);
  std::string JoinPieces() const;

  std::vector<TClipRef> FRefs;
  int FMatches = 0;
  int FCurrent = 0;
  bool FCapped = false;
  // The last build's block of each reference and the verses it shows.
  std::vector<std::string> FPieces;
  std::vector<int> FPieceVerses;
};

// Where the viewer of size (width, height) goes in the work area for a
// placement (0 bottom right, 1 bottom left, 2 top right, 3 top left, 4 at
// the mouse, 5 where it is, moved up only when it would end below).
TPoint PlaceClipboardViewer(int placement, const TRect& workArea, int width, int height, TPoint mouse,
                            TPoint current);
