// Composing the bug report, and reading the stacks of the program's threads.
#include "crashreport/ZorReport.h"

#include <windows.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "crashreport/ZorListing.h"
#include "crashreport/ZorMapFile.h"
#include "crashreport/ZorStackTrace.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/CrashHooks.h"
#include "platform/rtl/Unicode.h"

namespace {

// Digits are filled from the last one backwards, four bits at a time, so the width is fixed:
// 0x401a2c gives 00401a2c in the 32-bit program and sixteen digits in the 64-bit one. StackText
// relies on that width when it cuts an offset out of the right end.
std::string ReportHexAddress(uintptr_t a) {
  static const char digits[] = "0123456789abcdef";
  std::string r(sizeof(uintptr_t) * 2, '0');
  for (std::size_t i = r.size(); i-- > 0; a >>= 4) r[i] = digits[a & 15];
  return r;
}

std::string DollarAddress(uintptr_t a) {
  // Leading zeros are dropped, but a zero address has no other digit to find, so it is written as
  // $0 instead of a bare dollar sign.
  std::string r = ReportHexAddress(a);
  const std::size_t nonZero = r.find_first_not_of('0');
  return "$" + (nonZero == std::string::npos ? std::string("0") : r.substr(nonZero));
}

// Bounds the walk in WalkCopy for both the 64-bit and the 32-bit branch, counting the frame of the
// context itself.
constexpr int MaxFrames = 64;
// Stack bytes copied of a suspended thread: a deeper stack is walked as far
// as the copy reaches.
constexpr std::size_t StackCopyLimit = 1 << 20;

#if defined(_WIN64)
// What the system's unwinder reads of one frame: from its base (the stack
// pointer, or the frame register less its offset once the prologue has set
// it) up to base + Size. The walk calls the unwinder only when all of it lies
// in the copy, so that a frame straddling the copy's end, or a damaged one,
// ends the walk instead of reading past the copy.
struct TFrameReach {
  // Stays false when an unwind code is not recognised or the chain of entries is too long;
  // WalkCopy then stops at that frame, since its size cannot be told.
  bool Known = false;
  int FrameRegister = -1; // -1: the stack pointer is the base
  uint32_t FrameOffset = 0;
  uint64_t Size = 8; // the return address at least
};

TFrameReach FrameReachOf(uintptr_t imageBase, const RUNTIME_FUNCTION* entry, uintptr_t pc) {
  TFrameReach reach;
  // BeginAddress is relative to the image, so the base is taken off as well. The result tells how
  // much of the prologue had run at pc.
  const uint32_t offsetInFunction = static_cast<uint32_t>(pc - imageBase - entry->BeginAddress);
  bool primary = true;
  // Damaged chain information could lead round in a circle. After 32 entries the loop gives up and
  // the reach is returned with Known still false.
  for (int chain = 0; chain < 32; ++chain) {
    const auto* info = reinterpret_cast<const uint8_t*>(imageBase + entry->UnwindData);
    // The first byte holds the version in its low three bits and the flags above them. count is a
    // number of 16-bit slots, not of operations, which is why each case below moves i on by its
    // own step.
    const uint8_t flags = info[0] >> 3, prologSize = info[1], count = info[2];
    const uint8_t frameRegister = info[3] & 15, frameOffset = info[3] >> 4;
    const auto* codes = reinterpret_cast<const uint16_t*>(info + 4);
    for (uint32_t i = 0; i < count;) {
      const uint8_t codeOffset = codes[i] & 0xFF, op = (codes[i] >> 8) & 15, opInfo = codes[i] >> 12;
      // An operation cut off by the end of the array reads its missing slots as 0 instead of
      // reading past count.
      auto slot = [&](uint32_t k) -> uint32_t { return i + k < count ? codes[i + k] : 0; };
      switch (op) {
      case 0: reach.Size += 8; i += 1; break;                                  // push of a saved register
      case 1:                                                                  // large allocation
        // The short form holds the size in units of eight bytes, so a slot of 0x20 stands for 256
        // bytes. The long form holds the plain byte size in two slots, low half first.
        if (opInfo == 0) {
          reach.Size += uint64_t(slot(1)) * 8;
          i += 2;
        } else {
          reach.Size += slot(1) | (uint64_t(slot(2)) << 16);
          i += 3;
        }
        break;
      // The smallest allocation is eight bytes, so opInfo is stored one unit short: 4 means 4 * 8
      // + 8 = 40 bytes.
      case 2: reach.Size += uint64_t(opInfo) * 8 + 8; i += 1; break;          // small allocation
      case 3:                                                                  // frame register set
        // The frame register is a usable base once the instruction that sets it has run: with
        // codeOffset 10, a pc at offset 7 of a longer prologue still measures from the stack
        // pointer. Chained entries are passed over, because offsetInFunction is counted from the
        // start of the first one.
        if (primary && frameRegister && (offsetInFunction >= prologSize || offsetInFunction >= codeOffset)) {
          reach.FrameRegister = frameRegister;
          reach.FrameOffset = uint32_t(frameOffset) * 16;
        }
        i += 1;
        break;
      // These codes add nothing to the size, but their extra slots must be stepped over, or the
      // next operand would be read as an operation.
      case 4: case 6: case 8: i += 2; break;                                   // saves inside the frame
      case 5: case 9: i += 3; break;
      // Six values of eight bytes: the five the processor pushes for an interrupt, and room for an
      // error code whether or not there is one.
      case 10: reach.Size += 48; i += 1; break;                                // machine frame
      default: return reach;                                                   // not known: not walked
      }
    }
    primary = false;
    // Without the chain flag this entry was the last piece of the function's prologue, so the size
    // is complete.
    if (!(flags & UNW_FLAG_CHAININFO)) {
      reach.Known = true;
      return reach;
    }
    // The parent entry follows the codes, whose array is padded to an even number of slots: with
    // count 3 it starts after slot 4.
    entry = reinterpret_cast<const RUNTIME_FUNCTION*>(codes + ((count + 1) & ~1u));
  }
  return reach;
}

// Relies on CONTEXT holding the sixteen integer registers side by side from Rax in the order of
// their encoding. Index 4 is therefore Rsp, which the loops in WalkCopy leave out and treat on its
// own.
DWORD64& RegisterOf(CONTEXT& ctx, int index) { return (&ctx.Rax)[index]; }
#endif

// Walks a stack held in copy (the bytes of [low, high) of the thread's stack)
// from the context; the context's addresses stay those of the real stack.
// No read leaves [low, high).
std::vector<uintptr_t> WalkCopy(CONTEXT ctx, uintptr_t low, uintptr_t high, const uint8_t* copy) {
  std::vector<uintptr_t> frames;
  // Added to a real stack address, this gives its place in the copy. It is 0 when FramesOfContext
  // passes the live stack itself.
  const intptr_t delta = reinterpret_cast<intptr_t>(copy) - static_cast<intptr_t>(low);
  // The size is compared with what is left below high, not added to the address, so that a huge
  // size cannot overflow and pass. The test of a against high must come first, or the subtraction
  // would wrap.
  auto inStack = [&](uintptr_t a, uint64_t size) { return a >= low && a <= high && size <= high - a; };
#if defined(_WIN64)
  for (int i = 0; i < MaxFrames; ++i) {
    const uintptr_t pc = ctx.Rip;
    if (!pc) break;
    // The address is recorded before the stack is looked at, so a frame whose stack lies outside
    // the copy still appears as the last one.
    frames.push_back(pc);
    const uintptr_t rsp = ctx.Rsp;
    if (!inStack(rsp, 8)) break;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(pc, &imageBase, nullptr);
    // The function table has an entry for each function that moves the stack pointer or saves
    // registers; code without one is taken to have left its return address untouched.
    if (!entry) {
      // A leaf function: the return address is on top.
      ctx.Rip = *reinterpret_cast<const uint64_t*>(rsp + delta);
      ctx.Rsp = rsp + 8;
    } else {
      const TFrameReach reach = FrameReachOf(imageBase, entry, pc);
      if (!reach.Known) break;
      const uintptr_t base =
          reach.FrameRegister < 0 ? rsp : RegisterOf(ctx, reach.FrameRegister) - reach.FrameOffset;
      // Once a frame register is set, the stack pointer may lie well below the base, for example
      // after a dynamic allocation. Both ranges have to fit before the unwinder may run.
      if (!inStack(base, reach.Size) || !inStack(rsp, reach.Size)) break;
      // Registers that point into the stack are moved into the copy for the
      // unwinder, and back afterwards.
      for (int r = 0; r < 16; ++r)
        if (r != 4 && inStack(RegisterOf(ctx, r), 1)) RegisterOf(ctx, r) += delta;
      // The stack pointer needs no range test of its own here, since the check above has just
      // passed it.
      ctx.Rsp = rsp + delta;
      PVOID handlerData = nullptr;
      DWORD64 establisher = 0;
      // Replaces ctx with the caller's registers, reading the saved ones from the copy.
      // UNW_FLAG_NHANDLER asks for the unwinding alone, with no exception handler looked up.
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, pc, entry, &ctx, &handlerData, &establisher, nullptr);
      ctx.Rsp -= delta;
      // Registers just restored from the copy already hold real stack addresses, while untouched
      // ones still point into the copy. Testing against the copy's own range moves back the second
      // kind and leaves the first alone.
      const uintptr_t copyLow = reinterpret_cast<uintptr_t>(copy);
      for (int r = 0; r < 16; ++r) {
        if (r == 4) continue;
        const uintptr_t v = RegisterOf(ctx, r);
        if (v >= copyLow && v <= copyLow + (high - low)) RegisterOf(ctx, r) -= delta;
      }
    }
    // A caller's frame lies above its callee's. A stack pointer that has not risen means damaged
    // data, and going on could repeat the same frame.
    if (ctx.Rsp <= rsp) break;
  }
#else
  // Eip takes the first place, so the loop starts at 1. It follows the saved frame pointers: the
  // word at ebp links to the caller's frame, and the word above it is the return address.
  frames.push_back(ctx.Eip);
  uintptr_t ebp = ctx.Ebp;
  for (int i = 1; i < MaxFrames && inStack(ebp, 8); ++i) {
    const uint32_t next = *reinterpret_cast<const uint32_t*>(ebp + delta);
    const uint32_t ret = *reinterpret_cast<const uint32_t*>(ebp + 4 + delta);
    if (!ret) break;
    frames.push_back(ret);
    // The links must climb. The return address of this frame is already recorded when a link that
    // is equal or lower ends the walk.
    if (next <= ebp) break;
    ebp = next;
  }
#endif
  return frames;
}

