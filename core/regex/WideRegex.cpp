// TWideRegex: properties, the search loop with its hints, and the
// backtracking matcher over the compiled program.
#include "core/regex/WideRegex.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/regex/WideRegexProgram.h"

using namespace wregex;

namespace {

// Searches a wide string with a compiled expression by backtracking. Setters keep the expression
// and the character sets and drop the program when one of these changes; Prepare compiles again at
// the next search. ExecPos uses hints to rule out hopeless starts, then calls TryAt from left to
// right, which runs MatchPrim over the nodes. Group marks are kept zero-based in FStartP and FEndP
// and reported one-based. Input must be set before ExecPos, and ExecNext needs a match to continue
// from. Limits on steps and nesting end a runaway search with an exception.
constexpr int RegexModR = 0x02, RegexModS = 0x04, RegexModG = 0x08;
constexpr int32_t MaxRepeat = INT_MAX; // star and plus forms
// The work one search may do: generous for any sane expression over any
// text, yet small enough that an explosive one ends in seconds, not hours.
constexpr int64_t BaseStepBudget = 2'000'000;
// Added to the base for each character left to search: 10,000 characters allow 2,000,000 +
// 10,000,000 = 12,000,000 steps.
constexpr int64_t StepsPerInputChar = 1'000;

// Keeps the matcher's nesting count in step with the C++ stack.
struct TDepthGuard {
  int& Depth;
  explicit TDepthGuard(int& depth) : Depth(depth) { ++Depth; }
  // Runs on each return from MatchPrim and also when an exception passes through, so no path has
  // to lower the count itself.
  ~TDepthGuard() { --Depth; }
};

bool InList(const uint16_t* list, int32_t count, wchar_t c) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] == c) return true;
  return false;
}

} // namespace

wchar_t InvertAsciiCase(wchar_t c) {
  if (c >= L'a' && c <= L'z') return wchar_t(c - 32);
  if (c >= L'A' && c <= L'Z') return wchar_t(c + 32);
  return c;
}

