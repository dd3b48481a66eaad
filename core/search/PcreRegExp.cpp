// TPcreRegExp over PCRE 8: compile and study, matching from a position,
// captured groups, and character tables of a code page with fold letters.
#include "core/search/PcreRegExp.h"

#include <pcre.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/regex/WideRegex.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

namespace {

// PCRE 8's table layout: lower-case map, flip-case map, ten class bitmaps,
// character types.
constexpr size_t kLowerCase = 0;
constexpr size_t kFlipCase = 256;
constexpr size_t kClassBits = 512;
constexpr size_t kClassBitsLength = 320;
constexpr size_t kCharTypes = kClassBits + kClassBitsLength;
constexpr size_t kTablesLength = kCharTypes + 256;
enum : size_t {
  cbSpace = 0,
  cbXDigit = 32,
  cbDigit = 64,
  cbUpper = 96,
  cbLower = 128,
  cbWord = 160,
  cbGraph = 192,
  cbPrint = 224,
  cbPunct = 256,
  cbControl = 288,
};
enum : unsigned char {
  ctypeSpace = 0x01,
  ctypeLetter = 0x02,
  ctypeDigit = 0x04,
  ctypeXDigit = 0x08,
  ctypeWord = 0x10,
  ctypeMeta = 0x80,
};

// PCRE's option bits of the set members, in member order.
constexpr int kCompileBits[] = {PCRE_ANCHORED,   PCRE_CASELESS, PCRE_DOLLAR_ENDONLY,
                                PCRE_DOTALL,     PCRE_EXTENDED, PCRE_EXTRA,
                                PCRE_MULTILINE,  PCRE_UNGREEDY, PCRE_UTF8};
constexpr int kMatchBits[] = {PCRE_ANCHORED, PCRE_NOTBOL, PCRE_NOTEOL, PCRE_NOTEMPTY};

template <size_t N>
uint32_t BitsToSet(int bits, const int (&table)[N]) {
  uint32_t set = 0;
  for (size_t i = 0; i < N; ++i)
    if (bits & table[i]) set |= 1u << i;
  return set;
}

template <size_t N>
int SetToBits(uint32_t set, const int (&table)[N]) {
  int bits = 0;
  for (size_t i = 0; i < N; ++i)
    if (set & (1u << i)) bits |= table[i];
  return bits;
}

// The classes of one byte, as the C library's classification functions
// would give them.
struct TByteClass {
  bool Alpha, Digit, Upper, Lower, Space, XDigit, Punct, Control, Graph, Print;
  unsigned char ToLower, ToUpper;
};

TByteClass AsciiClass(unsigned char c) {
  TByteClass k{};
  k.Upper = c >= 'A' && c <= 'Z';
  k.Lower = c >= 'a' && c <= 'z';
  k.Alpha = k.Upper || k.Lower;
  k.Digit = c >= '0' && c <= '9';
  k.XDigit = k.Digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  k.Space = c == ' ' || (c >= 0x09 && c <= 0x0D);
  k.Control = c < 0x20 || c == 0x7F;
  k.Graph = c > 0x20 && c < 0x7F;
  k.Print = c >= 0x20 && c < 0x7F;
  k.Punct = k.Graph && !k.Alpha && !k.Digit;
  k.ToLower = k.Upper ? static_cast<unsigned char>(c + 32) : c;
  k.ToUpper = k.Lower ? static_cast<unsigned char>(c - 32) : c;
  return k;
}

TByteClass CodePageClass(const TCodePageChars& chars, unsigned char c) {
  // ASCII keeps the C rules, so that the pattern syntax never changes meaning.
  if (c < 0x80) return AsciiClass(c);
  const uint16_t t = chars.Types[c];
  TByteClass k{};
  k.Upper = (t & ctUpper) != 0;
  k.Lower = (t & ctLower) != 0;
  k.Alpha = (t & ctAlpha) != 0 || k.Upper || k.Lower;
  k.Digit = false; // \d stays 0-9
  k.XDigit = false;
  k.Space = (t & ctSpace) != 0;
  k.Control = (t & ctControl) != 0;
  k.Punct = (t & ctPunct) != 0;
  k.Graph = !k.Space && !k.Control && (k.Alpha || k.Punct || (t & ctDigit) != 0);
  k.Print = k.Graph || ((t & ctBlank) != 0 && !k.Control);
  k.ToLower = chars.Lower[c];
  k.ToUpper = chars.Upper[c];
  return k;
}

// The system's view of a code page, asked once per code page and thread:
// every reference lookup builds its tables anew.
const TCodePageChars& CodePageCharsOf(unsigned codePage) {
  thread_local unsigned cachedPage = 0;
  thread_local bool cached = false;
  thread_local TCodePageChars chars;
  if (!cached || cachedPage != codePage) {
    GetCodePageChars(codePage, chars);
    cachedPage = codePage;
    cached = true;
  }
  return chars;
}

std::vector<unsigned char> MakeTables(unsigned codePage) {
  const TCodePageChars& chars = CodePageCharsOf(codePage == 0 ? SystemCodePage() : codePage);
  std::vector<unsigned char> t(kTablesLength, 0);
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const TByteClass k = CodePageClass(chars, c);
    t[kLowerCase + i] = k.ToLower;
    t[kFlipCase + i] = k.Lower ? k.ToUpper : k.ToLower;
    const auto bit = [&](size_t map) { t[kClassBits + map + i / 8] |= static_cast<unsigned char>(1u << (i & 7)); };
    if (k.Digit) bit(cbDigit);
    if (k.Upper) bit(cbUpper);
    if (k.Lower) bit(cbLower);
    if (k.Alpha || k.Digit || c == '_') bit(cbWord);
    if (k.Space) bit(cbSpace);
    if (k.XDigit) bit(cbXDigit);
    if (k.Graph) bit(cbGraph);
    if (k.Print) bit(cbPrint);
    if (k.Punct) bit(cbPunct);
    if (k.Control) bit(cbControl);
    unsigned char type = 0;
    if (k.Space) type |= ctypeSpace;
    if (k.Alpha) type |= ctypeLetter;
    if (k.Digit) type |= ctypeDigit;
    if (k.XDigit) type |= ctypeXDigit;
    if (k.Alpha || k.Digit || c == '_') type |= ctypeWord;
    // As the library's own table builder: NUL counts among the meta characters.
    if (c == 0 || std::strchr("\\*+?{^.$|()[", c) != nullptr) type |= ctypeMeta;
    t[kCharTypes + i] = type;
  }
  return t;
}