// The committed part of the calling thread's stack that holds address.
void OwnStackRange(uintptr_t address, uintptr_t& low, uintptr_t& high) {
  // VirtualQuery describes the region from the page of address upwards, so low is the start of
  // that page and not the lowest address of the stack. Both results stay 0 when the query fails,
  // which the callers test for.
  MEMORY_BASIC_INFORMATION info{};
  low = high = 0;
  if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof(info)) != sizeof(info)) return;
  low = reinterpret_cast<uintptr_t>(info.BaseAddress);
  high = low + info.RegionSize;
}

// Map data per module for the rows of one report: the look-up by file time
// costs a file access per row otherwise.
std::mutex MapsLock;
// Keyed by the module's base address. ComposeBugReport empties it first, so that a module loaded
// where another one was before does not get the other's map.
std::vector<std::pair<uintptr_t, std::shared_ptr<TMapFile>>> Maps;

// Whatever FindMapFile returns is kept, so a module without a map is also looked up once. The
// caller gets its own shared reference, and the map stays alive when Maps is cleared meanwhile.
std::shared_ptr<TMapFile> MapOfModule(uintptr_t module, uintptr_t address) {
  std::lock_guard<std::mutex> lock(MapsLock);
  for (const auto& m : Maps)
    if (m.first == module) return m.second;
  Maps.emplace_back(module, FindMapFile(address));
  return Maps.back().second;
}

