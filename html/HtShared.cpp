/*
 * Helpers the HTML engine builds on: wide-string searches, address and number conversion, tag
 * attributes, link targets and the buffers that carry text with its source positions. Source bytes
 * gather in a TCharCollection, one position per byte; TokenObj::AppendBytes turns such a run into
 * UTF-16 with one position per unit, so in both classes the text and position arrays must stay
 * equally long. TAttributeList looks attributes up by code and derives class, id and parsed style
 * on request. Link numbers come from one counter shared by the whole engine, which keeps the runs
 * of separate links apart.
 */
#include "html/HtShared.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "html/HtCssParser.h"
#include "html/HtSymbols.h"
#include "html/HtStyles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

// ---- Wide strings -------------------------------------------------------------

const wchar_t* WideFindChar(const wchar_t* text, wchar_t ch) {
  if (!text) return nullptr;
  for (;; ++text) {
    if (*text == ch) return text;
    if (*text == 0) return nullptr;
  }
}

const wchar_t* WideFindLastChar(const wchar_t* text, wchar_t ch) {
  if (!text) return nullptr;
  const wchar_t* found = nullptr;
  for (; *text; ++text)
    if (*text == ch) found = text;
  return found;
}

const wchar_t* WideFindSub(const wchar_t* text, const wchar_t* sub) {
  // An empty sub is no match here, whereas WidePos reports it at position 1.
  if (!text || !sub || !*sub) return nullptr;
  size_t n = std::wcslen(sub), len = std::wcslen(text);
  if (n > len) return nullptr;
  for (size_t i = 0; i + n <= len; ++i)
    if (std::wmemcmp(text + i, sub, n) == 0) return text + i;
  return nullptr;
}

// One-based, so that 0 can mean no match: "b" in "abc" gives 2.
int WidePos(std::wstring_view sub, std::wstring_view text) {
  size_t p = text.find(sub);
  return p == std::wstring_view::npos ? 0 : static_cast<int>(p) + 1;
}

bool WideEqual(std::wstring_view a, std::wstring_view b) { return a == b; }

std::wstring WideTrim(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return std::wstring(s.substr(b, e - b));
}

