// Verse references: recognising them in free text, reading them as verse
// ranges, finding books by typed names, suggesting verses for a partly typed
// reference, numerals, and the reference marks of notes.
#include "core/search/References.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/pages/PageText.h"
#include "core/search/PcreRegExp.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Book number prefix (1, 2, 3, Greek alpha to gamma, I to III), the book's
// name, then Arabic chapter and verse numbers, or chains of Roman chapter
// numerals followed by chains of Greek alphabetic ones. Greek letters are
// bytes of code page 1253.
const char* const kReferencePattern =
    "\\ *([123\xE1\xE2\xE3\xC1\xC2\xC3]?|[Ii]{1,3})[\\ '\\.]?\\ {0,5}(?![Ii]{1,3}\\w{2})(\\w{2,20})\\.?\\ {0,5}"
    "((\\d{1}[\\d\\ \\,\\-\\;\\:\\.]*)|(("
    "((c?)(x[lc]|l?x{0,3})(i[xv]|v?i{0,3}))"
    "(?![ivxlc]{1})"
    "\\ {0,5}[\\:\\.\\;]{0,1}[\\d\\ \\,\\-\\;\\.]*"
    ")*"
    ")"
    "(("
    "(\xF1?(\xF1|(\xF3\xF4|\xF2\xF4|[\xE1-\xE8\xF2\xF3])|([\xE9-\xF0\xA5](\xF3\xF4|\xF2\xF4|[\xE1-\xE8\xF2\xF3])?))'?)"
    "(?=[\\ ,-;:\\.]|\\z)"
    "\\ {0,5}[\\:\\.\\;]{0,1}[\\d\\ \\,\\-\\;\\.]*"
    ")*"
    "))";
// One ";"-separated piece: chapter, separator, verses.
const char* const kRomanChapter = "([ivxlc]+)([\\:\\.]?)(.*)";
const char* const kGreekChapter = "([\xE1-\xF1\xF3\xF2\xF4\xA5\\']+)([\\:\\.]?)(.*)";
const char* const kArabicChapter = "(\\d+)([\\:\\.]?)(.*)";
const char* const kGreekNumeral =
    "^(\xF1?)((\xF1)|(\xF3\xF4|\xF2\xF4|[\xE1-\xE8\xF2\xF3])|(([\xE9-\xF0\xA5])(\xF3\xF4|\xF2\xF4|[\xE1-\xE8\xF2\xF3])?))'?$";
const char* const kNoteLink = "(<\\s*a\\s+href\\s*=\\s*[#\\|\\.\\?\\;\\:]\\s*>([^<>]{2,35})</a>)|(\\#([^<>]{2,35})\\|)";
// The tens 10..90 and the units 1..9 of the Greek numerals (6 is sigma).
const char* const kGreekTens = "\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xA5";
const char* const kGreekUnits = "\xE1\xE2\xE3\xE4\xE5\xF3\xE6\xE7\xE8";
constexpr char kRho = '\xF1';
constexpr char kSigma = '\xF3';

// A component as the reference patterns use it: the user's character
// tables without fold letters; caseless and dot-all unless told otherwise.
void Prepare(TPcreRegExp& regex, const char* pattern, TCompileOptions options = CompileOptionSet({coCaseless, coDotAll})) {
  regex.SetAutoCompile(false);
  regex.SetUserLocale(true);
  regex.SetCompileOptions(options);
  regex.SetPattern(pattern);
  regex.SetAutoCompile(true);
}

// Small Greek letters for the capitals of code page 1253.
char GreekLower(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0xC1 && b <= 0xD9 && b != 0xD2 ? static_cast<char>(b + 0x20) : c;
}

bool IsLetter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}

int ChaptersOf(int book) { return book >= 1 && book <= BibleBooks ? Books[book].ChapterCount : 0; }

int VersesOf(int book, int chapter) {
  const int index = GlobalUtils::ChapterIndex(book, chapter);
  return VerseCounts.InRange(index) ? VerseCounts[index] : 0;
}