// Allocated at the first call, which PrepareStackReading makes ahead of need. All walks of other
// threads share this one buffer, so its content lasts until the next FramesOfThread.
std::vector<uint8_t>& StackCopy() {
  static std::vector<uint8_t> copy(StackCopyLimit + 16);
  return copy;
}

struct TRow {
  uintptr_t Address = 0;
  uintptr_t FunctionStart = 0; // 0: not known
  std::string Module, Unit, Function;
  int32_t FirstLine = 0; // the line of the function's start, with relative lines
  int32_t Line = 0;
};

TRow RowOf(uintptr_t address, bool returnAddress) {
  TRow row;
  row.Address = address;
  // A return address follows its call: the call's own byte names it.
  const uintptr_t probe = returnAddress ? address - 1 : address;
  uintptr_t module = 0;
  std::string file;
  if (!ModuleOfAddress(probe, module, file)) {
    row.Module = "???";
    return row;
  }
  const std::size_t slash = file.find_last_of("\\/");
  row.Module = file.substr(slash == std::string::npos ? 0 : slash + 1);
  auto map = MapOfModule(module, probe);
  if (map && map->Valid()) {
    const TMfPublic p = map->FindPublic(probe);
    if (p.Valid) {
      row.Function = p.Name;
      row.FunctionStart = p.Address;
    }
    const TMfSegment s = map->FindSegment(probe);
    if (s.Valid) row.Unit = s.UnitName;
    row.Line = map->FindLine(probe);
    // Relative lines need the line of the function's start as well. When the map has none for it,
    // the row keeps its absolute line and FirstLine stays 0.
    if (row.Line > 0 && ZorSettings().StackFlag3 && row.FunctionStart) {
      const int32_t first = map->FindLine(row.FunctionStart);
      if (first > 0) {
        row.FirstLine = first;
        row.Line -= first;
      }
    }
  }
  // Exported names are the fallback for modules without a map, or with a map that knows no name
  // for this address.
  if (row.Function.empty()) row.Function = ExportNameOfAddress(module, probe, true);
  return row;
}

std::string DateTimeText(const SYSTEMTIME& t) {
  return DecStr(static_cast<uint32_t>(t.wYear), 4) + "-" + DecStr(static_cast<uint32_t>(t.wMonth), 2) + "-" +
         DecStr(static_cast<uint32_t>(t.wDay), 2) + " " + DecStr(static_cast<uint32_t>(t.wHour), 2) + ":" +
         DecStr(static_cast<uint32_t>(t.wMinute), 2);
}

// The label column is 18 characters wide. FailureLines spells out the same width in its literals,
// so changing one means changing the other.
std::string Line(const char* label, const std::string& value) {
  return PadStr(label, -18, ' ') + ": " + value + "\r\n";
}

std::string ProgramPath() {
  wchar_t path[MAX_PATH + 1] = {};
  // The array is one character longer than the size passed and starts zeroed, so even a path cut
  // at MAX_PATH ends with a zero.
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return WideToAnsi(path);
}

// Steps over the program's name, quoted or up to the first blank, then over blanks, and reports
// whether anything is left. "C:\My App\a.exe" -x in this form gives true, the quoted name alone
// false. A missing closing quote swallows the whole line and gives false.
bool HasParameters(const char* commandLine) {
  const char* p = commandLine;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p != 0;
}

