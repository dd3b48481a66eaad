// The TWideRegex compiler: one recursive-descent pass over the expression
// that writes the node program, then the search hints taken from it.
#include <algorithm>
#include <string>

#include "core/regex/WideRegex.h"
#include "core/regex/WideRegexProgram.h"

using namespace wregex;

namespace {

// Piece flags.
constexpr int fWorst = 0;
// The piece counts as taking at least one character. ParsePiece refuses "*", "+" and "{" on a
// piece without it, since a loop around an empty match would never advance.
constexpr int fHasWidth = 1;
// The piece is a single one-character node, so a quantifier can go straight in front of it as one
// repeat node instead of a loop.
constexpr int fSimple = 2;
// The piece starts with a repeat, so no fixed first character is known; TakeHints then looks for a
// required literal instead.
constexpr int fSpStart = 4;

// Each bit is 1 << (index - 1) of the rmI..rmX indexes: rmG = 4 gives 0x08, rmX = 6 gives 0x20.
constexpr int ModI = 0x01, ModR = 0x02, ModS = 0x04, ModG = 0x08, ModM = 0x10, ModX = 0x20;

// Characters that end a run of literal text in ParseAtom. "]" and "}" are absent, so outside a set
// they stand for themselves.
constexpr std::wstring_view Meta = L"^$.[()|?+*\\{";

bool IsMeta(wchar_t c) { return c != 0 && Meta.find(c) != std::wstring_view::npos; }
bool IsXBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The Cyrillic alphabets as the "r" modifier reads а-я and А-Я: ё and Ё
// sit outside the contiguous runs.
std::wstring CyrillicLower() {
  // Six letters, then ё, then 26 more: the 33 letters in alphabetical order.
  std::wstring s;
  for (wchar_t c = 0x430; c <= 0x435; ++c) s += c;
  s += wchar_t(0x451);
  for (wchar_t c = 0x436; c <= 0x44F; ++c) s += c;
  return s;
}
std::wstring CyrillicUpper() {
  std::wstring s;
  for (wchar_t c = 0x410; c <= 0x415; ++c) s += c;
  s += wchar_t(0x401);
  for (wchar_t c = 0x416; c <= 0x42F; ++c) s += c;
  return s;
}

} // namespace

// State of one compilation. The parse methods call each other downwards (ParseReg, ParseBranch,
// ParsePiece, ParseAtom, and back to ParseReg for a group), append nodes to Code and return the
// index of the node they began with. Code reaches the owner only after success.
struct TWideRegex::TCompiler {
  TWideRegex& R;
  // Points into the owner's FExpression, so that string must not change while the compiler lives.
  // The terminating NUL is what lets the parser look one character ahead without a length check.
  const wchar_t* E; // NUL-terminated expression
  // A reference, so the owner knows the position at the moment an error is raised from any depth
  // of the descent.
  int& P;           // parse position (TWideRegex::FCompilePos)
  std::vector<uint16_t> Code;
  int Mods;
  // Number the next "(" gets; 0 is kept for the whole match.
  int Groups = 1;

  TCompiler(TWideRegex& owner)
      : R(owner), E(owner.FExpression.c_str()), P(owner.FCompilePos), Mods(owner.FModifiers) {}

  [[noreturn]] void Error(int code) { R.Fail(code); }

