// The parts of the capture path that need no failing program: the report
// file and its cap, report texts, automatic rules, the thread registry, the
// mail link and the restart hand-over.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <process.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "crashreport/ZorExcept.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorThreads.h"
#include "crashreport/ZorTools.h"
#include "tests/TestSupport.h"
#include "tests/platform/gui/DialogAnswering.h"

namespace {

// A fixture report of exactly size bytes, whose header holds the
// "exec. date/time" line every report of this program has.
std::string FixtureReport(std::size_t size, char tag) {
  std::string r = "date/time         : 2026-12-12 10:00\r\nexec. date/time   : 2026-12-01 09:00\r\n"
                  "exception message : date/time of the " + std::string(1, tag) + " report\r\n";
  while (r.size() + 2 < size) r += std::string(std::min<std::size_t>(78, size - r.size() - 2), tag) + "\r\n";
  r.resize(size, tag);
  return r;
}

std::vector<std::string> SplitReports(const std::string& file) {
  std::vector<std::string> reports;
  std::size_t p = 0;
  while (p < file.size()) {
    const std::size_t end = file.find("\r\n\r\ndate/time         : ", p);
    reports.push_back(file.substr(p, end == std::string::npos ? file.size() - p - 4 : end - p));
    if (end == std::string::npos) break;
    p = end + 4;
  }
  return reports;
}

TEST(ReportFileTest, TheCapCutsOnlyWhereAReportBegins) {
  struct TCase {
    const char* Name;
    std::vector<std::size_t> Before; // sizes of the reports already in the file
    std::size_t New;
    uint32_t Limit;
    std::size_t Kept; // reports of the file that stay, the new one included
  } cases[] = {
      {"below the limit: appended", {3000, 3000}, 2000, 20000, 3},
      {"over the limit: the oldest go", {9000, 9000, 9000}, 2000, 20000, 2},
      {"the cut leaves less than three quarters", {4000, 4000, 4000, 4000, 4000}, 4000, 20000, 3},
      {"no place qualifies: kept whole", {6000}, 16000, 20000, 2},
      {"limit 0: only the latest", {3000, 3000}, 2000, 0, 1},
      {"190000 bytes and a report of 20000 under 200000", {38000, 38000, 38000, 38000, 38000}, 20000, 200000, 4},
      {"a single large report is not trimmed", {50000}, 160000, 200000, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string file;
    char tag = 'a';
    std::vector<std::string> all;
    for (std::size_t size : c.Before) {
      all.push_back(FixtureReport(size, tag++));
      file += all.back() + "\r\n\r\n";
    }
    const std::string report = FixtureReport(c.New, 'z');
    all.push_back(report);
    const std::string result = AppendAndTrimReport(file, report, c.Limit);
    // Starts with a whole report and ends with the new one.
    EXPECT_EQ(0u, result.find("date/time         : 2026-12-12 10:00\r\nexec. date/time"));
    ASSERT_GE(result.size(), report.size() + 4);
    EXPECT_EQ(report + "\r\n\r\n", result.substr(result.size() - report.size() - 4));
    const auto kept = SplitReports(result);
    ASSERT_EQ(c.Kept, kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(all[all.size() - kept.size() + i], kept[i]);
    if (c.Kept < all.size() && c.Limit) {
      EXPECT_LE(result.size(), c.Limit);
    }
  }
}

class SavedReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    FPath = std::string(temp) + "lexaro-report-" + std::to_string(GetCurrentProcessId()) + ".txt";
    DeleteFileA(FPath.c_str());
  }
  void TearDown() override { DeleteFileA(FPath.c_str()); }
  std::string Content() const {
    std::ifstream in(FPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string FPath;
};

TEST_F(SavedReportTest, ReportsAreAppendedAndTheFileKeptUnderItsCap) {
  TZorSettings settings = DefaultZorSettings();
  settings.ReportFilePattern = FPath;
  settings.ReportFileLimit = 10000;
  TZorSettingsOverride override(settings);
  EXPECT_EQ(FPath, ReportFileName());
  const std::string a = FixtureReport(3000, 'a'), b = FixtureReport(3000, 'b'), c = FixtureReport(5000, 'c');
  ASSERT_TRUE(SaveBugReport(a, nullptr, true));
  ASSERT_TRUE(SaveBugReport(b, nullptr, true));
  EXPECT_EQ(a + "\r\n\r\n" + b + "\r\n\r\n", Content());
  ASSERT_TRUE(SaveBugReport(c, nullptr, true));
  EXPECT_EQ(c + "\r\n\r\n", Content());
  // A file another program holds open cannot be written: false, nothing lost.
  HANDLE held = CreateFileA(FPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_FALSE(SaveBugReport(a, nullptr, true));
  CloseHandle(held);
  EXPECT_EQ(c + "\r\n\r\n", Content());
}

// The report's save dialog takes a name in any script: the report is
// written under the Greek and Hebrew name typed, not under a "?" one.
TEST_F(SavedReportTest, TheSaveDialogWritesUnderTheNameTypedInAnyScript) {
  TZorSettings settings = DefaultZorSettings();
  settings.ReportFilePattern = "bugreport.txt"; // relative: the reader is asked
  TZorSettingsOverride override(settings);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"\x1F00\x03B3\x03AC\x03C0\x03B7 \x05D0\x05B7\x05D4\x05B2\x05D1\x05B8\x05D4 " +
                            std::to_wstring(GetCurrentProcessId()) + L".txt";
  DeleteFileW(file.c_str());
  const bool saved = dialoganswering::Answering<bool>(
      L"#32770",
      [&](HWND wnd) {
        SetWindowTextW(dialoganswering::FileNameBox(wnd), file.c_str());
        dialoganswering::Press(wnd, IDOK);
      },
      [] { return SaveBugReport("report", nullptr, false); });
  EXPECT_TRUE(saved);
  ASSERT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "no report under the typed name";
  EXPECT_EQ(testsupport::ReadFileBytes(file), "report\r\n\r\n");
  DeleteFileW(file.c_str());
}

TEST(ReportTextTest, DurationsAndModuleColumns) {
  struct TCase {
    uint64_t Seconds;
    const char* Text;
  } cases[] = {{3725, "1 hour 2 minutes "}, {90061, "1 day 1 hour "}, {59, "59 seconds "},
               {0, ""},                     {3600, "1 hour "},          {172800, "2 days "}};
  for (const TCase& c : cases) EXPECT_EQ(c.Text, DurationText(c.Seconds)) << c.Seconds;

  std::vector<TModule> modules(2);
  modules[0] = {0x400000, "lexaro1.exe", "C:\\Program", "1.2.3.4"};
  modules[1] = {0x7ff00000, "kern.dll", "C:\\windows", ""};
  const std::string lines = ModuleLines(modules);
  const std::string fill(sizeof(void*) * 2 - 8, '0');
  EXPECT_EQ("\r\n" + fill + "00400000 lexaro1.exe 1.2.3.4 C:\\Program\r\n" + fill + "7ff00000 kern.dll            C:\\windows",
            lines);
}

TEST(ReportTextTest, TheRemoteDesktopLineOnlyForANamedClientOfARemoteSession) {
  EXPECT_EQ("wts client name   : PC7\r\n", WtsClientNameLine(true, "PC7"));
  EXPECT_EQ("", WtsClientNameLine(true, ""));
  EXPECT_EQ("", WtsClientNameLine(false, "PC7"));
}

TEST(ReportTextTest, FailureTexts) {
  TZorFailure f;
  EXPECT_EQ("Unknown", ExceptionClassText(f));
  EXPECT_EQ("Unknown", ExceptionMessageText(f));
  f = FailureOf(std::make_exception_ptr(EConvertError("two\r\nlines")));
  EXPECT_EQ("EConvertError", ExceptionClassText(f));
  EXPECT_EQ("twolines", ExceptionMessageText(f));
  EXPECT_FALSE(f.Abort);
  f = FailureOf(std::make_exception_ptr(EAbort("quiet")));
  EXPECT_TRUE(f.Abort);
  f = FailureOf(std::make_exception_ptr(EAccessViolation("bad read")));
  EXPECT_TRUE(f.Hardware);
  f = FailureOf(std::make_exception_ptr(42));
  EXPECT_EQ("int", ExceptionClassText(f));
  EXPECT_EQ("int", ExceptionMessageText(f));
}

TEST(AutoRuleTest, RulesAndTheActionAfterAReport) {
  const int64_t now = 1000000;
  TReportTimes full(10), nine(10, 0), old(10);
  for (int i = 0; i < 10; ++i) full[i] = now - i * 3;
  for (int i = 0; i < 9; ++i) nine[i] = now - i;
  for (int i = 0; i < 10; ++i) old[i] = now - i * 5;
  EXPECT_FALSE(AutoRuleDue(0, full, now));
  EXPECT_TRUE(AutoRuleDue(1, nine, now));
  EXPECT_TRUE(AutoRuleDue(30, full, now));
  EXPECT_FALSE(AutoRuleDue(30, nine, now));
  EXPECT_FALSE(AutoRuleDue(30, old, now)); // the oldest lies 45 s back

  TReportTimes ring(10, 0);
  for (int i = 1; i <= 11; ++i) PushReportTime(ring, i);
  EXPECT_EQ(11, ring[0]);
  EXPECT_EQ(2, ring[9]);

  TZorSettings settings = DefaultZorSettings();
  TZorSettingsOverride override(settings);
  EXPECT_EQ(TReportAction::Continue, DecideReportAction(true, false, full, now));
  EXPECT_EQ(TReportAction::Close, DecideReportAction(false, false, full, now));
  EXPECT_EQ(TReportAction::Continue, DecideReportAction(false, true, full, now));
  settings.RestartRule = 30;
  TZorSettingsOverride restart(settings);
  EXPECT_EQ(TReportAction::Restart, DecideReportAction(false, false, full, now));
  EXPECT_EQ(TReportAction::Close, DecideReportAction(false, false, nine, now));
  settings.CloseRule = 1;
  TZorSettingsOverride close(settings);
  EXPECT_EQ(TReportAction::Close, DecideReportAction(true, false, full, now));
}

DWORD WINAPI WaitForEvent(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), 10000);
  return 0;
}

// A thread that says it has started, then waits for Go.
struct TStartedWaiter {
  HANDLE Started;
  HANDLE Go;
};
DWORD WINAPI SayStartedThenWait(LPVOID param) {
  const auto* waiter = static_cast<const TStartedWaiter*>(param);
  SetEvent(waiter->Started);
  WaitForSingleObject(waiter->Go, 10000);
  return 0;
}

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(OpenThreadRegistry()); }
  void TearDown() override { CloseThreadRegistry(); }
};