std::string Header() {
  std::string h;
  SYSTEMTIME now;
  GetLocalTime(&now);
  h += Line("date/time", DateTimeText(now));
  char buffer[MAX_PATH + 1] = {};
  DWORD size = sizeof(buffer);
  if (GetComputerNameA(buffer, &size)) h += Line("computer name", buffer);
  // In a local session an empty table takes the place of the real one, so the test below fails and
  // no session query is made.
  const TWtsApi& wts = GetSystemMetrics(SM_REMOTESESSION) ? WtsApi() : TWtsApi{};
  if (wts.WTSQuerySessionInformationA && wts.WTSFreeMemory) {
    char* client = nullptr;
    DWORD bytes = 0;
    if (wts.WTSQuerySessionInformationA(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSClientName, &client,
                                        &bytes) &&
        client) {
      // The length is limited by the byte count returned, in case the name has no zero within it.
      // The buffer belongs to the session API and is freed once its text is copied.
      h += WtsClientNameLine(true, std::string(client, strnlen(client, bytes)));
      wts.WTSFreeMemory(client);
    }
  }
  // GetComputerNameA has overwritten size with a length, so it must be set back to the whole
  // buffer.
  size = sizeof(buffer);
  if (GetUserNameA(buffer, &size)) h += Line("user name", buffer);
  const TOS os = OsInfo();
  h += Line("operating system", os.Description + " build " + DecStr(os.BuildNumber));
  // The count returned includes the closing zero: 0 is a failure and 1 an empty name, and both
  // leave the line out.
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, buffer, sizeof(buffer)) > 1)
    h += Line("system language", buffer);
  LARGE_INTEGER counter{}, frequency{};
  if (QueryPerformanceCounter(&counter) && QueryPerformanceFrequency(&frequency) && counter.QuadPart &&
      frequency.QuadPart)
    h += Line("system up time", DurationText(static_cast<uint64_t>(counter.QuadPart / frequency.QuadPart)));
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const uint64_t nowTime = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A start time that was not recorded, or a clock set back since then, gives 0 instead of an
  // unsigned difference wrapped round to a huge value.
  const uint64_t up = ReporterStartTime() && nowTime > ReporterStartTime() ? nowTime - ReporterStartTime() : 0;
  // File times count units of 100 nanoseconds, ten million to the second. DurationText is empty
  // below one second, and then milliseconds are shown: 4500000 units become 450 milliseconds.
  std::string upText = DurationText(up / 10000000);
  if (upText.empty()) upText = DecStr(static_cast<int64_t>(up / 10000)) + " milliseconds";
  h += Line("program up time", upText);
  MEMORYSTATUSEX memory{};
  // The call fails unless the structure's size is filled in. The half megabyte added to each
  // figure below rounds it to the nearest megabyte.
  memory.dwLength = sizeof(memory);
  if (GlobalMemoryStatusEx(&memory))
    h += Line("physical memory", DecStr(static_cast<int64_t>((memory.ullAvailPhys + 524288) / 1048576)) + "/" +
                                     DecStr(static_cast<int64_t>((memory.ullTotalPhys + 524288) / 1048576)) +
                                     " MB (free/total)");
  const std::string program = ProgramPath();
  if (GetWindowsDirectoryA(buffer, sizeof(buffer))) {
    std::string disk = DiskFreeText(buffer);
    // The program's drive is added when it is not the one Windows is on; otherwise the same drive
    // would be listed twice.
    if (program.size() > 1 && buffer[0] && UpperChar(program[0]) != UpperChar(buffer[0])) {
      const std::string other = DiskFreeText(program);
      if (!other.empty()) disk += " " + other;
    }
    h += Line("free disk space", disk);
  }
  h += Line("process id", HexStr(static_cast<uint32_t>(GetCurrentProcessId())));
  // A command line that holds just the program's name is left out, since the executable has its
  // own line.
  if (ZorSettings().CommandLineInReport && HasParameters(GetCommandLineA()))
    h += Line("command line", GetCommandLineA());
  const std::size_t slash = program.find_last_of("\\/");
  h += Line("executable", program.substr(slash == std::string::npos ? 0 : slash + 1));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(AnsiToWide(program).c_str(), GetFileExInfoStandard, &data)) {
    FILETIME local;
    SYSTEMTIME st;
    if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st))
      h += Line("exec. date/time", DateTimeText(st));
    if (const uint64_t version = FileVersionOf(program)) h += Line("version", VersionToStr(version));
  }
  h += Line("zorExcept version", "2.7b");
  return h;
}

// Ends without a line break, because each section that follows brings its own. In a freeze the
// failure is ignored; without a freeze a null failure is described from a default one.
std::string FailureLines(bool freeze, const TZorFailure* failure) {
  if (freeze) return "exception message : " + ZorSettings().FrozenBoxText;
  const TZorFailure none;
  const TZorFailure& f = failure ? *failure : none;
  const std::string cls = ExceptionClassText(f);
  std::string text = "exception class   : " + cls;
  std::string message = ExceptionMessageText(f);
  // A message that merely repeats the class gets no line. Closing dots and exclamation marks are
  // cut before one dot is added, so "Access denied!!" ends as "Access denied."
  if (message != cls) {
    while (!message.empty() && (message.back() == '.' || message.back() == '!')) message.pop_back();
    text += "\r\nexception message : " + message + ".";
  }
  return text;
}

std::string ThreadSection(uint32_t id, bool includeHidden, const std::vector<uintptr_t>& frames, bool failing,
                          uintptr_t exceptionAddress) {
  uintptr_t creatorAddress = 0;
  uint32_t creatorId = 0;
  const std::string title = ThreadTitle(id, includeHidden, &creatorAddress, &creatorId);
  // A thread without a title is left out of the report altogether, so ComposeBugReport can append
  // the result unchecked.
  if (title.empty()) return {};
  std::string stack;
  if (frames.empty()) {
    stack = failing && exceptionAddress ? "- ??? (" + DollarAddress(exceptionAddress) + ")" : "- ???";
  } else {
    stack = StackText(frames, creatorAddress, creatorAddress ? ThreadTitle(creatorId, true) : "");
  }
  return "\r\n\r\n" + title + ":\r\n" + stack;
}

} // namespace

