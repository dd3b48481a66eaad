// The crash reporter's capture path: installation, the one entry every
// failure reaches (ReportException), the exception thread that makes and
// saves the reports, and the freeze watchdog of the main thread.
//
// Which path catches what is told in docs/ARCHITECTURE.md ("Crash capture").
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "crashreport/ZorTypes.h"

// Processor-reported failures, as the reports name them.
LEXARO_EXCEPTION(EExternal, Exception);
LEXARO_EXCEPTION(EAccessViolation, EExternal);

// A failure as the report needs it: taken while the failing thread still
// holds the exception, so that the exception thread never reads a freed one.
struct TZorFailure {
  bool HasObject = false;
  std::string ClassName;              // most-derived class
  std::string Message;                // the message; empty when the object has none
  bool Abort = false;                 // EAbort or a descendant: never reported
  bool Hardware = false;              // EExternal or a descendant
  uintptr_t Address = 0;              // where it was raised
};

// The failure of an exception object; the address is the calling thread's
// last throw site.
TZorFailure FailureOf(std::exception_ptr error);
TZorFailure FailureOf(const std::exception& error);
// "Unknown" when there is no object; else its class name.
std::string ExceptionClassText(const TZorFailure& failure);
// The message with characters below 32 removed (for a non-Exception object
// its class name); "Unknown" when that is empty.
std::string ExceptionMessageText(const TZorFailure& failure);

// ---- Installation ----------------------------------------------------------------

// Runs first at start-up, on the main thread; a second call does nothing.
void InstallCrashReporter();
// At the end of the process (also through the process-exit hook).
void UninstallCrashReporter();
bool CrashReporterInstalled();
// Id of the thread that installed the reporter: the main thread.
uint32_t ReporterMainThreadId();
// Seconds-since-start and start tick of the reporter (report header).
uint64_t ReporterStartTime(); // file time (100 ns units, UTC)

// The application's exception handler: the exception escaped an event or
// message handler; reported, the program goes on. EAbort is silent.
void ReportHandledException(const std::exception& error);

// ---- The exception thread -----------------------------------------------------------

// Makes one report and returns when its handling is done: the failing thread
// waits (the main thread dispatching its messages meanwhile). frames: the
// failing thread's stack, newest first (empty: taken here). reportTarget:
// receives the report instead of any display when the box is on.
void ReportException(bool freeze, const TZorFailure* failure, bool canContinue,
                     std::vector<uintptr_t> frames = {}, std::string* reportTarget = nullptr);

void StartExceptionThread();
void StopExceptionThread();
uint32_t ExceptionThreadId();
// True when the loader lock or the process environment lock is held, by any
// thread or, with byCaller, by the calling thread.
bool LoaderLockHeld(bool byCaller = false);

// Ring of report times: ten values, whole seconds since 1601, newest first.
using TReportTimes = std::vector<int64_t>;
TReportTimes& ReportTimes();
void PushReportTime(TReportTimes& ring, int64_t now);
int64_t NowSeconds();
// 0: never; 1: always; N: the ten last reports all lie within N seconds.
bool AutoRuleDue(uint32_t rule, const TReportTimes& ring, int64_t now);

// What the exception thread did with the last request (for tests).
enum class TReportAction { Continue, Close, Restart };
TReportAction DecideReportAction(bool canContinue, bool boxShown, const TReportTimes& ring, int64_t now);

// ---- The freeze watchdog ------------------------------------------------------------

void StartWatchdog();
void StopWatchdog();
// Holding makes the watchdog skip its pings; releasing restarts its count.
void HoldWatchdog(bool hold);
uint32_t WatchdogThreadId();
// Posts the watchdog's ping to the main thread with wParam = window, so that
// the window hears the answer (message 0, 777, 777) once the main thread
// dispatches again.
void PingMainThread(void* answerWindow);

// Exported as "zorTraceProcess": started as a thread in this process from
// outside, it takes a picture of all threads. It composes a report in freeze
// form (the calling thread hidden), puts it on the clipboard as text and
// returns 0.
extern "C" __declspec(dllexport) unsigned long __stdcall zorTraceProcess(void* unused);

// Exits the process at once (no unit finalisation, no further hooks).
[[noreturn]] void EndProcessNow(uint32_t exitCode);