TEST_F(RegistryTest, NamingKeepsTheCreatorAndAnEmptyNameRemoves) {
  const uint32_t self = GetCurrentThreadId();
  RegisterThreadInfo(self, GetCurrentThread(), "", 77, 0x1234, "TWorker");
  EXPECT_EQ("thread " + HexStr(self) + " (TWorker)", ThreadTitle(self, false));
  NameThread(self, "indexer");
  const TThreadInfo info = ThreadInfoOf(self);
  EXPECT_EQ("indexer", info.Name);
  EXPECT_EQ(0x1234u, info.CreatorAddress);
  EXPECT_EQ(77u, info.CreatorThreadId);
  EXPECT_EQ("indexer (" + HexStr(self) + ")", ThreadTitle(self, false));
  NameThread(self, "-");
  EXPECT_EQ("", ThreadTitle(self, false));
  EXPECT_EQ("thread " + HexStr(self) + " (TWorker)", ThreadTitle(self, true));
  NameThread(self, "");
  EXPECT_FALSE(ThreadInfoOf(self).Found);
  EXPECT_EQ("thread " + HexStr(self), ThreadTitle(self, false));
}

TEST_F(RegistryTest, AReusedThreadIdDoesNotInheritTheEndedThreadsRecord) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD oldId = 0, newId = 0;
  // Static: a thread that starts only after the test has given up on it
  // still finds it.
  static TStartedWaiter waiter;
  waiter = {CreateEventW(nullptr, TRUE, FALSE, nullptr), go};
  HANDLE oldThread = CreateThread(nullptr, 0, &SayStartedThenWait, &waiter, 0, &oldId);
  HANDLE newThread = CreateThread(nullptr, 0, &WaitForEvent, go, 0, &newId);
  // The old thread is ended only once it runs its own code: ended while it
  // starts, it may keep the loader's lock for ever, and every thread of the
  // process that starts or ends after it (the next tests' too) waits on it.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiter.Started, 10000)) << "the old thread never started";
  // The old thread's record, under the id the new thread will register with.
  const uint32_t id = 0x7FFF0001;
  RegisterThreadInfo(id, oldThread, "old name", 5, 0x5555, "TOld");
  ResetEvent(go);
  // End only the old thread: it waits for go; the new one is told apart by
  // waiting for its own event.
  TerminateThread(oldThread, 0);
  WaitForSingleObject(oldThread, 5000);
  RegisterThreadInfo(id, newThread, "", 6, 0x6666, "");
  const TThreadInfo info = ThreadInfoOf(id);
  EXPECT_TRUE(info.Found);
  EXPECT_EQ("", info.Name);
  EXPECT_EQ("", info.ClassName);
  EXPECT_EQ(0x6666u, info.CreatorAddress);
  SetEvent(go);
  WaitForSingleObject(newThread, 5000);
  NameThread(id, "");
  CloseHandle(oldThread);
  CloseHandle(newThread);
  CloseHandle(waiter.Started);
  CloseHandle(go);
}