// Walks the stack in place: low serves both as the real address and as the copy, so nothing is
// moved. The stack must not be unwound or reused while this runs, which holds for a context of the
// calling thread taken further up its own stack.
std::vector<uintptr_t> FramesOfContext(const void* context) {
  const CONTEXT& ctx = *static_cast<const CONTEXT*>(context);
#if defined(_WIN64)
  const uintptr_t sp = ctx.Rsp;
#else
  const uintptr_t sp = ctx.Esp;
#endif
  uintptr_t low = 0, high = 0;
  OwnStackRange(sp, low, high);
  if (!low) return {};
  return WalkCopy(ctx, low, high, reinterpret_cast<const uint8_t*>(low));
}

std::vector<uintptr_t> OwnFrames(int skip) {
  void* frames[62];
  // One more frame than asked is skipped, for OwnFrames itself; a skip of 0 therefore starts in
  // the caller.
  const USHORT n = RtlCaptureStackBackTrace(static_cast<DWORD>(skip + 1), 62, frames, nullptr);
  std::vector<uintptr_t> result;
  for (USHORT i = 0; i < n; ++i) result.push_back(reinterpret_cast<uintptr_t>(frames[i]));
  return result;
}

std::vector<uintptr_t> FramesOfThread(uint32_t threadId) {
  // A thread that suspended itself could not go on to read its own stack, so the own thread takes
  // another way. The skip of 1 leaves out this function too.
  if (threadId == GetCurrentThreadId()) return OwnFrames(1);
  HANDLE h = OpenThread(THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (!h) return {};
  // Everything the suspended thread's state goes into is had beforehand: the
  // thread may hold the heap lock.
  std::vector<uint8_t>& copy = StackCopy();
  CONTEXT ctx{};
  // The integer registers are needed besides the instruction and stack pointers, because the
  // unwinder may find a frame through any of them.
  ctx.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  uintptr_t low = 0, high = 0;
  bool read = false;
  if (SuspendThreadSafely(h)) {
    if (GetThreadContext(h, &ctx)) {
#if defined(_WIN64)
      const uintptr_t sp = ctx.Rsp;
#else
      const uintptr_t sp = ctx.Esp;
#endif
      MEMORY_BASIC_INFORMATION info{};
      if (VirtualQuery(reinterpret_cast<void*>(sp), &info, sizeof(info)) == sizeof(info) && info.State == MEM_COMMIT) {
        low = sp & ~uintptr_t(7);
        // Ends at the top of the stack region or StackCopyLimit bytes above low, whichever comes
        // first, so the bytes read always fit the buffer.
        high = std::min<uintptr_t>(reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize, low + StackCopyLimit);
        SIZE_T got = 0;
        // Reading through the system makes an unreadable page a failed call instead of a fault in
        // the reporter while the thread is held. A partial read counts as failure.
        read = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(low), copy.data(), high - low, &got) &&
               got == high - low;
      }
    }
    // The thread runs again before WalkCopy starts, since that allocates memory and would wait
    // forever on a heap lock held by a suspended thread.
    ResumeThread(h);
  }
  CloseHandle(h);
  if (!read) return {};
  return WalkCopy(ctx, low, high, copy.data());
}

