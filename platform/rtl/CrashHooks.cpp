// The per-thread record of raised exceptions (filled by a wrapper around the
// C++ run-time's throw routine, which the linker puts in place of the
// original everywhere: see --wrap in platform/CMakeLists.txt), the hook
// variables with the terminate and exit paths that call them, and the texts
// of processor-reported failures.
#include "platform/rtl/CrashHooks.h"

#include <windows.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

std::atomic<TThreadStartHook> ThreadStartHook{nullptr};
std::atomic<TThreadEndHook> ThreadEndHook{nullptr};
std::atomic<TExecuteExceptionHook> ExecuteExceptionHook{nullptr};
std::atomic<TSynchronizeExceptionHook> SynchronizeExceptionHook{nullptr};
std::atomic<TFatalErrorHook> FatalErrorHook{nullptr};
std::atomic<TProcessExitHook> ProcessExitHook{nullptr};
std::atomic<THandlerExceptionHook> HandlerExceptionHook{nullptr};

namespace {

// Each thread's record lives on the heap, reached through a fiber-local
// slot whose callback frees it when the thread ends. A thread_local object
// with a destructor is not safe here: on a thread the C runtime did not
// start (the crash reporter's tracing thread, any thread a system library
// makes), the run-time frees the thread's emulated thread-local storage
// before it runs such destructors, which then free pointers read from freed
// memory.
void WINAPI FreeRecord(void* record) { delete static_cast<TRaisedException*>(record); }

// The calling thread's record, made when asked for; null when none can be
// made (no slot, no memory): the throws of that thread then go unrecorded.
TRaisedException* ThreadRecord(bool make) noexcept {
  static const DWORD slot = FlsAlloc(&FreeRecord);
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  auto* record = static_cast<TRaisedException*>(FlsGetValue(slot));
  if (record || !make) return record;
  record = new (std::nothrow) TRaisedException;
  if (record && !FlsSetValue(slot, record)) {
    delete record;
    record = nullptr;
  }
  return record;
}

std::string Demangled(const std::type_info* type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type->name();
  std::free(name);
  return result;
}

// The object thrown as a T, when its type is T or derives from it; null
// otherwise. (The catch-matching test of the C++ run-time, which also
// adjusts the pointer to the base class.)
template <class T>
T* ThrownAs(const std::type_info* type, void* object) {
  void* adjusted = object;
  if (!typeid(T).__do_catch(type, &adjusted, 1)) return nullptr;
  return static_cast<T*>(adjusted);
}

void Record(void* object, std::type_info* type, const void* address) noexcept {
  TRaisedException* record = ThreadRecord(true);
  if (!record) return;
  TRaisedException& r = *record;
  ++r.Sequence;
  r.Address = address;
  try {
    if (const Exception* e = ThrownAs<Exception>(type, object)) {
      r.ClassName = e->ClassName();
      r.Message = e->Message();
    } else {
      r.ClassName = Demangled(type);
      const std::exception* s = ThrownAs<std::exception>(type, object);
      r.Message = s ? s->what() : "";
    }
  } catch (...) {
    // Out of memory while throwing: the record keeps what it could take.
  }
}

std::terminate_handler PreviousTerminate = nullptr;

[[noreturn]] void TerminateWithHook() {
  if (TFatalErrorHook hook = FatalErrorHook.load()) {
    try {
      hook(std::current_exception());
    } catch (...) {
    }
  }
  if (PreviousTerminate) PreviousTerminate();
  std::abort();
}

void AtProcessExit() {
  if (TProcessExitHook hook = ProcessExitHook.exchange(nullptr)) {
    try {
      hook();
    } catch (...) {
    }
  }
}

// Runs during static initialisation, before main: every later failure finds
// the paths in place.
const bool HooksInstalled = [] {
  PreviousTerminate = std::set_terminate(TerminateWithHook);
  std::atexit(AtProcessExit);
  return true;
}();

std::string HexAddress(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%0*llX", static_cast<int>(sizeof(void*) * 2),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buffer;
}

} // namespace

// The C++ run-time's throw routine calls the destructor through this
// convention (thiscall on 32-bit Windows).
using TThrowDestructor = void(_GLIBCXX_CDTOR_CALLABI*)(void*);

extern "C" [[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, TThrowDestructor destructor);

extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, TThrowDestructor destructor) {
  Record(object, type, __builtin_return_address(0));
  __real___cxa_throw(object, type, destructor);
}

const TRaisedException& LastRaisedException() {
  static const TRaisedException none;
  const TRaisedException* record = ThreadRecord(false);
  return record ? *record : none;
}

void ClearLastRaisedException() {
  if (TRaisedException* record = ThreadRecord(false)) *record = TRaisedException();
}

std::string HardwareExceptionText(uint32_t code) {
  switch (code) {
  case 0xC000008C: return "Range check error";
  case 0xC000008D:
  case 0xC0000093: return "Floating point underflow";
  case 0xC000008E: return "Floating point division by zero";
  case 0xC000008F:
  case 0xC0000090:
  case 0xC0000092: return "Invalid floating point operation";
  case 0xC0000091: return "Floating point overflow";
  case 0xC0000094: return "Division by zero";
  case 0xC0000095: return "Integer overflow";
  case 0xC0000096: return "Privileged instruction";
  case 0xC00000FD: return "Stack overflow";
  case 0xC000013A: return "Control-C hit";
  default: {
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "External exception %08lX", static_cast<unsigned long>(code));
    return buffer;
  }
  }
}

std::string AccessViolationText(const void* codeAddress, bool write, const void* dataAddress) {
  MEMORY_BASIC_INFORMATION info{};
  wchar_t path[MAX_PATH] = {};
  if (VirtualQuery(codeAddress, &info, sizeof(info)) == sizeof(info) && info.State == MEM_COMMIT &&
      info.Type == MEM_IMAGE &&
      GetModuleFileNameW(static_cast<HMODULE>(info.AllocationBase), path, MAX_PATH) > 0) {
    std::wstring file = path;
    size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos) file.erase(0, slash + 1);
    std::string name = WideToAnsi(file);
    return "Access violation at address " + HexAddress(codeAddress) + " in module '" + name + "'. " +
           (write ? "Write" : "Read") + " of address " + HexAddress(dataAddress);
  }
  return "Access Violation";
}
