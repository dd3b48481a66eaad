// TPcreRegExp: the 8-bit regular expressions of module search, reference
// recognition and the clipboard viewer, over the PCRE library. Optional
// character tables built for a code page fold accented letters into their
// plain forms, so that a search typed without accents finds every form.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Component.h"

struct pcre_callout_block;

// Members of the option sets, in the order of the sets' bits.
enum TCompileOption : int {
  coAnchored,
  coCaseless,
  coDollarEndOnly,
  coDotAll,
  coExtended,
  coExtra,
  coMultiline,
  coUnGreedy,
  coUtf8,
};
enum TMatchOption : int { moAnchored, moNotBol, moNotEol, moNotEmpty };
// Bit (1 << member) of each member in the set.
using TCompileOptions = uint32_t;
using TMatchOptions = uint32_t;
constexpr TCompileOptions CompileOptionSet(std::initializer_list<TCompileOption> members) {
  TCompileOptions set = 0;
  for (TCompileOption m : members) set |= 1u << m;
  return set;
}
constexpr TMatchOptions MatchOptionSet(std::initializer_list<TMatchOption> members) {
  TMatchOptions set = 0;
  for (TMatchOption m : members) set |= 1u << m;
  return set;
}

class TPcreRegExp : public TComponent {
  LEXARO_CLASS(TPcreRegExp)

public:
  explicit TPcreRegExp(TComponent* owner = nullptr);
  ~TPcreRegExp() override;

  // Compile whenever Pattern or an option changes; switching it on compiles.
  bool AutoCompile() const { return FAutoCompile; }
  void SetAutoCompile(bool on);
  // Study after compiling; switching it on studies the compiled pattern.
  bool AutoStudy() const { return FAutoStudy; }
  void SetAutoStudy(bool on);
  // Keep the positions of the captured groups; off keeps the whole match only.
  bool CaptureSubstrings() const { return FCaptureSubstrings; }
  void SetCaptureSubstrings(bool on);

  TCompileOptions CompileOptions() const;
  void SetCompileOptions(TCompileOptions options);
  TMatchOptions MatchOptions() const;
  void SetMatchOptions(TMatchOptions options);
  // PCRE's own option bits; 5 (caseless, dot-all) and 0 at first.
  int CompileOptionBits() const { return FCompileBits; }
  void SetCompileOptionBits(int bits);
  int MatchOptionBits() const { return FMatchBits; }
  void SetMatchOptionBits(int bits);

  const std::string& Pattern() const { return FPattern; }
  // A different text recompiles when AutoCompile, else drops the compiled pattern.
  void SetPattern(const std::string& pattern);

  // Character tables of LocaleCodePage with the fold letters applied.
  // Raises Exception when the fold letters differ in length.
  bool UserLocale() const { return FUserLocale; }
  void SetUserLocale(bool on);
  // The code page whose letters the tables describe; 0 (the start) is the
  // system's, the code page of the user's 8-bit text. A module's search
  // names the module's own.
  unsigned LocaleCodePage() const { return FLocaleCodePage; }
  void SetLocaleCodePage(unsigned codePage);
  const std::string& LocaleCharsFrom() const { return FCharsFrom; }
  const std::string& LocaleCharsTo() const { return FCharsTo; }
  // From[k] reads as To[k]. Rebuilds the tables when there are any.
  void SetLocaleChars(const std::string& from, const std::string& to);

  // PCRE's version text.
  static std::string Version();

  // Drops what was compiled and compiles Pattern (studying it when
  // AutoStudy). False when compiling or studying fails; ErrorText and
  // ErrorOffset then tell why.
  bool Compile();
  bool Compiled() const { return FCode != nullptr; }
  const std::string& ErrorText() const { return FErrorText; }
  int ErrorOffset() const { return FErrorOffset; }