  int Here() const { return int(Code.size()); }
  // A node is its opcode and a 32-bit link to the next node, relative to the node itself. The link
  // starts at 0, which marks the end of a chain until Tail sets it.
  int EmitNode(uint16_t op) {
    const int node = Here();
    Code.push_back(op);
    Code.push_back(0);
    Code.push_back(0);
    return node;
  }
  void EmitUnit(uint16_t u) { Code.push_back(u); }
  void Emit32(int32_t v) {
    // Low half first: 0x00012345 becomes the units 0x2345, 0x0001. The end of an operand and the
    // links are written over the same two units by Put32.
    Code.push_back(uint16_t(uint32_t(v) & 0xFFFF));
    Code.push_back(uint16_t(uint32_t(v) >> 16));
  }
  // Opens room for an operator node of size units in front of the node at
  // at; the moved nodes keep their relative links.
  void InsertOperator(uint16_t op, int at, int size) {
    // Works only while the node at "at" begins the newest piece: nothing written earlier may link
    // past that point yet. ParseBranch therefore links a piece to its predecessor only after
    // ParsePiece has returned.
    Code.insert(Code.begin() + at, size_t(size), uint16_t(0));
    Code[size_t(at)] = op;
  }
  // Sets the next of the last node of the chain that starts at p.
  void Tail(int p, int target) {
    // Follows next links only and does not enter operands, so a jump back inside a repeat's
    // operand cannot make this walk run in circles.
    int scan = p;
    for (;;) {
      const int next = NextNode(Code.data(), scan);
      if (next < 0) break;
      scan = next;
    }
    // The link is a distance: from a last node at 4 to a target at 10 it is 6. A target before the
    // node gives a negative link.
    Put32(Code, scan + 1, target - scan);
  }
  // Tail of the operand chain of an alternative.
  void OpTail(int p, int target) {
    // Nodes other than alternatives are passed over, so ParseReg may call this on every node of
    // its chain, the group's opening node and the ender included.
    if (p < 0 || Code[size_t(p)] != opAlternative) return;
    Tail(p + NodeHeader, target);
  }

  // Literal node: length then characters; the length is patched at the end.
  int BeginOperand(uint16_t op) {
    const int node = EmitNode(op);
    Emit32(0);
    return node;
  }
  // Counts the units after the two length units: a literal "abc" at node 1 has its length at 4,
  // its characters at 6 to 8 and ends at 9, and 9 - 1 - 3 - 2 = 3.
  void EndOperand(int node) { Put32(Code, node + NodeHeader, Here() - node - NodeHeader - 2); }