// The debuggers' convention: exception 0x406D1388 with a record of 0x1000,
// the name, the thread (0xFFFFFFFF: the raising one) and flags 0.
TEST_F(RegistryTest, TheThreadNamingExceptionNamesAThreadAndGoesOn) {
  HookThreadNaming(true);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD other = 0;
  HANDLE t = CreateThread(nullptr, 0, &WaitForEvent, go, 0, &other);
  auto raise = [](const char* name, ULONG_PTR thread, ULONG_PTR type = 0x1000) {
    const ULONG_PTR record[4] = {type, reinterpret_cast<ULONG_PTR>(name), thread, 0};
    RaiseException(0x406D1388, 0, 4, record);
  };
  raise("loader", other);
  raise("naming test", 0xFFFFFFFF);
  raise("not a name record", other, 0x1001);
  EXPECT_EQ("loader", ThreadInfoOf(other).Name);
  EXPECT_EQ("naming test", ThreadInfoOf(GetCurrentThreadId()).Name);
  HookThreadNaming(false);
  NameThread(GetCurrentThreadId(), "");
  NameThread(other, "");
  SetEvent(go);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  CloseHandle(go);
}

TEST_F(RegistryTest, ThreadsAndModulesOfTheProcess) {
  const auto ids = ListThreadIds();
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), GetCurrentThreadId()));
  const auto modules = ListModules(true);
  ASSERT_FALSE(modules.empty());
  EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                          [](const TModule& m) { return m.Name == "crashreport_tests.exe"; }));
  EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [](const TModule& m) { return SameTextCp(m.Name, "kernel32.dll"); }));
}

