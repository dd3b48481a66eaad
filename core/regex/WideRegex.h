// TWideRegex: the engine's own regular expressions over 16-bit text. An
// expression compiles (lazily, at the first match) into a compact program of
// 16-bit units that a backtracking matcher runs; the whole match and up to 14
// groups are reported as 1-based positions and lengths in the input.
// The code unit 0 ends both the expression and the input.
//
// The matcher's recursion is bounded (MaxMatchDepth) and so is its work per
// search (a step budget that grows with the input), so that neither a deep
// nor an explosive backtracking search can overflow the stack or hang: both
// raise EWideRegex instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

class EWideRegex : public Exception {
public:
  EWideRegex(std::string message, int errorNumber, int errorPosition)
      : Exception(std::move(message)), FErrorNumber(errorNumber), FErrorPosition(errorPosition) {}
  const char* ClassName() const noexcept override { return "EWideRegex"; }
  int ErrorNumber() const noexcept { return FErrorNumber; }
  // Characters from the start of the expression to where compiling stopped;
  // 0 for errors outside compilation.
  int ErrorPosition() const noexcept { return FErrorPosition; }

private:
  int FErrorNumber;
  int FErrorPosition;
};

// Error codes: compile errors below 1000, execution errors from 1000.
enum : int {
  reeOk = 0,
  reeCompNullArgument = 100,
  reeCompRegexpTooBig = 101,
  reeCompParseRegTooManyBrackets = 102,
  reeCompParseRegUnmatchedBrackets = 103,
  reeCompParseRegUnmatchedBrackets2 = 104,
  reeCompParseRegJunkOnEnd = 105,
  rePlusStarOperandCouldBeEmpty = 106,
  reeNestedSQP = 107,
  reeBadHexDigit = 108,
  reeInvalidRange = 109,
  reeParseAtomTrailingBackSlash = 110,
  reeNoHexCodeAfterBSlashX = 111,
  reeHexCodeAfterBSlashXTooBig = 112,
  reeUnmatchedSqBrackets = 113,
  reeInternalUrp = 114,
  reeQPSBFollowsNothing = 115,
  reeTrailingBackSlash = 116,
  reeRarseAtomInternalDisaster = 119,
  reeBRACESArgTooBig = 122,
  reeBracesMinParamGreaterMax = 124,
  reeUnclosedComment = 125,
  reeComplexBracesNotImplemented = 126,
  reeUrecognizedModifier = 127,
  reeBadLinePairedSeparator = 128,
  reeRegRepeatCalledInappropriately = 1000,
  reeMatchPrimMemoryCorruption = 1001,
  reeMatchPrimCorruptedPointers = 1002,
  reeNoExpression = 1003,
  reeCorruptedProgram = 1004,
  reeNoInputStringSpecified = 1005,
  reeOffsetMustBeGreaterThen0 = 1006,
  reeExecNextWithoutExec = 1007,
  reeGetInputStringWithoutInputString = 1008,
  reeDumpCorruptedOpcode = 1011,
  reeModifierUnsupported = 1013,
  reeLoopStackExceeded = 1014,
  reeLoopWithoutEntry = 1015,
  reeMatchTooDeep = 1016,       // recursion past MaxMatchDepth
  reeMatchTooComplex = 1017,    // step budget of one search used up
  reeInputStringTooLong = 1018, // positions are 32-bit
  reeStepBudgetSpent = 1019,    // the steps allowed to a run of searches used up
  reeBadPCodeImported = 2000,
};

// Modifier indexes for SwitchModifier.
enum : int { rmI = 1, rmR = 2, rmS = 3, rmG = 4, rmM = 5, rmX = 6 };

// The default case inverter: A-Z and a-z swap case, every other character
// (everything from 0x80 on included) stays as it is.
wchar_t InvertAsciiCase(wchar_t c);

using TCaseInverter = std::function<wchar_t(wchar_t)>;

class TWideRegex : public TObject {
public:
  LEXARO_CLASS_NAME(TWideRegex)
  static constexpr int MaxGroups = 14;         // groups 1..14; 0 is the whole match
  static constexpr int MaxMatchDepth = 4000;   // nested matcher calls of one attempt
  static constexpr int LoopStackMax = 10;      // nested counted loops

  TWideRegex();
  ~TWideRegex() override;
  TWideRegex(const TWideRegex&) = delete;
  TWideRegex& operator=(const TWideRegex&) = delete;

  const std::wstring& Expression() const { return FExpression; }
  // The same text again keeps a compiled program; anything else drops it.
  void SetExpression(std::wstring_view expression);