  int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    Error(reeBadHexDigit);
  }

  // The character of an escape; P is at the character after "\" and is left
  // on the last character of the escape.
  wchar_t UnquoteChar() {
    switch (E[P]) {
    case L't': return 0x09;
    case L'n': return 0x0A;
    case L'r': return 0x0D;
    case L'f': return 0x0C;
    case L'a': return 0x07;
    case L'e': return 0x1B;
    case L'x': {
      ++P;
      // Checked before HexDigit, which would report the end of the expression as a bad digit.
      if (E[P] == 0) Error(reeNoHexCodeAfterBSlashX);
      if (E[P] == L'{') {
        unsigned value = 0;
        int digits = 0;
        for (;;) {
          ++P;
          if (E[P] == 0) Error(reeNoHexCodeAfterBSlashX);
          if (E[P] == L'}') break;
          // Four digits fill one 16-bit unit; a fifth would not fit.
          if (++digits > 4) Error(reeHexCodeAfterBSlashXTooBig);
          value = value << 4 | unsigned(HexDigit(E[P]));
        }
        return wchar_t(value);
      }
      // Without braces exactly two digits are read: in "\x414" the escape is 0x41 and the last "4"
      // is ordinary text.
      unsigned value = unsigned(HexDigit(E[P]));
      ++P;
      if (E[P] == 0) Error(reeNoHexCodeAfterBSlashX);
      return wchar_t(value << 4 | unsigned(HexDigit(E[P])));
    }
    // An escape with no meaning of its own stands for the character itself, which is how "\." or
    // "\\" is written.
    default: return E[P];
    }
  }

  void Compile() {
    // The check unit takes index 0, so the first node is at 1, the index that TakeHints and
    // RequiredTexts start from.
    EmitUnit(ProgramCheck);
    P = 0;
    int flags = 0;
    ParseReg(false, flags);
    TakeHints(flags);
  }

  void TakeHints(int flags) {
    R.FFirstChar = 0;
    R.FHasFirstChar = false;
    R.FAnchored = false;
    R.FMust = -1;
    R.FMustLen = 0;
    const uint16_t* code = Code.data();
    const int first = 1; // the first top-level alternative
    const int next = NextNode(code, first);
    // The hints hold only for an expression with a single top-level alternative; with "a|b"
    // neither "a" nor "b" is certain.
    if (next < 0 || code[next] != opEnd) return;
    int scan = first + NodeHeader;
    if (code[scan] == opLiteral) {
      // The first character is exact only for a case-sensitive literal. In "ab*" ParseAtom has
      // split off the "b", so "a" is still certain; "a*" starts with a repeat node and gives no
      // hint.
      R.FFirstChar = wchar_t(code[scan + NodeHeader + 2]);
      R.FHasFirstChar = true;
    } else if (code[scan] == opInputStart) {
      R.FAnchored = true;
    }
    // For ".*foo" the chain is the repeat, then the literal "foo", and "foo" becomes the required
    // text. Operands of repeats and groups are not visited, because a match may do without them.
    // Of equally long literals the last one wins.
    if (flags & fSpStart) {
      int longest = -1, len = 0;
      for (; scan >= 0; scan = NextNode(code, scan)) {
        if (code[scan] == opLiteral && Get32(code, scan + NodeHeader) >= len) {
          longest = scan + NodeHeader + 2;
          len = Get32(code, scan + NodeHeader);
        }
        if (code[scan] == opEnd) break;
      }
      R.FMust = longest;
      R.FMustLen = len;
    }
  }

  int ParseReg(bool paren, int& flagp) {
    // A modifier such as "(?i)" changes Mods for what follows, and restoring it at the end limits
    // the change to the enclosing group.
    const int savedMods = Mods;
    // Width is assumed until one alternative lacks it: "(a|)" can match nothing, so it must not
    // count as having width. fSpStart works the other way, one alternative with it being enough.
    flagp = fHasWidth;
    int ret = -1, parno = 0;
    if (paren) {
      if (Groups > MaxGroups) Error(reeCompParseRegTooManyBrackets);
      parno = Groups++;
      ret = EmitNode(uint16_t(opGroupOpenBase + parno));
    }
    int flags = 0;
    int br = ParseBranch(flags);
    // A group's opening node leads to its first alternative; at the top level the chain starts
    // with the alternative itself.
    if (ret >= 0) Tail(ret, br);
    else ret = br;
    if (!(flags & fHasWidth)) flagp &= ~fHasWidth;
    flagp |= flags & fSpStart;
    while (E[P] == L'|') {
      ++P;
      br = ParseBranch(flags);
      Tail(ret, br);
      if (!(flags & fHasWidth)) flagp &= ~fHasWidth;
      flagp |= flags & fSpStart;
    }
    const int ender = EmitNode(paren ? uint16_t(opGroupCloseBase + parno) : uint16_t(opEnd));
    Tail(ret, ender);
    // The alternatives are linked to each other, but each operand chain still ends nowhere. This
    // joins every one of them to the ender, so that the match goes on behind the group whichever
    // alternative was taken.
    for (int b = ret; b >= 0; b = NextNode(Code.data(), b)) {
      OpTail(b, ender);
      if (b == ender) break;
    }
    if (paren) {
      if (E[P] != L')') Error(reeCompParseRegUnmatchedBrackets);
      ++P;
    } else if (E[P] != 0) {
      Error(E[P] == L')' ? reeCompParseRegUnmatchedBrackets2 : reeCompParseRegJunkOnEnd);
    }
    Mods = savedMods;
    return ret;
  }

  int ParseBranch(int& flagp) {
    // The alternative node is followed directly by its operand, so the first piece needs no link.
    // Width comes from any piece of the branch, fSpStart only from the first.
    flagp = fWorst;
    const int ret = EmitNode(opAlternative);
    int chain = -1;
    while (E[P] != 0 && E[P] != L'|' && E[P] != L')') {
      int flags = 0;
      const int latest = ParsePiece(flags);
      flagp |= flags & fHasWidth;
      if (chain < 0) flagp |= flags & fSpStart;
      else Tail(chain, latest);
      // Later links start from the newest piece, so Tail does not walk the whole branch again for
      // each one.
      chain = latest;
    }
    // An empty branch, as in "a|", still needs an operand node that ParseReg can link to the
    // ender.
    if (chain < 0) EmitNode(opEmpty);
    return ret;
  }

  int32_t ParseCount(int from, int to) {
    // Eight digits give at most 99999999, which fits 32 bits, so the sum below cannot overflow.
    if (to - from > 8) Error(reeBRACESArgTooBig);
    int32_t n = 0;
    for (int i = from; i < to; ++i) n = n * 10 + (E[i] - L'0');
    return n;
  }

  // A counted loop around the complex node chain at node.
  void EmitComplexBraces(int node, int32_t min, int32_t max, bool lazy) {
    // The result is entry, body, loop. The entry links to the loop node, which therefore sees the
    // counts before the body has run once; the body's tail links there too, and the loop node
    // holds the negative distance back to the body.
    InsertOperator(opLoopEntry, node, NodeHeader);
    const int loop = EmitNode(lazy ? opLoopLazy : opLoop);
    Emit32(min);
    Emit32(max);
    Emit32(node + NodeHeader - loop);
    Tail(node, loop);
    Tail(node + NodeHeader, loop);
  }

  void EmitSimpleBraces(int node, int32_t min, int32_t max, bool lazy) {
    // The four extra units hold min and max, two units each, between the header and the repeated
    // node.
    InsertOperator(lazy ? opRepeatLazy : opRepeat, node, NodeHeader + 4);
    Put32(Code, node + NodeHeader, min);
    Put32(Code, node + NodeHeader + 2, max);
  }

  int ParsePiece(int& flagp) {
    int flags = 0;
    const int ret = ParseAtom(flags);
    const wchar_t op = E[P];
    if (op != L'*' && op != L'+' && op != L'?' && op != L'{') {
      flagp = flags;
      return ret;
    }
    if (!(flags & fHasWidth) && op != L'?') Error(rePlusStarOperandCouldBeEmpty);
    const bool simple = (flags & fSimple) != 0;
    // With the "g" modifier off every quantifier is lazy, whether or not a "?" follows it.
    const bool greedyMod = (Mods & ModG) != 0;
    bool lazyCh = false;
    switch (op) {
    case L'*': {
      flagp = fWorst | fSpStart;
      lazyCh = E[P + 1] == L'?';
      const bool lazy = lazyCh || !greedyMod;
      if (simple) {
        InsertOperator(lazy ? opStarLazy : opStar, ret, NodeHeader);
      } else if (lazy) {
        EmitComplexBraces(ret, 0, MaxBracesArg, true);
      } else {
        // x* as (x&|): try x and come back, or take the empty way.
        InsertOperator(opAlternative, ret, NodeHeader);
        OpTail(ret, EmitNode(opJumpBack));
        OpTail(ret, ret);
        Tail(ret, EmitNode(opAlternative));
        Tail(ret, EmitNode(opEmpty));
      }
      break;
    }
    case L'+': {
      flagp = fWorst | fSpStart | fHasWidth;
      lazyCh = E[P + 1] == L'?';
      const bool lazy = lazyCh || !greedyMod;
      if (simple) {
        InsertOperator(lazy ? opPlusLazy : opPlus, ret, NodeHeader);
      } else if (lazy) {
        EmitComplexBraces(ret, 1, MaxBracesArg, true);
      } else {
        // x+ as x(&|).
        const int next = EmitNode(opAlternative);
        Tail(ret, next);
        Tail(EmitNode(opJumpBack), ret);
        Tail(next, EmitNode(opAlternative));
        Tail(ret, EmitNode(opEmpty));
      }
      break;
    }
    case L'?': {
      flagp = fWorst;
      lazyCh = E[P + 1] == L'?';
      const bool lazy = lazyCh || !greedyMod;
      if (lazy) {
        if (simple) EmitSimpleBraces(ret, 0, 1, true);
        else EmitComplexBraces(ret, 0, 1, true);
      } else {
        // x? as (x|).
        InsertOperator(opAlternative, ret, NodeHeader);
        Tail(ret, EmitNode(opAlternative));
        const int empty = EmitNode(opEmpty);
        Tail(ret, empty);
        OpTail(ret, empty);
      }
      break;
    }
    case L'{': {
      const int saved = P;
      ++P;
      int from = P;
      while (IsDigit(E[P])) ++P;
      // "{" needs at least one digit for the lower bound: "a{2,}" is a quantifier, "a{,3}" and
      // "a{x}" are text.
      if ((E[P] != L'}' && E[P] != L',') || from == P) {
        P = saved; // not a quantifier: the "{" is read again as text
        flagp = flags;
        return ret;
      }
      const int32_t min = ParseCount(from, P);
      int32_t max = min;
      if (E[P] == L',') {
        ++P;
        from = P;
        while (IsDigit(E[P])) ++P;
        if (E[P] != L'}') {
          P = saved;
          flagp = flags;
          return ret;
        }
        max = from == P ? MaxBracesArg : ParseCount(from, P);
      }
      if (min > max) Error(reeBracesMinParamGreaterMax);
      // A piece that may repeat zero times can match nothing, so it has no
      // width: a loop around it would never advance.
      flagp = fWorst;
      if (min > 0) flagp |= fHasWidth;
      if (max > 0) flagp |= fSpStart;
      // P is on "}" here, so the next character is the one behind the braces.
      lazyCh = E[P + 1] == L'?';
      const bool lazy = lazyCh || !greedyMod;
      if (simple) EmitSimpleBraces(ret, min, max, lazy);
      else EmitComplexBraces(ret, min, max, lazy);
      break;
    }
    }
    if (lazyCh) ++P;
    ++P;
    const wchar_t c = E[P];
    // P is behind the quantifier and its optional "?", so "a**" and "a+?*" are refused here
    // instead of failing later as a quantifier without an operand.
    if (c == L'*' || c == L'+' || c == L'?' || c == L'{') Error(reeNestedSQP);
    return ret;
  }

  bool ParseModifiers(int from, int to) {
    bool on = true;
    for (int i = from; i < to; ++i) {
      int mask;
      switch (E[i]) {
      // "-" switches off each letter after it up to the ")": "(?i-sm)" sets i and clears s and m.
      case L'-': on = false; continue;
      case L'i': case L'I': mask = ModI; break;
      case L'r': case L'R': mask = ModR; break;
      case L's': case L'S': mask = ModS; break;
      case L'g': case L'G': mask = ModG; break;
      case L'm': case L'M': mask = ModM; break;
      case L'x': case L'X': mask = ModX; break;
      default: return false;
      }
      if (on) Mods |= mask;
      else Mods &= ~mask;
    }
    return true;
  }

  // With no line break defined there are no lines to tell apart, so "^" and "$" keep to the ends
  // of the input even under "m". The choice is fixed in the node when compiling.
  bool MultiLine() const {
    return (Mods & ModM) && (!R.FLineBreakSet.empty() || R.FPairAssigned);
  }

  // Set members. CanBeRange tells whether the member before may start a range.
  void ParseSet(int& ret) {
    const bool ci = (Mods & ModI) != 0;
    if (E[P] == L'^') {
      // A set is stored like a literal, as a length and the list of its members; ranges are
      // written out character by character.
      ret = BeginOperand(ci ? opNotInSetCI : opNotInSet);
      ++P;
    } else {
      ret = BeginOperand(ci ? opInSetCI : opInSet);
    }
    bool canBeRange = false;
    wchar_t rangeBeg = 0;
    const auto member = [&](wchar_t c) {
      EmitUnit(c);
      rangeBeg = c;
      canBeRange = true;
    };
    const auto members = [&](std::wstring_view s) {
      for (wchar_t c : s) EmitUnit(c);
      canBeRange = false;
    };
    // A "]" right after "[" or "[^" is a member, so "[]a]" holds "]" and "a".
    if (E[P] == L']') {
      member(L']');
      ++P;
    }
    while (E[P] != 0 && E[P] != L']') {
      // "-" makes a range only between two members. After a range or a class it is plain text:
      // "[a-c-e]" holds a, b, c, "-" and e.
      if (E[P] == L'-' && E[P + 1] != 0 && E[P + 1] != L']' && canBeRange) {
        ++P;
        wchar_t rangeEnd = E[P];
        if (rangeEnd == L'\\') {
          const wchar_t e = E[P + 1];
          if (e == L'd' || e == L'D' || e == L's' || e == L'S' || e == L'w' || e == L'W') {
            EmitUnit(L'-'); // the class escape is read as the next item
            canBeRange = false;
            continue;
          }
          ++P;
          if (E[P] == 0) Error(reeParseAtomTrailingBackSlash);
          rangeEnd = UnquoteChar();
        }
        // Under "r" these three ranges are whole alphabets. A plain а-я would miss ё at 0x451, and
        // а-Я would be refused as reversed, since 0x430 is greater than 0x42F.
        const bool cyr = (Mods & ModR) != 0;
        if (cyr && rangeBeg == 0x430 && rangeEnd == 0x44F) {
          members(CyrillicLower());
        } else if (cyr && rangeBeg == 0x410 && rangeEnd == 0x42F) {
          members(CyrillicUpper());
        } else if (cyr && rangeBeg == 0x430 && rangeEnd == 0x42F) {
          members(CyrillicLower());
          members(CyrillicUpper());
        } else {
          if (rangeBeg > rangeEnd) Error(reeInvalidRange);
          // The start was already written as a member, so the range goes on from the character
          // after it. The counter is wider than 16 bits, so a range ending at 0xFFFF stops instead
          // of wrapping to 0.
          for (unsigned c = unsigned(rangeBeg) + 1; c <= unsigned(rangeEnd); ++c) EmitUnit(uint16_t(c));
          canBeRange = false;
        }
        ++P;
      } else {
        if (E[P] == L'\\') {
          ++P;
          if (E[P] == 0) Error(reeParseAtomTrailingBackSlash);
          switch (E[P]) {
          case L'd': members(L"0123456789"); break;
          // The word and space sets are copied into the program as they are at this moment.
          case L'w': members(R.FWordSet); break;
          case L's': members(R.FSpaceSet); break;
          default: member(UnquoteChar()); break;
          }
        } else {
          member(E[P]);
        }
        ++P;
      }
    }
    EndOperand(ret);
    if (E[P] != L']') Error(reeUnmatchedSqBrackets);
    ++P;
  }

  int EmitLiteralChar(wchar_t c) {
    const int node = BeginOperand((Mods & ModI) ? opLiteralCI : opLiteral);
    EmitUnit(c);
    EndOperand(node);
    return node;
  }

  int ParseAtom(int& flagp) {
    flagp = fWorst;
    int ret = -1;
    const wchar_t c = E[P];
    ++P;
    switch (c) {
    case L'^':
      ret = EmitNode(MultiLine() ? opLineStart : opInputStart);
      break;
    case L'$':
      ret = EmitNode(MultiLine() ? opLineEnd : opInputEnd);
      break;
    case L'.':
      if (Mods & ModS) {
        ret = EmitNode(opAnyChar);
        flagp |= fHasWidth | fSimple;
      } else {
        // Counted in a tight loop like the other one-character nodes, so
        // that ".*" over a long line needs no recursion per character.
        ret = EmitNode(opAnyButLineBreak);
        flagp |= fHasWidth | fSimple;
      }
      break;
    case L'[':
      ParseSet(ret);
      flagp |= fHasWidth | fSimple;
      break;
    case L'(':
      if (E[P] == L'?') {
        if (E[P + 1] == L'#') {
          P += 2;
          while (E[P] != 0 && E[P] != L')') ++P;
          if (E[P] != L')') Error(reeUnclosedComment);
          ++P;
        } else {
          ++P;
          const int from = P;
          while (E[P] != 0 && E[P] != L')') ++P;
          // Everything up to ")" has to be modifier letters or "-", so "(?:a)" is an error, not a
          // group without a number.
          if (E[P] != L')' || !ParseModifiers(from, P)) Error(reeUrecognizedModifier);
          ++P;
        }
        // A comment or modifier leaves a node that does nothing, so ParsePiece has something to
        // return and ParseBranch something to link.
        ret = EmitNode(opNoOp);
      } else {
        int flags = 0;
        ret = ParseReg(true, flags);
        // fSimple is dropped: a group is several nodes, so a quantifier on it has to build a loop.
        flagp |= flags & (fHasWidth | fSpStart);
      }
      break;
    case 0:
    case L'|':
    case L')':
      // Undoes the step taken above, which may have gone past the terminating NUL.
      --P;
      Error(reeInternalUrp);
    case L'?':
    case L'+':
    case L'*':
      Error(reeQPSBFollowsNothing);
    case L'\\': {
      if (E[P] == 0) Error(reeTrailingBackSlash);
      const bool ci = (Mods & ModI) != 0;
      switch (E[P]) {
      case L'b': ret = EmitNode(opWordBoundary); break;
      case L'B': ret = EmitNode(opNotWordBoundary); break;
      case L'A': ret = EmitNode(opInputStart); break;
      case L'Z': ret = EmitNode(opInputEnd); break;
      case L'd': ret = EmitNode(opDigit); flagp |= fHasWidth | fSimple; break;
      case L'D': ret = EmitNode(opNonDigit); flagp |= fHasWidth | fSimple; break;
      case L's': ret = EmitNode(opSpaceChar); flagp |= fHasWidth | fSimple; break;
      case L'S': ret = EmitNode(opNonSpaceChar); flagp |= fHasWidth | fSimple; break;
      case L'w': ret = EmitNode(opWordChar); flagp |= fHasWidth | fSimple; break;
      case L'W': ret = EmitNode(opNonWordChar); flagp |= fHasWidth | fSimple; break;
      default:
        // One digit is read: "\12" is group 1 followed by the text "2", and groups 10 to 14 cannot
        // be referred to.
        if (E[P] >= L'1' && E[P] <= L'9') {
          ret = EmitNode(ci ? opBackRefCI : opBackRef);
          EmitUnit(uint16_t(E[P] - L'0'));
        } else {
          ret = EmitLiteralChar(UnquoteChar());
        }
        flagp |= fHasWidth | fSimple;
        break;
      }
      ++P;
      break;
    }
    default: {
      --P;
      const bool x = (Mods & ModX) != 0;
      if (x && (E[P] == L'#' || IsXBlank(E[P]))) {
        if (E[P] == L'#') {
          while (E[P] != 0 && E[P] != L'\r' && E[P] != L'\n') ++P;
          while (E[P] == L'\r' || E[P] == L'\n') ++P;
        } else {
          while (IsXBlank(E[P])) ++P;
        }
        ret = EmitNode(opNoOp);
        break;
      }
      int len = 0;
      // A "{" gets here when ParsePiece found it was no quantifier. As it is in Meta, the scan
      // below would otherwise stop at once with length 0.
      if (E[P] == L'{') ++len;
      while (E[P + len] != 0 && !IsMeta(E[P + len])) ++len;
      if (len <= 0) Error(reeRarseAtomInternalDisaster);
      const wchar_t ender = E[P + len];
      // A quantifier applies to the last character alone: "abc*" gives the literal "ab" now, and
      // "c" becomes the next atom, which the "*" then repeats.
      if (len > 1 && (ender == L'*' || ender == L'+' || ender == L'?' || ender == L'{')) --len;
      flagp |= fHasWidth;
      if (len == 1) flagp |= fSimple;
      ret = BeginOperand((Mods & ModI) ? opLiteralCI : opLiteral);
      // Under "x" blanks inside the run are dropped and "#" ends it, leaving the comment to the
      // next atom.
      while (len > 0 && (!x || E[P] != L'#')) {
        if (!x || !IsXBlank(E[P])) EmitUnit(E[P]);
        ++P;
        --len;
      }
      EndOperand(ret);
      break;
    }
    }
    return ret;
  }
};

