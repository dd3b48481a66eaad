// The compiled form of a TWideRegex expression, shared by its compiler and
// its matcher. A program is a vector of 16-bit units: unit 0 holds the check
// value, then a chain of nodes. Every node is
//   opcode (1 unit), next (signed 32-bit offset from this node, low half
//   first; 0 = no next node), operand.
// Literal and set operands are a 32-bit length followed by that many
// characters, so that a member 0 is stored like any other; counts are 32-bit;
// a back-reference holds its group number in one unit. Nodes that take a
// chain as operand (alternatives, loop entries, repetitions of one simple
// node) have it right after their three header units.
#pragma once

#include <cstdint>
#include <vector>

namespace wregex {

enum : uint16_t {
  opEnd = 0,
  opInputStart = 1,
  opInputEnd = 2,
  opAnyChar = 3,
  opInSet = 4,
  opNotInSet = 5,
  opAlternative = 6,
  opJumpBack = 7,
  opLiteral = 8,
  opEmpty = 9,
  opStar = 10,
  opPlus = 11,
  opDigit = 12,
  opNonDigit = 13,
  opWordChar = 14,
  opNonWordChar = 15,
  opSpaceChar = 16,
  opNonSpaceChar = 17,
  opRepeat = 18,
  opNoOp = 19,
  opLiteralCI = 20,
  opInSetCI = 21,
  opNotInSetCI = 22,
  opLoopEntry = 23,
  opLoop = 24,
  opBackRef = 28,
  opBackRefCI = 29,
  opStarLazy = 30,
  opPlusLazy = 31,
  opRepeatLazy = 32,
  opLoopLazy = 33,
  opLineStart = 34,
  opLineEnd = 35,
  opAnyButLineBreak = 36,
  opWordBoundary = 37,
  opNotWordBoundary = 38,
  opGroupOpenBase = 39,  // + n, n = 1..14
  opGroupCloseBase = 54, // + n
};

constexpr uint16_t ProgramCheck = 216;
constexpr int NodeHeader = 3;             // opcode and next
constexpr int32_t MaxBracesArg = 0x7FFFFFFE;

inline int32_t Get32(const uint16_t* code, int at) {
  return int32_t(uint32_t(code[at]) | uint32_t(code[at + 1]) << 16);
}
inline void Put32(std::vector<uint16_t>& code, int at, int32_t value) {
  code[size_t(at)] = uint16_t(uint32_t(value) & 0xFFFF);
  code[size_t(at) + 1] = uint16_t(uint32_t(value) >> 16);
}
// The node that follows node in its chain, or -1.
inline int NextNode(const uint16_t* code, int node) {
  const int32_t offset = Get32(code, node + 1);
  return offset == 0 ? -1 : node + offset;
}

} // namespace wregex
