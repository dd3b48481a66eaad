// The thread registry: one record per named or created thread, guarded by a
// system mutex so that SuspendThreadSafely can wait for it with a limit.
#include "crashreport/ZorThreads.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <set>

#include "crashreport/ZorExcept.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"
#include "platform/rtl/CrashHooks.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Unicode.h"

namespace {

// Keeps a record of each registered thread, so that reports can title threads and name their
// creators, and suspends threads without deadlocking the reporter. Records come from the thread
// class's hooks, the replaced CreateThread import and the naming exception, and all pass through
// RegisterThreadInfo, which merges, replaces or removes them under RegistryMutex. Readers take the
// same mutex through TRegistryLock and copy out what they need. Until OpenThreadRegistry has
// succeeded, registrations do nothing and look-ups find nothing. The pause routines keep lists of
// their own, SavedThreads and LateThreads, which that mutex does not guard.
struct TThreadRecord {
  uint32_t Id = 0;
  std::string Name, ClassName;
  uintptr_t CreatorAddress = 0;
  uint32_t CreatorThreadId = 0;
  HANDLE Handle = nullptr;
};

// SYNCHRONIZE is what Ended needs to wait on the handle; without it the end of a thread would go
// unnoticed and its record would stay.
constexpr DWORD RecordHandleAccess = SYNCHRONIZE | THREAD_QUERY_INFORMATION;

// Null while the registry is closed. Other functions read it as the sign that the registry is
// open, so it is set last and cleared before its handle is closed.
HANDLE RegistryMutex = nullptr;
HANDLE SuspendMutex = nullptr; // "HookTThread$<pid>"
std::vector<TThreadRecord>* Records = nullptr;

// Ids taken by the last refreshing pause. Resuming walks this same list, so threads started in
// between are not resumed without having been suspended.
std::vector<uint32_t> SavedThreads;
// Threads first seen when a pause ended. Each entry owns its handle, and PauseThreads passes over
// these threads until PruneLateThreads or CloseThreadRegistry drops them.
std::vector<std::pair<uint32_t, HANDLE>> LateThreads;

// Polls with a zero timeout, as a thread handle becomes signalled when its thread ends. A null
// handle counts as not ended.
bool Ended(HANDLE h) { return h && WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

class TRegistryLock {
public:
  // An abandoned mutex counts as held: its owner ended without releasing it, but the wait has
  // still passed ownership to this thread, which must release it. After a timeout, or without a
  // mutex, FHeld stays false and the destructor releases nothing.
  explicit TRegistryLock(DWORD waitMs) {
    if (RegistryMutex) {
      DWORD r = WaitForSingleObject(RegistryMutex, waitMs);
      FHeld = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
  }
  ~TRegistryLock() {
    if (FHeld) ReleaseMutex(RegistryMutex);
  }
  // Records is tested too, because a waiting thread may get the mutex just after
  // CloseThreadRegistry has deleted the list.
  bool Held() const { return FHeld && Records; }

private:
  bool FHeld = false;
};

} // namespace

// Keeps both mutexes or neither; a call on an open registry returns true at once. For process id
// 4660 the suspend mutex is named "HookTThread$1234".
bool OpenThreadRegistry() {
  if (RegistryMutex) return true;
  HANDLE registry = CreateMutexW(nullptr, FALSE, nullptr);
  const std::wstring name = AnsiToWide("HookTThread" + HexStr(static_cast<uint32_t>(GetCurrentProcessId())));
  HANDLE suspend = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!registry || !suspend) {
    if (registry) CloseHandle(registry);
    if (suspend) CloseHandle(suspend);
    return false;
  }
  Records = new std::vector<TThreadRecord>();
  SuspendMutex = suspend;
  RegistryMutex = registry;
  return true;
}

void CloseThreadRegistry() {
  if (!RegistryMutex) return;
  {
    // The enclosing block ends the lock's life before the handles are closed below, as its
    // destructor still needs RegistryMutex.
    TRegistryLock lock(INFINITE);
    if (lock.Held()) {
      for (TThreadRecord& r : *Records)
        if (r.Handle) CloseHandle(r.Handle);
      delete Records;
      Records = nullptr;
    }
  }
  for (auto& late : LateThreads) CloseHandle(late.second);
  LateThreads.clear();
  CloseHandle(SuspendMutex);
  SuspendMutex = nullptr;
  HANDLE m = RegistryMutex;
  RegistryMutex = nullptr;
  CloseHandle(m);
}

bool ThreadRegistryOpen() { return RegistryMutex != nullptr; }

// Builds a fresh record, fills its gaps from the old record of the same id and puts it in the old
// one's place. A call that gives only a name therefore keeps the known class and creator, while a
// call without any information drops the record.
void RegisterThreadInfo(uint32_t threadId, void* handle, const std::string& name, uint32_t creatorThreadId,
                        uintptr_t creatorAddress, const std::string& className) {
  TRegistryLock lock(INFINITE);
  if (!lock.Held()) return;
  std::vector<TThreadRecord>& list = *Records;
  // A creator thread id alone does not count as information: such a call removes the record.
  const bool information = !name.empty() || creatorAddress != 0 || !className.empty();
  TThreadRecord record;
  record.Id = threadId;
  record.Name = name;
  record.ClassName = className;
  record.CreatorAddress = creatorAddress;
  record.CreatorThreadId = creatorThreadId;
  HANDLE kept = nullptr;
  auto old = std::find_if(list.begin(), list.end(), [threadId](const TThreadRecord& r) { return r.Id == threadId; });
  if (old != list.end()) {
    // Thread ids are reused: a record whose thread has ended belongs to
    // another thread and passes nothing on.
    if (Ended(old->Handle)) {
      CloseHandle(old->Handle);
    } else {
      if (information) {
        if (record.Name.empty()) record.Name = old->Name;
        if (record.ClassName.empty()) record.ClassName = old->ClassName;
        // The creator's address and thread id are taken over as a pair, so that the address from
        // one call is not joined with the thread from another.
        if (!record.CreatorAddress) {
          record.CreatorAddress = old->CreatorAddress;
          record.CreatorThreadId = old->CreatorThreadId;
        }
      }
      // Ownership of the old handle moves to kept before the record is erased; from here it either
      // goes into the new record or is closed below.
      kept = old->Handle;
    }
    list.erase(old);
  }
  if (information) {
    HANDLE h = kept;
    // The handle may be the pseudo handle of GetCurrentThread, which means whichever thread uses
    // it. Duplicating it gives a real handle that other threads can wait on.
    if (!h && handle)
      if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &h, RecordHandleAccess, FALSE, 0))
        h = nullptr;
    if (!h) h = OpenThreadById(threadId, RecordHandleAccess);
    // Without a handle no record is made, since the end of its thread could not be noticed.
    if (h) {
      record.Handle = h;
      list.insert(list.begin(), std::move(record));
    }
  } else if (kept) {
    CloseHandle(kept);
  }
  // Records of ended threads leave with every registration.
  for (auto it = list.begin(); it != list.end();) {
    if (Ended(it->Handle)) {
      CloseHandle(it->Handle);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

void NameThread(uint32_t threadId, const std::string& name) {
  RegisterThreadInfo(threadId, nullptr, name, 0, 0, "");
}

namespace {

constexpr DWORD ThreadNamingCode = 0x406D1388;
PVOID ThreadNamingHandler = nullptr;

// The debuggers' thread-naming convention: the record gives 0x1000, the
// name, the thread (0xFFFFFFFF: the raising one) and flags 0. The exception
// exists only to be seen; it is continued here, so that a program without
// a handler of its own is not ended by it.
LONG CALLBACK OnThreadNamingException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode != ThreadNamingCode) return EXCEPTION_CONTINUE_SEARCH;
  if (r->NumberParameters >= 4 && r->ExceptionInformation[0] == 0x1000 && r->ExceptionInformation[3] == 0) {
    char name[256] = {};
    std::size_t length = 0;
    const auto* from = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    // Reads byte by byte through the system, so that a bad pointer ends the name instead of
    // faulting inside the exception handler. At most 255 characters are taken, which leaves room
    // for the terminator.
    for (SIZE_T done = 0; length + 1 < sizeof name; ++length)
      if (!ReadProcessMemory(GetCurrentProcess(), from + length, name + length, 1, &done) || done != 1 || !name[length])
        break;
    name[length] = 0;
    const uint32_t id = static_cast<uint32_t>(r->ExceptionInformation[2]);
    // An empty name is not passed on, because NameThread would remove the thread's record.
    if (length) NameThread(id == 0xFFFFFFFF ? GetCurrentThreadId() : id, name);
  }
  // A noncontinuable exception must not be continued, as that would raise a further exception; it
  // goes on to the next handler.
  return (r->ExceptionFlags & EXCEPTION_NONCONTINUABLE) ? EXCEPTION_CONTINUE_SEARCH : EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

// ThreadNamingHandler doubles as the state, so repeated calls with the same value change nothing
// and the handler is not added twice.
void HookThreadNaming(bool hook) {
  if (hook && !ThreadNamingHandler)
    ThreadNamingHandler = AddVectoredExceptionHandler(1, &OnThreadNamingException);
  else if (!hook && ThreadNamingHandler) {
    RemoveVectoredExceptionHandler(ThreadNamingHandler);
    ThreadNamingHandler = nullptr;
  }
}

// Copies the record while the lock is held, so the result stays valid when another thread changes
// or removes the record later.
TThreadInfo ThreadInfoOf(uint32_t threadId, uint32_t waitMs) {
  TThreadInfo info;
  TRegistryLock lock(waitMs);
  if (!lock.Held()) return info;
  for (const TThreadRecord& r : *Records) {
    if (r.Id != threadId) continue;
    info.Found = true;
    info.Name = r.Name;
    info.ClassName = r.ClassName;
    info.CreatorAddress = r.CreatorAddress;
    info.CreatorThreadId = r.CreatorThreadId;
    break;
  }
  return info;
}

int RegisteredThreadCount() {
  TRegistryLock lock(INFINITE);
  return lock.Held() ? static_cast<int>(Records->size()) : 0;
}

// Both creator outputs are written before the title is chosen, so a caller gets them for a hidden
// thread too; they are 0 when no record was had in 50 ms. A hidden thread asked for with
// includeHidden is titled like a nameless one, not with "-".
std::string ThreadTitle(uint32_t threadId, bool includeHidden, uintptr_t* creatorAddress, uint32_t* creatorThreadId) {
  const TThreadInfo info = ThreadInfoOf(threadId, 50);
  if (creatorAddress) *creatorAddress = info.CreatorAddress;
  if (creatorThreadId) *creatorThreadId = info.CreatorThreadId;
  const std::string id = HexStr(threadId);
  if (info.Name == "-" && !includeHidden) return {};
  if (!info.Name.empty() && info.Name != "-") return info.Name + " (" + id + ")";
  std::string title = "thread " + id;
  if (!info.ClassName.empty()) title += " (" + info.ClassName + ")";
  return title;
}

std::vector<uint32_t> ListThreadIds() {
  std::vector<uint32_t> ids;
  // A thread snapshot covers the whole system whatever process id is passed, hence the filter by
  // owner below.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  const DWORD pid = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == pid) ids.push_back(entry.th32ThreadID);
  CloseHandle(snapshot);
  return ids;
}

void* OpenThreadById(uint32_t threadId, uint32_t access) {
  return OpenThread(access, FALSE, threadId);
}

std::vector<TModule> ListModules(bool withVersions) {
  std::vector<TModule> modules;
  modules.reserve(10);
  uintptr_t address = 0;
  uintptr_t previousBase = ~uintptr_t(0);
  MEMORY_BASIC_INFORMATION info{};
  // Walks the address space region by region instead of asking the loader for a list, until
  // VirtualQuery fails beyond the last user address.
  while (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof(info)) == sizeof(info)) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.AllocationBase);
    // A module's handle is the base of its allocation, so only the committed region that starts an
    // allocation can be one; the name look-up below then sorts out other memory.
    if (info.State == MEM_COMMIT && base == reinterpret_cast<uintptr_t>(info.BaseAddress) && base != previousBase) {
      wchar_t path[MAX_PATH + 1] = {};
      DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(base), path, MAX_PATH);
      // A length of MAX_PATH means that the path was cut off; such a module is left out.
      if (n > 0 && n < MAX_PATH) {
        const std::string full = WideToAnsi(path);
        const std::size_t slash = full.find_last_of("\\/");
        TModule m;
        m.Handle = base;
        m.Name = slash == std::string::npos ? full : full.substr(slash + 1);
        m.Folder = slash == std::string::npos ? "" : full.substr(0, slash);
        if (withVersions) {
          const uint64_t version = FileVersionOf(full);
          if (version) m.Version = VersionToStr(version);
        }
        modules.push_back(std::move(m));
      }
    }
    previousBase = base;
    const uintptr_t next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    // Stops when the next address wraps around at the top of the address space, which would
    // otherwise start the walk again.
    if (next <= address) break;
    address = next;
  }
  return modules;
}