// Threads another module makes through its own import of CreateThread are
// registered with the creating thread and a creator address in that module;
// unhooked, its threads are made by the system alone again.
TEST_F(RegistryTest, ThreadsMadeByAnyLoadedModuleAreRegistered) {
  HMODULE dll = LoadLibraryA("crashreport_exports.dll");
  ASSERT_NE(nullptr, dll);
  using TStart = HANDLE (*)(HANDLE, DWORD*);
  const auto start = reinterpret_cast<TStart>(reinterpret_cast<void*>(GetProcAddress(dll, "StartModuleThread")));
  ASSERT_NE(nullptr, start);
  MODULEINFO info{};
  ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), dll, &info, sizeof(info)));
  const uintptr_t low = reinterpret_cast<uintptr_t>(dll), high = low + info.SizeOfImage;
  HookThreads();
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = start(go, &id);
  ASSERT_NE(nullptr, thread);
  const TThreadInfo hooked = ThreadInfoOf(id);
  SetEvent(go);
  WaitForSingleObject(thread, 5000);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  UnhookThreads();
  EXPECT_TRUE(hooked.Found);
  EXPECT_EQ(GetCurrentThreadId(), hooked.CreatorThreadId);
  EXPECT_GE(hooked.CreatorAddress, low);
  EXPECT_LT(hooked.CreatorAddress, high);
  EXPECT_EQ(7u, code);
  EXPECT_FALSE(ThreadInfoOf(id).Found) << "the record goes when the thread ends";

  ResetEvent(go);
  thread = start(go, &id);
  ASSERT_NE(nullptr, thread);
  EXPECT_FALSE(ThreadInfoOf(id).Found);
  SetEvent(go);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(go);
}

