/*
 * Tests the crash reporter's system helpers, largely against the running Windows: version texts,
 * PE image parsing, export lookup, per-thread message windows and the clipboard. Expected values
 * come from fixed tables, from headers the tests build in memory, or from the system's own answers
 * such as GetProcAddress. The two message window tests share one handler and one counter, so each
 * resets the counter first. Tests that patch memory, load a DLL or start a thread undo that
 * themselves, in an order that matters.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "crashreport/ZorTools.h"
#include "platform/gui/Clipboard.h"
#include "tests/ClipboardChain.h"
#include "tests/TestSupport.h"

namespace {

TEST(ZorTools, OsKindsAndTexts) {
  struct Case {
    bool Is9x;
    uint32_t Major, Minor, Build;
    const char* ServicePack;
    int Kind;
    const char* Description;
    uint32_t ServicePackNumber;
  } cases[] = {
      {true, 4, 0, 950, "", 1, "Windows 95", 0},
      {true, 4, 0, 1111, "", 2, "Windows 95 OSR-2", 0},
      {true, 4, 10, 1998, "", 3, "Windows 98", 0},
      {true, 4, 10, 2222, " A ", 4, "Windows 98 SE", 0}, // no service pack text on 9x
      {true, 4, 10, 0x04DA0BB8, "", 5, "Windows ME", 0},  // only the low 16 bits of the build: 3000
      {true, 4, 90, 3000, "", 5, "Windows ME", 0},
      {true, 4, 91, 3000, "", 6, "Windows 9x New", 0},
      {true, 3, 0, 0, "", 0, "None", 0},
      {false, 3, 51, 1057, "", 7, "Windows NT 3", 0},
      {false, 4, 0, 1381, "Service Pack 6", 8, "Windows NT 4 Service Pack 6", 6},
      {false, 4, 0, 1381, "Service Pack", 8, "Windows NT 4 Service Pack", 0},
      {false, 5, 0, 2195, "", 9, "Windows 2000", 0},
      {false, 5, 1, 2600, "Service Pack 2", 10, "Windows XP Service Pack 2", 2},
      {false, 5, 2, 3790, "Service Pack 12", 11, "Windows 2003 Service Pack 12", 12},
      {false, 6, 1, 7601, "Service Pack 1", 12, "Windows NT New Service Pack 1", 1},
  };
  // Version numbers are passed in rather than queried, so systems that are not running can be
  // checked too. The service pack number is read from the end of the text: "Service Pack 12" gives
  // 12, and a text without a number gives 0.
  for (const Case& c : cases) {
    const TOS os = OsInfoFromVersion(c.Is9x, c.Major, c.Minor, c.Build, c.ServicePack);
    EXPECT_EQ(os.Kind, c.Kind) << c.Description;
    EXPECT_EQ(os.Description, c.Description);
    EXPECT_EQ(os.ServicePackNumber, c.ServicePackNumber) << c.Description;
    // Is9x decides which of the two kind fields applies; that one must agree with the general
    // Kind.
    EXPECT_EQ(os.Is9x ? os.Kind9x : os.KindNT, c.Kind);
  }
  // From here on the real system is queried, and it must belong to the NT family.
  const TOS here = OsInfo();
  EXPECT_TRUE(here.IsNT);
  EXPECT_FALSE(here.Description.empty());
  EXPECT_EQ(FreeResourcePercent(1), 0);
}

TEST(ZorTools, VersionsTicksAndNames) {
  // A version packs four 16-bit parts with the major number on top: 2 shifted left by 48 plus 470
  // reads as 2.0.0.470.
  EXPECT_EQ(VersionToStr((uint64_t(2) << 48) | 470), "2.0.0.470");
  EXPECT_EQ(VersionToStr(0x0001000200030004ull), "1.2.3.4");
  char path[MAX_PATH];
  GetSystemDirectoryA(path, MAX_PATH);
  EXPECT_NE(FileVersionOf(std::string(path) + "\\kernel32.dll"), 0u);
  // A file that cannot be found gives version 0 rather than an error.
  EXPECT_EQ(FileVersionOf(std::string(path) + "\\no-such-file.dll"), 0u);
  EXPECT_EQ(TickSince(100, 350), 250u);
  EXPECT_EQ(TickSince(0xFFFFFF00u, 0x100), 0x1FFu); // wrapped: one less
  struct Case {
    const char* Mangled;
    bool Result;
    const char* Name;
    const char* Unit;
  } cases[] = {
      {"@Unit@TFoo@$bctr$qqrv", true, "TFoo.Create", "Unit"},
      {"@Unit@TFoo@$bdtr$qqrv", true, "TFoo.Destroy", "Unit"},
      {"@Forms@TForm@Show$qqrv", true, "TForm.Show", "Forms"},
      {"Plain::Name", false, "Plain.Name", ""},
      {"@NoSecond", false, "@NoSecond", ""},
  };
  for (const Case& c : cases) {
    std::string name = c.Mangled, unit;
    // The name is both input and output, and it may change even when the result is false:
    // "Plain::Name" comes back as "Plain.Name" with an empty unit.
    EXPECT_EQ(UnmangleName(name, unit), c.Result) << c.Mangled;
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(unit, c.Unit);
  }
}

TEST(ZorTools, ImagesAndExports) {
  HMODULE dll = LoadLibraryA("crashreport_exports.dll");
  ASSERT_NE(dll, nullptr);
  // A module handle is the address where the image is loaded, so it can serve as the base for all
  // header lookups below.
  const uintptr_t m = reinterpret_cast<uintptr_t>(dll);
  ASSERT_NE(ImageNtHeaders(m), 0u);
  // An address inside the image but not at its start has no DOS header and must be refused.
  EXPECT_EQ(ImageNtHeaders(m + 0x1000), 0u);
  EXPECT_NE(ImageDirectory(m, IMAGE_DIRECTORY_ENTRY_EXPORT), 0u);
  // An absent directory is reported as 0; the test relies on the DLL carrying no signature.
  EXPECT_EQ(ImageDirectory(m, IMAGE_DIRECTORY_ENTRY_SECURITY), 0u);
  const uintptr_t first = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(GetProcAddress(dll, "ExportedFirst")));
  const uintptr_t byOrdinal3 = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(3))));
  EXPECT_EQ(ExportByName(m, "ExportedFirst"), first);
  EXPECT_EQ(ExportByName(m, "exportedfirst"), 0u); // case-sensitive, and unknown to the system too
  EXPECT_EQ(ExportByOrdinal(m, 1), first);
  EXPECT_EQ(ExportByOrdinal(m, 3), byOrdinal3);
  // A forwarded export has no code in this DLL, so the lookup must follow the forwarder into
  // kernel32 and return the target's address.
  EXPECT_EQ(ExportByName(m, "ForwardedTicks"),
            reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount"))));
  EXPECT_EQ(ExportNameOfAddress(m, first, false), "ExportedFirst");
  // An export without a name is shown by its ordinal. The address has to match an entry exactly,
  // so one byte further on gives an empty string.
  EXPECT_EQ(ExportNameOfAddress(m, byOrdinal3, false), "#3");
  EXPECT_EQ(ExportNameOfAddress(m, first + 1, false), "");
  uintptr_t module = 0;
  std::string file;
  ASSERT_TRUE(ModuleOfAddress(first, module, file));
  EXPECT_EQ(module, m);
  EXPECT_NE(file.find("crashreport_exports.dll"), std::string::npos);
  EXPECT_FALSE(ModuleOfAddress(0x10300000, module, file));

  // An address-table entry patched in memory beyond the image is read again
  // from the file on disk.
  const auto* dir = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(ImageDirectory(m, IMAGE_DIRECTORY_ENTRY_EXPORT));
  // AddressOfFunctions and the table's entries are offsets from the image base, which is why the
  // base is added here and again in the final comparison.
  auto* table = reinterpret_cast<DWORD*>(m + dir->AddressOfFunctions);
  DWORD old = 0;
  // The page must be made writable before an entry can be patched; 16 bytes cover the first four
  // entries.
  ASSERT_TRUE(VirtualProtect(table, 16, PAGE_READWRITE, &old));
  const DWORD saved = table[1];
  // Slot 1 belongs to ExportedSecond. The new offset lies far beyond the end of the image, so it
  // cannot be taken for a valid export.
  table[1] = 0x7FFFFFF0;
  const uintptr_t second = ExportByName(m, "ExportedSecond");
  // The entry goes back before the old page protection returns, since writing afterwards could
  // fault, and before the check, so that the DLL is whole again whatever the outcome.
  table[1] = saved;
  VirtualProtect(table, 16, old, &old);
  EXPECT_EQ(second, m + saved);
  FreeLibrary(dll);
}

// Atomic because the handler runs on the thread that owns the window, which in one test is not the
// thread reading the counter.
std::atomic<int> Calls{0};
// Adding wParam instead of 1 lets a test tell messages apart by their sum. The result 77 shows
// that the handler's answer travels back through SendMessage.
void CountCall(void*, uint32_t, uintptr_t wParam, intptr_t, intptr_t& result) {
  Calls += static_cast<int>(wParam);
  result = 77;
}

// Made-up 64-bit headers placed in memory at different offsets: near the
// image's start, across the end of its first 1 KB and 4 KB, beyond them, and
// an image that starts late in its page. Each reading gives what was written.
TEST(ZorTools, ImageLayoutIsReadWhereverTheHeadersLie) {
  struct TCase {
    const char* Name;
    uint32_t Start;   // where the image starts within the committed pages
    uint32_t NtAt;    // e_lfanew
    uint32_t Pages;   // committed pages
  } cases[] = {
      {"headers in the first page", 0, 0x80, 2},
      {"optional header across the first 1 KB's end", 0, 0x3C0, 2},
      {"optional header across the first page's end", 0, 0xF80, 2},
      {"headers beyond the first page", 0, 0x1800, 3},
      {"image starting late in its page", 0xC00, 0x40, 2},
      {"headers of a late image across its first 1 KB", 0xC00, 0x3E0, 2},
      {"headers ending just before unmapped memory", 0x1E00, 0x40, 2},
  };
  // The offsets are chosen around the optional header, which starts 0x18 bytes after the NT
  // headers and is 0xF0 long. With e_lfanew 0xF80 it spans 0xF98 to 0x1088 and crosses the page
  // end at 0x1000; with 0x3C0 it spans 0x3D8 to 0x4C8 and crosses 0x400.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Fresh pages are filled with zeros, so only the fields set below carry values.
    auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, c.Pages * 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, block);
    uint8_t* image = block + c.Start;
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(image);
    dos->e_magic = IMAGE_DOS_SIGNATURE;
    dos->e_lfanew = static_cast<LONG>(c.NtAt);
    IMAGE_NT_HEADERS64 nt{};
    nt.Signature = IMAGE_NT_SIGNATURE;
    nt.FileHeader.Machine = IMAGE_FILE_MACHINE_AMD64;
    nt.FileHeader.NumberOfSections = 1;
    nt.FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
    nt.OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    nt.OptionalHeader.SizeOfImage = 0x12345000;
    nt.OptionalHeader.AddressOfEntryPoint = 0x1234;
    nt.OptionalHeader.BaseOfCode = 0x1000;
    nt.OptionalHeader.SizeOfCode = 0x2200;
    nt.OptionalHeader.NumberOfRvaAndSizes = 16;
    // Each directory gets its own address and size, so that a shifted or swapped entry shows up:
    // entry 3 has address 0x10300 and size 32.
    for (unsigned i = 0; i < 16; ++i) nt.OptionalHeader.DataDirectory[i] = {0x10000 + i * 0x100, 8 * (i + 1)};
    IMAGE_SECTION_HEADER section{};
    section.VirtualAddress = 0x1000;
    section.Misc.VirtualSize = 0x2345;
    section.Characteristics = IMAGE_SCN_CNT_CODE;
    // The section header must follow the optional header directly, because that is where the PE
    // format places the section table.
    std::vector<uint8_t> headers(sizeof nt + sizeof section);
    std::memcpy(headers.data(), &nt, sizeof nt);
    std::memcpy(headers.data() + sizeof nt, &section, sizeof section);
    // Keeps a newly added case from writing past the committed pages.
    ASSERT_LE(c.Start + c.NtAt + headers.size(), c.Pages * 0x1000u);
    std::memcpy(image + c.NtAt, headers.data(), headers.size());

    TImageLayout l;
    ASSERT_TRUE(ReadImageLayout(reinterpret_cast<uintptr_t>(image), l));
    EXPECT_TRUE(l.Is64);
    EXPECT_EQ(0x12345000u, l.SizeOfImage);
    EXPECT_EQ(0x1234u, l.EntryPoint);
    // A 64-bit optional header has no BaseOfData field, so the value is derived from BaseOfCode +
    // SizeOfCode: 0x1000 + 0x2200 = 0x3200.
    EXPECT_EQ(0x3200u, l.BaseOfData); // the code's end
    for (unsigned i = 0; i < 16; ++i) {
      EXPECT_EQ(0x10000u + i * 0x100, l.DirectoryAddress[i]) << i;
      EXPECT_EQ(8u * (i + 1), l.DirectorySize[i]) << i;
    }
    EXPECT_TRUE(l.FirstSectionIsCode);
    EXPECT_EQ(0x2345u, l.FirstSectionSize);
    VirtualFree(block, 0, MEM_RELEASE);
  }
}

// Headers that lie in memory the process may not read are no image: the
// reporter reads them as a plain copy, and the system's own copy routine
// would hand them over under Wine.
TEST(ZorTools, ImageLayoutIsNotReadFromInaccessibleMemory) {
  auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x2000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(nullptr, block);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(block);
  dos->e_magic = IMAGE_DOS_SIGNATURE;
  // The DOS header stays in the first page and the NT headers go to the second, so one page can be
  // locked while the way to it remains readable.
  dos->e_lfanew = 0x1000; // the second page
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(block + 0x1000);
  nt->Signature = IMAGE_NT_SIGNATURE;
  nt->FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
  nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  nt->OptionalHeader.SizeOfImage = 0x5000;
  TImageLayout l;
  // Reading succeeds while both pages are accessible, which leaves the changed protection as the
  // only reason for the later failure.
  ASSERT_TRUE(ReadImageLayout(reinterpret_cast<uintptr_t>(block), l));
  EXPECT_EQ(0x5000u, l.SizeOfImage);
  EXPECT_TRUE(OwnRangeReadable(reinterpret_cast<uintptr_t>(block), 0x2000));
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(block + 0x1000, 0x1000, PAGE_NOACCESS, &old));
  EXPECT_FALSE(ReadImageLayout(reinterpret_cast<uintptr_t>(block), l));
  // 0x1001 bytes reach one byte into the locked page, while 0x1000 end exactly before it.
  EXPECT_FALSE(OwnRangeReadable(reinterpret_cast<uintptr_t>(block), 0x1001));
  EXPECT_TRUE(OwnRangeReadable(reinterpret_cast<uintptr_t>(block), 0x1000));
  VirtualFree(block, 0, MEM_RELEASE);
  EXPECT_FALSE(OwnRangeReadable(reinterpret_cast<uintptr_t>(block), 1)); // freed
  EXPECT_FALSE(OwnRangeReadable(0, 1));
}

// Every module the process has loaded reads as its own headers say.
TEST(ZorTools, ImageLayoutOfEveryLoadedModuleIsItsHeaders) {
  std::vector<HMODULE> modules(512);
  DWORD bytes = 0;
  ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                                 &bytes));
  // The byte count is what the full list needs and may exceed the space offered, so the size is
  // capped at the entries there was room for.
  modules.resize(std::min<std::size_t>(modules.size(), bytes / sizeof(HMODULE)));
  ASSERT_GT(modules.size(), 5u);
  for (HMODULE h : modules) {
    const auto* base = reinterpret_cast<const uint8_t*>(h);
    // The system's structure for this build's own word size fits, because modules loaded as code
    // in a process share its word size.
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    TImageLayout l;
    ASSERT_TRUE(ReadImageLayout(reinterpret_cast<uintptr_t>(h), l));
    EXPECT_EQ(nt->OptionalHeader.SizeOfImage, l.SizeOfImage);
    EXPECT_EQ(nt->OptionalHeader.AddressOfEntryPoint, l.EntryPoint);
    EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress,
              l.DirectoryAddress[IMAGE_DIRECTORY_ENTRY_IMPORT]);
    EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].Size,
              l.DirectorySize[IMAGE_DIRECTORY_ENTRY_EXPORT]);
  }
}

TEST(ZorTools, MessageWindows) {
  Calls = 0;
  TMsgHandler h;
  h.Plain = &CountCall;
  // Number 0 asks for a free message number; these start at 1024, which is WM_USER. The same
  // handler may hold several numbers, but not one number twice.
  const uint32_t first = AddThreadMsgHandler(h, 0);
  const uint32_t second = AddThreadMsgHandler(h, 0);
  EXPECT_EQ(first, 1024u);
  EXPECT_EQ(second, 1025u);
  EXPECT_EQ(AddThreadMsgHandler(h, 0x5000), 0x5000u);
  EXPECT_EQ(AddThreadMsgHandler(h, 0x5000), 0u); // the same handler twice on one number
  HWND window = static_cast<HWND>(MsgWindowOfThread());
  ASSERT_NE(window, nullptr);
  // Sending to a window of the same thread calls its window procedure directly, so no message loop
  // is needed and the counter is already up to date.
  EXPECT_EQ(SendMessageA(window, 1024, 1, 0), 77);
  EXPECT_EQ(Calls, 1);
  SendMessageA(window, 0x0100, 1, 0); // a key message never reaches a handler
  EXPECT_EQ(Calls, 1);
  // Only the binding to 1024 is removed. The one on 0x5000 still works below and raises the
  // counter from 1 to 11.
  RemoveThreadMsgHandler(h, 1024);
  SendMessageA(window, 1024, 1, 0);
  EXPECT_EQ(Calls, 1);
  SendMessageA(window, 0x5000, 10, 0);
  EXPECT_EQ(Calls, 11);
  RemoveThreadMsgHandler(h); // all: the window goes
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(MsgWindowOfThread(GetCurrentThreadId() + 4000000), nullptr);
}

TEST(ZorTools, MessageWindowOfAnotherThread) {
  Calls = 0;
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<DWORD> tid{0};
  std::atomic<bool> started{false};
  // A window's messages are handled on the thread that owns it, so the worker asks for its own
  // window and then keeps pumping. The started flag is set last: whoever sees it can rely on the
  // thread id and the window value being stored.
  std::thread worker([&] {
    tid = GetCurrentThreadId();
    window = static_cast<HWND>(MsgWindowOfThread());
    started = true;
    MSG msg;
    while (!stop) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(1);
    }
  });
  // A window that could not be made must fail the test, not hang it.
  for (int i = 0; i < 5000 && !started; ++i) Sleep(1);
  if (!window) {
    stop = true;
    // Destroying a thread object that is still joinable ends the whole program, so the worker is
    // stopped and joined before FAIL leaves the test.
    worker.join();
    FAIL() << "the worker thread got no message window";
  }
  TMsgHandler h;
  h.Plain = &CountCall;
  // Any thread may bind to another thread's existing window.
  const uint32_t number = AddThreadMsgHandler(h, 0, tid);
  EXPECT_EQ(number, 1024u);
  // This call blocks until the worker's loop handles the message, so the counter can be checked
  // right after it.
  EXPECT_EQ(SendMessageA(window, number, 5, 0), 77);
  EXPECT_EQ(Calls, 5);
  // Removed from here, the window is closed on its own thread.
  RemoveThreadMsgHandler(h, 0, tid);
  // Closing happens on the worker's side and takes a moment, hence the polling. The worker must
  // not be told to stop before this, or nobody would process the close.
  for (int i = 0; i < 2000 && IsWindow(window); ++i) Sleep(1);
  EXPECT_FALSE(IsWindow(window));
  stop = true;
  worker.join();
}

// The desktop's clipboard manager opens the clipboard for a moment after
// each change: a report put there meanwhile waits for it and still arrives.
TEST(ZorTools, TheReportReachesAClipboardThatAnotherProgramHoldsForAMoment) {
  const std::string report = "date/time : now\r\nexception message : held";
  // The exception box's window owns what it puts there.
  HWND box = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, box);
  {
    TClipboardHeldOpen held(150);
    // Without the clipboard really being held, a successful put would prove nothing about waiting.
    ASSERT_TRUE(held.Held()) << "the clipboard stayed open by " << WindowDescription(GetOpenClipboardWindow());
    EXPECT_TRUE(PutTextOnClipboard(report, box)) << "the clipboard was still held";
  }
  // The owner window is gone before the clipboard is read, so the text has to outlast it.
  DestroyWindow(box);
  // Widening character by character is enough here because the report is plain ASCII.
  const std::wstring expected(report.begin(), report.end());
  EXPECT_EQ(ReadClipboardUntil([] { return Clipboard().GetTextW(); }, expected), expected);
}

} // namespace