// Takes the registry mutex first and the suspend mutex second. While this thread owns both, the
// target owns neither and cannot be frozen with one in its hands. Two timeouts bound the wait at
// about 4 s.
bool SuspendThreadSafely(void* threadHandle) {
  if (!RegistryMutex || !SuspendMutex) return false;
  bool suspended = false;
  DWORD r1 = WaitForSingleObject(RegistryMutex, 2000);
  if (r1 == WAIT_OBJECT_0 || r1 == WAIT_ABANDONED) {
    DWORD r2 = WaitForSingleObject(SuspendMutex, 2000);
    if (r2 == WAIT_OBJECT_0 || r2 == WAIT_ABANDONED) {
      suspended = SuspendThread(threadHandle) != static_cast<DWORD>(-1);
      ReleaseMutex(SuspendMutex);
    }
    ReleaseMutex(RegistryMutex);
  }
  return suspended;
}

// The calling thread is left out, as it must go on to resume the others. Without refresh the saved
// list is used as it stands and kept, so pauses and resumes can be repeated on the same threads.
void PauseThreads(bool pause, bool refresh) {
  if (pause && refresh) SavedThreads = ListThreadIds();
  const DWORD self = GetCurrentThreadId();
  for (uint32_t id : SavedThreads) {
    if (id == self) continue;
    if (std::any_of(LateThreads.begin(), LateThreads.end(), [id](const auto& l) { return l.first == id; })) continue;
    HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
    if (!h) continue;
    if (pause)
      SuspendThreadSafely(h);
    else
      ResumeThread(h);
    CloseHandle(h);
  }
  if (!pause && refresh) {
    for (uint32_t id : ListThreadIds()) {
      // With 10 and 20 saved and 10, 20 and 30 running now, 30 is noted as late. SYNCHRONIZE is
      // enough, since the handle only serves to notice the thread's end.
      if (std::find(SavedThreads.begin(), SavedThreads.end(), id) != SavedThreads.end()) continue;
      if (HANDLE h = OpenThread(SYNCHRONIZE, FALSE, id)) LateThreads.emplace_back(id, h);
    }
    SavedThreads.clear();
  }
}

