/*
 * Finds verse references in copied text of code page 1253 and turns them into a page of HTML with
 * a bounded number of verses. Find fills FRefs, passing each parsed item through Normalise;
 * BuildHtml then makes one block per reference and joins them. FPieces and FPieceVerses run
 * parallel to FRefs, so after a step or reset RebuildReference can replace a single block and
 * still know how many verses the others use. Stepping changes nothing but an item's Shift, and
 * ShownRange turns that into the verses both the page and the copied text take. Find has to run
 * before anything that takes a reference's index.
 */
#include "ui/clipboard/ClipboardReferences.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/pages/PageText.h"
#include "core/search/PcreRegExp.h"
#include "core/search/References.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Utils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// In code page 1253: an optional book number (1-3, Greek alpha to gamma, one
// to three capital I's of either alphabet and a blank), a book name of 2 to
// 20 letters not glued to digits, then digits with blanks and ",-./:;" or
// Roman or Greek numerals; not followed by another word.
std::string ReferencePattern() {
  // The Greek letters are spliced in between the raw strings because a raw string takes no \x
  // escapes.
  return std::string(R"((?<!\w)([123)") + "\xE1\xE2\xE3\xC1\xC2\xC3" + R"(]?|[)" + "\xC9" +
         R"(I]{1,3}\ )[\ '\.]?\ {0,5}(?<!\d)(\w{2,20})(?!\d)\.?\ {0,5}((\d[\d\ ,-;:\.]*)|([\.\ ]{1,5}['ivxlc)" +
         "\xE1-\xF1\xF3\xF2\xF4\xA5" + R"(\d\ ,-;:\.]+)(?=[\ ,-;:\.\)]|\z|\r|\n))(?!(\w{2,20})(?!\d)))";
}

// The argument is unsigned because isalpha does not accept negative values and a signed Greek byte
// would fail the comparison.
bool IsLetter1253(unsigned char c) { return std::isalpha(c) || c >= 0xB8; }

// A match can run on into the book number of the next reference: "Mt 5:9;
// 1 Cor 13:4" matches "Mt 5:9; 1", "and II Cor 5:17" matches "and II". The
// number would then count as a whole chapter (or be lost), and the next
// book would be read without it, as another book. Such a match ends before
// the number, and the next search starts at it.
bool IsBookNumber(const std::string& token) {
  // A single digit or Greek letter is settled here; what follows accepts one to three capital I's,
  // so "II" passes and "IV" does not.
  if (token.size() == 1 && std::strchr("123\xE1\xE2\xE3\xC1\xC2\xC3", token[0])) return true;
  if (token.empty() || token.size() > 3) return false;
  for (char c : token)
    if (c != 'I' && c != '\xC9') return false;
  return true;
}

// Returns where the match should end. In "Mt 5:9; 1 Cor 13:4" the match ends after the "1" at
// offset 8: j becomes 9, k becomes 8, a letter follows the blank, and 8 is returned, so the next
// search begins at "1 Cor".
size_t OwnBookNumberCut(const std::string& text, size_t start, size_t end) {
  size_t j = end;
  while (j > start && text[j - 1] == ' ') --j;
  size_t k = j;
  while (k > start && text[k - 1] != ' ' && text[k - 1] != ';' && text[k - 1] != ',') --k;
  // A token that fills the whole match is left alone, so the cut cannot make a match empty and the
  // search in Find moves on.
  if (k == start || k == j || !IsBookNumber(text.substr(k, j - k))) return end;
  size_t next = j;
  while (next < text.size() && (text[next] == ' ' || text[next] == '.' || text[next] == '\'')) ++next;
  // Without a letter after it the number belongs to this reference: "Mt 5:9; 1" at the end of the
  // text keeps its chapter 1.
  if (next >= text.size() || !IsLetter1253(static_cast<unsigned char>(text[next]))) return end;
  return k;
}

std::string Num(int n) { return std::to_string(n); }

// The last book has no following book whose first verse could mark its end, so it ends with the
// Bible.
int BookLastVerse(int book) {
  return book >= BibleBooks ? BibleVerses : GlobalUtils::BookFirstVerse(book + 1) - 1;
}

std::string Utf8(const std::string& systemText) { return Utils::CodePageToUtf8(systemText, 0); }

} // namespace