unsigned __stdcall ReturnSeven(void*) { return 7; }

#if defined(__GNUC__)
__attribute__((noinline))
#endif
uintptr_t StartThroughTheRunTimeLibrary(unsigned* id) {
  return _beginthreadex(nullptr, 0, &ReturnSeven, nullptr, CREATE_SUSPENDED, id);
}

// A thread made through the run-time library's thread start is created by
// the code that called that routine, not by the library.
TEST_F(RegistryTest, TheRunTimeLibrarysThreadStartIsNotTheCreator) {
  HookThreads();
  unsigned id = 0;
  HANDLE thread = reinterpret_cast<HANDLE>(StartThroughTheRunTimeLibrary(&id));
  ASSERT_NE(nullptr, thread);
  const TThreadInfo info = ThreadInfoOf(id);
  ResumeThread(thread);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  UnhookThreads();
  ASSERT_TRUE(info.Found);
  HMODULE own = GetModuleHandleW(nullptr);
  MODULEINFO image{};
  ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), own, &image, sizeof(image)));
  const uintptr_t low = reinterpret_cast<uintptr_t>(own);
  EXPECT_GE(info.CreatorAddress, low);
  EXPECT_LT(info.CreatorAddress, low + image.SizeOfImage);
  uintptr_t module = 0;
  std::string file;
  ASSERT_TRUE(ModuleOfAddress(info.CreatorAddress, module, file));
  EXPECT_EQ(low, module) << file;
}

// A made-up 64-bit image in memory: its import slots holding one value are
// set to another; a descriptor whose address table lies outside the image
// stops the patching there and marks the table invalid.
TEST(ImportPatching, OnlyTheSlotsOfAValidTableAreSet) {
  struct TCase {
    const char* Name;
    uint32_t SecondTable; // 0: only one descriptor
    bool Valid;
    bool SecondPatched;
  } cases[] = {
      {"one table", 0, true, false},
      {"two tables", 0x2100, true, true},
      {"second table beyond the image", 0x9000, false, false},
  };
  constexpr uintptr_t From = 0x1111, To = 0x2222, Other = 0x3333;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* image = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x3000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, image);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(image);
    dos->e_magic = IMAGE_DOS_SIGNATURE;
    dos->e_lfanew = 0x80;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(image + 0x80);
    nt->Signature = IMAGE_NT_SIGNATURE;
    nt->FileHeader.Machine = IMAGE_FILE_MACHINE_AMD64;
    nt->FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER64);
    nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    nt->OptionalHeader.SizeOfImage = 0x3000;
    nt->OptionalHeader.NumberOfRvaAndSizes = 16;
    nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT] = {0x1000, 3 * sizeof(IMAGE_IMPORT_DESCRIPTOR)};
    auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(image + 0x1000);
    std::memcpy(image + 0x1800, "kernel32.dll", 13);
    d[0].Name = 0x1800;
    d[0].FirstThunk = 0x2000;
    if (c.SecondTable) {
      d[1].Name = 0x1800;
      d[1].FirstThunk = c.SecondTable;
    }
    auto* first = reinterpret_cast<uintptr_t*>(image + 0x2000);
    first[0] = Other;
    first[1] = From;
    first[2] = Other;
    first[3] = From;
    auto* second = reinterpret_cast<uintptr_t*>(image + 0x2100);
    second[0] = From;
    EXPECT_EQ(c.Valid, PatchImportSlots(reinterpret_cast<uintptr_t>(image), From, To));
    EXPECT_EQ(Other, first[0]);
    EXPECT_EQ(To, first[1]);
    EXPECT_EQ(Other, first[2]);
    EXPECT_EQ(To, first[3]);
    EXPECT_EQ(0u, first[4]);
    EXPECT_EQ(c.SecondPatched ? To : From, second[0]);
    VirtualFree(image, 0, MEM_RELEASE);
  }
}