void TWideRegex::CompileExpression() {
  DropProgram();
  if (FExpression.empty()) Fail(reeCompNullArgument);
  FCompiling = true;
  FCompilePos = 0;
  try {
    TCompiler compiler(*this);
    compiler.Compile();
    // Moved unchanged, so the unit indexes stored as hints stay valid in FProgram.
    FProgram = std::move(compiler.Code);
  } catch (...) {
    // Whatever was thrown, a failed allocation included, the object goes back to having no program
    // before the exception travels on.
    FCompiling = false;
    FCompilePos = 0;
    DropProgram();
    throw;
  }
  FCompiling = false;
  FCompilePos = 0;
  FProgModifiers = FModifiers;
  FCompiled = true;
}

namespace {

// Folds the same letters that InvertAsciiCase swaps: "A" (65) becomes "a" (97), and characters
// outside A-Z stay.
wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; }

// The run of single characters every match takes one after another, as far
// as it goes: each text it can be, folded.
class TRequiredRun {
public:
  // The run goes on through chars (one character of those); false when it
  // cannot (a NUL, which ends the input, or too many texts), the run
  // then being unchanged.
  bool Take(const uint16_t* chars, int32_t count) {
    std::wstring set;
    for (int32_t i = 0; i < count; ++i) {
      const wchar_t c = FoldAscii(wchar_t(chars[i]));
      if (c == 0) return false;
      if (set.find(c) == std::wstring::npos) set += c;
    }
    // Each member multiplies the texts: four classes of two letters make 16, and a fifth would
    // make 32 and is refused. Letters that differ only in case count once, so "[aA]" is one text.
    if (set.empty() || FTexts.size() * set.size() > TWideRegex::MostRequiredTexts) return false;
    std::vector<std::wstring> grown;
    grown.reserve(FTexts.size() * set.size());
    for (const std::wstring& text : FTexts)
      for (const wchar_t c : set) grown.push_back(text + c);
    FTexts = std::move(grown);
    return true;
  }
  // Ends the run; keeps it when it is longer than the best so far (or as
  // long, in fewer texts).
  void End(std::vector<std::wstring>& best) {
    // The first text speaks for the rest: Take adds one character to each, so they are equally
    // long. The list is never empty, as a run starts with one empty text.
    const size_t length = FTexts[0].size();
    if (length > 0 &&
        (best.empty() || length > best[0].size() || (length == best[0].size() && FTexts.size() < best.size())))
      best = FTexts;
    FTexts.assign(1, std::wstring());
  }

private:
  // Starts with one empty text and not with none, so that the first Take has something to extend.
  std::vector<std::wstring> FTexts{std::wstring()};
};