// Works out absolute verse indexes and pulls First and Last back to verses that exist. In a
// chapter of 10 verses starting at index 101, verses 8-15 become indexes 108 and 110 and the item
// reads 8-10.
void TClipboardReferences::Normalise(int book, TClipRefItem& item) {
  const int chapter = GlobalUtils::ChapterIndex(book, item.Chapter);
  // The indexes stay untouched here; in a fresh item they are 0, by which Find recognises an item
  // to drop.
  if (chapter < 1 || chapter > BibleChapters) return;
  const int first = GlobalUtils::ChapterFirstVerse(chapter);
  const int count = VerseCounts[chapter];
  const int chapterLast = first + count - 1;
  if (item.First <= 0) {
    // First stays 0 as the mark of a whole chapter; ShownRange, the labels and the headings all
    // test it.
    item.First = 0;
    item.FirstIndex = first;
    item.LastIndex = chapterLast;
    item.Last = count;
  } else {
    // Verse numbers the chapter does not have stop at its last verse.
    item.FirstIndex = std::min(first + item.First - 1, chapterLast);
    // First is derived back from the bounded index, so verse 40 of a chapter of 31 is shown as 31.
    item.First = item.FirstIndex - first + 1;
    // A Last of 0, or one before First, yields the single verse First.
    item.LastIndex = std::max(item.FirstIndex, std::min(first + item.Last - 1, chapterLast));
    item.Last = item.LastIndex - first + 1;
  }
  item.Shift = 0;
}

// Searches a copy of the text match by match, cuts each match where the next reference's book
// number begins, parses it and keeps the items that fit the bounds.
int TClipboardReferences::Find(const std::string& source) {
  std::string text = source;
  for (char& c : text) {
    // One byte replaces one byte, so offsets stay the same. Matches are taken from this changed
    // copy, so the text shown beside a heading has the plain apostrophes and hyphens.
    switch (static_cast<unsigned char>(c)) {
    case '<': case 0x91: case 0x92: case 0xB4: c = '\''; break;
    case 0x96: case 0xAD: c = '-'; break;
    default: break;
    }
  }
  // The old results go before the pattern is compiled, so a failure there leaves an empty list
  // rather than the references of the previous text.
  FRefs.clear();
  FPieces.clear();
  FPieceVerses.clear();
  FMatches = 0;
  FCurrent = 0;
  FCapped = false;
  int verses = 0;
  TPcreRegExp re;
  re.SetUserLocale(true);
  re.SetLocaleCodePage(ClipboardCodePage);
  re.SetCompileOptions(CompileOptionSet({coCaseless, coDotAll}));
  re.SetPattern(ReferencePattern());
  if (!re.Compiled() && !re.Compile()) return 0;
  re.SetSubject(text);
  // MatchFrom counts from 1 while the match's start and end count from 0, hence the + 1 when start
  // is set below.
  int start = 1;
  while (!FCapped && start <= static_cast<int>(text.size()) && re.MatchFrom(start) > 0) {
    const size_t from = static_cast<size_t>(re.GetMatchStart());
    size_t to = static_cast<size_t>(re.GetMatchEnd());
    // An empty match would not move start forward and the loop would not end.
    if (to <= from) break;
    // Tested after another match was found, so a text with exactly ClipMaxMatches places does not
    // count as capped.
    if (FMatches == ClipMaxMatches) {
      FCapped = true;
      break;
    }
    ++FMatches;
    to = OwnBookNumberCut(text, from, to);
    // Set before the parsing, so that a place skipped by a continue is not found again.
    start = static_cast<int>(to) + 1;
    std::string match = text.substr(from, to - from);
    if (match.size() > ClipMaxMatchLength) {
      // Cutting at the last separator keeps whole items; without one the match is cut at the
      // bound. The dropped tail is not searched, since start already lies beyond it.
      const size_t last = match.find_last_of(";,", ClipMaxMatchLength);
      match.resize(last == std::string::npos ? ClipMaxMatchLength : last);
      FCapped = true;
    }
    TBRef parsed;
    try {
      Utils::ParseReference(match, parsed);
    } catch (...) {
      // A place the parser rejects costs itself alone; the search goes on behind it.
      continue;
    }
    if (parsed.Items.empty() || parsed.Book <= 0 || parsed.Book > BibleBooks) continue;
    TClipRef ref;
    ref.Text = Trim(match);
    ref.Book = parsed.Book;
    for (const TBRefItem& p : parsed.Items) {
      TClipRefItem item;
      item.Chapter = p.Chapter;
      item.First = p.First;
      item.Last = p.Last;
      Normalise(ref.Book, item);
      if (item.FirstIndex <= 0) continue;
      // Counted as the page will show it, so a long item uses up no more than RangeMaxVerses.
      const int count = std::min(item.LastIndex - item.FirstIndex + 1, HtmlPages::RangeMaxVerses);
      // With 490 verses taken, an item counting 12 would pass 500 and is left out. The break ends
      // the items and FCapped ends the search, but items of this reference taken before it are
      // still kept below.
      if (FRefs.size() >= static_cast<size_t>(ClipMaxReferences) || verses + count > ClipMaxVerses) {
        FCapped = true;
        break;
      }
      verses += count;
      ref.Items.push_back(item);
    }
    if (!ref.Items.empty()) FRefs.push_back(std::move(ref));
  }
  return FMatches;
}