// How deep PCRE's matcher may recurse: its frames live on the thread's stack,
// and a pattern such as "(a|b)*" over a long verse must end with an error,
// not overflow it.
unsigned long RecursionLimit() {
  static const unsigned long limit = [] {
    constexpr long kStackBudget = 256 * 1024;
    // PCRE tells its frame size when asked with these arguments.
    const int frame = -pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
    return static_cast<unsigned long>(std::max<long>(200, kStackBudget / std::max(frame, 64)));
  }();
  return limit;
}

// True when the wide engine reads the pattern as PCRE does wherever the
// characters every match takes are concerned: plain characters, classes
// of plain characters and ranges, groups, alternatives, repeats, anchors
// and the escapes both read alike. Conservative: other escapes (such as
// "\z", a plain "z" to the wide engine), "(?" and "(*" constructs, POSIX
// classes, class escapes inside a class (whose sets differ) and any "{"
// but a counted repeat after something rule the pattern out.
bool ReadAlikeByWideEngine(std::string_view p) {
  const auto alnum = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  const auto digits = [&](size_t& j) {
    const size_t from = j;
    while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
    return j > from;
  };
  bool inSet = false;
  size_t setFirst = 0; // where a "]" is a member, not the end
  bool repeatable = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      if (++i >= p.size()) return false;
      const auto e = static_cast<unsigned char>(p[i]);
      if (alnum(e) && (inSet || std::strchr("bBdDsSwWAZ", e) == nullptr)) return false;
      repeatable = true;
      continue;
    }
    if (inSet) {
      if (c == '[') return false;
      if (c == ']' && i > setFirst) inSet = false;
      continue;
    }
    if (c == '[') {
      inSet = true;
      setFirst = i + 1 < p.size() && p[i + 1] == '^' ? i + 2 : i + 1;
    } else if (c == '(' && i + 1 < p.size() && (p[i + 1] == '?' || p[i + 1] == '*')) {
      return false;
    } else if (c == '{') {
      size_t j = i + 1;
      if (!repeatable || !digits(j)) return false;
      if (j < p.size() && p[j] == ',') {
        ++j;
        digits(j);
      }
      if (j >= p.size() || p[j] != '}') return false;
      i = j;
    }
    repeatable = c != '(' && c != '|';
  }
  return !inSet;
}

