// Follows the machine code of one 32-bit function from its entry point along
// every branch: which bytes are code, its case tables and exception-handler
// tables, the calls and jumps that leave it and those without a known
// destination. The stack tracer and the code listing stand on it.
#pragma once

#include <string>
#include <vector>

#include "crashreport/ZorDisAsm.h"

struct TCodeArea {
  TAddr AreaStart = 0;
  TAddr AreaEnd = 0; // last byte; 0 while not parsed
  bool IsCaseTable = false;
  bool IsHandlerTable = false;
  TAddr Referrer = 0;
  TRegState Regs{};
};

struct TOutCall {
  bool IsCall = false;
  TAddr CallStart = 0;
  TAddr CallNext = 0;
  TAddr Destination = 0;
  bool IsRelative = false;
  TAddr DestinationField = 0;
  TAddr DestinationSlotField = 0;
};

struct TUnresolvedCall {
  bool IsCall = false;
  TAddr CallStart = 0;
  TAddr CallNext = 0;
};

struct TFunctionInfo {
  bool Valid = false;
  TAddr EntryPoint = 0;
  TAddr CodeStart = 0;
  uint32_t CodeLength = 0;
  TAddr ErrorAddress = 0;
  uint32_t ErrorCode = 0;
  std::string ErrorText;
  std::vector<TCodeArea> CodeAreas;
  std::vector<TOutCall> OutCalls;
  std::vector<TUnresolvedCall> UnresolvedCalls;
};

constexpr uint32_t InvalidCodeError = 0x770001;

// The run-time library's exception-handling entry points, when the program
// has such a layout (0 = none): branches to them get the treatment of
// protected blocks, finally blocks, typed handler lists and automatic
// returns; a call to the termination routine does not return.
struct TRunTimeEntries {
  TAddr ProtectedHandler = 0;
  TAddr TypedListHandler = 0;
  TAddr AutoReturnHandler = 0;
  TAddr FinallyHandler = 0;
  TAddr TerminateRoutine = 0;
};
void SetRunTimeEntries(const TRunTimeEntries& entries);
const TRunTimeEntries& RunTimeEntries();

void ParseFunction(TAddr code, const TDATryRead* readMap, TFunctionInfo& info);
void ParseFunctionPlain(TAddr code, TFunctionInfo& info);