  // index 1..6 = i, r, s, g, m, x (rmI..rmX); other indexes raise code 1013.
  // Takes effect at the next match, which recompiles.
  void SwitchModifier(int index, bool on);
  bool Modifier(int index) const;

  const std::wstring& SpaceSet() const { return FSpaceSet; }
  void SetSpaceSet(std::wstring_view chars);
  const std::wstring& WordSet() const { return FWordSet; }
  void SetWordSet(std::wstring_view chars);
  const std::wstring& LineBreakSet() const { return FLineBreakSet; }
  void SetLineBreakSet(std::wstring_view chars);
  // Two different characters, or nothing; anything else raises code 128.
  std::wstring LinePairedSeparator() const;
  void SetLinePairedSeparator(std::wstring_view pair);
  void SetCaseInverter(TCaseInverter inverter);

  const std::wstring& InputString() const { return FInput; }
  void SetInputString(std::wstring_view input);

  bool Exec(std::wstring_view input);
  bool ExecNext();
  bool ExecPos(int offset = 1);
  // Counts the matcher's steps over every search from here on, and a
  // search raises reeStepBudgetSpent once more than budget were taken in
  // all; 0 stops counting. Each search keeps its own bound besides
  // (reeMatchTooComplex). The count depends only on expression and input.
  void SetStepBudget(int64_t budget);
  // The bound of the last search on its own: a base and so many steps per
  // character from its start to the input's end.
  int64_t SearchStepLimit() const { return FStepLimit; }
  int64_t StepsTaken() const { return FStepsBefore + FSteps; }

  // 1-based start and length of match index (0 = whole match, 1..14 the
  // groups); -1 for an index outside 0..14, no input, or a group that took
  // no part in the match.
  int MatchStart(int index) const;
  int MatchLength(int index) const;

  // Compiles the expression with the owner's modifiers now; errors raise
  // EWideRegex and leave no program.
  void CompileExpression();

  // Texts of which every match holds one, with A-Z given as a-z: where none
  // of them stands (A-Z and a-z compared alike), nothing matches. Taken from
  // the runs of characters every match takes one after another, a run
  // through a small class standing for each of its texts; of each top-level
  // alternative, its longest run. Empty when an alternative has no run, and
  // with a case inverter of the caller's own. Compiles first.
  static constexpr size_t MostRequiredTexts = 16;
  std::vector<std::wstring> RequiredTexts();

  virtual std::string ErrorText(int code) const;
  [[noreturn]] virtual void RaiseError(int code);

private:
  struct TCompiler;
  friend struct TCompiler;

  [[noreturn]] void Fail(int code);
  bool Prepare();
  bool TryAt(int pos);
  bool MatchPrim(int node);
  int RegRepeat(int node, int max);
  bool IsWordChar(wchar_t c) const;
  bool IsSpaceChar(wchar_t c) const;
  bool IsLineBreak(wchar_t c) const;
  bool AtLineStart(int pos) const;
  bool AtLineEnd(int pos) const;
  wchar_t Invert(wchar_t c) const { return FCaseInverter ? FCaseInverter(c) : InvertAsciiCase(c); }
  void ClearMatches();
  void DropProgram();

  // Match positions are indexes into FInput (FInput[FInputEnd] is the
  // terminating NUL); -1 means none.
  int FStartP[MaxGroups + 1];
  int FEndP[MaxGroups + 1];
  int32_t FLoopStack[LoopStackMax + 1];
  int FLoopIndex = 0;

  // Search hints of the present program.
  wchar_t FFirstChar = 0;
  bool FHasFirstChar = false;
  bool FAnchored = false;
  int FMust = -1;   // unit index of the required literal, -1 for none
  int FMustLen = 0;

  int FPos = 0;      // current input position
  int FInputEnd = 0; // position of the terminating NUL
  int FDepth = 0;
  int64_t FSteps = 0;
  int64_t FStepLimit = 0;
  int64_t FStepBudget = 0;     // over a run of searches; 0: none
  int64_t FStepsBefore = 0;    // taken by the searches before this one
  bool FBudgetBinds = false;   // FStepLimit is what is left of the budget

  int FCompilePos = 0; // parse position while compiling, for error messages
  bool FCompiling = false;

  bool FCompiled = false;
  std::vector<uint16_t> FProgram;
  std::wstring FExpression;
  bool FHasInput = false;
  std::wstring FInput; // FInput[FInputEnd] is its terminating NUL

  int FModifiers = 0;
  int FProgModifiers = 0;

  std::wstring FSpaceSet;
  std::wstring FWordSet;
  std::wstring FLineBreakSet;
  TCaseInverter FCaseInverter;
  bool FPairAssigned = false;
  wchar_t FPairHead = 0;
  wchar_t FPairTail = 0;
};