constexpr unsigned long kMatchLimit = TPcreRegExp::MatchStepLimit;

} // namespace

struct TPcreRegExp::TCompiled {
  pcre* Code = nullptr;
  pcre_extra* Study = nullptr;
  pcre_extra Limits{}; // used when there is no study data
  // The pattern compiled again with a callout before each of its items,
  // which counts the steps; made when a step budget is first set.
  pcre* Counted = nullptr;
  pcre_extra* CountedStudy = nullptr;
  pcre_extra CountedLimits{};
  ~TCompiled() {
    if (CountedStudy) pcre_free_study(CountedStudy);
    if (Counted) pcre_free(Counted);
    if (Study) pcre_free_study(Study);
    if (Code) pcre_free(Code);
  }
  const pcre_extra* Extra() const { return Study ? Study : &Limits; }
  const pcre_extra* CountedExtra() const { return CountedStudy ? CountedStudy : &CountedLimits; }
};

namespace {

void SetLimits(pcre_extra& extra) {
  extra.flags |= PCRE_EXTRA_MATCH_LIMIT_RECURSION | PCRE_EXTRA_MATCH_LIMIT;
  extra.match_limit_recursion = RecursionLimit();
  extra.match_limit = kMatchLimit;
}

} // namespace

LEXARO_CLASS_IMPL(TPcreRegExp, TComponent) {
  props.Boolean("AutoCompile", &TPcreRegExp::AutoCompile, &TPcreRegExp::SetAutoCompile);
  props.Boolean("AutoStudy", &TPcreRegExp::AutoStudy, &TPcreRegExp::SetAutoStudy);
  props.Boolean("CaptureSubstrings", &TPcreRegExp::CaptureSubstrings, &TPcreRegExp::SetCaptureSubstrings);
  props.Integer("CompileOptionBits", &TPcreRegExp::CompileOptionBits, &TPcreRegExp::SetCompileOptionBits);
  props.Integer("MatchOptionBits", &TPcreRegExp::MatchOptionBits, &TPcreRegExp::SetMatchOptionBits);
  props.String("Pattern", &TPcreRegExp::Pattern, &TPcreRegExp::SetPattern);
  props.Boolean("UserLocale", &TPcreRegExp::UserLocale, &TPcreRegExp::SetUserLocale);
  props.String("Version", [](const TPcreRegExp&) { return TPcreRegExp::Version(); });
}

TPcreRegExp::TPcreRegExp(TComponent* owner) : TComponent(owner) {}

TPcreRegExp::~TPcreRegExp() = default;

void TPcreRegExp::Changed() {
  if (FAutoCompile) Compile();
  else FreeCode();
}

void TPcreRegExp::SetAutoCompile(bool on) {
  FAutoCompile = on;
  if (on) Compile();
}

void TPcreRegExp::SetAutoStudy(bool on) {
  FAutoStudy = on;
  if (on && FCompiled && FCompiled->Code && !FCompiled->Study) {
    const char* error = nullptr;
    FCompiled->Study = pcre_study(FCompiled->Code, PCRE_STUDY_EXTRA_NEEDED, &error);
    if (FCompiled->Study) SetLimits(*FCompiled->Study);
  }
}

void TPcreRegExp::SetCaptureSubstrings(bool on) {
  FCaptureSubstrings = on;
  SizeOffsets();
}

TCompileOptions TPcreRegExp::CompileOptions() const { return BitsToSet(FCompileBits, kCompileBits); }

void TPcreRegExp::SetCompileOptions(TCompileOptions options) { SetCompileOptionBits(SetToBits(options, kCompileBits)); }

TMatchOptions TPcreRegExp::MatchOptions() const { return BitsToSet(FMatchBits, kMatchBits); }

void TPcreRegExp::SetMatchOptions(TMatchOptions options) { SetMatchOptionBits(SetToBits(options, kMatchBits)); }