namespace {

// Bytes from sp up to the end of the stack region that holds it; 0 when sp
// lies in no committed memory.
uint64_t StackBytesAbove(uintptr_t sp) {
  MEMORY_BASIC_INFORMATION info{};
  if (!sp || VirtualQuery(reinterpret_cast<void*>(sp), &info, sizeof(info)) != sizeof(info) ||
      info.State != MEM_COMMIT)
    return 0;
  return reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize - sp;
}

// The stack in use of another thread, read while it is briefly suspended.
uint64_t StackBytesOfThread(uint32_t threadId) {
  if (threadId == GetCurrentThreadId()) {
    // The address of a local variable stands in for the stack pointer; volatile keeps it in
    // memory.
    volatile int here = 0;
    return StackBytesAbove(reinterpret_cast<uintptr_t>(&here));
  }
  HANDLE h = OpenThread(THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (!h) return 0;
  uintptr_t sp = 0;
  if (SuspendThreadSafely(h)) {
    CONTEXT ctx{};
    ctx.ContextFlags = CONTEXT_CONTROL;
#if defined(_WIN64)
    if (GetThreadContext(h, &ctx)) sp = ctx.Rsp;
#else
    if (GetThreadContext(h, &ctx)) sp = ctx.Esp;
#endif
    ResumeThread(h);
  }
  CloseHandle(h);
  // Measured after the thread runs again, to hold it for as short a time as possible. The figure
  // only weighs a progress phase, and sp is still 0 when the registers could not be read.
  return StackBytesAbove(sp);
}

// A walk weighs its stack's bytes times 100; one that cannot be read still
// takes a step.
void AddStackPhase(TProgress* progress, uint64_t bytes) { AddProgressPhase(progress, std::max<uint64_t>(bytes, 1) * 100); }

} // namespace

void PrepareStackReading() {
  // Called for its side effect of allocating the buffer, so that the first FramesOfThread finds it
  // in place.
  StackCopy();
  PrepareMapFileCache();
  uintptr_t module = 0;
  std::string file;
  ModuleOfAddress(OwnModule(), module, file);
}

// The module's base lies within the module, so it can serve as the address to look up as well.
void LoadOwnMapData() { MapOfModule(OwnModule(), OwnModule()); }

// Works in two passes: all rows are collected and measured first, then written, because a column's
// width depends on its longest entry. A column whose width stays 0 is left out of the text.
std::string StackText(const std::vector<uintptr_t>& frames, uintptr_t creatorAddress, const std::string& creatorTitle) {
  const TZorSettings& s = ZorSettings();
  std::vector<TRow> rows;
  bool lineListed = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The first frame is the instruction being executed; the others are return addresses, which
    // RowOf looks up one byte earlier.
    TRow r = RowOf(frames[i], i > 0);
    // Lines only: after the first row with a line, only rows with lines.
    if (s.StackFlag1 && lineListed && r.Line <= 0) continue;
    if (r.Line > 0 || r.FirstLine > 0) lineListed = true;
    rows.push_back(std::move(r));
  }
  const std::size_t stackRows = rows.size();
  // Added after the filter, so the creator's row is kept even when it has no line, and its widths
  // count like the others.
  if (creatorAddress) rows.push_back(RowOf(creatorAddress, true));
  auto hexDigits = [](uintptr_t v) {
    std::size_t n = 1;
    while (v >>= 4) ++n;
    return n;
  };
  auto relative = [&](const TRow& r) { return s.StackFlag2 && r.FunctionStart && r.FunctionStart < r.Address; };
  std::size_t offsetWidth = 0, moduleWidth = 0, unitWidth = 0, firstWidth = 0, lineWidth = 0;
  for (const TRow& r : rows) {
    // The 2 is for the plus sign and the blank after the digits: an offset of 0x1a3 makes the
    // column 5 wide.
    if (relative(r)) offsetWidth = std::max(offsetWidth, 2 + hexDigits(r.Address - r.FunctionStart));
    moduleWidth = std::max(moduleWidth, r.Module.size() + 1);
    unitWidth = std::max(unitWidth, r.Unit.size() + 1);
    if (r.FirstLine > 0) firstWidth = std::max(firstWidth, DecStr(r.FirstLine).size() + 1);
    if (r.FirstLine > 0 || r.Line > 0)
      lineWidth = std::max(lineWidth, DecStr(r.Line).size() + (s.StackFlag3 ? 2 : 1));
  }
  std::string text;
  uintptr_t previous = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TRow& r = rows[i];
    const bool creator = i >= stackRows;
    // With StackFlag2 this is the function's start, so neighbouring rows in one function compare
    // equal below and become one line even when their offsets differ. The creator's row is never
    // merged.
    const uintptr_t shown = relative(r) ? r.FunctionStart : r.Address;
    // The same address twice in a row (a recursion the unwinder repeats) is
    // one line.
    if (!creator && i > 0 && shown == previous) continue;
    previous = shown;
    if (!text.empty()) text += "\r\n";
    if (creator) text += ">> created by " + creatorTitle + " at:\r\n";
    text += ReportHexAddress(shown) + " ";
    if (offsetWidth) {
      const uintptr_t offset = relative(r) ? r.Address - r.FunctionStart : 0;
      // Takes the rightmost digits, padded with zeros to the widest offset: in a column 5 wide,
      // 0x1a becomes +01a and a row without an offset +000.
      std::string digits = ReportHexAddress(offset).substr(sizeof(uintptr_t) * 2 - std::max(hexDigits(offset), offsetWidth - 2));
      text += "+" + digits + " ";
    }
    text += PadStr(r.Module, -static_cast<int>(moduleWidth), ' ') + PadStr(r.Unit, -static_cast<int>(unitWidth), ' ');
    if (firstWidth)
      text += r.FirstLine > 0 ? PadStr(DecStr(r.FirstLine), static_cast<int>(firstWidth) - 1, ' ') + " "
                              : std::string(firstWidth, ' ');
    if (lineWidth) {
      if (r.FirstLine > 0 || r.Line > 0) {
        // The plus sign marks a distance from the function's first line; an absolute line goes
        // without it.
        const std::string line = (r.FirstLine > 0 && s.StackFlag3 ? "+" : "") + DecStr(r.Line);
        text += PadStr(line, static_cast<int>(lineWidth) - 1, ' ') + " ";
      } else {
        text += std::string(lineWidth, ' ');
      }
    }
    text += r.Function;
  }
  return text;
}

namespace {

TTracedFailure TraceThread(TAddr address, bool failing, bool hardware, TAddr stackPointer, TAddr stackTop,
                           TAddr framePointer, TAddr creatorAddress, TProgress* progress, bool withListing) {
  const TZorSettings& s = ZorSettings();
  TTracedFailure traced;
  TAddr call = 0, function = 0;
  traced.Stack = TraceStack(s.StackFlag1, s.StackFlag2, s.StackFlag3, address, failing && address != 0, hardware,
                            stackPointer, stackTop, creatorAddress, &call, &function, progress, framePointer);
  // The call that TraceStack reports is preferred to the bare address as the place to mark. With
  // neither it nor a function's start there is nothing to disassemble.
  const TAddr mark = call ? call : address;
  if (!withListing || (!function && !mark)) return traced;
  std::string listing;
  TFunctionInfo info;
  // When the function's start is not known, the listing begins at the marked address itself.
  ParseFunction(function ? function : mark, listing, mark, static_cast<int>(s.DisasmLimit), s.DisasmFlag, info);
  if (!listing.empty()) traced.Listing = "\r\n\r\ndisassembling:\r\n" + listing;
  return traced;
}

} // namespace

TTracedFailure TraceFailingThread(TAddr failureAddress, bool hardware, TAddr stackPointer, TAddr stackTop,
                                  TAddr framePointer, TAddr creatorAddress) {
  return TraceThread(failureAddress, true, hardware, stackPointer, stackTop, framePointer, creatorAddress, nullptr,
                     true);
}

