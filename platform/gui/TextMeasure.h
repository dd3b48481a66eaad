// Measuring text away from the screen, and drawing text the system shapes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/Win.h"

// A device context of the screen's kind for measuring text (select a font,
// ask, select the old one back), made once for the calling thread: a screen
// context taken and given back costs the window server a call each time,
// and controls measure their fonts at every layout.
HDC MeasureDC();

// Whether text holds characters that only the system's shaping draws
// right: combining marks, right-to-left and joining scripts, the scripts of
// South and South-East Asia, joiners and direction marks.
bool ShapedBySystem(std::wstring_view text);

// One line of text shaped by the system (Uniscribe) in the font selected
// into dc, kept so that it can be measured and drawn without shaping it
// again. It draws on the dc it was shaped for, which must outlive it and
// keep that font selected. Empty (false) when the system could not shape
// the text; an empty text is never shaped.
class TShapedLine {
public:
  // With expandTabs a tab advances to the next stop (every eight average
  // characters, as DrawText's DT_EXPANDTABS); else it is a character.
  TShapedLine(HDC dc, std::wstring_view text, bool expandTabs = false);
  ~TShapedLine();
  TShapedLine(const TShapedLine&) = delete;
  TShapedLine& operator=(const TShapedLine&) = delete;

  explicit operator bool() const { return FAnalysis != nullptr; }
  // The line's width as drawn.
  int Width() const;
  // Where the character at index is drawn, with the marks that follow it
  // on it: its left and right edges, measured from the line's left end,
  // whichever way its script reads.
  std::pair<int, int> CharEdges(int index) const;
  // The width the characters [start, end) take as drawn, where they stand
  // together (a word, or the blanks between two).
  int SpanWidth(int start, int end) const;
  // Draws the line with its left end at x and its top (or the place the
  // dc's text alignment names) at y; clipped to clip when given.
  bool Draw(int x, int y, const RECT* clip = nullptr) const;

private:
  // The edges of the character at index alone, as the system reports them.
  std::pair<int, int> OwnEdges(int index) const;
  void* FAnalysis = nullptr; // the system's SCRIPT_STRING_ANALYSIS
  std::wstring FText;
};

// Draws text that only the system's shaping draws right at x, y (as the
// device context's text alignment places it), with its marks set on their
// letters: Wine's ExtTextOutW orders and joins the letters but leaves
// every mark at its own default place, so that a point under a narrow
// letter (a patah under a vav) hangs beside it, into the blank before the
// next word. False when the system could not shape the text (nothing drawn).
bool DrawShapedText(HDC dc, int x, int y, std::wstring_view text);

// Draws a caption in rect as DrawText's format places it (DT_CALCRECT
// aside), a single line at the advances its glyphs are drawn with, so that
// the access key's underline stands under the ink of its letter: DrawText
// places the line by its own measure, a few pixels off once text stands
// before the letter. A caption wider than rect that the format shortens
// with an ellipsis, and a measuring call, are DrawText's.
void DrawCaptionText(HDC dc, const std::wstring& text, const RECT& rect, UINT format);

// Text laid out in lines as DrawText lays it out for format (DT_WORDBREAK
// or DT_SINGLELINE, DT_EXPANDTABS, DT_NOPREFIX, the alignments, DT_VCENTER,
// DT_BOTTOM, DT_NOCLIP) in the font selected into dc, to be measured and
// drawn there: a window that measures its text and later draws it through
// the same lines shows all of it. Text the system must shape (pointed
// Hebrew, combining marks) is broken into lines as DrawText breaks them and
// each line is shaped whole: DrawText, like the plain text call under it,
// leaves a vowel point under a narrow letter beside it, in the blank before
// the next word. Other text is DrawText's, a single line of it drawn at its
// glyphs' own advances. The dc must outlive the lines and keep its font.
class TTextLines {
public:
  // With DT_WORDBREAK a line breaks before a word that would pass maxWidth.
  TTextLines(HDC dc, std::wstring_view text, int maxWidth, UINT format);
  ~TTextLines();
  TTextLines(const TTextLines&) = delete;
  TTextLines& operator=(const TTextLines&) = delete;

  // The size the text takes as drawn: the widest line's width, and the
  // height of all the lines.
  int Width() const;
  int Height() const;
  // Draws the lines in rect as the format places them.
  void Draw(const RECT& rect) const;

private:
  struct TShaped;
  void Measure() const;
  HDC FDc;
  std::wstring FText;
  int FMaxWidth;
  UINT FFormat;
  std::unique_ptr<TShaped> FShaped; // null: not shaped
  mutable bool FMeasured = false;
  mutable SIZE FSize{};
};