// The pieces between separators; an empty last piece is dropped.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      if (start < text.size()) pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// "a-c:b": a run from verse a into chapter c (through verse b of it).
void AddAcrossChapters(int book, int chapter, int first, const std::string& end, TBRef& ref) {
  const size_t colon = end.find(':');
  const std::string chapterDigits = Utils::DigitsOnly(end.substr(0, colon));
  const std::string verseDigits = Utils::DigitsOnly(end.substr(colon + 1));
  if (chapterDigits.empty()) {
    Utils::AddRefItem(chapter, first, first, ref);
    return;
  }
  int toChapter = chapterDigits.size() > 5 ? 99999 : StrToInt(chapterDigits);
  int toVerse = verseDigits.empty() ? 0 : verseDigits.size() > 5 ? 99999 : StrToInt(verseDigits);
  if (toChapter == chapter) {
    Utils::AddRefItem(chapter, first, toVerse > 0 ? toVerse : first, ref);
    return;
  }
  if (toChapter < chapter) { // a run backwards names the first verse only
    Utils::AddRefItem(chapter, first, first, ref);
    return;
  }
  // An end beyond the book's last chapter is the book's end.
  if (toChapter > ChaptersOf(book)) {
    toChapter = ChaptersOf(book);
    toVerse = 0;
  }
  Utils::AddRefItem(chapter, first, VersesOf(book, chapter), ref);
  for (int c = chapter + 1; c <= toChapter; ++c) {
    if (c < toChapter || toVerse <= 0) Utils::AddRefItem(c, 0, 0, ref);
    else Utils::AddRefItem(c, 1, toVerse, ref);
    ref.Items.back().Joined = true;
  }
}

// The chapters and verses after the book's name.
void ReadChapters(const std::string& rest, int book, TBRef& ref) {
  TPcreRegExp roman, greek, arabic, blanks;
  Prepare(roman, kRomanChapter);
  Prepare(greek, kGreekChapter);
  Prepare(arabic, kArabicChapter);
  for (const std::string& piece : SplitAt(rest, ';')) {
    int chapter = 0;
    std::string separator, verses;
    TPcreRegExp* used = nullptr;
    if (roman.Match(roman.Pattern(), piece, 1) > 0) {
      used = &roman;
      chapter = Utils::RomanToInt(roman.GetSubstring(1));
    } else if (greek.Match(greek.Pattern(), piece, 1) > 0) {
      used = &greek;
      chapter = Utils::GreekNumeralToInt(greek.GetSubstring(1));
    } else if (arabic.Match(arabic.Pattern(), piece, 1) > 0) {
      used = &arabic;
      const std::string digits = arabic.GetSubstring(1);
      // More digits than any chapter has end the reading like a chapter too high.
      chapter = digits.size() > 5 ? BibleChapters + 1 : StrToInt(digits);
    } else {
      continue;
    }
    separator = used->GetSubstring(2);
    verses = used->GetSubstring(3);
    // A book of one chapter is cited by verse, as in print: "Jude 3" is
    // verse 3 of chapter 1 ("Jude 1" alone stays the chapter).
    if (used == &arabic && separator.empty() && ChaptersOf(book) == 1 && (chapter != 1 || !Trim(verses).empty())) {
      verses = used->GetSubstring(1) + verses;
      separator = ":";
      chapter = 1;
    }
    if (chapter <= 0 || chapter > BibleChapters || chapter > ChaptersOf(book)) return;
    if (verses.empty()) {
      Utils::AddRefItem(chapter, 0, 0, ref);
      continue;
    }
    if (separator == ".") std::replace(verses.begin(), verses.end(), '.', ':');
    verses = Trim(verses);
    std::replace(verses.begin(), verses.end(), '.', ',');
    // "3 5" names verses 3 and 5.
    std::string joined;
    for (size_t i = 0; i < verses.size(); ++i) {
      if (verses[i] == ' ' && i > 0 && Utils::IsDigit(verses[i - 1])) {
        size_t j = i;
        while (j < verses.size() && verses[j] == ' ') ++j;
        if (j < verses.size() && Utils::IsDigit(verses[j])) {
          joined += ',';
          i = j - 1;
          continue;
        }
      }
      joined += verses[i];
    }
    for (const std::string& part : SplitAt(joined, ',')) {
      const size_t dash = part.find('-');
      if (dash == std::string::npos) {
        const std::string digits = Utils::DigitsOnly(part);
        if (!digits.empty() && digits.size() <= 5) Utils::AddRefItem(chapter, StrToInt(digits), StrToInt(digits), ref);
        continue;
      }
      if (dash == 0) continue;
      const std::string fromDigits = Utils::DigitsOnly(part.substr(0, dash));
      if (fromDigits.empty() || fromDigits.size() > 5) continue;
      const int first = StrToInt(fromDigits);
      const std::string end = part.substr(dash + 1);
      if (end.find(':') != std::string::npos) {
        AddAcrossChapters(book, chapter, first, end, ref);
        continue;
      }
      // "5-" names verse 5; an end of more digits than a verse has is cut below.
      const std::string toDigits = Utils::DigitsOnly(end);
      const int last = toDigits.empty() ? first : toDigits.size() > 5 ? 99999 : StrToInt(toDigits);
      Utils::AddRefItem(chapter, first, last, ref);
    }
  }
}