std::string TracedThreadSection(const std::string& title, const TThreadRegisters& registers, bool failing,
                                bool hardware, TAddr creatorAddress, const std::string& creatorTitle,
                                TProgress* progress, std::string* listing) {
  if (title.empty()) return {};
  const TTracedFailure traced =
      TraceThread(registers.InstructionPointer, failing, hardware, registers.StackPointer, registers.StackTop,
                  registers.FramePointer, creatorAddress, progress, listing != nullptr);
  // An empty result tells ComposeBugReport and OtherThreadSection to fall back on ThreadSection.
  // The caller's listing is left unchanged on this path.
  if (traced.Stack.empty()) return {};
  std::string stack = traced.Stack;
  // The tracer writes the creation address as its last line.
  const std::size_t last = stack.rfind("\r\n");
  // The heading goes between the last line break and the last line: rows A and B become A, the
  // created by line, then B.
  if (creatorAddress && last != std::string::npos)
    stack.insert(last + 2, ">> created by " + creatorTitle + " at:\r\n");
  if (listing) *listing = traced.Listing;
  return "\r\n\r\n" + title + ":\r\n" + stack;
}

std::string WtsClientNameLine(bool remoteSession, const std::string& clientName) {
  return remoteSession && !clientName.empty() ? Line("wts client name", clientName) : std::string();
}

// Shows the largest unit that is not zero and the next smaller one, dropping the rest: 90061
// seconds give "1 day 1 hour " and 86400 give "1 day ". A blank follows each unit, and zero
// seconds give an empty string.
std::string DurationText(uint64_t seconds) {
  const uint64_t days = seconds / 86400, hours = (seconds / 3600) % 24, minutes = (seconds / 60) % 60,
                 secs = seconds % 60;
  auto unit = [](uint64_t n, const char* word) -> std::string {
    if (n == 0) return {};
    if (n == 1) return std::string("1 ") + word + " ";
    return DecStr(static_cast<int64_t>(n)) + " " + word + "s ";
  };
  if (days > 0) return unit(days, "day") + unit(hours, "hour");
  if (hours > 0) return unit(hours, "hour") + unit(minutes, "minute");
  return unit(minutes, "minute") + unit(secs, "second");
}

std::string DiskFreeText(const std::string& path) {
  // A network path starts with a backslash and has no drive letter to ask about.
  if (path.empty() || path[0] == '\\') return {};
  const char letter = UpperChar(path[0]);
  const std::string root = std::string(1, letter) + ":\\";
  ULARGE_INTEGER free{};
  // The first figure is what the calling user may still use, which a disk quota can make smaller
  // than the free space of the drive.
  if (!GetDiskFreeSpaceExA(root.c_str(), &free, nullptr, nullptr)) return {};
  return "(" + std::string(1, letter) + ":) " + SizeStr(static_cast<int64_t>(free.QuadPart));
}

// Each line starts with its break instead of ending with one, so the list follows directly on the
// "modules:" heading and an empty list adds nothing.
std::string ModuleLines(const std::vector<TModule>& modules) {
  std::size_t nameWidth = 0, versionWidth = 0;
  for (const TModule& m : modules) {
    nameWidth = std::max(nameWidth, m.Name.size());
    versionWidth = std::max(versionWidth, m.Version.size());
  }
  std::string text;
  for (const TModule& m : modules) {
    // Eight digits in the 32-bit program; sixteen here, where modules lie
    // above 4 GB, so that the columns stay aligned.
    text += "\r\n" + ReportHexAddress(m.Handle) + " " + PadStr(m.Name, -static_cast<int>(nameWidth + 1), ' ') +
            PadStr(m.Version, -static_cast<int>(versionWidth + 1), ' ') + m.Folder;
  }
  return text;
}