void TPcreRegExp::SetCompileOptionBits(int bits) {
  FCompileBits = bits;
  Changed();
}

void TPcreRegExp::SetMatchOptionBits(int bits) { FMatchBits = bits; }

void TPcreRegExp::SetPattern(const std::string& pattern) {
  if (pattern == FPattern && Compiled()) return;
  FPattern = pattern;
  Changed();
}

void TPcreRegExp::SetUserLocale(bool on) {
  if (on == FUserLocale) return;
  FUserLocale = on;
  if (on) {
    BuildTables();
  } else {
    // The compiled pattern points into the tables.
    FreeCode();
    FTables.clear();
    FFolds = false;
  }
  if (FAutoCompile) Compile();
}

void TPcreRegExp::SetLocaleCodePage(unsigned codePage) {
  if (codePage == FLocaleCodePage) return;
  FLocaleCodePage = codePage;
  if (FUserLocale) {
    FreeCode();
    BuildTables();
    if (FAutoCompile) Compile();
  }
}

void TPcreRegExp::SetLocaleChars(const std::string& from, const std::string& to) {
  FCharsFrom = from;
  FCharsTo = to;
  if (FUserLocale) {
    FreeCode();
    BuildTables();
    if (FAutoCompile) Compile();
  }
}

void TPcreRegExp::BuildTables() {
  if (FCharsFrom.size() != FCharsTo.size())
    throw Exception("LocaleCharsFrom different from LocaleCharsTo property");
  FTables = MakeTables(FLocaleCodePage);
  // Every character whose lower-case form is a fold letter takes its plain
  // letter instead: caseless matching then takes the two for one.
  std::array<unsigned char, 256> lower{};
  std::copy_n(FTables.begin() + kLowerCase, 256, lower.begin());
  for (int i = 1; i < 256; ++i) {
    const size_t k = FCharsFrom.find(static_cast<char>(FTables[kLowerCase + i]));
    if (k != std::string::npos) FTables[kLowerCase + i] = static_cast<unsigned char>(FCharsTo[k]);
  }
  // PCRE compares a pattern's first and required characters and repeated
  // single characters through the flip-case map, not the lower-case one, so
  // the folded letters are also folded in pattern and subject beforehand.
  // One byte for one byte: offsets stay those of the caller's text.
  FFolds = false;
  // A subject folded by the map before is folded again by this one.
  FSubjectFolded = false;
  for (int i = 0; i < 256; ++i) {
    const bool folded = i >= 0x80 && FTables[kLowerCase + i] != lower[static_cast<size_t>(i)];
    FFoldMap[static_cast<size_t>(i)] = folded ? FTables[kLowerCase + i] : static_cast<unsigned char>(i);
    FFolds = FFolds || folded;
  }
}

std::string TPcreRegExp::Version() { return pcre_version(); }

void TPcreRegExp::FreeCode() {
  FLiteral = false;
  FCompiledTables = nullptr;
  FCompiled.reset();
  FCode = nullptr;
  FGroups = 0;
  FResult = -1;
}

std::string TPcreRegExp::FoldedPattern() const {
  std::string pattern = FPattern;
  if (SubjectMap())
    for (char& c : pattern) c = static_cast<char>(FFoldMap[static_cast<unsigned char>(c)]);
  return pattern;
}

bool TPcreRegExp::Compile() {
  FreeCode();
  FErrorText.clear();
  FErrorOffset = 0;
  const std::string pattern = FoldedPattern();
  const char* error = nullptr;
  int offset = 0;
  auto compiled = std::make_unique<TCompiled>();
  compiled->Code = pcre_compile(pattern.c_str(), FCompileBits, &error, &offset,
                                FUserLocale && !FTables.empty() ? FTables.data() : nullptr);
  if (!compiled->Code) {
    FErrorText = error ? error : "";
    FErrorOffset = offset;
    return false;
  }
  SetLimits(compiled->Limits);
  if (FAutoStudy) {
    compiled->Study = pcre_study(compiled->Code, PCRE_STUDY_EXTRA_NEEDED, &error);
    if (error) {
      FErrorText = error;
      return false;
    }
    if (compiled->Study) SetLimits(*compiled->Study);
  }
  PrepareLiteral(compiled->Code);
  int groups = 0;
  pcre_fullinfo(compiled->Code, nullptr, PCRE_INFO_CAPTURECOUNT, &groups);
  FGroups = groups;
  FCompiled = std::move(compiled);
  FCode = FCompiled->Code;
  SizeOffsets();
  return true;
}

