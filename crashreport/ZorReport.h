// The bug report: header, failure lines, one section per thread with its
// stack, and the loaded modules. Report files and what else happens to a
// finished report: save, mail, restart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/ZorDisAsm.h"
#include "crashreport/ZorExcept.h"
#include "crashreport/ZorStackTrace.h"
#include "crashreport/ZorThreads.h"

// ---- Composing -----------------------------------------------------------------

// The report of one failure. failingFrames: the failing thread's stack,
// newest first, taken on that thread; every other thread's stack is read
// while the thread is suspended. ownStackOnly: no other thread is read (the
// report the failing thread makes itself when the exception thread failed).
// stackPointer, framePointer: the failing thread's at the report; with them
// the 32-bit program traces that stack from its words and adds the code
// listing of the failing function. progress: gets one phase per thread
// section, moved on after each (the caller makes and frees it).
std::string ComposeBugReport(bool freeze, const TZorFailure* failure, uint32_t failingThreadId,
                             const std::vector<uintptr_t>& failingFrames, bool ownStackOnly = false,
                             uintptr_t stackPointer = 0, uintptr_t framePointer = 0, TProgress* progress = nullptr);
// Runs the parts of a report that need neither map data nor other modules'
// versions, so that what they keep in function-local statics exists.
void PrepareReportStatics();

// The failing thread's part of a report traced from its stack words (32-bit
// code): the tracer's text under the stack settings, and the listing of the
// function the tracer gave back (from the failure position when none), with
// the failing call marked, branch layout DisasmFlag and line limit
// DisasmLimit, after "\r\n\r\ndisassembling:\r\n" (empty when there is none).
struct TTracedFailure {
  std::string Stack;
  std::string Listing;
};
TTracedFailure TraceFailingThread(TAddr failureAddress, bool hardware, TAddr stackPointer, TAddr stackTop,
                                  TAddr framePointer, TAddr creatorAddress);

// What the tracer starts from for one thread of the 32-bit program.
struct TThreadRegisters {
  TAddr InstructionPointer = 0, StackPointer = 0, FramePointer = 0;
  TAddr StackTop = 0; // the end of the stack region that holds the stack pointer
};
// A thread's section traced from its stack words: two line breaks, the
// title, ":", a line break and the tracer's text under the stack settings,
// with ">> created by <creatorTitle> at:" before the creator's line when
// there is a creator. failing: the thread of the failure (its instruction
// pointer is the failure position). With listing, it receives the code
// listing of the function the tracer gave back (as TraceFailingThread's).
// Empty when the tracer gives nothing, so that the caller falls back on the
// frame chain.
std::string TracedThreadSection(const std::string& title, const TThreadRegisters& registers, bool failing,
                                bool hardware, TAddr creatorAddress, const std::string& creatorTitle,
                                TProgress* progress, std::string* listing);

// The header's remote-desktop line: only in a remote session whose client
// has a name.
std::string WtsClientNameLine(bool remoteSession, const std::string& clientName);
// "1 hour 2 minutes " and the like; empty for 0.
std::string DurationText(uint64_t seconds);
// "(C:) 1,5 GB"; empty for a network path.
std::string DiskFreeText(const std::string& path);
// The modules part's lines, each starting with a line break.
std::string ModuleLines(const std::vector<TModule>& modules);
// One line per frame, newest first: address, module, unit, line, function,
// named through each module's map data. With a creator address, its line
// comes last after ">> created by <creatorTitle> at:".
std::string StackText(const std::vector<uintptr_t>& frames, uintptr_t creatorAddress, const std::string& creatorTitle);

// The calling thread's stack from a processor context (an exception's
// context record), newest first.
std::vector<uintptr_t> FramesOfContext(const void* context);
// The calling thread's stack from here, leaving out skip frames.
std::vector<uintptr_t> OwnFrames(int skip);
// Another thread's stack: suspended just long enough to read its context and
// copy its stack, then walked on the copy. Empty when it cannot be read.
std::vector<uintptr_t> FramesOfThread(uint32_t threadId);
// Makes the buffer the stacks of suspended threads are copied into and the
// map data cache, ahead of the first report; reads no map data.
void PrepareStackReading();
// Reads the program's own map data into the cache (a report made meanwhile
// waits for it).
void LoadOwnMapData();

// ---- Report file -------------------------------------------------------------------

// The report file's full path: the pattern with "%appname%" replaced; a
// relative name lies in the program's folder.
std::string ReportFileName();
// The file's content after appending a report and trimming to the limit:
// the cut lies only where a report begins (at the start of the file or after
// the blank line that ends a report) and leaves fewer than limit - limit/4
// bytes; with no such place the content stays whole. Limit 0 keeps only the
// new report.
std::string AppendAndTrimReport(const std::string& fileContent, const std::string& report, uint32_t limit);
// Appends the report to the report file. silent: no dialog for a relative
// name. False when the file cannot be written, which is told to the hook.
bool SaveBugReport(const std::string& report, void* ownerWindow, bool silent);
// Called, on the saving thread, with the report file's name and the
// system's reason when the file cannot be written: the program tells its
// reader, for a report no file holds is a failure nobody knows of.
using TReportFileProblemHook = void (*)(const std::wstring& file, const std::string& reason);
void SetReportFileProblemHook(TReportFileProblemHook hook);

// ---- Mail, restart, close ------------------------------------------------------------

// The "mailto" link: every byte outside the unreserved set is escaped.
std::string MailtoEscape(const std::string& text);
std::string MailtoCommand(const std::string& command, const std::string& recipients, const std::string& subject,
                          const std::string& body);
bool MailBugReport(const std::string& report, const std::string& screenshot, void* ownerWindow, bool silent);
[[noreturn]] void RestartProgram();
[[noreturn]] void CloseProgram();
// At start-up: takes over the ring of report times from a restarting old
// process (waits for it to end, at most timeoutMs).
void ReceiveRestartInfo(uint32_t timeoutMs = 30000);
// The restart section's name for a process id.
std::string RestartSectionName(uint32_t processId);
