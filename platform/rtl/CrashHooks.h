// What crash reporting hooks into: the last exception raised on each thread
// (its class, message and the address it was thrown from), the start, end and
// failing Execute of our threads, exceptions of methods handed to the main
// thread by Synchronize, the end of the process and the std::terminate path,
// and the texts for failures the processor reports.
//
// Hooks are plain function pointers, set at start-up before any thread of
// the program exists (the crash reporter's unit runs first) and read
// atomically. A hook must not throw; an exception it throws is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

class TThread;

// ---- The last raised exception of a thread -----------------------------------

// Every C++ throw of the program (ours and the standard library's) records
// the thrown object's class, its message and the throw site in the throwing
// thread's record, before unwinding starts.
struct TRaisedException {
  // Class name: ClassName() of an Exception, else the demangled C++ type.
  std::string ClassName;
  // what() of a std::exception (an Exception's Message); empty otherwise.
  std::string Message;
  // Code address of the throw: the instruction after the call that threw.
  const void* Address = nullptr;
  // Counts the throws of this thread, so a hook can tell a new record from
  // the one it saw before.
  uint64_t Sequence = 0;
};

// The calling thread's record; Sequence 0 when nothing was thrown on it yet.
const TRaisedException& LastRaisedException();
void ClearLastRaisedException();

// ---- Hooks -------------------------------------------------------------------------

// On the new thread, before Execute.
using TThreadStartHook = void (*)(TThread* thread);
// On the thread, after Execute and OnTerminate, before the object can go.
using TThreadEndHook = void (*)(TThread* thread);
// An exception escaped Execute. True: the hook reported it, and the thread
// keeps no FatalException; false: it is kept as before.
using TExecuteExceptionHook = bool (*)(TThread* thread, std::exception_ptr error);
// On the main thread: a method handed over by Synchronize threw. The
// exception is still raised again in the waiting thread afterwards (a hook
// that reports it can recognise the same exception_ptr there).
using TSynchronizeExceptionHook = void (*)(std::exception_ptr error);
// std::terminate was called (an exception left a noexcept function or a
// thread entry, or nothing caught it): error is the exception in flight, null
// when there is none. The process ends after the hook as it would without it.
using TFatalErrorHook = void (*)(std::exception_ptr error);
// The process is ending normally (return from main, exit): once, on the
// thread that ends it, after the program's own units were finalised.
using TProcessExitHook = void (*)();
// An exception (not an EAbort) escaped an event or message handler and
// reached the application's exception handling: the hook handles it there,
// in place of the application's own handling and its OnException event.
using THandlerExceptionHook = void (*)(const std::exception& error);

extern std::atomic<TThreadStartHook> ThreadStartHook;
extern std::atomic<TThreadEndHook> ThreadEndHook;
extern std::atomic<TExecuteExceptionHook> ExecuteExceptionHook;
extern std::atomic<TSynchronizeExceptionHook> SynchronizeExceptionHook;
extern std::atomic<TFatalErrorHook> FatalErrorHook;
extern std::atomic<TProcessExitHook> ProcessExitHook;
extern std::atomic<THandlerExceptionHook> HandlerExceptionHook;

// ---- Texts for processor-reported failures ----------------------------------------------

// The text for a system exception code: "Division by zero", "Stack overflow",
// "Range check error"...; for a code not in the table, "External exception "
// and the code in hexadecimal. An access violation has its own text below.
std::string HardwareExceptionText(uint32_t code);
// "Access violation at address <code> in module '<file name>'. Read|Write of
// address <data>" when codeAddress lies in a loaded module, else "Access
// Violation". Addresses as 8 (32-bit build) or 16 upper-case hex digits.
std::string AccessViolationText(const void* codeAddress, bool write, const void* dataAddress);
