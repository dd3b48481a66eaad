// The stack tracer of the crash reporter. It does not rely on frame
// pointers: every 32-bit stack word that could be a return address becomes a
// candidate; candidates are checked against the code that precedes them,
// linked to the candidates they can have been called from, and between every
// two sure candidates only the best-scored chain is kept. The result is one
// text line per call in progress, newest first.
//
// The walk reads 32-bit stacks and code through SafeRead, so the 64-bit
// program runs it only on 32-bit fixtures below 4 GB; its own stacks are
// walked by TraceOwnStack with the system's unwinder and named through the
// same map data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crashreport/ZorCodeFlow.h"
#include "crashreport/ZorMapFile.h"

// ---- Progress of the walks of one report ----

// What the progress shows on screen; the window is made on demand.
class IProgressBar {
public:
  virtual ~IProgressBar() = default;
  virtual void SetPosition(int perMille) = 0;
};
using TProgressBarFactory = std::unique_ptr<IProgressBar> (*)();
using TTickSource = uint32_t (*)();

struct TProgressPhase {
  uint64_t Before = 0;
  uint64_t Weight = 0;
};

struct TProgress {
  std::unique_ptr<IProgressBar> Bar;
  uint32_t StartTick = 0;
  std::vector<TProgressPhase> Phases;
  uint64_t TotalWeight = 0;
  uint32_t CurrentPhase = 0;
  uint64_t ShownBase = 0;
  TProgressBarFactory MakeBar = nullptr;
  TTickSource Ticks = nullptr;
};

// A progress with the start tick set; the bar and the clock can be handed in.
TProgress* NewProgress(TProgressBarFactory makeBar = nullptr, TTickSource ticks = nullptr);
void AddProgressPhase(TProgress* progress, uint64_t weight);
void SetProgress(TProgress* progress, int perMille);
void NextProgressPhase(TProgress* progress);
void FreeProgress(TProgress*& progress);

// The bar's text for a position: (v + 5) / 10 followed by "%".
std::string ProgressPercentText(int perMille);
// The pixel edge of a position in a bar area of the given width.
int ProgressEdge(int areaLeft, int areaWidth, int perMille);
// The window: a topmost strip in the middle of the screen, drawn by itself.
std::unique_ptr<IProgressBar> NewProgressBarWindow();

// ---- Candidates ----

struct TStackLink {
  int Other = -1;
  TAddr CallAddress = 0;
  bool TargetKnown = false;
  TAddr Target = 0;
  int Function = -1;
  int64_t Score = 0;
};

struct TStackLinkList {
  std::vector<TStackLink> Links;
  int Best = -1;
};

struct TStackItem {
  TAddr Slot = 0;
  TAddr Value = 0;
  int ChainPrevious = -1, ChainNext = -1;
  bool Sure = false;
  bool ForcedTop = false;
  int Module = -1;
  TStackLinkList Lists[2]; // 0: links to newer items, 1: to older items
  bool Removed = false;
  TAddr ShownAddress = 0;
  int32_t FirstLine = 0;
  int32_t Line = 0;
  std::string ModuleName, UnitName, FunctionName;
  TAddr FunctionStart = 0;
};

struct TStackModule {
  TAddr Module = 0;
  std::string FileName;
  TAddr CodeStart = 0, CodeEnd = 0, DataStart = 0, DataEnd = 0;
  std::shared_ptr<TMapFile> Map;
};

struct TCachedFunction {
  int Module = -1;
  std::string Name;
  TFunctionInfo Info;
  bool Approved = false;
  bool Rejected = false;
};

// The program-wide caches: what one trace learns stays for the next.
const std::vector<TStackModule>& StackModules();
const std::vector<TCachedFunction>& CachedFunctions();
void ClearStackTraceCaches();

bool LooksLikeReturnAddress(TAddr value);

// ---- The trace ----

std::string TraceStack(bool linesOnly, bool relativeAddresses, bool relativeLines, TAddr startAddress,
                       bool crashContext, bool hardwareException, TAddr stackPointer, TAddr stackTop,
                       TAddr creatorAddress, TAddr* crashedCall, TAddr* crashedFunction, TProgress* progress,
                       TAddr framePointer);

// Fault injection for tests: the phase of this name raises (empty: none).
void SetTraceStackFaultPhase(const std::string& phase);

// The calling thread's own stack, walked with the system's unwinder: one line
// per frame, newest first, "address module unit line function" in the
// tracer's columns, named through the map data of each module. skipFrames
// leaves out the innermost frames (this routine's own is never listed).
std::string TraceOwnStack(int skipFrames = 0, int maxFrames = 64);