std::string TPcreRegExp::RequiredBytes() const {
  if (!FCode) return {};
  const pcre* code = static_cast<const pcre*>(FCode);
  int required = -1;
  if (pcre_fullinfo(code, nullptr, PCRE_INFO_LASTLITERAL, &required) != 0 || required < 0 || required > 255) return {};
  std::string bytes(1, static_cast<char>(required));
  if (FCompileBits & PCRE_CASELESS) {
    // A letter beyond ASCII changes case through Unicode's tables in UTF-8.
    if ((FCompileBits & PCRE_UTF8) && required >= 0x80) return {};
    const unsigned char* tables = FUserLocale && !FTables.empty() ? FTables.data() : nullptr;
    if (!tables) pcre_fullinfo(code, nullptr, PCRE_INFO_DEFAULT_TABLES, &tables);
    if (!tables) return {};
    const char other = static_cast<char>(tables[kFlipCase + static_cast<size_t>(required)]);
    if (other != bytes[0]) bytes += other;
  }
  return bytes;
}

std::vector<std::string> TPcreRegExp::RequiredTexts() const {
  // Options under which the wide engine's reading of the pattern holds.
  constexpr int kReadAlike = PCRE_CASELESS | PCRE_DOTALL | PCRE_MULTILINE | PCRE_UNGREEDY | PCRE_DOLLAR_ENDONLY;
  if (!FCode || !FCompiledTables || (FCompileBits & ~kReadAlike) != 0) return {};
  const std::string pattern = FoldedPattern();
  if (!ReadAlikeByWideEngine(pattern)) return {};
  std::wstring expression;
  for (const char c : pattern) expression += static_cast<wchar_t>(static_cast<unsigned char>(c));
  std::vector<std::wstring> found;
  try {
    TWideRegex regex;
    regex.SetExpression(expression);
    regex.SwitchModifier(rmI, true);
    found = regex.RequiredTexts();
  } catch (const Exception&) {
    return {}; // syntax the wide engine does not take
  }
  // The bytes PCRE may take for a character c of the pattern: those the
  // fold letters turn into c or its other case, and those whose lower case
  // (after the fold) is c's. A required character is looked for through
  // the map only when the map gives all of them as it gives c: a code
  // page's tables may give a letter an other case whose lower case is
  // another letter (as Unicode gives the dotless i). The texts give A-Z as
  // a-z: both cases are asked for.
  const unsigned char* lower = FCompiledTables + kLowerCase;
  const unsigned char* flip = FCompiledTables + kFlipCase;
  const std::array<unsigned char, 256>* fold = SubjectMap();
  const auto takenAlike = [&](unsigned char c, unsigned char as) {
    for (int i = 0; i < 256; ++i) {
      const unsigned char s = fold ? (*fold)[static_cast<size_t>(i)] : static_cast<unsigned char>(i);
      if ((s == c || s == flip[c] || lower[s] == lower[c]) && FLiteralMap[static_cast<size_t>(i)] != FLiteralMap[as])
        return false;
    }
    return true;
  };
  std::vector<std::string> texts;
  for (const std::wstring& text : found) {
    std::string bytes;
    for (const wchar_t c : text) {
      if (static_cast<unsigned>(c) > 0xFF) return {};
      const auto b = static_cast<unsigned char>(c);
      if (!takenAlike(b, b) || (b >= 'a' && b <= 'z' && !takenAlike(static_cast<unsigned char>(b - 32), b))) return {};
      bytes += static_cast<char>(FLiteralMap[b]);
    }
    if (std::find(texts.begin(), texts.end(), bytes) == texts.end()) texts.push_back(bytes);
  }
  return texts;
}

void TPcreRegExp::SizeOffsets() {
  // Without captured groups the whole match is still kept.
  const int pairs = FCaptureSubstrings ? FGroups + 1 : 1;
  FOffsets.assign(static_cast<size_t>(pairs) * 3, -1);
  FResult = -1;
}

void TPcreRegExp::SetSubject(std::string_view subject) {
  FSubject = subject;
  FRangeFrom = 0;
  FRangeTo = subject.size();
  FResult = -1;
  FSubjectFolded = false;
}