// With no references LastIndex() is -1, and the outer max makes the current index 0.
void TClipboardReferences::SetCurrentIndex(int index) {
  FCurrent = std::max(0, std::min(index, LastIndex()));
}

// Applies the item's Shift and writes the corrected value back, so that steps beyond an end do not
// pile up and have to be undone one by one.
void TClipboardReferences::ShownRange(int i, int j, int& from, int& to) {
  TClipRef& ref = FRefs.at(static_cast<size_t>(i));
  TClipRefItem& item = ref.Items.at(static_cast<size_t>(j));
  const int bookFirst = std::max(1, GlobalUtils::BookFirstVerse(ref.Book));
  const int bookLast = std::min(static_cast<int>(BibleVerses), BookLastVerse(ref.Book));
  if (item.First <= 0) {
    const int chapter = GlobalUtils::ChapterIndex(ref.Book, item.Chapter);
    // A whole chapter is bounded by the Bible and not by its book, so stepping on from a book's
    // last chapter shows the first of the next.
    const int shown = std::max(1, std::min(chapter + item.Shift, static_cast<int>(BibleChapters)));
    item.Shift = shown - chapter;
    from = GlobalUtils::ChapterFirstVerse(shown);
    to = from + VerseCounts[shown] - 1;
    return;
  }
  int l = item.FirstIndex + item.Shift;
  int m = item.LastIndex + item.Shift;
  // Both ends move together to keep the range's length: in a book starting at 101, item 105-107
  // with Shift -6 gives 99-101, which becomes 101-103 with Shift -4.
  if (l < bookFirst) {
    m += bookFirst - l;
    l = bookFirst;
  }
  // The same at the other end: in a book ending at 200 that item with Shift 95 gives 200-202,
  // which becomes 198-200 with Shift 93.
  if (m > bookLast) {
    l -= m - bookLast;
    m = bookLast;
  }
  l = std::max(l, bookFirst);
  item.Shift = l - item.FirstIndex;
  from = l;
  to = item.LastIndex == item.FirstIndex ? l : m;
}

// Uses the found chapter and verses and ignores Shift, so the heading stays the same while the
// items below it are stepped.
std::string TClipboardReferences::FormatReference(const std::string& bookName, const TClipRef& ref) {
  std::string s = bookName + " ";
  int chapter = -1;
  for (size_t k = 0; k < ref.Items.size(); ++k) {
    const TClipRefItem& item = ref.Items[k];
    // Items of one chapter are joined by a comma without repeating the chapter: 5:3-5, 5:9 and
    // chapter 6 give "5:3-5,9; 6".
    if (k > 0) s += item.Chapter == chapter ? "," : "; ";
    if (item.Chapter != chapter) {
      s += Num(item.Chapter);
      if (item.First > 0) s += ":";
    }
    if (item.First > 0) {
      s += Num(item.First);
      if (item.Last != item.First) s += "-" + Num(item.Last);
    }
    chapter = item.Chapter;
  }
  return s;
}

