// Marks with no base. Under Wine the system's text shaping (gdi32's
// Uniscribe) reads past its tables and the program ends at once when a run
// it is given starts with a nonspacing mark and letters follow it: a Hebrew
// point or an Arabic shadda first in the text, after a Latin letter, a
// full stop, a no-break space or a dotted circle. Every edit of the program
// keeps its text free of such marks by one rule, whatever changes the text:
// a change that would leave a mark with no base is done whole-cluster
// (a letter goes with the marks sitting on it) or refused, and text set
// whole holds such marks back from the window and gives them back when read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A nonspacing or enclosing mark (general category Mn or Me).
bool NonspacingMark(wchar_t c);
// Whether the mark at text[at] has no base the system's shaping would
// keep it with: the nearest character before it that is not a mark (or a
// zero-width joiner or non-joiner) must be a letter or digit, of the mark's
// own script unless the mark belongs to every script (the combining
// diacritics, the grapheme joiner among them), and every mark between of
// the same script or of every script; a variation selector's may be any
// character but a blank or a control. False for anything not a mark.
bool MarkWithoutBase(std::wstring_view text, size_t at);
// Where the first mark with no base stands in text[from, to); npos if none.
size_t FindMarkWithoutBase(std::wstring_view text, size_t from = 0, size_t to = std::wstring_view::npos);

// One change of an edit's text: [Start, End) replaced by Inserted.
struct TTextChange {
  size_t Start = 0;
  size_t End = 0;
  std::wstring Inserted;
};
// The change as done so that it leaves no mark without base. The marks
// after the change that sat on a letter it removes go with the letter;
// text put between a letter and its marks goes after them. False when
// the text put in brings a mark with no base (the change is then refused).
bool MendChange(std::wstring_view text, TTextChange& change);

// Text set whole while it holds marks with no base: the window is given
// Shown (the text without them), and what it holds is read back through
// Restored, which puts them back where the reader left the text alone.
struct THeldMarks {
  std::wstring Original; // the text as set (and as changed since)
  std::wstring Shown;    // the text the window holds (as read from it)
  bool Active() const { return !Original.empty() && Original != Shown; }
};
// The text without its marks that have no base; dropped, when given, gets
// where they stood in text.
std::wstring WithoutMarksWithoutBase(std::wstring_view text, std::vector<size_t>* dropped = nullptr);
// The one change that turns before into after, keeping the parts both
// share at the start and the end.
TTextChange ChangeBetween(std::wstring_view before, std::wstring_view after);
// The original text with the change from shown to now (one stretch, found
// by the parts both share at the start and the end) applied to it; now
// itself when shown is not the original with characters left out.
std::wstring Restored(std::wstring_view original, std::wstring_view shown, std::wstring_view now);