const std::array<unsigned char, 256>* TPcreRegExp::SubjectMap() const {
  return FUserLocale && FFolds && !(FCompileBits & PCRE_UTF8) ? &FFoldMap : nullptr;
}

void TPcreRegExp::SetSubject(std::string_view subject, std::string_view mapped) {
  SetSubject(subject);
  if (mapped.size() == subject.size()) {
    FFolded = mapped;
    FSubjectFolded = true;
  }
}

void TPcreRegExp::SetSubjectRange(size_t from, size_t to) {
  FRangeTo = std::min(to, FSubject.size());
  FRangeFrom = std::min(from, FRangeTo);
  FResult = -1;
}

void TPcreRegExp::PrepareLiteral(const void* code) {
  FLiteral = false;
  // The tables the compiled pattern uses: ours, or the library's own.
  const unsigned char* tables = nullptr;
  pcre_fullinfo(static_cast<const pcre*>(code), nullptr, PCRE_INFO_DEFAULT_TABLES, &tables);
  FCompiledTables = FUserLocale && !FTables.empty() ? FTables.data() : tables;
  const unsigned char* lower = FCompileBits & PCRE_CASELESS ? FCompiledTables : nullptr;
  const bool fold = FUserLocale && FFolds;
  for (int i = 0; i < 256; ++i) {
    unsigned char c = fold ? FFoldMap[static_cast<size_t>(i)] : static_cast<unsigned char>(i);
    if (lower) c = lower[kLowerCase + c];
    FLiteralMap[static_cast<size_t>(i)] = c;
  }
  // Only options that leave a plain text meaning "these characters".
  const int other = FCompileBits & ~(PCRE_CASELESS | PCRE_DOTALL | PCRE_MULTILINE | PCRE_UNGREEDY |
                                     PCRE_DOLLAR_ENDONLY | PCRE_EXTRA);
  if (FPattern.empty() || other != 0) return;
  static constexpr std::string_view kSpecial("\\^$.[]|()?*+{}\0", 15);
  if (FPattern.find_first_of(kSpecial) != std::string::npos) return;
  if ((FCompileBits & PCRE_CASELESS) && !lower) return;
  FLiteralText = FPattern;
  for (char& c : FLiteralText) c = static_cast<char>(FLiteralMap[static_cast<unsigned char>(c)]);
  const size_t m = FLiteralText.size();
  FLiteralShift.fill(m);
  for (size_t k = 0; k + 1 < m; ++k) FLiteralShift[static_cast<unsigned char>(FLiteralText[k])] = m - 1 - k;
  FLiteral = true;
}

int TPcreRegExp::FindLiteral(int start) {
  // Horspool's search over the mapped bytes: the byte under the pattern's
  // last position tells how far the pattern can move on.
  const auto* s = reinterpret_cast<const unsigned char*>(FSubject.data());
  const size_t n = FRangeTo;
  const auto* p = reinterpret_cast<const unsigned char*>(FLiteralText.data());
  const size_t m = FLiteralText.size();
  const unsigned char* map = FLiteralMap.data();
  size_t i = static_cast<size_t>(start - 1);
  if (m > n || i > n - m) return PCRE_ERROR_NOMATCH;
  const unsigned char lastByte = p[m - 1];
  for (const size_t last = n - m; i <= last;) {
    const unsigned char c = map[s[i + m - 1]];
    if (c == lastByte) {
      size_t k = 0;
      while (k + 1 < m && map[s[i + k]] == p[k]) ++k;
      if (k + 1 == m) {
        FOffsets[0] = static_cast<int>(i);
        FOffsets[1] = static_cast<int>(i + m);
        return 1;
      }
    }
    i += FLiteralShift[c];
  }
  return PCRE_ERROR_NOMATCH;
}