TWideRegex::TWideRegex()
    : FModifiers(RegexModR | RegexModS | RegexModG), FSpaceSet(L" \t\n\r\f"),
      FWordSet(L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"),
      // Only real line separators: CR, LF, VT, FF, NEL, LS and PS.
      FLineBreakSet(L"\r\n\v\f\u0085\u2028\u2029"), FPairAssigned(true), FPairHead(L'\r'), FPairTail(L'\n') {
  ClearMatches();
  // Loop levels start at 1, because a loop entry raises the index before it uses a slot; index 0
  // means that no loop is open.
  FLoopStack[0] = 0;
}

TWideRegex::~TWideRegex() = default;

void TWideRegex::ClearMatches() {
  for (int i = 0; i <= MaxGroups; ++i) {
    FStartP[i] = -1;
    FEndP[i] = -1;
  }
}

void TWideRegex::DropProgram() {
  // The empty program is what makes Prepare compile again.
  FProgram.clear();
  FCompiled = false;
}

void TWideRegex::SetExpression(std::wstring_view expression) {
  const size_t nul = expression.find(L'\0');
  if (nul != std::wstring_view::npos) expression = expression.substr(0, nul);
  // Setting the same expression again keeps the compiled program, so a repeated assignment costs
  // only the comparison.
  if (FCompiled && expression == FExpression) return;
  DropProgram();
  FExpression.assign(expression);
}

void TWideRegex::SwitchModifier(int index, bool on) {
  if (index < rmI || index > rmX) Fail(reeModifierUnsupported);
  // Index n stands for bit n - 1, so index 2 gives mask 0x02. The program is not dropped here:
  // Prepare compares the modifiers it was compiled with, so a switch turned off and on again
  // between searches costs no new compilation.
  const int mask = 1 << (index - 1);
  if (on) FModifiers |= mask;
  else FModifiers &= ~mask;
}

bool TWideRegex::Modifier(int index) const {
  if (index < rmI || index > rmX) return false;
  return (FModifiers & (1 << (index - 1))) != 0;
}

// The compiler reads these sets ("\w" in a set, whether "^" may see lines),
// so a change needs a new program.
void TWideRegex::SetSpaceSet(std::wstring_view chars) {
  if (chars == FSpaceSet) return;
  FSpaceSet.assign(chars);
  DropProgram();
}

void TWideRegex::SetWordSet(std::wstring_view chars) {
  if (chars == FWordSet) return;
  FWordSet.assign(chars);
  DropProgram();
}

void TWideRegex::SetLineBreakSet(std::wstring_view chars) {
  if (chars == FLineBreakSet) return;
  FLineBreakSet.assign(chars);
  DropProgram();
}

std::wstring TWideRegex::LinePairedSeparator() const {
  if (!FPairAssigned) return std::wstring();
  return std::wstring{FPairHead, FPairTail};
}

void TWideRegex::SetLinePairedSeparator(std::wstring_view pair) {
  // An empty pair turns paired separators off; line ends are then judged by the single characters
  // of FLineBreakSet alone.
  if (pair.empty()) {
    if (!FPairAssigned) return;
    FPairAssigned = false;
    FPairHead = FPairTail = 0;
    DropProgram();
    return;
  }
  // Raised before any field changes, so a refused pair leaves the old one in force.
  if (pair.size() != 2 || pair[0] == pair[1]) Fail(reeBadLinePairedSeparator);
  if (FPairAssigned && pair[0] == FPairHead && pair[1] == FPairTail) return;
  FPairAssigned = true;
  FPairHead = pair[0];
  FPairTail = pair[1];
  DropProgram();
}

void TWideRegex::SetCaseInverter(TCaseInverter inverter) { FCaseInverter = std::move(inverter); }

void TWideRegex::SetInputString(std::wstring_view input) {
  // The old marks are positions in the old input and mean nothing in the new one.
  ClearMatches();
  // The matcher takes a zero character for the end of the input, so the text is cut at the first
  // one to keep FInputEnd in agreement with that.
  const size_t nul = input.find(L'\0');
  if (nul != std::wstring_view::npos) input = input.substr(0, nul);
  // Positions are reported as 32-bit numbers, one past the end included.
  if (input.size() > size_t(INT_MAX - 2)) Fail(reeInputStringTooLong);
  FInput.assign(input);
  FInputEnd = int(FInput.size());
  FHasInput = true;
}

bool TWideRegex::Exec(std::wstring_view input) {
  SetInputString(input);
  return ExecPos(1);
}

// Also sets the count of steps used back to zero. The budget then covers all searches until the
// next call, and a budget of zero or less leaves only the limit each search has by its own length.
void TWideRegex::SetStepBudget(int64_t budget) {
  FStepBudget = budget;
  FStepsBefore = 0;
  FSteps = 0;
}

bool TWideRegex::ExecNext() {
  if (FStartP[0] < 0 || FEndP[0] < 0) Fail(reeExecNextWithoutExec);
  // The end mark is zero-based and exclusive while offsets are one-based, hence the 1: a match
  // over positions 3 and 4 has end 5, and the next search starts at offset 6.
  int offset = FEndP[0] + 1;
  // An empty match would be found again at the same place for ever, so the search moves on one
  // character. If nothing more is found the marks stay cleared, and a further ExecNext raises an
  // error.
  if (FStartP[0] == FEndP[0]) ++offset;
  return ExecPos(offset);
}

int TWideRegex::MatchStart(int index) const {
  if (index < 0 || index > MaxGroups || !FHasInput) return -1;
  // A group can have a start from a later pass than its end, or no end at all; both count as not
  // matched.
  if (FStartP[index] < 0 || FEndP[index] < FStartP[index]) return -1;
  return FStartP[index] + 1;
}

int TWideRegex::MatchLength(int index) const {
  if (index < 0 || index > MaxGroups || !FHasInput) return -1;
  if (FStartP[index] < 0 || FEndP[index] < FStartP[index]) return -1;
  // An empty match gives 0, which callers must tell apart from the -1 of a group that did not take
  // part.
  return FEndP[index] - FStartP[index];
}

std::string TWideRegex::ErrorText(int code) const {
  switch (code) {
  case reeOk: return "No errors";
  case reeCompNullArgument: return "TWideRegex(comp): Null Argument";
  case reeCompRegexpTooBig: return "TWideRegex(comp): Regexp Too Big";
  case reeCompParseRegTooManyBrackets: return "TWideRegex(comp): ParseReg Too Many ()";
  case reeCompParseRegUnmatchedBrackets: return "TWideRegex(comp): ParseReg Unmatched ()";
  case reeCompParseRegUnmatchedBrackets2: return "TWideRegex(comp): ParseReg Unmatched ()";
  case reeCompParseRegJunkOnEnd: return "TWideRegex(comp): ParseReg Junk On End";
  case rePlusStarOperandCouldBeEmpty: return "TWideRegex(comp): *+ Operand Could Be Empty";
  case reeNestedSQP: return "TWideRegex(comp): Nested *?+";
  case reeBadHexDigit: return "TWideRegex(comp): Bad Hex Digit";
  case reeInvalidRange: return "TWideRegex(comp): Invalid [] Range";
  case reeParseAtomTrailingBackSlash: return "TWideRegex(comp): Parse Atom Trailing \\";
  case reeNoHexCodeAfterBSlashX: return "TWideRegex(comp): No Hex Code After \\x";
  case reeHexCodeAfterBSlashXTooBig: return "TWideRegex(comp): Hex Code After \\x Is Too Big";
  case reeUnmatchedSqBrackets: return "TWideRegex(comp): Unmatched []";
  case reeInternalUrp: return "TWideRegex(comp): Internal Urp";
  case reeQPSBFollowsNothing: return "TWideRegex(comp): ?+*{ Follows Nothing";
  case reeTrailingBackSlash: return "TWideRegex(comp): Trailing \\";
  case reeRarseAtomInternalDisaster: return "TWideRegex(comp): RarseAtom Internal Disaster";
  case reeBRACESArgTooBig: return "TWideRegex(comp): BRACES Argument Too Big";
  case reeBracesMinParamGreaterMax: return "TWideRegex(comp): BRACE Min Param Greater then Max";
  case reeUnclosedComment: return "TWideRegex(comp): Unclosed (?#Comment)";
  case reeComplexBracesNotImplemented:
    return "TWideRegex(comp): Braces and lazy operators over complex expressions are not available";
  case reeUrecognizedModifier: return "TWideRegex(comp): Urecognized Modifier";
  case reeBadLinePairedSeparator:
    return "TWideRegex(comp): LinePairedSeparator must countain two different chars or no chars at all";
  case reeRegRepeatCalledInappropriately: return "TWideRegex(exec): RegRepeat Called Inappropriately";
  case reeMatchPrimMemoryCorruption: return "TWideRegex(exec): MatchPrim Memory Corruption";
  case reeMatchPrimCorruptedPointers: return "TWideRegex(exec): MatchPrim Corrupted Pointers";
  case reeNoExpression: return "TWideRegex(exec): Not Assigned Expression Property";
  case reeCorruptedProgram: return "TWideRegex(exec): Corrupted Program";
  case reeNoInputStringSpecified: return "TWideRegex(exec): No Input String Specified";
  case reeOffsetMustBeGreaterThen0: return "TWideRegex(exec): Offset Must Be Greater Then 0";
  case reeExecNextWithoutExec: return "TWideRegex(exec): ExecNext Without Exec[Pos]";
  case reeGetInputStringWithoutInputString: return "TWideRegex(exec): GetInputString Without InputString";
  case reeDumpCorruptedOpcode: return "TWideRegex(dump): Corrupted Opcode";
  case reeLoopStackExceeded: return "TWideRegex(exec): Loop Stack Exceeded";
  case reeLoopWithoutEntry: return "TWideRegex(exec): Loop Without LoopEntry !";
  case reeMatchTooDeep: return "TWideRegex(exec): Expression Nests Too Deeply For This Input";
  case reeMatchTooComplex: return "TWideRegex(exec): Expression Backtracks Too Much For This Input";
  case reeStepBudgetSpent: return "TWideRegex(exec): Expression Needs More Steps Than Its Budget";
  case reeInputStringTooLong: return "TWideRegex(exec): Input String Too Long";
  case reeBadPCodeImported: return "TWideRegex(misc): Bad p-code imported";
  default: return "Unknown error";
  }
}

void TWideRegex::RaiseError(int code) {
  std::string message = ErrorText(code);
  // The position is meaningful only during compilation; errors from a search report 0.
  const int position = FCompiling ? FCompilePos : 0;
  if (code < 1000) message += " (pos " + std::to_string(position) + ")";
  throw EWideRegex(std::move(message), code, position);
}

// RaiseError may be overridden; should an override return, the error is
// still raised.
void TWideRegex::Fail(int code) {
  RaiseError(code);
  throw EWideRegex(ErrorText(code), code, 0);
}

bool TWideRegex::Prepare() {
  // Modifiers are built into the program, so one compiled under other modifiers cannot be used.
  if (FCompiled && FProgModifiers != FModifiers) DropProgram();
  if (FProgram.empty()) {
    if (FExpression.empty()) Fail(reeNoExpression);
    CompileExpression();
  }
  if (FProgram.empty()) return false;
  // The first cell holds a check value, which is why the nodes start at index 1.
  if (FProgram[0] != ProgramCheck) Fail(reeCorruptedProgram);
  return true;
}

bool TWideRegex::ExecPos(int offset) {
  // Cleared before anything can fail, so an error or an early return does not leave the previous
  // match readable.
  ClearMatches();
  if (!Prepare()) return false;
  if (!FHasInput) Fail(reeNoInputStringSpecified);
  if (offset < 1) Fail(reeOffsetMustBeGreaterThen0);
  // The offset just past the last character is allowed, because an expression can match the empty
  // string there.
  if (offset > FInputEnd + 1) return false;
  const int start = offset - 1;
  const wchar_t* in = FInput.c_str();

  // If the program names a text that any match must contain, one scan for it from the start
  // position can rule out the search without backtracking.
  if (FMust >= 0) {
    const uint16_t* must = FProgram.data() + FMust;
    bool found = false;
    for (int p = start; p + FMustLen <= FInputEnd && !found; ++p) {
      if (in[p] != must[0]) continue;
      int k = 1;
      while (k < FMustLen && in[p + k] == must[k]) ++k;
      found = k == FMustLen;
    }
    if (!found) return false;
  }

  // Moves the steps of the previous search into the running total before the counter restarts, so
  // that the budget holds across searches.
  FStepsBefore += FSteps;
  FSteps = 0;
  FStepLimit = BaseStepBudget + StepsPerInputChar * int64_t(FInputEnd - start);
  // The tighter limit wins, and the flag remembers which it was so that MatchPrim raises the right
  // error. With a budget of 5,000,000 and 4,900,000 spent, the limit is 100,000.
  FBudgetBinds = FStepBudget > 0 && FStepBudget - FStepsBefore < FStepLimit;
  // An overspent budget gives 0 rather than a negative limit, and the first step then raises the
  // error.
  if (FBudgetBinds) FStepLimit = std::max<int64_t>(0, FStepBudget - FStepsBefore);
  FLoopIndex = 0;
  // An anchored expression can match at the start position only, so no later one is tried.
  if (FAnchored) return TryAt(start);
  if (FHasFirstChar) {
    // A match must begin with a given character, so the end of the input is no candidate here,
    // unlike in the general loop below.
    for (int p = start; p < FInputEnd; ++p) {
      if (in[p] != FFirstChar) continue;
      if (TryAt(p)) return true;
      ClearMatches();
    }
    return false;
  }
  // Includes the end itself, where an empty match is still possible.
  for (int p = start; p <= FInputEnd; ++p) {
    if (TryAt(p)) return true;
    ClearMatches();
  }
  return false;
}

// The step counter is not reset here, so the limit covers all start positions of one search
// together.
bool TWideRegex::TryAt(int pos) {
  FPos = pos;
  FDepth = 0;
  FLoopIndex = 0;
  if (!MatchPrim(1)) return false;
  // Group 0 is the whole match and is set only on success; MatchPrim sets the other groups on its
  // way.
  FStartP[0] = pos;
  FEndP[0] = FPos;
  return true;
}

bool TWideRegex::IsWordChar(wchar_t c) const { return FWordSet.find(c) != std::wstring::npos; }
bool TWideRegex::IsSpaceChar(wchar_t c) const { return FSpaceSet.find(c) != std::wstring::npos; }
bool TWideRegex::IsLineBreak(wchar_t c) const { return FLineBreakSet.find(c) != std::wstring::npos; }

bool TWideRegex::AtLineStart(int pos) const {
  const wchar_t* in = FInput.c_str();
  if (pos == 0) return true;
  if (FPairAssigned) {
    // The place after a complete pair starts a line. In "a", CR, LF, "b" that is position 3.
    if (pos >= 2 && in[pos - 2] == FPairHead && in[pos - 1] == FPairTail) return true;
    // The middle of a pair is no line start, although CR alone is in the default break set:
    // position 2 of the same text gives false. At the end of the input the read finds the string's
    // terminator.
    if (in[pos - 1] == FPairHead && in[pos] == FPairTail) return false;
  }
  return IsLineBreak(in[pos - 1]);
}

bool TWideRegex::AtLineEnd(int pos) const {
  const wchar_t* in = FInput.c_str();
  if (in[pos] == 0) return true;
  if (FPairAssigned) {
    // Reading one character ahead stays inside the string, since the current one is not the
    // terminator.
    if (in[pos] == FPairHead && in[pos + 1] == FPairTail) return true;
    // Between the two halves of a pair the line has already ended, so LF does not count as a
    // second end.
    if (pos > 0 && in[pos - 1] == FPairHead && in[pos] == FPairTail) return false;
  }
  return IsLineBreak(in[pos]);
}

// How many times the simple node matches in a row from FPos, at most max;
// FPos is left after the last match.
int TWideRegex::RegRepeat(int node, int max) {
  const uint16_t* code = FProgram.data();
  const wchar_t* in = FInput.c_str();
  int p = FPos;
  const int left = FInputEnd - p;
  // No count goes past the end of the input, so the single-character cases need no test for the
  // terminator.
  const int limit = max < left ? max : left;
  int n = 0;
  switch (code[node]) {
  case opAnyChar:
    n = limit;
    break;
  case opAnyButLineBreak:
    while (n < limit) {
      const wchar_t c = in[p + n];
      // Stops before a pair even if its first character is no line break by itself.
      if (FPairAssigned && c == FPairHead && in[p + n + 1] == FPairTail) break;
      if (IsLineBreak(c)) break;
      ++n;
    }
    break;
  case opLiteral:
  case opLiteralCI: {
    // Only a literal of one character can be repeated here, because the count is also the distance
    // moved.
    if (Get32(code, node + NodeHeader) != 1) Fail(reeRegRepeatCalledInappropriately);
    const wchar_t c = wchar_t(code[node + NodeHeader + 2]);
    if (code[node] == opLiteral) {
      while (n < limit && in[p + n] == c) ++n;
    } else {
      const wchar_t inv = Invert(c);
      while (n < limit && (in[p + n] == c || in[p + n] == inv)) ++n;
    }
    break;
  }
  case opInSet:
  case opNotInSet:
  case opInSetCI:
  case opNotInSetCI: {
    const int32_t count = Get32(code, node + NodeHeader);
    const uint16_t* list = code + node + NodeHeader + 2;
    const uint16_t op = code[node];
    const bool negated = op == opNotInSet || op == opNotInSetCI;
    const bool ci = op == opInSetCI || op == opNotInSetCI;
    while (n < limit) {
      const wchar_t c = in[p + n];
      const bool in_ = InList(list, count, c) || (ci && InList(list, count, Invert(c)));
      // Stops when membership equals negation: a listed character ends a negated set, an unlisted
      // one ends a plain set.
      if (in_ == negated) break;
      ++n;
    }
    break;
  }
  case opDigit:
    while (n < limit && in[p + n] >= L'0' && in[p + n] <= L'9') ++n;
    break;
  case opNonDigit:
    while (n < limit && !(in[p + n] >= L'0' && in[p + n] <= L'9')) ++n;
    break;
  case opWordChar:
    while (n < limit && IsWordChar(in[p + n])) ++n;
    break;
  case opNonWordChar:
    while (n < limit && !IsWordChar(in[p + n])) ++n;
    break;
  case opSpaceChar:
    while (n < limit && IsSpaceChar(in[p + n])) ++n;
    break;
  case opNonSpaceChar:
    while (n < limit && !IsSpaceChar(in[p + n])) ++n;
    break;
  case opBackRef:
  case opBackRefCI: {
    const int g = code[node + NodeHeader];
    const int s = FStartP[g], e = FEndP[g];
    if (s < 0 || e <= s) return 0; // no copy, or empty copies (see the caller)
    const int len = e - s;
    const bool ci = code[node] == opBackRefCI;
    // Bounded by max and not by limit, since one copy may span several characters; the zero test
    // inside stops at the end of the input. With "ab" in the group and "ababx" ahead, this counts
    // 2 copies and moves 4 characters.
    while (n < max) {
      int k = 0;
      while (k < len) {
        const wchar_t c = in[p + k];
        const wchar_t want = in[s + k];
        if (c == 0 || (c != want && !(ci && c == Invert(want)))) break;
        ++k;
      }
      if (k < len) break;
      p += len;
      ++n;
    }
    // The work grows with the number of copies, so it is charged to the step limit, which would
    // otherwise count the whole repeat as one step.
    FSteps += n;
    FPos = p;
    return n;
  }
  default:
    Fail(reeRegRepeatCalledInappropriately);
  }
  FPos = p + n;
  return n;
}

// Follows the chain of nodes in a loop and calls itself only where a choice may have to be undone.
// It returns true only at opEnd, so true from an inner call means that the whole rest of the
// expression has matched and the caller can return at once. On failure FPos may have moved, and
// whoever tries another choice must put it back.
bool TWideRegex::MatchPrim(int scan) {
  TDepthGuard guard(FDepth);
  // Raises an error while there is still room on the C++ stack, instead of letting deep recursion
  // run it out.
  if (FDepth > MaxMatchDepth) Fail(reeMatchTooDeep);
  const uint16_t* code = FProgram.data();
  const wchar_t* in = FInput.c_str();
  while (scan >= 0) {
    // Each node visited costs one step, so heavy backtracking ends here.
    if (++FSteps > FStepLimit) Fail(FBudgetBinds ? reeStepBudgetSpent : reeMatchTooComplex);
    int next = NextNode(code, scan);
    const uint16_t op = code[scan];
    switch (op) {
    case opEnd:
      return true;
    case opInputStart:
      if (FPos != 0) return false;
      break;
    case opInputEnd:
      if (in[FPos] != 0) return false;
      break;
    case opAnyChar:
      if (in[FPos] == 0) return false;
      ++FPos;
      break;
    case opInSet:
    case opNotInSet:
    case opInSetCI:
    case opNotInSetCI: {
      const wchar_t c = in[FPos];
      if (c == 0) return false;
      const int32_t count = Get32(code, scan + NodeHeader);
      const uint16_t* list = code + scan + NodeHeader + 2;
      bool found = InList(list, count, c);
      if (!found && (op == opInSetCI || op == opNotInSetCI)) found = InList(list, count, Invert(c));
      // Fails when membership equals negation: "b" fails against a set of "abc" if the set is
      // negated, and "x" fails if it is not.
      if (found == (op == opNotInSet || op == opNotInSetCI)) return false;
      ++FPos;
      break;
    }
    case opLiteral:
    case opLiteralCI: {
      const int32_t len = Get32(code, scan + NodeHeader);
      const uint16_t* lit = code + scan + NodeHeader + 2;
      for (int32_t k = 0; k < len; ++k) {
        const wchar_t c = in[FPos + k];
        // Stopping at the terminator also keeps a long literal from reading past the end of the
        // input.
        if (c == 0) return false;
        if (c != lit[k] && (op == opLiteral || c != Invert(wchar_t(lit[k])))) return false;
      }
      FPos += len;
      break;
    }
    case opDigit:
    case opNonDigit: {
      const wchar_t c = in[FPos];
      // One comparison serves both nodes: the character must be a digit exactly when the node asks
      // for one.
      if (c == 0 || (c >= L'0' && c <= L'9') != (op == opDigit)) return false;
      ++FPos;
      break;
    }
    case opWordChar:
    case opNonWordChar: {
      const wchar_t c = in[FPos];
      if (c == 0 || IsWordChar(c) != (op == opWordChar)) return false;
      ++FPos;
      break;
    }
    case opSpaceChar:
    case opNonSpaceChar: {
      const wchar_t c = in[FPos];
      if (c == 0 || IsSpaceChar(c) != (op == opSpaceChar)) return false;
      ++FPos;
      break;
    }
    case opEmpty:
    case opNoOp:
    case opJumpBack:
      break;
    case opAlternative:
      if (next < 0 || code[next] != opAlternative) {
        next = scan + NodeHeader; // no choice: no recursion either
      } else {
        const int save = FPos;
        // Each branch is tried with the rest of the expression behind it and from the same
        // position. Group marks need no restoring here, as the inner calls undo their own when
        // they fail.
        do {
          if (MatchPrim(scan + NodeHeader)) return true;
          FPos = save;
          scan = NextNode(code, scan);
        } while (scan >= 0 && code[scan] == opAlternative);
        return false;
      }
      break;
    case opBackRef:
    case opBackRefCI: {
      const int g = code[scan + NodeHeader];
      const int s = FStartP[g], e = FEndP[g];
      // A reference to a group that has not matched fails, while one to an empty group matches the
      // empty string, as the loop below does not run.
      if (s < 0 || e < 0) return false;
      for (int k = s; k < e; ++k) {
        const wchar_t c = in[FPos];
        if (c == 0) return false;
        if (c != in[k] && (op == opBackRef || c != Invert(in[k]))) return false;
        ++FPos;
      }
      break;
    }
    case opLineStart:
      if (!AtLineStart(FPos)) return false;
      break;
    case opLineEnd:
      if (!AtLineEnd(FPos)) return false;
      break;
    case opAnyButLineBreak: {
      const wchar_t c = in[FPos];
      if (c == 0) return false;
      if (FPairAssigned && c == FPairHead && in[FPos + 1] == FPairTail) return false;
      if (IsLineBreak(c)) return false;
      ++FPos;
      break;
    }
    case opWordBoundary:
    case opNotWordBoundary: {
      // Both ends of the input count as non-word characters, so "ab" has boundaries at 0 and 2 but
      // none at 1.
      const bool before = FPos > 0 && IsWordChar(in[FPos - 1]);
      const bool at = in[FPos] != 0 && IsWordChar(in[FPos]);
      if ((before != at) != (op == opWordBoundary)) return false;
      break;
    }
    case opStar:
    case opPlus:
    case opRepeat:
    case opStarLazy:
    case opPlusLazy:
    case opRepeatLazy: {
      int32_t min, max;
      int operand = scan + NodeHeader;
      if (op == opStar || op == opStarLazy) {
        min = 0;
        max = MaxRepeat;
      } else if (op == opPlus || op == opPlusLazy) {
        min = 1;
        max = MaxRepeat;
      } else {
        min = Get32(code, scan + NodeHeader);
        max = Get32(code, scan + NodeHeader + 2);
        // The operand follows the two 32-bit bounds, each of which fills two cells.
        operand += 4;
      }
      // If a case-sensitive literal comes next, its first character must stand right after the
      // repeats. Testing that one character saves a recursive call for each count that cannot
      // work.
      const bool lookAhead = next >= 0 && code[next] == opLiteral && Get32(code, next + NodeHeader) > 0;
      const wchar_t nextCh = lookAhead ? wchar_t(code[next + NodeHeader + 2]) : 0;
      const int save = FPos;
      // A back-reference repeats its group's text; its copies all have that
      // length, and copies of an empty group are all the same empty string.
      int step = 1;
      if (code[operand] == opBackRef || code[operand] == opBackRefCI) {
        const int g = code[operand + NodeHeader];
        // Any number of empty copies takes no text, so the rest is tried once instead of once per
        // count.
        if (FStartP[g] >= 0 && FEndP[g] == FStartP[g]) {
          if (min > max) return false;
          return MatchPrim(next);
        }
        // For a group without a usable match this is no real length, but RegRepeat then returns 0,
        // so it is multiplied by 0 only.
        step = FEndP[g] - FStartP[g];
      }
      // The longest run is measured once, and each shorter count is then reached by arithmetic. If
      // it falls short of min, neither loop below runs and the node fails.
      const int most = RegRepeat(operand, max);
      const bool lazy = op == opStarLazy || op == opPlusLazy || op == opRepeatLazy;
      if (!lazy) {
        // Greedy order, longest first. For repeated "a" followed by the literal "ab" on "aaab",
        // most is 3: count 3 is skipped because "b" stands there, and count 2 matches.
        for (int n = most; n >= min; --n) {
          FPos = save + n * step;
          if (!lookAhead || in[FPos] == nextCh) {
            if (MatchPrim(next)) return true;
          }
        }
      } else {
        // Lazy order: starts from the fewest copies allowed and takes one more only when the rest
        // fails.
        for (int n = min; n <= most; ++n) {
          FPos = save + n * step;
          if (!lookAhead || in[FPos] == nextCh) {
            if (MatchPrim(next)) return true;
          }
        }
      }
      FPos = save;
      return false;
    }
    case opLoopEntry: {
      if (FLoopIndex >= LoopStackMax) Fail(reeLoopStackExceeded);
      const int outer = FLoopIndex;
      const int save = FPos;
      ++FLoopIndex;
      // The slot may still hold the count of an earlier loop at this level, which is needed again
      // if matching backtracks into that loop.
      const int32_t oldCounter = FLoopStack[FLoopIndex];
      FLoopStack[FLoopIndex] = 0;
      // The whole rest of the expression runs inside this call, so a failure anywhere later comes
      // back here to be undone.
      const bool ok = MatchPrim(next);
      if (ok) return true;
      FLoopStack[outer + 1] = oldCounter;
      FLoopIndex = outer;
      FPos = save;
      return false;
    }
    case opLoop:
    case opLoopLazy: {
      if (FLoopIndex <= 0) Fail(reeLoopWithoutEntry);
      const int32_t min = Get32(code, scan + NodeHeader);
      const int32_t max = Get32(code, scan + NodeHeader + 2);
      // The body is stored as a distance from this node, not as an absolute index.
      const int body = scan + Get32(code, scan + NodeHeader + 4);
      const int index = FLoopIndex;
      const int32_t count = FLoopStack[index];
      const int save = FPos;
      // Every way out that fails puts back the counter, the loop index and
      // the position, so that an outer alternative retries from the same state.
      const auto iterate = [&]() {
        FLoopStack[index] = count + 1;
        if (MatchPrim(body)) return true;
        FLoopStack[index] = count;
        FLoopIndex = index;
        FPos = save;
        return false;
      };
      const auto leave = [&]() {
        // The index drops before the rest is tried, so that an enclosing loop's node finds its own
        // counter on top.
        FLoopIndex = index - 1;
        if (MatchPrim(next)) return true;
        // The rest may have opened another loop in the same slot, so the count is written back
        // even though leaving did not change it.
        FLoopStack[index] = count;
        FLoopIndex = index;
        FPos = save;
        return false;
      };
      // Below the minimum there is no choice but another pass. For 2 to 3 passes in greedy form,
      // counts 0 and 1 must go on, count 2 tries a third pass before leaving, and count 3 can only
      // leave.
      if (count < min) return iterate();
      if (op == opLoop) {
        if (count < max && iterate()) return true;
        return leave();
      }
      // The lazy form tries to leave first and repeats the body only if the rest fails.
      if (leave()) return true;
      return count < max && iterate();
    }
    default:
      if (op > opGroupOpenBase && op <= opGroupOpenBase + MaxGroups) {
        // The group number is part of the node code, so it is read back as the distance from the
        // base.
        const int g = op - opGroupOpenBase;
        const int old = FStartP[g];
        FStartP[g] = FPos;
        // Recursion instead of a plain step, so that the group's former start can be put back if
        // the rest does not match.
        if (MatchPrim(next)) return true;
        FStartP[g] = old;
        return false;
      }
      if (op > opGroupCloseBase && op <= opGroupCloseBase + MaxGroups) {
        const int g = op - opGroupCloseBase;
        const int old = FEndP[g];
        // The end is written only when the closing node is reached, so until then the group keeps
        // the end of its previous pass.
        FEndP[g] = FPos;
        if (MatchPrim(next)) return true;
        FEndP[g] = old;
        return false;
      }
      Fail(reeMatchPrimMemoryCorruption);
    }
    scan = next;
  }
  // Reached only if the chain of nodes runs out without an opEnd.
  Fail(reeMatchPrimCorruptedPointers);
}