// The first range of a parsed reference as verse indexes (see ParseVerseRange).
bool RangeOf(const TBRef& ref, int& from, int& to) {
  from = to = 0;
  if (ref.Items.empty() || ref.Book < 1 || ref.Book > BibleBooks) return false;
  const TBRefItem& head = ref.Items.front();
  const int first = head.First == 0 ? 1 : head.First;
  from = GlobalUtils::VerseIndex(ref.Book, head.Chapter, first);
  if (from < 1) {
    from = 0;
    return false;
  }
  size_t last = 0;
  while (last + 1 < ref.Items.size() && ref.Items[last + 1].Joined) ++last;
  const TBRefItem& tail = ref.Items[last];
  const int count = VersesOf(ref.Book, tail.Chapter);
  int end = tail.First == 0 ? count : tail.Last;
  if (end <= 0) return true; // an end of verse 0 names no end
  end = std::min(end, count);
  to = GlobalUtils::VerseIndex(ref.Book, tail.Chapter, end);
  if (to < from) to = from; // a run backwards names its first verse
  return true;
}

} // namespace

// ---- books ----

int BookNameScore(const std::string& typed, const std::string& candidate) {
  if (typed.empty() || candidate.empty() || typed[0] != candidate[0]) return 0;
  if (typed.size() == 1) return 1;
  int score = 0;
  size_t pos = 1;
  for (size_t k = 1; k < typed.size(); ++k) {
    const size_t at = pos < candidate.size() ? candidate.find(typed[k], pos) : std::string::npos;
    if (at == std::string::npos) return 0;
    score += 100000 - 1000 * static_cast<int>(at + 1);
    pos = at + 1;
  }
  return score;
}

void Utils::GreekUpper(std::string& text) { GlobalUtils::FoldGreekUpper(text); }

int Utils::FindBook(const std::string& name, int minLength) {
  if (static_cast<int>(name.size()) < minLength) return -1;
  std::string folded = name;
  GreekUpper(folded);
  if (folded == "JN") return 43;
  if (folded.size() < 2) return -1;
  // Every pattern starting with the name's first letter is a candidate. A
  // window over the sorted list would depend on the locale's order, which
  // can put names such as "EZ..." or "ZE..." past its end.
  int best = 0, book = -1;
  for (int i = 0; i < BookPatternList.Count(); ++i) {
    const int score = BookNameScore(folded, BookPatternList.Strings(i));
    if (score > best) {
      best = score;
      book = static_cast<int>(reinterpret_cast<intptr_t>(BookPatternList.Objects(i)));
    }
  }
  return book;
}

// ---- references ----

void Utils::AddRefItem(int chapter, int first, int last, TBRef& ref) {
  TBRefItem item;
  item.Chapter = chapter;
  item.First = first;
  item.Last = last;
  ref.Items.push_back(item);
}

std::string Utils::RemoveDigits(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!IsDigit(c)) out += c;
  return out;
}

std::string Utils::DigitsOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (IsDigit(c)) out += c;
  return out;
}