  // The text to match. The component reads it in place: the caller keeps it
  // alive while matching and reading results.
  void SetSubject(std::string_view subject);
  // The map each subject byte goes through before PCRE sees it (the fold
  // letters); null when the subject is matched as it is.
  const std::array<unsigned char, 256>* SubjectMap() const;
  // SetSubject, with mapped the subject already put through SubjectMap()
  // by the caller and kept alive with it: a search that matches many
  // patterns over one long text maps it once. A mapped text of another
  // length, or a map changed afterwards, and the component maps its own.
  void SetSubject(std::string_view subject, std::string_view mapped);
  // Matches only within [from, to) of the subject, as if that part were the
  // whole subject ("^", lookbehind and the like see nothing outside it);
  // positions stay those of the whole subject. SetSubject widens it again.
  // Lets a search fold a long subject once and then match its parts.
  void SetSubjectRange(size_t from, size_t to);
  // Matches from the 1-based position. Above 0: a match (1 + the number of
  // groups set); -1 no match (also without a compiled pattern or past the
  // subject's end); other negative values are PCRE's errors, such as a
  // pattern that would backtrack too deeply.
  int MatchFrom(int start);
  // Sets Pattern when it differs (compiling it), then the subject, then MatchFrom.
  int Match(const std::string& pattern, std::string_view subject, int start);
  int LastResult() const { return FResult; }
  // Counts the steps of matching from here on (each item of the pattern
  // the matcher tries at a place, backtracking included), and MatchFrom
  // gives up with StepBudgetSpent once more than budget were taken in all;
  // 0 stops counting. The count depends only on pattern, options and text,
  // never on the machine's speed. A plain text found without PCRE takes
  // no steps; so do the places PCRE's start-up scan passes over.
  void SetStepBudget(uint64_t budget);
  uint64_t StepBudget() const { return FStepCount.Budget; }
  uint64_t StepsTaken() const { return FStepCount.Taken; }
  static constexpr int StepBudgetSpent = -9; // PCRE_ERROR_CALLOUT
  // The most steps of backtracking (calls of PCRE's matcher) one MatchFrom
  // may take: a few milliseconds, where an ordinary pattern over a verse
  // takes a few hundred. Past it MatchFrom gives PCRE's match limit error.
  static constexpr unsigned long MatchStepLimit = 1000000;
  // The pattern is plain text, found by comparing characters alone: a match
  // never holds a character the pattern does not (a NUL in particular), and
  // does not depend on the text around it.
  bool PlainText() const { return FLiteral; }
  // How a plain text compares: each byte of pattern and subject is put
  // through the map (fold letters, then the lower-case table when
  // caseless), and a match is where the mapped bytes are equal. Made for
  // every compiled pattern.
  const std::array<unsigned char, 256>& PlainTextMap() const { return FLiteralMap; }
  const std::string& MappedPlainText() const { return FLiteralText; }
  // The bytes of which every match holds one (the pattern's required
  // character, and its other case when caseless), as PCRE sees the subject
  // (after SubjectMap()); empty when the pattern requires none or its other
  // case is not known here.
  std::string RequiredBytes() const;
  // Texts of which every match holds one, each put through PlainTextMap():
  // where none of them stands in the subject so mapped, nothing matches.
  // Found by the wide engine's analysis (TWideRegex::RequiredTexts) of the
  // pattern as PCRE compiled it. Empty when the pattern needs none, uses
  // syntax the two engines read differently, or requires a character that
  // PCRE may also take as a byte the map keeps apart from it.
  std::vector<std::string> RequiredTexts() const;

  // The last match: its text, its 0-based start and the offset just after it.
  std::string GetMatchedText() const { return GetSubstring(0); }
  int GetMatchStart() const { return GetSubstringStart(0); }
  int GetMatchEnd() const;
  // Captured group index (0 the whole match): its text (empty when unset)
  // and 0-based start (-1 when unset).
  std::string GetSubstring(int index) const;
  int GetSubstringStart(int index) const;

private:
  void Changed(); // an option or the pattern changed
  void BuildTables();
  void FreeCode();
  void SizeOffsets();
  bool GroupSet(int index) const;
  bool CompileCounted();
  static int CountStep(pcre_callout_block* block);

  struct TStepCount {
    uint64_t Taken = 0;
    uint64_t Budget = 0;
  };
  TStepCount FStepCount;

  struct TCompiled;
  std::unique_ptr<TCompiled> FCompiled;
  void* FCode = nullptr; // the compiled pattern, owned by FCompiled
  std::vector<int> FOffsets;
  int FGroups = 0;
  // Locale tables in PCRE's layout, and the byte map of the fold letters
  // applied to pattern and subject (PCRE's first-character and repeat
  // shortcuts look past the lower-case table).
  std::vector<unsigned char> FTables;
  std::array<unsigned char, 256> FFoldMap{};
  bool FFolds = false;
  // A pattern of plain characters is found without PCRE, by the same
  // comparison: each byte through FLiteralMap (fold letters, then the
  // lower-case table when caseless). Searches for a word run over whole
  // Bibles, and PCRE's set-up per call would cost more than the scan.
  bool FLiteral = false;
  std::string FLiteralText; // mapped
  std::array<size_t, 256> FLiteralShift{}; // by mapped byte
  std::array<unsigned char, 256> FLiteralMap{};
  const unsigned char* FCompiledTables = nullptr; // the tables the compiled pattern uses
  void PrepareLiteral(const void* code);
  std::string FoldedPattern() const; // as PCRE compiles it
  int FindLiteral(int start);
  std::string FPattern;
  std::string_view FSubject;
  size_t FRangeFrom = 0;
  size_t FRangeTo = 0;
  std::string FFoldedSubject;
  std::string_view FFolded; // the subject mapped: FFoldedSubject or the caller's
  bool FSubjectFolded = false;
  int FResult = -1;
  std::string FErrorText;
  int FErrorOffset = 0;
  int FCompileBits = 5;
  int FMatchBits = 0;
  bool FAutoCompile = true;
  bool FAutoStudy = true;
  bool FCaptureSubstrings = true;
  bool FUserLocale = false;
  unsigned FLocaleCodePage = 0;
  std::string FCharsFrom;
  std::string FCharsTo;
};