// Nodes that take no character: a run goes on through them.
bool TakesNoCharacter(uint16_t op) {
  return op == opNoOp || op == opEmpty || op == opInputStart || op == opInputEnd || op == opLineStart ||
         op == opLineEnd || op == opWordBoundary || op == opNotWordBoundary ||
         (op > opGroupOpenBase && op <= opGroupOpenBase + TWideRegex::MaxGroups) ||
         (op > opGroupCloseBase && op <= opGroupCloseBase + TWideRegex::MaxGroups);
}

// The longest run of one alternative's chain, which leads to the end node.
// Only the chain's own nodes are read, never a node's operand: what a
// repeat, a loop or an inner alternative holds may be taken or not.
std::vector<std::wstring> LongestRun(const uint16_t* code, int scan) {
  std::vector<std::wstring> best;
  TRequiredRun run;
  for (; scan >= 0 && code[scan] != opEnd; scan = NextNode(code, scan)) {
    // The chain leads forward to the end; a jump back belongs to a repeat's operand.
    if (NextNode(code, scan) >= 0 && NextNode(code, scan) <= scan) return {};
    const uint16_t op = code[scan];
    const int32_t count = op == opLiteral || op == opLiteralCI || op == opInSet || op == opInSetCI
                              ? Get32(code, scan + NodeHeader)
                              : 0;
    const uint16_t* chars = code + scan + NodeHeader + 2;
    // What a run cannot take ends it and may start the next.
    if (op == opLiteral || op == opLiteralCI) {
      for (int32_t k = 0; k < count; ++k)
        if (!run.Take(chars + k, 1)) {
          // After End the same character is tried again on a fresh run. Only a NUL fails a second
          // time, and then the run stays empty and the NUL acts as a gap.
          run.End(best);
          run.Take(chars + k, 1);
        }
    } else if (op == opInSet || op == opInSetCI) {
      // In "x[0-9][0-9]yz" the second class would make 100 texts, so the run ends with "x0" to
      // "x9". A new one starts at that class and grows to "0yz" to "9yz", which is longer and
      // wins.
      if (!run.Take(chars, count)) {
        run.End(best);
        run.Take(chars, count);
      }
    } else if (!TakesNoCharacter(op)) {
      // Other nodes, such as a repeat, an inner alternative or a back reference, take characters
      // not known here, so the texts on their two sides need not touch.
      run.End(best);
    }
  }
  if (scan < 0) return {};
  run.End(best);
  return best;
}

} // namespace

std::vector<std::wstring> TWideRegex::RequiredTexts() {
  // Another inverter may give a letter cases beyond A-Z and a-z.
  if (FCaseInverter || !Prepare()) return {};
  const uint16_t* code = FProgram.data();
  std::vector<std::wstring> texts;
  // For "foo|ba[rz]" the first alternative gives "foo", the second "bar" and "baz", and the three
  // are returned together.
  int branch = 1; // the first top-level alternative
  for (; branch >= 0 && code[branch] == opAlternative; branch = NextNode(code, branch)) {
    if (NextNode(code, branch) >= 0 && NextNode(code, branch) <= branch) return {};
    const std::vector<std::wstring> run = LongestRun(code, branch + NodeHeader);
    // A match through this alternative might hold none of the other texts, so the list would
    // promise too much.
    if (run.empty()) return {};
    for (const std::wstring& text : run)
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    if (texts.size() > MostRequiredTexts) return {};
  }
  // The texts count only if the walk over the alternatives arrived at the end node; otherwise some
  // way to match may have been left out.
  if (branch < 0 || code[branch] != opEnd) return {};
  return texts;
}