// Lays out a heading with its copy link, then for each item the step links, a label and the
// verses. The anchor and link names must match what the viewer scrolls to and what ParseLink
// reads.
std::string TClipboardReferences::BuildPiece(int i, TVolume& module, bool withMarkup,
                                             const std::string& copyCaption, int budget, int& verses) {
  verses = 0;
  const TClipRef& ref = FRefs[static_cast<size_t>(i)];
  if (ref.Book <= 0) return std::string();
  const bool moduleUtf8 = ModuleNeedsUtf8(module);
  std::string piece;
  try {
    piece = "<table width=100% cellspacing=0 cellpading=0><tr><td nowrap width=100%><a name=v_" + Num(i) + ">";
    piece += "<b>" + Utf8(HtmlEscape(FormatReference(Books[ref.Book].DisplayName, ref))) + "</b>";
    // The matched text is escaped because it comes from another program's copy, and converted from
    // 1253, unlike the captions and book names beside it.
    piece += "&nbsp;<font color=999999>(" + Utils::CodePageToUtf8(HtmlEscape(ref.Text), ClipboardCodePage) +
             ")</font><br>";
    // Copying concerns the whole reference, but ParseLink wants an item number; 0 is valid because
    // Find keeps no reference without items.
    piece += "</td><td nowrap>[<a href=c" + Num(i) + "_0><font size=-1>" + Utf8(HtmlEscape(copyCaption)) +
             "</font></a>]</td></tr></table>";
    for (int j = 0; j < static_cast<int>(ref.Items.size()); ++j) {
      int l = 0, m = 0;
      // Comes before the tests of item.Shift below, since it may correct the shift, even to 0.
      ShownRange(i, j, l, m);
      const TClipRefItem& item = ref.Items[static_cast<size_t>(j)];
      const std::string id = Num(i) + "_" + Num(j);
      std::string label;
      if (item.First <= 0) {
        // The label is taken from the verses shown, as a stepped chapter may lie in another book
        // than ref.Book.
        const int chapter = GlobalUtils::VerseToChapter(l);
        label = Utf8(HtmlEscape(Books[GlobalUtils::ChapterToBook(chapter)].DisplayName)) + ":" +
                Num(GlobalUtils::ChapterNumber(chapter));
      } else {
        const int lc = GlobalUtils::VerseToChapter(l);
        label = Num(GlobalUtils::ChapterNumber(lc)) + ":" + Num(GlobalUtils::VerseNumber(l));
        if (m != l) {
          const int mc = GlobalUtils::VerseToChapter(m);
          label += "-";
          // A stepped range can run over a chapter's end, and then reads like "3:36-4:2".
          if (mc != lc) label += Num(GlobalUtils::ChapterNumber(mc)) + ":";
          label += Num(GlobalUtils::VerseNumber(m));
        }
      }
      piece += "<a href=p" + id + "><font face=courier><b>&lt;</b></font></a>";
      piece += "<font size=-1 color=#990000>";
      if (item.Shift != 0) piece += "<a href=r" + id + ">";
      piece += label + "</font>";
      if (item.Shift != 0) piece += "</a>";
      piece += "<a href=n" + id + "><font face=courier><b>&gt;</b></font></a>&nbsp;";
      // Steps can make an item longer (a chapter of 2 verses stepped to one
      // of 176): the page's bound holds all the same.
      const int room = budget - verses;
      const int count = std::min(m - l + 1, HtmlPages::RangeMaxVerses);
      // An item lies in one chapter: the text holds all of it or none.
      const bool held = module.HasVerse(l);
      const bool cut = held && count > room;
      if (!held) {
        // As the text's own page says: bare verse numbers would say nothing.
        piece += "<i>" + Utf8(HtmlEscape(LangMessage("rc_no_verses_in_bible"))) + "</i>";
      } else if (room > 0) {
        // With l at 100, 12 verses wanted and room for 5, last is 104. With no room left the
        // branch is skipped and the item shows just its label and the dots.
        const int last = l + (cut ? room : count) - 1;
        std::string text = HtmlPages::BuildVerseRangeHtml(l, last == l ? 0 : last, module, false, withMarkup);
        if (!moduleUtf8) text = Utf8(text);
        if (item.Shift != 0) text = "<font color=green>" + text + "</font>";
        piece += text;
        verses += last - l + 1;
      }
      if (cut) piece += " ...";
      if (j + 1 < static_cast<int>(ref.Items.size())) piece += "<br>";
    }
  } catch (...) {
    // The caller adds this number to the page's total, so a block that failed must not take room
    // from the others.
    verses = 0;
    return std::string(); // a reference that cannot be built is left out
  }
  return piece;
}

// Blocks that came out empty are skipped. With none left the result is an empty string rather than
// an empty page, which tells the viewer to stay hidden.
std::string TClipboardReferences::JoinPieces() const {
  std::string body;
  for (const std::string& piece : FPieces) {
    if (piece.empty()) continue;
    if (!body.empty()) body += "<p>";
    body += piece;
  }
  if (body.empty()) return std::string();
  return "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"></head>"
         "<body background=\"_body_img.bmp\" marginheight=2 marginwidth=2>" +
         body + "</body></html>";
}