std::wstring WideToUpper(std::wstring_view s) {
  std::wstring r(s);
  if (!r.empty()) CharUpperBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

// The system call maps in place, so the result is as long as s; the layout's search needs that,
// since it uses an index in the lowered text as an offset in the section.
std::wstring WideToLower(std::wstring_view s) {
  std::wstring r(s);
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

int TextExtent(const ThtFontInfo& font, std::wstring_view text, int count) {
  if (count <= 0) return 0;
  return HtMeasurer().TextWidth(font, text.substr(0, static_cast<size_t>(count)));
}

int FitTextCount(const ThtFontInfo& font, std::wstring_view text, int count, int maxExtent, int& extent) {
  extent = 0;
  if (count <= 0 || maxExtent <= 0) return 0;
  return HtMeasurer().FitCount(font, text.substr(0, static_cast<size_t>(count)), maxExtent, extent);
}

// ---- Addresses ------------------------------------------------------------------

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
} // namespace

// Works in place and gives up at the first malformed escape, with the rest left as written:
// "a%20b%zz%20" becomes "a b%zz%20".
void DecodePercentEscapes(std::string& text) {
  size_t from = 0;
  for (;;) {
    size_t p = text.find('%', from);
    // A "%" in the first place, or without two characters after it, ends it.
    if (p == std::string::npos || p == 0 || p + 2 >= text.size()) return;
    int hi = HexDigit(text[p + 1]), lo = HexDigit(text[p + 2]);
    if (hi < 0 || lo < 0) return;
    text.replace(p, 3, 1, static_cast<char>(hi * 16 + lo));
    // Past the decoded byte, so nothing is decoded twice: "a%2541" becomes "a%41", not "aA".
    from = p + 1;
  }
}

std::string UrlToDosPath(std::string_view address) {
  std::string s(address);
  DecodePercentEscapes(s);
  if (s.find('/') != std::string::npos) {
    std::string lower = LowerCase(s);
    // The three-slash form has to be tried first: it also contains the shorter one, whose removal
    // would leave a slash in front of the drive.
    size_t p = lower.find("file:///");
    if (p != std::string::npos)
      s.erase(p, 8);
    else if ((p = lower.find("file://")) != std::string::npos)
      s.erase(p, 7);
  }
  for (char& c : s) {
    if (c == '|') c = ':';
    else if (c == '/') c = '\\';
  }
  return s;
}

std::string UrlToFilePath(std::string_view address, std::string_view root) {
  std::string path = Trim(UrlToDosPath(address));
  // Only a path with a single leading backslash is put under root: "\img\a.gif" with root "C:\web"
  // gives "C:\web\img\a.gif", while "\\server\x", relative paths and drive paths come back as
  // converted.
  if (!path.empty() && !root.empty() && path[0] == '\\' && !(path.size() > 1 && path[1] == '\\') &&
      !(path.size() > 1 && path[1] == ':'))
    path = std::string(root) + path;
  return path;
}

// ---- Decimal numbers --------------------------------------------------------------

bool ReadDecimalPrefix(std::string_view text, double& value, size_t& used, bool stopAtE) {
  // Digits gather in mantissa and the place of the point in scale, a power of ten applied once at
  // the end: "-12.5e1x" gives mantissa 125 and scale -1 + 1 = 0, so -125 with used 7. Without a
  // digit the result is false and neither output is written.
  size_t i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double mantissa = 0;
  int digits = 0, scale = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    // From 1e300 on the mantissa takes no more digits: those before the point only raise scale,
    // those after it are dropped.
    if (mantissa < 1e300) mantissa = mantissa * 10 + (text[i] - '0');
    else ++scale;
    ++i;
    ++digits;
  }
  if (i < n && text[i] == '.') {
    size_t j = i + 1;
    int frac = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') {
      if (mantissa < 1e300) {
        mantissa = mantissa * 10 + (text[j] - '0');
        --scale;
      }
      ++j;
      ++frac;
    }
    if (frac > 0 || digits > 0) {
      i = j;
      digits += frac;
    }
  }
  if (digits == 0) return false;
  if (!stopAtE && i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool eneg = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) eneg = text[j++] == '-';
    // The "e" is taken only with a digit after it, so "2em" ends after the 2 with used 1.
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      int e = 0;
      while (j < n && text[j] >= '0' && text[j] <= '9') {
        // Stops growing after six digits, so a long exponent cannot overflow the int.
        if (e < 100000) e = e * 10 + (text[j] - '0');
        ++j;
      }
      scale += eneg ? -e : e;
      i = j;
    }
  }
  if (scale > 400) scale = 400;
  if (scale < -400) scale = -400;
  double v = mantissa * std::pow(10.0, scale);
  if (!std::isfinite(v)) v = std::numeric_limits<double>::max();
  value = negative ? -v : v;
  used = i;
  return true;
}

bool ReadDecimal(std::string_view text, double& value) {
  size_t used = 0;
  return ReadDecimalPrefix(text, value, used, false) && used == text.size();
}

int MulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  int64_t p = a * b;
  bool negative = (p < 0) != (c < 0);
  // Divides magnitudes and puts the sign back afterwards: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7
  // gives -4.
  int64_t q = (std::abs(p) + std::abs(c) / 2) / std::abs(c);
  return static_cast<int>(std::clamp<int64_t>(negative ? -q : q, INT_MIN, INT_MAX));
}

int RoundToInt(double value) {
  if (std::isnan(value)) return 0;
  // The bounds are tested first because casting a double outside the range of int is undefined.
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(std::nearbyint(value));
}

// ---- Attributes ---------------------------------------------------------------------