TEST_F(RegistryTest, AnotherThreadsStackIsReadWhileItIsSuspended) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, &WaitForEvent, go, 0, &id);
  // Under load the thread may still be starting in the system's code: read
  // its stack again until it has reached its own function.
  std::vector<uintptr_t> frames;
  std::string text;
  for (int i = 0; i < 250 && text.find("WaitForEvent") == std::string::npos; ++i) {
    Sleep(20);
    frames = FramesOfThread(id);
    text = StackText(frames, 0, "");
  }
  EXPECT_GE(frames.size(), 2u);
  EXPECT_NE(std::string::npos, text.find("WaitForEvent")) << text;
  // It runs on afterwards.
  SetEvent(go);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 5000));
  CloseHandle(t);
  CloseHandle(go);
}

TEST_F(RegistryTest, TheTraceExportPutsAPictureOfAllThreadsOnTheClipboard) {
  using TTrace = unsigned long(__stdcall*)(void*);
  auto trace = reinterpret_cast<TTrace>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "zorTraceProcess")));
  ASSERT_NE(nullptr, trace);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(trace), nullptr, 0, &id);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 30000));
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(0u, code);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  const std::string text = data ? static_cast<const char*>(GlobalLock(data)) : "";
  if (data) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(0u, text.find("date/time         : ")) << text;
  EXPECT_NE(std::string::npos, text.find("exception message : The application seems to be frozen.")) << text;
  // The tracing thread itself is left out.
  EXPECT_EQ(std::string::npos, text.find("thread " + HexStr(static_cast<uint32_t>(id)) + ":")) << text;
}

TEST(MailtoTest, EveryByteOutsideTheUnreservedSetIsEscaped) {
  EXPECT_EQ("a%26b%20c%0D%0A%25%3F%3D%2B%23%C3%A4-._~Z9", MailtoEscape("a&b c\r\n%?=+#\xC3\xA4-._~Z9"));
  EXPECT_EQ("mail.exe mailto:a@x,b@y?subject=Bug%20report&body=R%26D",
            MailtoCommand("mail.exe ", "a@x; b@y", "Bug report", "R&D"));
  EXPECT_EQ("mail.exe /m \"mailto:?subject=s&body=b\"", MailtoCommand("mail.exe /m \"%1\"", "", "s", "b"));
  // An escape is never cut in half at the command line's limit.
  for (std::size_t pad : {32700u, 32701u, 32702u}) {
    const std::string c = MailtoCommand(std::string(pad, 'x'), "", "", "&&&&&&&&&&&&&&&&");
    ASSERT_LE(c.size(), 32766u);
    EXPECT_GE(c.size(), 32764u);
    const std::size_t last = c.rfind('%');
    EXPECT_EQ(c.size(), last + 3) << pad;
  }
}

TEST(RestartTest, AHandOverFromAnotherProcessThanTheParentIsIgnored) {
  ReportTimes().assign(10, 0);
  HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 88,
                                      RestartSectionName(GetCurrentProcessId()).c_str());
  ASSERT_NE(nullptr, section);
  auto* view = static_cast<uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 88));
  ASSERT_NE(nullptr, view);
  // A stranger names a process that never ends and a handle of ours.
  const uint32_t pid = GetCurrentProcessId();
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(section));
  std::memcpy(view, &pid, 4);
  std::memcpy(view + 4, &handle, 4);
  const int64_t time = 12345;
  std::memcpy(view + 8, &time, 8);
  const DWORD start = GetTickCount();
  ReceiveRestartInfo(200);
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_EQ(0, ReportTimes()[0]);
  // Our handle was left alone.
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(section, &flags));
  UnmapViewOfFile(view);
  CloseHandle(section);
}

} // namespace