// References take from the verse budget in order: after 480 verses the next block may show 20. One
// that gets no room still has its heading and links.
std::string TClipboardReferences::BuildHtml(TVolume& module, bool withMarkup, const std::string& copyCaption) {
  FPieces.assign(FRefs.size(), std::string());
  FPieceVerses.assign(FRefs.size(), 0);
  int used = 0;
  for (int i = 0; i < Count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    FPieces[k] = BuildPiece(i, module, withMarkup, copyCaption, ClipMaxVerses - used, FPieceVerses[k]);
    used += FPieceVerses[k];
  }
  return JoinPieces();
}

std::string TClipboardReferences::RebuildReference(int i, TVolume& module, bool withMarkup,
                                                   const std::string& copyCaption) {
  // Until a page was built for the present references there are no blocks to keep, so everything
  // is built.
  if (FPieces.size() != FRefs.size() || i < 0 || i >= Count()) return BuildHtml(module, withMarkup, copyCaption);
  const size_t k = static_cast<size_t>(i);
  // The block's own old verses are given back before its new budget is worked out, so the page as
  // a whole stays within ClipMaxVerses.
  const int others = ShownVerses() - FPieceVerses[k];
  FPieces[k] = BuildPiece(i, module, withMarkup, copyCaption, ClipMaxVerses - others, FPieceVerses[k]);
  return JoinPieces();
}

int TClipboardReferences::ShownVerses() const {
  int verses = 0;
  for (int v : FPieceVerses) verses += v;
  return verses;
}

// Takes "n2_0" apart into kind 'n', reference 2 and item 0. On false, i and j may already have
// been overwritten and must not be used.
bool TClipboardReferences::ParseLink(const std::string& link, char& kind, int& i, int& j) const {
  if (link.size() < 4 || !std::strchr("cnpr", link[0])) return false;
  const size_t bar = link.find('_');
  if (bar == std::string::npos) return false;
  try {
    size_t used = 0;
    const std::string a = link.substr(1, bar - 1), b = link.substr(bar + 1);
    i = std::stoi(a, &used);
    // stoi stops at the first character that is no digit, so "2x" is caught by its length; an
    // empty or too large number throws.
    if (used != a.size()) return false;
    j = std::stoi(b, &used);
    if (used != b.size()) return false;
  } catch (...) {
    return false;
  }
  // i is checked first because the test of j indexes FRefs with it.
  if (i < 0 || i >= Count() || j < 0 || j >= static_cast<int>(FRefs[static_cast<size_t>(i)].Items.size())) return false;
  kind = link[0];
  return true;
}

void TClipboardReferences::Step(int i, int j, int delta) {
  FRefs.at(static_cast<size_t>(i)).Items.at(static_cast<size_t>(j)).Shift += delta;
  int l = 0, m = 0;
  ShownRange(i, j, l, m); // corrects the shift at once
}

void TClipboardReferences::ResetShift(int i, int j) {
  FRefs.at(static_cast<size_t>(i)).Items.at(static_cast<size_t>(j)).Shift = 0;
}

// Goes by ShownRange and not by the page's blocks, so stepped verses are copied as stepped, and an
// item the page cuts short is copied in full.
std::string TClipboardReferences::CopyText(int i, TVolume& module) {
  std::string text;
  // at() throws for an index that names no reference.
  const int items = static_cast<int>(FRefs.at(static_cast<size_t>(i)).Items.size());
  for (int j = 0; j < items; ++j) {
    int l = 0, m = 0;
    ShownRange(i, j, l, m);
    // Plain text, as every copy of verses gives it: the module's tags turned
    // into markup would show as such wherever the reader pastes it.
    for (int v = l; v <= m; ++v)
      if (module.HasVerse(v)) text += Filters::StripTags(module.GetVerse(v, false, module.IsUnicode(), false)) + " ";
  }
  return text;
}

TPoint PlaceClipboardViewer(int placement, const TRect& work, int width, int height, TPoint mouse,
                            TPoint current) {
  switch (placement) {
  case 1: return {work.Left, work.Bottom - height};
  case 2: return {work.Right - width, work.Top};
  case 3: return {work.Left, work.Top};
  // Pulled back so that it ends inside the work area: with the right edge at 1000 and a width of
  // 300, a mouse at 900 gives 700.
  case 4: return {std::min(mouse.X, work.Right - width), std::min(mouse.Y + 5, work.Bottom - height)};
  case 5: return {current.X, current.Y + height > work.Bottom ? work.Bottom - height : current.Y};
  default: return {work.Right - width, work.Bottom - height};
  }
}