TAttributeList::~TAttributeList() = default;

void TAttributeList::ClearAttributes() {
  FCachedID.clear();
  Clear();
}

bool TAttributeList::FindAttribute(int code, TAttribute*& attribute) const {
  for (const auto& a : *this)
    if (a->Code == code) {
      attribute = a.get();
      return true;
    }
  return false;
}

const TAttribute* TAttributeList::Find(int code) const {
  TAttribute* a = nullptr;
  return FindAttribute(code, a) ? a : nullptr;
}

std::unique_ptr<TStringList> TAttributeList::ToNameValueList() const {
  auto list = std::make_unique<TStringList>();
  for (const auto& a : *this) list->Add(a->Name + "=" + a->Value);
  return list;
}

std::string TAttributeList::GetClass() const {
  const TAttribute* a = Find(HtAttrClass);
  return a ? LowerCase(a->Value) : std::string();
}

std::string TAttributeList::GetID() {
  // The lower-cased id is kept after the first lookup, so a later change of the attribute does not
  // show until ClearAttributes. A missing or empty id is looked up again at each call.
  if (!FCachedID.empty()) return FCachedID;
  const TAttribute* a = Find(HtAttrId);
  if (a) FCachedID = LowerCase(a->Value);
  return FCachedID;
}

std::string TAttributeList::GetTitle() const {
  const TAttribute* a = Find(HtAttrTitle);
  return a ? a->Value : std::string();
}

TProperties* TAttributeList::GetStyle() {
  const TAttribute* a = Find(HtAttrStyle);
  if (!a) return nullptr;
  // With a STYLE present each call parses anew and frees the result before it, so an earlier
  // pointer must not be used after the next call.
  FStyleProps = std::make_unique<TProperties>();
  ParseStyleAttribute(a->Value, *FStyleProps);
  return FStyleProps.get();
}

// ---- Link targets -----------------------------------------------------------------

namespace {
int GLinkCounter = 10;
}

int TUrlTarget::NextLinkNumber() { return GLinkCounter++; }

// Each call draws a new number, even for the same address, so two links to one page stay apart
// where font runs are matched by LinkNumber.
void TUrlTarget::SetLink(std::string url, std::string target) {
  URL = std::move(url);
  Target = std::move(target);
  LinkNumber = NextLinkNumber();
}

void TUrlTarget::ClearLink() {
  URL.clear();
  Target.clear();
  LinkNumber = 0;
  TabIndex = 0;
}

// ---- Byte and token buffers -----------------------------------------------------------

namespace {
// Code pages whose bytes below 0x80 are ASCII, so that a run of such bytes
// needs no system call.
bool AsciiCompatible(unsigned codePage) {
  // UTF-7 (65000) does not belong here, because it writes other characters with plain ASCII bytes.
  switch (codePage) {
  case 0: case 874: case 932: case 936: case 949: case 950: case 1361: case 65001:
    return true;
  default:
    return (codePage >= 1250 && codePage <= 1258) || (codePage >= 28591 && codePage <= 28605);
  }
}
} // namespace

TCharCollection::TCharCollection() {
  FBytes.reserve(300);
  FPositions.reserve(300);
}

void TCharCollection::AppendByte(char byte, int position) {
  FBytes.push_back(byte);
  FPositions.push_back(position);
}

void TCharCollection::AppendCollection(const TCharCollection& other) {
  FBytes += other.FBytes;
  FPositions.insert(FPositions.end(), other.FPositions.begin(), other.FPositions.end());
}

// The room stays for the next run.
void TCharCollection::ClearAll() {
  FBytes.clear();
  FPositions.clear();
}

TokenObj::TokenObj() {
  FCodes.reserve(300);
  FPositions.reserve(300);
}

void TokenObj::AppendCode(wchar_t code, int position) {
  FCodes.push_back(code);
  FPositions.push_back(position);
}

void TokenObj::AppendText(std::wstring_view text, int position) {
  for (wchar_t c : text) AppendCode(c, position);
}