namespace {

#if !defined(_WIN64)
// Another thread's registers, read while it is briefly suspended.
bool RegistersOfThread(uint32_t threadId, TThreadRegisters& registers) {
  HANDLE h = OpenThread(THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (!h) return false;
  CONTEXT ctx{};
  ctx.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  bool read = false;
  if (SuspendThreadSafely(h)) {
    read = GetThreadContext(h, &ctx) != 0;
    ResumeThread(h);
  }
  CloseHandle(h);
  if (!read) return false;
  // The stack's extent is looked up once the thread runs again. A range that cannot be found
  // leaves high at 0 and counts as failure.
  uintptr_t low = 0, high = 0;
  OwnStackRange(ctx.Esp, low, high);
  registers.InstructionPointer = ctx.Eip;
  registers.StackPointer = ctx.Esp;
  registers.FramePointer = ctx.Ebp;
  registers.StackTop = static_cast<TAddr>(high);
  return high != 0;
}
#endif

// A section of a thread other than the failing one: traced from its stack
// words in the 32-bit program (with the listing of its function when asked),
// walked by the system's unwinder in the 64-bit one.
std::string OtherThreadSection(uint32_t threadId, TProgress* progress, std::string* listing) {
#if !defined(_WIN64)
  TThreadRegisters registers;
  uintptr_t creatorAddress = 0;
  uint32_t creatorId = 0;
  const std::string title = ThreadTitle(threadId, false, &creatorAddress, &creatorId);
  if (title.empty()) return {};
  if (RegistersOfThread(threadId, registers)) {
    const std::string traced =
        TracedThreadSection(title, registers, false, false, static_cast<TAddr>(creatorAddress),
                            creatorAddress ? ThreadTitle(creatorId, true) : std::string(), progress, listing);
    if (!traced.empty()) return traced;
  }
#else
  (void)progress;
  (void)listing;
#endif
  // Also reached in the 32-bit program when the registers could not be read or the trace came back
  // empty.
  return ThreadSection(threadId, false, FramesOfThread(threadId), false, 0);
}

} // namespace

std::string ComposeBugReport(bool freeze, const TZorFailure* failure, uint32_t failingThreadId,
                             const std::vector<uintptr_t>& failingFrames, bool ownStackOnly, uintptr_t stackPointer,
                             uintptr_t framePointer, TProgress* progress) {
  std::string body;
  {
    // The inner block releases the lock before the rows are built: MapOfModule takes the same
    // mutex, which a thread may not lock twice.
    std::lock_guard<std::mutex> lock(MapsLock);
    Maps.clear();
  }
  // Remembered so that the handler at the end can tell an exception raised while composing from
  // the one being reported.
  const uint64_t throwsBefore = LastRaisedException().Sequence;
  try {
    const TZorSettings& s = ZorSettings();
    const uint32_t mainId = ReporterMainThreadId() ? ReporterMainThreadId() : failingThreadId;
    body = FailureLines(freeze, failure);
    std::string listing;
    // The threads walked after the first section, known before the walks so
    // that the progress has all its phases from the start.
    std::vector<uint32_t> others;
    // After a failure in another thread, the main thread comes directly behind the failing one. In
    // a freeze it is the first section already.
    if (!freeze && failingThreadId != mainId && !ownStackOnly) others.push_back(mainId);
    if (s.AllThreadsInReport && !ownStackOnly) {
      for (uint32_t id : ListThreadIds()) {
        // Left out are threads that already have a section or a place in the list, the reporter's
        // own threads and the thread composing the report.
        if ((!freeze && id == failingThreadId) || id == mainId || id == WatchdogThreadId() || id == ExceptionThreadId() ||
            id == GetCurrentThreadId())
          continue;
        others.push_back(id);
      }
    }
    // Phases are added in the order in which the sections are written below, because each
    // NextProgressPhase moves on by one.
    if (progress) {
      if (freeze)
        AddStackPhase(progress, StackBytesOfThread(mainId));
      else
        AddStackPhase(progress, stackPointer ? StackBytesAbove(stackPointer) : StackBytesOfThread(failingThreadId));
      for (uint32_t id : others) AddStackPhase(progress, StackBytesOfThread(id));
    }
    if (!freeze) {
      std::vector<uintptr_t> frames = failingFrames;
      const uintptr_t address = failure ? failure->Address : 0;
      // The list must start with the failing instruction, as StackText takes its first entry for
      // an exact address: with failure A, frames B and C become A, B, C.
      if (address && (frames.empty() || frames.front() != address)) frames.insert(frames.begin(), address);
#if defined(_WIN64)
      (void)stackPointer;
      (void)framePointer;
      body += ThreadSection(failingThreadId, true, frames, true, address);
#else
      // The 32-bit program traces its own code from the stack words.
      uintptr_t low = 0, high = 0;
      // Without a stack pointer both ends stay 0, the trace is skipped and the section is built
      // from the frames instead.
      if (stackPointer) OwnStackRange(stackPointer, low, high);
      uintptr_t creatorAddress = 0;
      uint32_t creatorId = 0;
      const std::string title = ThreadTitle(failingThreadId, true, &creatorAddress, &creatorId);
      TThreadRegisters registers;
      registers.InstructionPointer = static_cast<TAddr>(address);
      registers.StackPointer = static_cast<TAddr>(stackPointer);
      registers.FramePointer = static_cast<TAddr>(framePointer);
      registers.StackTop = static_cast<TAddr>(high);
      const std::string traced =
          high ? TracedThreadSection(title, registers, true, failure && failure->Hardware,
                                     static_cast<TAddr>(creatorAddress),
                                     creatorAddress ? ThreadTitle(creatorId, true) : std::string(), progress, &listing)
               : std::string();
      body += !traced.empty() ? traced : ThreadSection(failingThreadId, true, frames, true, address);
#endif
    } else {
      // The frozen main thread's function is the one listed.
      body += OtherThreadSection(mainId, progress, &listing);
    }
    NextProgressPhase(progress);
    for (uint32_t id : others) {
      body += OtherThreadSection(id, progress, nullptr);
      NextProgressPhase(progress);
    }
    // The header is gathered last but placed first. If gathering it throws, body already holds the
    // thread sections and the handler still returns them.
    std::string report = Header() + body;
    if (s.ModulesInReport) report += "\r\n\r\nmodules:" + ModuleLines(ListModules(true));
    return report + listing;
  } catch (...) {
    // The throw site, when the exception was raised while composing.
    const TRaisedException& raised = LastRaisedException();
    const std::string address =
        raised.Sequence != throwsBefore && raised.Address ? " " + DollarAddress(reinterpret_cast<uintptr_t>(raised.Address))
                                                          : std::string();
    return body + "\r\n\r\nAn exception occurred during composing the bug report." + address;
  }
}

void PrepareReportStatics() {
  // The parts of a report that read no map data and only the program's own
  // version: a whole report would read the map data and every module's
  // version resource, which at start costs more than the rest of it. The
  // list of threads keeps nothing and, under Wine, is a snapshot of the
  // whole system that cost a fifth of the installation: it is left out.
  std::string text = Header() + FailureLines(false, nullptr);
  text += ThreadSection(GetCurrentThreadId(), true, {}, true, 0);
  text += ModuleLines(ListModules(false));
}
