/*
 * Tests the Utils functions that deal with Windows: parameter switches, version codes, file
 * versions, starting programs and the single-instance check. Switches and version codes are mostly
 * fed from tables, so they do not depend on the machine. The others run against real files,
 * processes and windows, with scratch files kept in a temporary folder for each test that needs
 * them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <regex>

#include "core/text/Utils.h"
#include "platform/rtl/OSVersion.h"
#include "platform/rtl/Process.h"
#include "tests/TestSupport.h"

namespace {

TEST(UtilsSystem, HasSwitchComparesWholeParametersIgnoringCase) {
  const std::vector<std::string> params = {"-Minimized", "file.txt", "/x=1"};
  const struct {
    const char* Switch;
    bool Expected;
  } cases[] = {{"-minimized", true}, {"-MINIMIZED", true}, {"FILE.TXT", true}, {"/x=1", true},
               {"-minimize", false}, {"/x", false},        {"", false}};
  for (const auto& c : cases) EXPECT_EQ(Utils::HasSwitch(c.Switch, params), c.Expected) << c.Switch;
  // The program's own path is not a parameter.
  EXPECT_FALSE(Utils::HasSwitch(ParamStr(0)));
}

// The service text decides between codes only for 4.0 on the Windows platform, where " B" with its
// leading space gives 2 and "C" gives 1. Versions without a code of their own, such as NT 6.1,
// give 0.
TEST(UtilsSystem, WindowsVersionCodes) {
  const struct {
    uint32_t Platform, Major, Minor;
    const char* Service;
    int Code;
  } cases[] = {
      {osPlatformWindows, 4, 0, "", 1},  {osPlatformWindows, 4, 0, " B", 2}, {osPlatformWindows, 4, 0, "C", 1},
      {osPlatformWindows, 4, 10, "", 0}, {osPlatformWindows, 4, 90, "", 5},  {osPlatformNT, 3, 10, "", 6},
      {osPlatformNT, 3, 50, "", 7},      {osPlatformNT, 3, 51, "", 8},       {osPlatformNT, 4, 0, "", 9},
      {osPlatformNT, 5, 0, "", 10},      {osPlatformNT, 5, 1, "Service Pack 3", 11},
      {osPlatformNT, 5, 2, "", 0},       {osPlatformNT, 6, 1, "", 0},        {osPlatformNT, 10, 0, "", 0},
  };
  for (const auto& c : cases) {
    TOSVersion v;
    v.PlatformId = c.Platform;
    v.Major = c.Major;
    v.Minor = c.Minor;
    v.ServiceText = c.Service;
    EXPECT_EQ(Utils::WindowsVersionCode(v), c.Code) << c.Major << "." << c.Minor << " " << c.Service;
  }
}

TEST(UtilsSystem, FileVersionText) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("plain.txt"), "no version here");
  EXPECT_EQ(Utils::GetFileVersion(ExeName()), "X.X.X.X"); // the test program carries none
  EXPECT_EQ(Utils::GetFileVersion(dir.File("missing.exe")), "X.X.X.X");
  EXPECT_EQ(Utils::GetFileVersion(dir.File("plain.txt")), "X.X.X.X");
  // A system library does carry one.
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  std::string version = Utils::GetFileVersion(std::string(system) + "\\kernel32.dll");
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d{1,5}\.\d{1,5}\.\d{1,5}\.\d{1,5})"))) << version;
}

TEST(UtilsSystem, ProgramVersionIsTheProjectVersion) {
  // The program is built beside the tests: build/<arch>/bin/lexaro.exe.
  const std::string program = ExePath() + "..\\..\\bin\\lexaro.exe";
  if (GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "lexaro.exe not built";
  // The match keeps iterators into the searched text, so the file contents must stay in a named
  // string until m[1] has been read.
  std::smatch m;
  const std::string cmake = testsupport::ReadFileBytes(testsupport::SourcePath("CMakeLists.txt"));
  ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(Lexaro VERSION (\d+\.\d+\.\d+\.\d+))")));
  EXPECT_EQ(Utils::GetFileVersion(program), m[1].str());
}

TEST(UtilsSystem, RunProgramStartsAndWaits) {
  testsupport::TempDir dir;
  const std::string marker = dir.File("ran.txt");
  // Waiting for the end means the program's work is done on return.
  ASSERT_TRUE(Utils::RunProgram("cmd.exe /c echo x> \"" + marker + "\"", true, true, 1));
  EXPECT_EQ(testsupport::ReadFileBytes(marker).substr(0, 1), "x");
  // A program that cannot be started is reported by the return value.
  EXPECT_FALSE(Utils::RunProgram("\"" + dir.File("no-such-program.exe") + "\"", true, true, 1));
}

TEST(UtilsSystem, RunProgramWaitsForTheEndOnlyWithBitZero) {
  testsupport::TempDir dir;
  const std::string go = dir.File("go.txt"), done = dir.File("done.txt"), script = dir.File("wait.bat");
  // The program ends only when the test lets it.
  testsupport::WriteFileBytes(script, "@echo off\r\n:wait\r\nif not exist \"" + go + "\" goto wait\r\necho x> \"" +
                                          done + "\"\r\n");
  // The call runs on another thread so that the test can put a time limit on it.
  auto run = std::async(std::launch::async,
                        [&] { return Utils::RunProgram("cmd.exe /c \"" + script + "\"", true, true, 0); });
  // The batch file loops until go.txt exists, and nobody has written that yet. A call that waited
  // for the program's end could therefore not be ready here, however long the limit.
  const bool returned = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Releases the loop before the outcome is checked, so that a call which did wait can still
  // finish and run.get() does not block for good.
  testsupport::WriteFileBytes(go, "");
  EXPECT_TRUE(returned) << "waited for the program's end without bit 0 of the wait flags";
  EXPECT_TRUE(run.get());
  // The program goes before its folder does. The file exists from the moment
  // the shell opens it, before its line is written, so wait for the line.
  std::string written;
  // Gives up after 600 rounds of 50 ms, about 30 seconds; the check below then fails on the empty
  // text.
  for (int i = 0; i < 600 && written.empty(); ++i) {
    if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) written = testsupport::ReadFileBytes(done);
    if (written.empty()) Sleep(50);
  }
  EXPECT_EQ(written.substr(0, 1), "x");
}

// A top-level window of a class of its own.
class TTestWindow {
public:
  explicit TTestWindow(const wchar_t* className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    // Registering a name a second time fails, but the class from the first call is still there and
    // the window is made from it. That is how two windows come to share one class.
    RegisterClassW(&wc);
    FHandle = CreateWindowExW(0, className, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
  }
  ~TTestWindow() { DestroyWindow(FHandle); }
  HWND Handle() const { return FHandle; }

private:
  // Null if the window could not be created; destroyed together with this object.
  HWND FHandle;
};

TEST(UtilsSystem, SingleInstanceWhileNoOtherWindowHasTheClass) {
  TTestWindow main(L"LexaroSingleInstanceTest");
  ASSERT_NE(main.Handle(), nullptr);
  EXPECT_TRUE(Utils::IsSingleInstance(main.Handle()));
  {
    // Lives only to the end of this block. Its destructor removes the second window, which is why
    // the last check expects a single instance again.
    TTestWindow other(L"LexaroSingleInstanceTest");
    EXPECT_FALSE(Utils::IsSingleInstance(main.Handle()));
    EXPECT_FALSE(Utils::IsSingleInstance(other.Handle()));
    // A window of another class is alone in its class, although two more test windows are open.
    TTestWindow unrelated(L"LexaroSingleInstanceOther");
    EXPECT_TRUE(Utils::IsSingleInstance(unrelated.Handle()));
  }
  EXPECT_TRUE(Utils::IsSingleInstance(main.Handle()));
}

} // namespace