bool Utils::IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace {

void ParseReferenceText(const std::string& trimmed, TBRef& ref) {
  using U = Utils;
  try {
    TPcreRegExp regex;
    Prepare(regex, kReferencePattern);
    if (regex.Match(regex.Pattern(), trimmed, 1) <= 0) return;
    const std::string prefix = regex.GetSubstring(1);
    const std::string name = regex.GetSubstring(2);
    const int chapterStart = regex.GetSubstringStart(3);
    int restStart = chapterStart;
    int book = U::FindBook(prefix + name, 2);
    if (book <= 0) {
      book = U::FindBook(U::RemoveDigits(prefix + name), 2);
      if (book <= 0) return;
      // "Gen1:1": the name took the chapter's digits; they belong to the chapter.
      size_t kept = name.size();
      while (kept > 0 && U::IsDigit(name[kept - 1])) --kept;
      if (kept < name.size()) restStart = regex.GetSubstringStart(2) + static_cast<int>(kept);
    }
    ref.Book = book;
    if (chapterStart < 0) return;
    // What follows the reference is no part of it ("Gen 1:1-3 and 5 more").
    const int end = regex.GetMatchEnd();
    if (end <= restStart) return;
    ReadChapters(trimmed.substr(static_cast<size_t>(restStart), static_cast<size_t>(end - restStart)), book, ref);
  } catch (const std::exception&) {
    // A number that does not convert ends the reading with what was read.
  }
}

// "Song of Solomon 2:1" as "SongofSolomon 2:1", the form of the patterns:
// blanks between letters before the first digit go.
std::string JoinNameWords(const std::string& text) {
  std::string out;
  bool digitSeen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    digitSeen = digitSeen || Utils::IsDigit(c);
    if (c == ' ' && !digitSeen && !out.empty() && IsLetter(out.back())) {
      size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      if (j < text.size() && IsLetter(text[j])) {
        i = j - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

} // namespace

void Utils::ParseReference(const std::string& text, TBRef& ref) {
  const std::string trimmed = Trim(text);
  TBRef attempt = ref;
  ParseReferenceText(trimmed, attempt);
  if (attempt.Items.size() == ref.Items.size()) {
    // A book name of several words reads only as one word.
    const std::string joined = JoinNameWords(trimmed);
    if (joined != trimmed) {
      TBRef second = ref;
      ParseReferenceText(joined, second);
      if (second.Items.size() > ref.Items.size()) {
        ref = std::move(second);
        return;
      }
    }
  }
  ref = std::move(attempt);
}

bool Utils::ParseVerseRange(const std::string& text, int& from, int& to) {
  from = to = 0;
  // "Gen 50:26-Exodus 1:1": the end names a book of its own.
  const size_t dash = text.rfind('-');
  if (dash != std::string::npos && dash > 0) {
    const std::string end = text.substr(dash + 1);
    if (std::any_of(end.begin(), end.end(), IsLetter)) {
      TBRef head, tail;
      ParseReference(text.substr(0, dash), head);
      ParseReference(end, tail);
      int headFrom = 0, headTo = 0, tailFrom = 0, tailTo = 0;
      if (RangeOf(head, headFrom, headTo) && RangeOf(tail, tailFrom, tailTo)) {
        from = headFrom;
        const int last = tailTo > 0 ? tailTo : tailFrom;
        to = last > from ? last : from;
        return true;
      }
    }
  }
  TBRef ref;
  ParseReference(text, ref);
  return RangeOf(ref, from, to);
}

// ---- numerals ----

int Utils::RomanToInt(const std::string& text) {
  const auto value = [](char c) {
    switch (c) {
    case 'I': case 'i': return 1;
    case 'V': case 'v': return 5;
    case 'X': case 'x': return 10;
    case 'L': case 'l': return 50;
    case 'C': case 'c': return 100;
    case 'D': case 'd': return 500;
    case 'M': case 'm': return 1000;
    default: return 0;
    }
  };
  int result = 0, right = 0;
  for (size_t i = text.size(); i-- > 0;) {
    const int v = value(text[i]);
    if (v == 0) return 0;
    if (v >= right) {
      result += v;
    } else {
      // V, L and D are never subtracted, nor anything from more than ten times itself.
      if (v == 5 || v == 50 || v == 500 || right > 10 * v) return 0;
      result -= v;
    }
    right = v;
  }
  return result;
}

int Utils::GreekNumeralToInt(const std::string& text) {
  TPcreRegExp regex;
  Prepare(regex, kGreekNumeral);
  if (regex.Match(regex.Pattern(), text, 1) <= 0) return 0;
  int result = 0;
  const std::string rho = regex.GetSubstring(1) + regex.GetSubstring(3);
  if (rho.size() == 1 && GreekLower(rho[0]) == kRho) result += 100;
  const std::string tens = regex.GetSubstring(6);
  if (tens.size() == 1)
    if (const char* at = std::strchr(kGreekTens, GreekLower(tens[0]))) result += 10 * static_cast<int>(at - kGreekTens + 1);
  std::string units = regex.GetSubstring(4) + regex.GetSubstring(7);
  if (units.size() == 2 || (units.size() == 1 && GreekLower(units[0]) == '\xF2')) units = std::string(1, kSigma);
  if (units.size() == 1)
    if (const char* at = std::strchr(kGreekUnits, GreekLower(units[0]))) result += static_cast<int>(at - kGreekUnits + 1);
  return result;
}

// ---- notes ----

std::string Utils::LinkNoteReferences(const std::string& html) {
  try {
    TPcreRegExp regex;
    Prepare(regex, kNoteLink, CompileOptionSet({coCaseless, coUnGreedy}));
    regex.SetSubject(html);
    std::string out;
    size_t copied = 0;
    int pos = 1;
    while (pos <= static_cast<int>(html.size()) && regex.MatchFrom(pos) > 0) {
      const int start = regex.GetMatchStart();
      const int end = regex.GetMatchEnd();
      std::string target = regex.GetSubstring(2);
      if (regex.GetSubstringStart(2) < 0) target = regex.GetSubstring(4);
      out.append(html, copied, static_cast<size_t>(start) - copied);
      // The target stands in double quotes.
      std::string quoted;
      for (char c : target) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
      out += "<a href=\"" + quoted + "\">" + target + "</a>";
      copied = static_cast<size_t>(end);
      pos = (end > start ? end : end + 1) + 1;
    }
    if (copied == 0) return html;
    out.append(html, copied, std::string::npos);
    return out;
  } catch (const std::exception&) {
    return html;
  }
}

void InstallNoteReferenceLinker(bool installed) {
  NoteReferenceLinker = installed ? &Utils::LinkNoteReferences : nullptr;
}

// ---- suggestions ----

void TVolume::FindReferences(const std::string& text, const TVolume& module, std::vector<int>& list) {
  // Name, then chapter digits, one separator and verse digits.
  size_t firstLetter = 0;
  while (firstLetter < text.size() && !IsLetter(text[firstLetter])) ++firstLetter;
  size_t nameEnd = firstLetter;
  while (nameEnd < text.size() && !Utils::IsDigit(text[nameEnd]) && text[nameEnd] != '.' && text[nameEnd] != ',')
    ++nameEnd;
  std::string name;
  for (size_t i = 0; i < nameEnd; ++i)
    if (text[i] != ' ') name += text[i];
  if (name.empty()) return;
  std::string chapterDigits, verseDigits;
  size_t i = nameEnd;
  while (i < text.size() && Utils::IsDigit(text[i])) chapterDigits += text[i++];
  if (i < text.size()) ++i; // the separator
  // The first verse only: "5:3-12" suggests verse 3, where the range begins.
  while (i < text.size() && Utils::IsDigit(text[i])) verseDigits += text[i++];
  const auto number = [](const std::string& digits) {
    return digits.empty() ? 1 : digits.size() > 5 ? 0 : StrToInt(digits);
  };
  const int chapter = number(chapterDigits);
  const int verse = number(verseDigits);
  // A book of one chapter is cited by verse: "Jude 3" is Jude 1:3.
  const auto verseIn = [&](int book) {
    if (verseDigits.empty() && ChaptersOf(book) == 1) return GlobalUtils::VerseIndex(book, 1, chapter);
    return GlobalUtils::VerseIndex(book, chapter, verse);
  };
  Utils::GreekUpper(name);

  std::vector<std::pair<int, int>> kept; // score, verse
  for (size_t length = name.size(); length >= 1; --length) {
    const std::string prefix = name.substr(0, length);
    bool scored = false;
    for (int k = 0; k < BookPatternList.Count(); ++k) {
      const int score = BookNameScore(prefix, BookPatternList.Strings(k));
      if (score <= 0) continue;
      scored = true;
      const int book = static_cast<int>(reinterpret_cast<intptr_t>(BookPatternList.Objects(k)));
      const int v = verseIn(book);
      if (v <= 0 || std::find(list.begin(), list.end(), v) != list.end() || !module.HasVerse(v)) continue;
      auto same = std::find_if(kept.begin(), kept.end(), [v](const auto& p) { return p.second == v; });
      if (same == kept.end()) kept.emplace_back(score, v);
      else if (score > same->first) same->first = score;
    }
    if (scored) break;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& p : kept) list.push_back(p.second);
}