int TPcreRegExp::MatchFrom(int start) {
  FResult = PCRE_ERROR_NOMATCH;
  if (!FCompiled || start < 1 || static_cast<size_t>(start - 1) < FRangeFrom ||
      static_cast<size_t>(start - 1) > FRangeTo || FSubject.size() > static_cast<size_t>(INT32_MAX))
    return FResult;
  // Match options that change what a plain word matches go to PCRE.
  if (FLiteral && (FMatchBits & ~(PCRE_NOTBOL | PCRE_NOTEOL | PCRE_NOTEMPTY)) == 0) {
    FResult = FindLiteral(start);
    return FResult;
  }
  const bool fold = SubjectMap() != nullptr;
  if (fold && !FSubjectFolded) {
    FFoldedSubject.assign(FSubject);
    for (char& c : FFoldedSubject) c = static_cast<char>(FFoldMap[static_cast<unsigned char>(c)]);
    FFolded = FFoldedSubject;
    FSubjectFolded = true;
  }
  const std::string_view text = fold ? FFolded : FSubject;
  const int from = static_cast<int>(FRangeFrom);
  const bool counted = FStepCount.Budget > 0 && CompileCounted();
  int rc = pcre_exec(counted ? FCompiled->Counted : FCompiled->Code, counted ? FCompiled->CountedExtra() : FCompiled->Extra(),
                     text.data() + from, static_cast<int>(FRangeTo) - from, start - 1 - from, FMatchBits,
                     FOffsets.data(), static_cast<int>(FOffsets.size()));
  // 0: more groups were set than the vector holds; those it holds are valid.
  if (rc == 0) rc = static_cast<int>(FOffsets.size() / 3);
  if (from > 0)
    for (size_t i = 0; rc > 0 && i < static_cast<size_t>(rc) * 2 && i < FOffsets.size(); ++i)
      if (FOffsets[i] >= 0) FOffsets[i] += from;
  FResult = rc;
  return rc;
}

int TPcreRegExp::CountStep(pcre_callout_block* block) {
  auto* count = static_cast<TStepCount*>(block->callout_data);
  return count && ++count->Taken > count->Budget ? StepBudgetSpent : 0;
}

void TPcreRegExp::SetStepBudget(uint64_t budget) {
  FStepCount.Budget = budget;
  FStepCount.Taken = 0;
}

bool TPcreRegExp::CompileCounted() {
  if (FCompiled->Counted) return true;
  // Set once, before any pattern with callouts runs; no other pattern has any.
  static const bool installed = [] {
    pcre_callout = &TPcreRegExp::CountStep;
    return true;
  }();
  (void)installed;
  const std::string pattern = FoldedPattern();
  const char* error = nullptr;
  int offset = 0;
  FCompiled->Counted = pcre_compile(pattern.c_str(), FCompileBits | PCRE_AUTO_CALLOUT, &error, &offset,
                                     FUserLocale && !FTables.empty() ? FTables.data() : nullptr);
  if (!FCompiled->Counted) return false;
  SetLimits(FCompiled->CountedLimits);
  if (FAutoStudy) {
    FCompiled->CountedStudy = pcre_study(FCompiled->Counted, PCRE_STUDY_EXTRA_NEEDED, &error);
    if (FCompiled->CountedStudy) SetLimits(*FCompiled->CountedStudy);
  }
  pcre_extra& extra = FCompiled->CountedStudy ? *FCompiled->CountedStudy : FCompiled->CountedLimits;
  extra.flags |= PCRE_EXTRA_CALLOUT_DATA;
  extra.callout_data = &FStepCount;
  return true;
}

int TPcreRegExp::Match(const std::string& pattern, std::string_view subject, int start) {
  if (pattern != FPattern || !Compiled()) {
    FPattern = pattern;
    Changed();
  }
  SetSubject(subject);
  return MatchFrom(start);
}

bool TPcreRegExp::GroupSet(int index) const {
  return FResult > 0 && index >= 0 && index < FResult && static_cast<size_t>(index) < FOffsets.size() / 3 &&
         FOffsets[static_cast<size_t>(index) * 2] >= 0;
}

int TPcreRegExp::GetMatchEnd() const { return GroupSet(0) ? FOffsets[1] : -1; }

std::string TPcreRegExp::GetSubstring(int index) const {
  if (!GroupSet(index)) return std::string();
  const int from = FOffsets[static_cast<size_t>(index) * 2];
  const int to = FOffsets[static_cast<size_t>(index) * 2 + 1];
  return std::string(FSubject.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

int TPcreRegExp::GetSubstringStart(int index) const {
  return GroupSet(index) ? FOffsets[static_cast<size_t>(index) * 2] : -1;
}
