#include "tests/StallWatch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {
namespace {

std::atomic<const ::testing::TestInfo*> RunningTest{nullptr};
std::atomic<ULONGLONG> RunningSince{0};
std::atomic<unsigned> TestStarts{0};
DWORD TestsThread = 0;
int StallWarnSeconds = 0, StallEndSeconds = 0;

class TStallListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    RunningSince = GetTickCount64();
    RunningTest = &info;
    ++TestStarts;
  }
  void OnTestEnd(const ::testing::TestInfo&) override { RunningTest = nullptr; }
};

constexpr int MaxStallFrames = 40;

// Whether the 8 bytes at address can be read: a frame chain that leads out
// of committed memory ends the walk instead of the run.
bool FrameReadable(uintptr_t address) {
  MEMORY_BASIC_INFORMATION info{};
  return address && VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == sizeof info &&
         info.State == MEM_COMMIT && !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) &&
         address + 8 <= reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
}

// The return addresses of a thread, innermost first. The thread is resumed
// before its frames are walked: looking up unwind tables may take the
// loader's lock, which a thread held suspended could own. A stalled thread's
// frames stay where they are meanwhile, which is all this is for.
int ThreadFrames(DWORD threadId, uintptr_t* frames) {
  HANDLE h = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (!h) return 0;
  CONTEXT ctx{};
  ctx.ContextFlags = CONTEXT_FULL;
  bool read = false;
  if (SuspendThread(h) != static_cast<DWORD>(-1)) {
    read = GetThreadContext(h, &ctx) != 0;
    ResumeThread(h);
  }
  CloseHandle(h);
  if (!read) return 0;
  int n = 0;
#if defined(_WIN64)
  while (n < MaxStallFrames && ctx.Rip && FrameReadable(ctx.Rsp)) {
    frames[n++] = ctx.Rip;
    DWORD64 base = 0;
    if (PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(ctx.Rip, &base, nullptr)) {
      void* handlerData = nullptr;
      DWORD64 establisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, ctx.Rip, function, &ctx, &handlerData, &establisher, nullptr);
    } else { // a leaf: its return address is where the stack points
      ctx.Rip = *reinterpret_cast<const DWORD64*>(ctx.Rsp);
      ctx.Rsp += 8;
    }
  }
#else
  frames[n++] = ctx.Eip;
  uintptr_t frame = ctx.Ebp;
  while (n < MaxStallFrames && FrameReadable(frame)) {
    const auto* words = reinterpret_cast<const uintptr_t*>(frame);
    if (!words[1]) break;
    frames[n++] = words[1];
    if (words[0] <= frame) break;
    frame = words[0];
  }
#endif
  return n;
}

// "module+0xoffset (address)": the offset finds the line with addr2line on
// the module kept in the build folder.
std::string FrameText(uintptr_t address) {
  char text[400];
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = {};
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(address), &module) &&
      GetModuleFileNameW(module, path, MAX_PATH)) {
    std::wstring name(path);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    std::snprintf(text, sizeof text, "%ls+0x%llx (0x%llx)", name.c_str(),
                  static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(module)),
                  static_cast<unsigned long long>(address));
  } else {
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  }
  return text;
}

void ReportStall(const ::testing::TestInfo& test, ULONGLONG seconds, bool ending) {
  std::vector<DWORD> threads;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
      if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId())
        threads.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
  }
  std::string text = std::string("\n[stall] ") + test.test_suite_name() + "." + test.name() + " has run for " +
                     std::to_string(seconds) + " s" +
                     (ending ? "; the run ends here (code 3)" : "; where each thread of the run is:") + "\n";
  for (DWORD id : threads) {
    uintptr_t frames[MaxStallFrames];
    const int n = ThreadFrames(id, frames);
    text += "  thread " + std::to_string(id) + (id == TestsThread ? " (the tests' thread)" : "") + ":\n";
    for (int i = 0; i < n; ++i) text += "    " + FrameText(frames[i]) + "\n";
  }
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

DWORD WINAPI WatchStalls(void*) {
  unsigned warned = 0;
  for (;;) {
    Sleep(1000);
    const ::testing::TestInfo* test = RunningTest;
    const unsigned start = TestStarts;
    if (!test) continue;
    const ULONGLONG seconds = (GetTickCount64() - RunningSince) / 1000;
    if (seconds >= static_cast<ULONGLONG>(StallEndSeconds)) {
      ReportStall(*test, seconds, true);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    if (seconds >= static_cast<ULONGLONG>(StallWarnSeconds) && warned != start) {
      warned = start;
      ReportStall(*test, seconds, false);
    }
  }
}

} // namespace

void WatchForStalls(int warnSeconds, int endSeconds) {
  // LEXARO_STALL_SECONDS=warn,end overrides the bounds, so that the watch
  // itself can be seen at work in a short run.
  if (const char* bounds = std::getenv("LEXARO_STALL_SECONDS")) std::sscanf(bounds, "%d,%d", &warnSeconds, &endSeconds);
  StallWarnSeconds = warnSeconds;
  StallEndSeconds = endSeconds;
  TestsThread = GetCurrentThreadId();
  ::testing::UnitTest::GetInstance()->listeners().Append(new TStallListener);
  if (HANDLE thread = CreateThread(nullptr, 0, WatchStalls, nullptr, 0, nullptr)) CloseHandle(thread);
}

} // namespace testsupport