namespace {
// Length in bytes of the character that starts at p.
size_t CharLength(unsigned codePage, const std::string& s, size_t p) {
  unsigned char c = static_cast<unsigned char>(s[p]);
  // A lead byte at the very end of the run counts as one byte, so the walk in AppendBytes does not
  // step past the end.
  if (c >= 0x80 && IsDBCSLeadByteEx(codePage, c) && p + 1 < s.size()) return 2;
  return 1;
}
} // namespace

void TokenObj::AppendBytes(const TCharCollection& collection, unsigned codePage) {
  // The cheap cases come first: plain ASCII is widened, UTF-8 brings its own table of character
  // starts, and in other code pages equal counts are taken as one unit per byte. Only what remains
  // is walked character by character.
  if (collection.Count() == 0) return;
  const std::string& raw = collection.Bytes();
  if (AsciiCompatible(codePage) &&
      std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Widened in place: appending the bytes as a range of another
    // character type would build a temporary string of them first.
    size_t at = FCodes.size();
    FCodes.resize(at + raw.size());
    std::copy(raw.begin(), raw.end(), FCodes.begin() + static_cast<std::ptrdiff_t>(at));
    FPositions.insert(FPositions.end(), collection.Positions().begin(), collection.Positions().end());
    return;
  }
  const std::vector<int>& pos = collection.Positions();
  if (codePage == CP_UTF8) {
    // Broken sequences become U+FFFD and the text after them is kept, each
    // unit at the source position of the byte its character starts at.
    std::vector<size_t> starts;
    std::wstring wide = Utf8ToWide(raw, &starts);
    FCodes += wide;
    for (size_t start : starts) FPositions.push_back(pos[start]);
    return;
  }
  std::wstring wide = BytesToWide(codePage, raw);
  if (wide.size() == static_cast<size_t>(collection.Count())) {
    FCodes += wide;
    FPositions.insert(FPositions.end(), pos.begin(), pos.end());
    return;
  }
  // Multi-byte characters: each unit gets the position of the byte its
  // character starts at; a surrogate pair shares one.
  const std::string& bytes = collection.Bytes();
  // b is the byte where the current character starts. In code page 932 the bytes 41 88 9F at
  // positions 10, 11 and 12 make two units, "A" at 10 and a kanji at 11.
  size_t b = 0;
  for (size_t u = 0; u < wide.size(); ++u) {
    if (b >= bytes.size()) return;
    AppendCode(wide[u], pos[b]);
    if (wide[u] >= 0xD800 && wide[u] <= 0xDBFF && u + 1 < wide.size()) AppendCode(wide[++u], pos[b]);
    b += CharLength(codePage, bytes, b);
  }
}

void TokenObj::ClearToken() {
  FCodes.clear();
  FPositions.clear();
}


std::wstring BytesToWide(unsigned codePage, std::string_view text) {
  if (text.empty()) return std::wstring();
  if (AsciiCompatible(codePage) &&
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::wstring(text.begin(), text.end());
  if (codePage == CP_UTF8) return Utf8ToWide(text);
  int len = static_cast<int>(text.size());
  std::wstring out(text.size(), L'\0');
  int n = MultiByteToWideChar(codePage, 0, text.data(), len, out.data(), len);
  if (n <= 0) n = MultiByteToWideChar(CP_ACP, 0, text.data(), len, out.data(), len);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string WideToBytes(unsigned codePage, std::wstring_view text) {
  if (text.empty()) return std::string();
  int len = static_cast<int>(text.size());
  std::string out(text.size() * 3 + 1, '\0');
  int room = static_cast<int>(out.size());
  int n = WideCharToMultiByte(codePage, 0, text.data(), len, out.data(), room, nullptr, nullptr);
  if (n <= 0) n = WideCharToMultiByte(CP_ACP, 0, text.data(), len, out.data(), room, nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}