void PruneLateThreads() {
  for (std::size_t i = 0; i < LateThreads.size();) {
    if (Ended(LateThreads[i].second)) {
      CloseHandle(LateThreads[i].second);
      // The last entry fills the gap, so i stays where it is and the moved entry is tested next.
      LateThreads[i] = LateThreads.back();
      LateThreads.pop_back();
    } else {
      ++i;
    }
  }
}

// ---- Thread hooks ----------------------------------------------------------------

namespace {

// Exceptions of synchronised methods: reported on the main thread, then
// raised again in the waiting worker; the worker's report of the same
// exception is left out.
std::mutex SynchronizedLock;
std::vector<std::exception_ptr> SynchronizedErrors;

// Exception pointers are equal when they refer to the same exception object, so a different
// exception with the same text does not match. The entry is removed and thus suppresses one report
// only.
bool TakeSynchronizedError(const std::exception_ptr& error) {
  std::lock_guard<std::mutex> lock(SynchronizedLock);
  auto it = std::find(SynchronizedErrors.begin(), SynchronizedErrors.end(), error);
  if (it == SynchronizedErrors.end()) return false;
  SynchronizedErrors.erase(it);
  return true;
}

// Runs on the new thread itself. Where CreateThread was already replaced, this adds the class to
// the record made there, and a creator address known to the thread class supersedes the one found
// on the stack.
void OnThreadStart(TThread* thread) {
  RegisterThreadInfo(GetCurrentThreadId(), GetCurrentThread(), "", thread->CreatorThreadID(),
                     reinterpret_cast<uintptr_t>(thread->CreatorAddress()), thread->ClassName());
}

void OnThreadEnd(TThread*) { RegisterThreadInfo(GetCurrentThreadId(), nullptr, "", 0, 0, ""); }

bool OnExecuteException(TThread*, std::exception_ptr error) {
  if (TakeSynchronizedError(error)) return true;
  const TZorFailure failure = FailureOf(error);
  ReportException(false, &failure, true);
  return true;
}

void OnSynchronizeException(std::exception_ptr error) {
  const TZorFailure failure = FailureOf(error);
  // An abort is neither noted nor reported here.
  if (failure.Abort) return;
  {
    // The block ends before the report is made, so that workers are not held up on this lock while
    // the report runs.
    std::lock_guard<std::mutex> lock(SynchronizedLock);
    // Bounded: a worker that catches the exception itself never takes it.
    if (SynchronizedErrors.size() >= 16) SynchronizedErrors.erase(SynchronizedErrors.begin());
    SynchronizedErrors.push_back(error);
  }
  ReportException(false, &failure, true);
}

// ---- CreateThread in the import table -------------------------------------------

using TCreateThread = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
// Null means that the import tables are not patched. It must be set before the first slot changes,
// because HookedCreateThread calls through it at once.
TCreateThread RealCreateThread = nullptr;

// Carries the original start routine to the new thread. ThreadStartWrapper frees it, or
// HookedCreateThread does when no thread was made.
struct TStartRecord {
  LPTHREAD_START_ROUTINE Start;
  LPVOID Parameter;
};

DWORD WINAPI ThreadStartWrapper(LPVOID p) {
  const TStartRecord record = *static_cast<TStartRecord*>(p);
  // Freed before the start routine is called, because that routine may end the thread without
  // returning.
  delete static_cast<TStartRecord*>(p);
  DWORD result = FailedThreadExitCode;
  try {
    result = record.Start(record.Parameter);
  } catch (...) {
    // A second exception while reporting must not leave the thread function, which would end the
    // program.
    try {
      const TZorFailure failure = FailureOf(std::current_exception());
      ReportException(false, &failure, true);
    } catch (...) {
    }
    result = FailedThreadExitCode;
  }
  RegisterThreadInfo(GetCurrentThreadId(), nullptr, "", 0, 0, "");
  return result;
}

// True for an address in the C run-time library's module, whose thread-start
// routine calls CreateThread for the program's own thread functions.
bool InRunTimeLibrary(uintptr_t address) {
  // The reference count is left unchanged, so the handle needs no release.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(address), &module))
    return false;
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring name = path;
  // Without a separator find_last_of gives npos, and adding 1 makes it 0, which keeps the whole
  // name.
  name = name.substr(name.find_last_of(L"\\/") + 1);
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
  return name == L"msvcrt.dll" || name == L"ucrtbase.dll" || name.rfind(L"msvcr", 0) == 0;
}

// The code that made the thread: the caller of CreateThread, or, when that is
// the run-time library's thread-start routine, the caller one frame further
// up.
uintptr_t CreatorOf(uintptr_t caller) {
  if (!InRunTimeLibrary(caller)) return caller;
  void* frames[8] = {};
  const USHORT n = RtlCaptureStackBackTrace(0, 8, frames, nullptr);
  // Looks for the known return address on the stack and takes the frame after it, its caller. The
  // bound i + 1 keeps that frame inside the captured ones; if nothing matches, the run-time
  // library's address is returned.
  for (USHORT i = 0; i + 1 < n; ++i)
    if (reinterpret_cast<uintptr_t>(frames[i]) == caller) return reinterpret_cast<uintptr_t>(frames[i + 1]);
  return caller;
}

HANDLE WINAPI HookedCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId) {
  // The return address must be read in this function, the one the patched slot calls; in a helper
  // it would point back here.
  const uintptr_t creator = CreatorOf(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  auto* record = new (std::nothrow) TStartRecord{start, parameter};
  // Without memory for the record the thread is still made, only without registration and
  // reporting.
  if (!record) return RealCreateThread(attributes, stackSize, start, parameter, flags, threadId);
  DWORD id = 0;
  // Created suspended so that the record exists before the thread can end.
  HANDLE h = RealCreateThread(attributes, stackSize, &ThreadStartWrapper, record, flags | CREATE_SUSPENDED, &id);
  if (!h) {
    delete record;
    return nullptr;
  }
  RegisterThreadInfo(id, h, "", GetCurrentThreadId(), creator, "");
  // A caller that asked for a suspended thread gets one and resumes it itself.
  if (!(flags & CREATE_SUSPENDED)) ResumeThread(h);
  if (threadId) *threadId = id;
  return h;
}

std::string ModuleFileName(uintptr_t module) {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(reinterpret_cast<HMODULE>(module), path, MAX_PATH);
  std::string p = WideToAnsi(path);
  const std::size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Patches every loaded module, as the reporter lives in the program file
// (the 9x family's shared modules above 2 GB do not arise here). Our own
// module's table being invalid is said once; others are skipped quietly.
void PatchAllModules(uintptr_t from, uintptr_t to, bool tellInvalid) {
  const uintptr_t own = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  for (const TModule& m : ListModules(false)) {
    // The patch call comes first in the condition, so it is made for each module and the other
    // tests only decide about the message.
    if (PatchImportSlots(m.Handle, from, to) || m.Handle != own || !tellInvalid) continue;
    MessageBoxA(nullptr, "The import table is invalid.\r\n\r\nThis way zorExcept can't install the thread hooks.",
                ModuleFileName(own).c_str(), MB_OK | MB_ICONERROR);
  }
}

} // namespace

void HookThreads() {
  ThreadStartHook = &OnThreadStart;
  ThreadEndHook = &OnThreadEnd;
  ExecuteExceptionHook = &OnExecuteException;
  SynchronizeExceptionHook = &OnSynchronizeException;
  // A second call does not patch again. Only modules loaded at this moment are covered.
  if (!RealCreateThread) {
    RealCreateThread = reinterpret_cast<TCreateThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateThread")));
    if (RealCreateThread)
      PatchAllModules(reinterpret_cast<uintptr_t>(RealCreateThread), reinterpret_cast<uintptr_t>(&HookedCreateThread),
                      true);
  }
}

bool PatchImportSlots(uintptr_t module, uintptr_t from, uintptr_t to) {
  TImageLayout layout;
  if (!ReadImageLayout(module, layout) || layout.Is64 != (sizeof(uintptr_t) == 8)) return true;
  // The layout just read names the import table: reading the headers again
  // costs as much as the rest of the walk.
  const uint32_t rva = layout.DirectoryAddress[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const uint32_t size = layout.DirectorySize[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!rva || size < sizeof(IMAGE_IMPORT_DESCRIPTOR)) return true;
  const uintptr_t directory = module + rva;
  const uintptr_t imageEnd = module + layout.SizeOfImage;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(directory);; ++d) {
    // Tested before the descriptor is read, so that a table without its closing empty entry does
    // not lead the walk out of the image.
    if (reinterpret_cast<uintptr_t>(d + 1) > imageEnd) return false;
    if (!d->Name) break;
    // An address table outside the image: nothing of this table is trusted
    // further.
    const uintptr_t table = module + d->FirstThunk;
    if (!d->FirstThunk || d->FirstThunk >= layout.SizeOfImage) return false;
    for (auto* slot = reinterpret_cast<uintptr_t*>(table);; ++slot) {
      if (reinterpret_cast<uintptr_t>(slot + 1) > imageEnd) return false;
      if (!*slot) break;
      // Slots are recognised by the address the loader put there, not by the imported name, so the
      // same routine can also put the original back.
      if (*slot != from) continue;
      DWORD old = 0;
      // Import slots often lie in read-only pages; the page is made writable for the one write and
      // then gets its former protection back.
      if (VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old)) {
        *slot = to;
        VirtualProtect(slot, sizeof(*slot), old, &old);
      }
    }
  }
  return true;
}

void UnhookThreads() {
  ThreadStartHook = nullptr;
  ThreadEndHook = nullptr;
  ExecuteExceptionHook = nullptr;
  SynchronizeExceptionHook = nullptr;
  if (RealCreateThread) {
    PatchAllModules(reinterpret_cast<uintptr_t>(&HookedCreateThread), reinterpret_cast<uintptr_t>(RealCreateThread),
                    false);
    // Cleared only after the slots are put back, as calls that still arrive through them need it.
    RealCreateThread = nullptr;
  }
}
