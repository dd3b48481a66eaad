// The whole online update as a user goes through it: lexaro.exe in a fresh
// program folder asks an update service of the test's own (on 127.0.0.1)
// for a newer version, shows the offer, downloads a setup program and hands
// over to its updater, which runs the setup; the setup is a stand-in that
// installs the program file it carries, of another version. The user then
// starts the program again and its leftovers are cleaned. Then each step is
// failed in turn: what the user is told, and that the installed program is
// still there and works.
#include "tests/ui/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/Waiting.h"
#include "tests/program/ProcessWindows.h"
#include "tests/program/ProgramFixture.h"
#include "tests/program/ScreenInput.h"

namespace {

const char NewVersion[] = "9.8.7.6";
const char SetupName[] = "lexaro-setup.exe";
const char QuestionText[] = "The auto update needs a working Internet connection.";
const char NewerText[] = "A newer version of the program is available.";
const char CompleteText[] = "The download of the update file completed succesfully.";
const char FailedText[] = "An unexpected error occured during the auto-update procedure.";
const char DownloadFailedText[] = "An unexpected error occured during the downloading of the update file.";
// A file of the update the folder will not take is named, in the one way of
// every file the program cannot write.
const char UnwritableText[] = "The update could not go on: the file \"";
const char SizeText[] = "The size of the update file is different than expected.";
const char ChecksumText[] = "The update file is not the one the update site announced (its checksum differs).";
const char KeptText[] = "You have already downloaded the update file for version 9.8.7.6.";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void PutLe32(std::string& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The program file with another version in its fixed version information
// (file and product version), found by the block's signature; empty when
// the file holds no such block.
std::string WithVersion(std::string program, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  const std::string signature("\xBD\x04\xEF\xFE", 4);
  const size_t at = program.find(signature);
  if (at == std::string::npos || at + 24 > program.size()) return {};
  std::string fields;
  for (int i = 0; i < 2; ++i) {
    PutLe32(fields, (uint32_t{a} << 16) | b);
    PutLe32(fields, (uint32_t{c} << 16) | d);
  }
  program.replace(at + 8, 16, fields);
  return program;
}

// The ids of the running processes of that program file name.
std::vector<DWORD> ProcessesNamed(const wchar_t* name) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, name) == 0) ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

// A visible top-level window of that class; of the process pid, or of any
// process but notPid.
HWND TopWindow(const char* windowClass, DWORD pid, DWORD notPid = 0) {
  for (HWND w = FindWindowExA(nullptr, nullptr, windowClass, nullptr); w;
       w = FindWindowExA(nullptr, w, windowClass, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (IsWindowVisible(w) && (pid ? owner == pid : owner != notPid)) return w;
  }
  return nullptr;
}

// The texts of a window's direct children of one class, each without its '&'.
std::vector<std::pair<HWND, std::string>> ChildTexts(HWND parent, const char* windowClass) {
  std::vector<std::pair<HWND, std::string>> found;
  for (HWND w = FindWindowExA(parent, nullptr, windowClass, nullptr); w;
       w = FindWindowExA(parent, w, windowClass, nullptr)) {
    char text[1024] = {};
    GetWindowTextA(w, text, sizeof text);
    std::string plain;
    for (const char* p = text; *p; ++p)
      if (*p != '&') plain += *p;
    found.emplace_back(w, plain);
  }
  return found;
}

std::string BoxText(HWND box) {
  std::string text;
  for (const auto& [wnd, t] : ChildTexts(box, "Static")) text += t;
  return text;
}

// The update service's answers, as the test sets them.
struct TService {
  std::string Latest = NewVersion; // in the check's answer
  std::string Corrections;         // sections of the check's answer after [app.update]
  bool InfoGone = false;           // the latest-version information answers 404
  std::string Setup;               // the setup program as served
  int64_t DeclaredSize = -1;       // "binary.size"; -1 the setup's own size
  bool CutShort = false;           // the download stops half-way, its length declared whole
  std::string Sha256;              // "binary.sha256"; none when empty
  int CheckPauseMs = 0;            // the check's answer comes after this silence,
  const std::atomic<bool>* CheckHeldBy = nullptr; // or earlier, once this no longer holds
};

// The SHA-256 digest of bytes in lower-case hex, by the system's older
// cryptography interface (not the one the program uses).
std::string Sha256Of(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return hex;
  BYTE digest[32] = {};
  DWORD size = sizeof digest;
  if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
      CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
      CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0))
    for (BYTE b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 0xF];
  if (hash) CryptDestroyHash(hash);
  CryptReleaseContext(provider, 0);
  return hex;
}

class UpdateRun : public testing::Test {
protected:
  void SetUp() override {
    const std::string module = testsupport::TestDataPath("modules/kjv.ont");
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(CopyFileA((testsupport::BuildFolder() + "bin\\lexaro.exe").c_str(), Program().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(module.c_str(), FFolder.File("kjv.ont").c_str(), FALSE));
    SetFileAttributesA(FFolder.File("kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
    FInstalled = testsupport::ReadFileBytes(Program());
    FModule = testsupport::ReadFileBytes(FFolder.File("kjv.ont"));
    FServer = std::make_unique<testhttp::TLocalHttpServer>([this](const testhttp::TRequest& r) { return Serve(r); });
    // No background check: the user asks.
    FConfig = "[general]\r\ncheck.for.updates=0\r\ncheck.for.updates.url=" + FServer->Url("/webupdate/check.php") +
              "\r\nauto.update.url=" + FServer->Url("/webupdate/info_%s.php") + "\r\n[clipview]\r\ndisable=1\r\n";
    testsupport::WriteFileBytes(FFolder.File("config.ini"), FConfig);
    // A setup that installs nothing; the whole run gives its own.
    FService.Setup = SetupCarrying("", 0);
    ASSERT_FALSE(FService.Setup.empty());
  }
  void TearDown() override {
    Stop();
    // An updater still waiting must not outlive the test's folder.
    for (DWORD id : ProcessesNamed(L"upd.exe"))
      if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(p, 99);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
      }
  }

  std::string Program() const { return FFolder.File("lexaro.exe"); }
  static std::string TestFolder() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.erase(path.find_last_of('\\') + 1);
  }

  // The stand-in setup with its payload and the exit code it ends with.
  static std::string SetupCarrying(const std::string& program, uint32_t exitCode) {
    std::string setup = testsupport::ReadFileBytes(TestFolder() + "standin_setup.exe");
    if (setup.empty()) return {};
    setup += program;
    PutLe32(setup, static_cast<uint32_t>(program.size()));
    PutLe32(setup, exitCode);
    return setup + "LXSTANDN";
  }

  testhttp::TAnswer Serve(const testhttp::TRequest& request) {
    testhttp::TAnswer answer;
    const std::string& path = request.Path;
    if (path == "/webupdate/check.php") {
      answer.Raw = testhttp::Answer("valid=true\r\n[app.update]\r\nlatest=" + FService.Latest + "\r\n" +
                                    FService.Corrections);
      answer.PauseMs = FService.CheckPauseMs;
      answer.HeldBy = FService.CheckHeldBy;
    } else if (path == "/webupdate/info_en.php" && !FService.InfoGone) {
      const int64_t size = FService.DeclaredSize < 0 ? static_cast<int64_t>(FService.Setup.size()) : FService.DeclaredSize;
      answer.Raw = testhttp::Answer("# the latest version\r\nlatest.version=" + std::string(NewVersion) +
                                    "\r\ndate=2026-12-13\r\nbinary.url=" + FServer->Url(std::string("/files/") + SetupName) +
                                    "\r\nbinary.size=" + std::to_string(size) + "\r\ninfo.url=" +
                                    FServer->Url("/webupdate/changes.php") + "\r\n" +
                                    (FService.Sha256.empty() ? "" : "binary.sha256=" + FService.Sha256 + "\r\n"));
    } else if (path == std::string("/files/") + SetupName) {
      if (FService.CutShort) {
        answer.Raw = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(FService.Setup.size()) +
                     "\r\nConnection: close\r\n\r\n" + FService.Setup.substr(0, FService.Setup.size() / 2);
      } else {
        answer.Raw = testhttp::Answer(FService.Setup);
      }
    } else {
      answer.Raw = testhttp::Answer("", "404 Not Found");
    }
    return answer;
  }

  // Starts the program as the user does and waits for its main window.
  ::testing::AssertionResult Start() {
    Stop();
    FMain = nullptr;
    ::testing::AssertionResult started =
        StartProgramWindow("\"" + Program() + "\"", FFolder.Path(), "TMainReaderForm", FProcess, FMain);
    if (FProcess.hThread) CloseHandle(FProcess.hThread);
    FProcess.hThread = nullptr;
    return started;
  }
  // Takes over a program started by someone else (the updater): its main
  // window, waited for.
  bool Adopt(DWORD notPid) {
    Stop();
    HWND main = nullptr;
    for (int i = 0; i < 1200 && !main; ++i) {
      Sleep(50);
      main = TopWindow("TMainReaderForm", 0, notPid);
    }
    if (!main) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    FProcess.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    FProcess.dwProcessId = pid;
    FMain = main;
    return FProcess.hProcess != nullptr;
  }
  DWORD WaitForEnd(DWORD ms = 30000) {
    DWORD code = 999;
    if (WaitForSingleObject(FProcess.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(FProcess.hProcess, &code);
    return code;
  }
  DWORD Close() {
    PostMessageW(FMain, WM_CLOSE, 0, 0);
    const DWORD code = WaitForEnd();
    Stop();
    return code;
  }
  void Stop() {
    if (FProcess.hProcess) {
      if (WaitForSingleObject(FProcess.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(FProcess.hProcess, 99);
        WaitForSingleObject(FProcess.hProcess, 5000);
      }
      CloseHandle(FProcess.hProcess);
    }
    FProcess = PROCESS_INFORMATION{};
    FMain = nullptr;
  }

  // A message box of the process (other than skip), waited for.
  static HWND WaitForBox(DWORD pid, HWND skip = nullptr, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 50) {
      HWND box = TopWindow("#32770", pid);
      if (box && box != skip) return box;
      Sleep(50);
    }
    return nullptr;
  }
  // Clicks the dialog's button of that caption and waits until the click has
  // taken it away (or hidden it); a button that stays is clicked once.
  static ::testing::AssertionResult Press(HWND dialog, const std::string& caption, bool stays = false) {
    for (const auto& [button, text] : ChildTexts(dialog, "Button")) {
      if (text != caption) continue;
      for (int attempt = 0; attempt < 3; ++attempt) {
        // A click that comes before the box is in front and on the screen
        // goes to the window under it.
        POINT centre{};
        testsupport::WaitFor([&] {
          if (GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
          RECT r{};
          GetWindowRect(button, &r);
          centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          return GetForegroundWindow() == dialog && !testsupport::WindowToPaint(dialog) &&
                 WindowFromPoint(centre) == button;
        });
        ClickScreenAt(centre);
        if (stays) return ::testing::AssertionSuccess();
        if (testsupport::WaitFor(
                [&] { return !IsWindow(button) || !IsWindowVisible(dialog) || !IsWindowVisible(button); }, 2000))
          return ::testing::AssertionSuccess();
      }
      RECT r{};
      GetWindowRect(button, &r);
      HWND over = GetAncestor(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), GA_ROOT);
      char under[64] = {};
      GetClassNameA(over, under, sizeof under);
      return ::testing::AssertionFailure() << "\"" << caption << "\" did not answer the click; a window of \"" << under
                                           << "\" lies over it (" << (over == dialog ? "itself" : BoxText(over)) << ")";
    }
    return ::testing::AssertionFailure() << "no button \"" << caption << "\"";
  }
  // "Start download..." in the update dialog, once the dialog is in front and
  // painted (a click that comes before its window is on the screen goes to
  // the window under it), until the download has begun: the button to abort
  // it shows, a box of the program came (the download's end or its failure),
  // or the service was asked for the setup once more. A click that did none
  // of these is given again, twice at most.
  ::testing::AssertionResult StartDownload(HWND dialog) {
    const auto downloads = [this] {
      int n = 0;
      for (const testhttp::TRequest& r : FServer->Requests()) n += r.Path == std::string("/files/") + SetupName;
      return n;
    };
    const int before = downloads();
    const auto begun = [&] {
      for (const auto& [button, text] : ChildTexts(dialog, "Button"))
        if (text == "Abort download" && IsWindowVisible(button)) return true;
      return TopWindow("#32770", FProcess.dwProcessId) != nullptr || downloads() > before;
    };
    for (const auto& [button, text] : ChildTexts(dialog, "Button")) {
      if (text != "Start download...") continue;
      const HWND start = button;
      for (int attempt = 0; attempt < 3; ++attempt) {
        testsupport::WaitFor([&] {
          if (GetForegroundWindow() != dialog) SetForegroundWindow(dialog);
          return GetForegroundWindow() == dialog && !testsupport::WindowToPaint(dialog);
        });
        RECT r{};
        GetWindowRect(start, &r);
        ClickScreenAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        if (testsupport::WaitFor(begun, 10000)) return ::testing::AssertionSuccess();
      }
      return ::testing::AssertionFailure() << "three clicks on \"Start download...\" began no download; the service was asked for "
                                           << FServer->Requests().size() << " things";
    }
    return ::testing::AssertionFailure() << "no button \"Start download...\"";
  }
  // The next message box of the program: its text begins as expected; it is
  // answered with that button.
  ::testing::AssertionResult Answer(const std::string& expected, const std::string& button, HWND skip = nullptr) {
    HWND box = WaitForBox(FProcess.dwProcessId, skip);
    if (!box) return ::testing::AssertionFailure() << "no box saying \"" << expected << "\"";
    const std::string text = BoxText(box);
    if (text.rfind(expected, 0) != 0)
      return ::testing::AssertionFailure() << "the box says \"" << text << "\", not \"" << expected << "\"";
    return Press(box, button);
  }
  // File, "Auto update..." by the mouse and its key, and Yes to the
  // question before the check. The click goes once the window is in front
  // and painted, the key once the File menu shows painted (a key before
  // would go to the page); a click the window did not take into its menu
  // is given again.
  ::testing::AssertionResult AskForUpdate() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      testsupport::WaitFor([&] {
        if (GetForegroundWindow() != FMain) SetForegroundWindow(FMain);
        return GetForegroundWindow() == FMain && !testsupport::WindowToPaint(FMain);
      });
      POINT file{17, 11};
      ClientToScreen(FMain, &file);
      ClickScreenAt(file);
      std::vector<HWND> menus;
      if (!testsupport::WaitFor(
              [&] {
                menus = ShownPopups(FProcess.dwProcessId);
                return menus.size() == 1 && !testsupport::WindowToPaint(menus[0]);
              },
              3000))
        continue;
      INPUT in[2]{};
      for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wScan = L'a';
        in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
      }
      SendInput(2, in, sizeof(INPUT));
      if (WaitForBox(FProcess.dwProcessId, nullptr, 10000)) break;
    }
    return Answer(QuestionText, "Yes");
  }
  // The update dialog, once the offer has been fetched.
  HWND WaitForOffer() {
    HWND dialog = nullptr;
    testsupport::WaitFor([&] { return (dialog = TopWindow("TfrmAutoUpdate", FProcess.dwProcessId)) != nullptr; },
                         30000);
    return dialog;
  }
  // What the service was asked and what the program shows, for a failure
  // that must be understood without running it again.
  std::string SeenSoFar() {
    std::string seen = "the service was asked:";
    for (const testhttp::TRequest& r : FServer->Requests()) seen += " " + r.Method + " " + r.Path + ";";
    seen += " the program shows:";
    for (HWND w : ProcessWindows(FProcess.dwProcessId, [](const std::string&) { return true; })) {
      char name[64] = {}, title[256] = {};
      GetClassNameA(w, name, sizeof name);
      GetWindowTextA(w, title, sizeof title);
      seen += std::string(" ") + name + " \"" + title + "\";";
    }
    return seen + " " + WhatTheProcessShows(FProcess.hProcess, FProcess.dwProcessId);
  }
  // Check, offer and download up to the question after the download; the
  // progress bar's readings on the way, as (position, top of its range).
  ::testing::AssertionResult CheckAndDownload(std::vector<std::pair<int, int>>* progress = nullptr) {
    ::testing::AssertionResult step = AskForUpdate();
    if (!step) return step;
    step = Answer(NewerText, "Yes");
    if (!step) return step;
    HWND dialog = WaitForOffer();
    if (!dialog) return ::testing::AssertionFailure() << "no update dialog; " << SeenSoFar();
    step = StartDownload(dialog);
    if (!step || !progress) return step;
    const auto bars = ChildTexts(dialog, "msctls_progress32");
    if (bars.empty()) return ::testing::AssertionFailure() << "the dialog has no progress bar";
    for (int i = 0; i < 2400 && !TopWindow("#32770", FProcess.dwProcessId); ++i) {
      if (IsWindowVisible(bars[0].first)) {
        // Two reads may straddle one of the program's steps, which sets the
        // range and then the position: a pair is kept only when the position
        // read before and after the range is the same.
        const auto position = [&] { return static_cast<int>(SendMessageW(bars[0].first, PBM_GETPOS, 0, 0)); };
        const int before = position();
        const int top = static_cast<int>(SendMessageW(bars[0].first, PBM_GETRANGE, FALSE, 0));
        if (position() == before) progress->emplace_back(before, top);
      }
      Sleep(50);
    }
    return ::testing::AssertionSuccess();
  }

  // What must hold after any failure: the installed program and the user's
  // module are as they were, nothing is half handed over.
  void ExpectTheInstallationIntact() {
    EXPECT_TRUE(testsupport::ReadFileBytes(Program()) == FInstalled) << "the installed program was changed";
    EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File("kjv.ont")) == FModule) << "the module was changed";
    EXPECT_FALSE(Exists(Program() + ".$$$"));
    EXPECT_FALSE(Exists(FFolder.File("autoupd.dat")));
  }

  // The updater's own message box, waited for beyond its longest bound.
  static HWND WaitForUpdaterBox() {
    for (int i = 0; i < 1800; ++i) {
      for (DWORD id : ProcessesNamed(L"upd.exe"))
        if (HWND box = TopWindow("#32770", id)) return box;
      Sleep(50);
    }
    return nullptr;
  }
  // Waits until no updater runs any more.
  static bool UpdaterEnded(int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 100) {
      if (ProcessesNamed(L"upd.exe").empty()) return true;
      Sleep(100);
    }
    return false;
  }

  testsupport::TempDir FFolder;
  std::string FInstalled, FModule, FConfig;
  TService FService;
  // What a test holds the check's answer by: it lives as long as the server.
  std::atomic<bool> FCheckHeld{false};
  std::unique_ptr<testhttp::TLocalHttpServer> FServer;
  PROCESS_INFORMATION FProcess{};
  HWND FMain = nullptr;
};

} // namespace

TEST_F(UpdateRun, ANewerVersionIsDownloadedInstalledAndItsLeftoversCleanedAtTheNextStart) {
  const std::string newProgram = WithVersion(testsupport::ReadFileBytes(TestFolder() + "lexaro-new.exe"), 9, 8, 7, 6);
  ASSERT_FALSE(newProgram.empty()) << "no program with version information to install";
  FService.Setup = SetupCarrying(newProgram, 0);
  FService.Sha256 = Sha256Of(FService.Setup);
  ASSERT_EQ(64u, FService.Sha256.size());
  TInputLock input;
  ASSERT_TRUE(Start());
  std::vector<std::pair<int, int>> progress;
  ASSERT_TRUE(CheckAndDownload(&progress));
  // The bar moved forward through the download, against the setup's size.
  const int size = static_cast<int>(FService.Setup.size());
  int between = 0, otherRange = 0, backwards = 0;
  std::string readings;
  for (size_t i = 0; i < progress.size(); ++i) {
    between += progress[i].first > 0 && progress[i].first < size;
    otherRange += progress[i].first > 0 && progress[i].second != size;
    backwards += i > 0 && progress[i].first < progress[i - 1].first;
    readings += " " + std::to_string(progress[i].first) + "/" + std::to_string(progress[i].second);
  }
  EXPECT_GE(between, 2) << "the progress was not shown on the way:" << readings;
  EXPECT_EQ(otherRange, 0) << "the bar's range is not the setup's size (" << size << "):" << readings;
  EXPECT_EQ(backwards, 0) << readings;
  ASSERT_TRUE(Answer(CompleteText, "Yes"));
  // The program hands over and ends; the updater runs the setup.
  const DWORD old = FProcess.dwProcessId;
  EXPECT_EQ(WaitForEnd(), 0u);
  ASSERT_TRUE(UpdaterEnded()) << "the updater did not end";
  const std::vector<std::string> lines = testsupport::ReadFileLines(FFolder.File("upd.dat"));
  EXPECT_EQ(lines, (std::vector<std::string>{NewVersion, SetupName}));
  EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File(SetupName)) == FService.Setup) << "the downloaded setup differs";
  // The setup ran silently, in the program's folder, and installed the new
  // version; the old program file waits aside.
  const std::string installed = testsupport::ReadFileBytes(FFolder.File("installed.txt"));
  EXPECT_NE(installed.find(std::string(SetupName) + " /S nouser"), std::string::npos) << installed;
  EXPECT_EQ(FileVersionOf(Program()), NewVersion);
  EXPECT_TRUE(testsupport::ReadFileBytes(Program()) == newProgram) << "the installed program is not the setup's";
  EXPECT_TRUE(testsupport::ReadFileBytes(Program() + ".$$$") == FInstalled);
  EXPECT_EQ(TopWindow("TMainReaderForm", 0, old), nullptr) << "a program was started after a finished setup";

  // The user starts the new version: it shows its window and removes what
  // the update left.
  ASSERT_TRUE(Start());
  for (const char* leftover : {"upd.exe", "upd.dat", "lexaro.exe.$$$", "autoupd.dat", SetupName})
    EXPECT_FALSE(Exists(FFolder.File(leftover))) << leftover;
  EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File("kjv.ont")) == FModule);
  EXPECT_EQ(Close(), 0u);
  // The service was asked once for each: the check (by the user), the
  // information, the setup.
  std::vector<std::string> asked;
  for (const testhttp::TRequest& r : FServer->Requests()) asked.push_back(r.Method + " " + r.Path);
  EXPECT_EQ(asked, (std::vector<std::string>{"POST /webupdate/check.php", "GET /webupdate/info_en.php",
                                             std::string("GET /files/") + SetupName}));
  if (!FServer->Requests().empty()) {
    EXPECT_NE(FServer->Requests()[0].Body.find("&intr=1"), std::string::npos);
  }
}

// The service or the download fails: the user is told what failed, the
// command is offered again, and the installed program is untouched.
TEST_F(UpdateRun, AFailedCheckOrDownloadSaysWhatFailedAndChangesNothingInstalled) {
  TInputLock input;
  enum TReached { Check, Offer, Download };
  enum TFault { InfoGone, ShortDownload, OtherBytes, CutDownload, PartBlocked, NameBlocked, ServiceGone };
  const struct {
    const char* Name;
    TFault Fault;
    TReached Reached; // the last step that begins
    const char* Said;
  } cases[] = {
      {"the information is gone", InfoGone, Offer, FailedText},
      {"a download shorter than declared", ShortDownload, Download, SizeText},
      // The size announced, but not the digest: as a download changed on its way.
      {"a download of other bytes", OtherBytes, Download, ChecksumText},
      {"a download cut off", CutDownload, Download, DownloadFailedText},
      // A folder of the download's name stands where the file would go.
      {"the download cannot be written", PartBlocked, Download, UnwritableText},
      {"the setup cannot take its name", NameBlocked, Download, DownloadFailedText},
      // Last: the service does not come back.
      {"the service is gone", ServiceGone, Check, FailedText},
  };
  const std::string setup = FService.Setup;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FService = TService{};
    FService.Setup = setup;
    switch (c.Fault) {
    case InfoGone: FService.InfoGone = true; break;
    case ShortDownload: FService.DeclaredSize = static_cast<int64_t>(setup.size()) + 4096; break;
    case OtherBytes: FService.Sha256 = Sha256Of(setup + "x"); break;
    case CutDownload: FService.CutShort = true; break;
    case PartBlocked: ASSERT_TRUE(CreateDirectoryA(FFolder.File(std::string(SetupName) + ".part").c_str(), nullptr)); break;
    case NameBlocked: ASSERT_TRUE(CreateDirectoryA(FFolder.File(SetupName).c_str(), nullptr)); break;
    case ServiceGone: FServer->Stop(); break;
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AskForUpdate());
    if (c.Reached >= Offer) {
      ASSERT_TRUE(Answer(NewerText, "Yes"));
    }
    if (c.Reached == Download) {
      HWND dialog = WaitForOffer();
      ASSERT_NE(dialog, nullptr) << SeenSoFar();
      ASSERT_TRUE(StartDownload(dialog));
    }
    ASSERT_TRUE(Answer(c.Said, "OK"));
    // Nothing is left for a hand-over: the next attempt downloads again.
    EXPECT_FALSE(Exists(FFolder.File("upd.dat")));
    EXPECT_FALSE(Exists(FFolder.File("upd.exe")));
    if (c.Fault == ShortDownload || c.Fault == OtherBytes) {
      EXPECT_FALSE(Exists(FFolder.File(SetupName)));
    }
    if (c.Fault == NameBlocked) {
      EXPECT_FALSE(Exists(FFolder.File(std::string(SetupName) + ".part")));
    }
    ExpectTheInstallationIntact();
    // The command answers again, and the program closes normally.
    ASSERT_TRUE(AskForUpdate()) << "the command did not come back";
    if (c.Reached == Check) {
      ASSERT_TRUE(Answer(FailedText, "OK"));
    } else {
      ASSERT_TRUE(Answer(NewerText, "No"));
    }
    EXPECT_EQ(Close(), 0u);
    RemoveDirectoryA(FFolder.File(std::string(SetupName) + ".part").c_str());
    RemoveDirectoryA(FFolder.File(SetupName).c_str());
  }
}

// A setup that fails: the updater says so and starts the installed program,
// unchanged; the kept setup is offered again at the next attempt.
TEST_F(UpdateRun, AFailingSetupIsReportedAndTheOldProgramStartsAgain) {
  TInputLock input;
  FService.Setup = SetupCarrying("", 3);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(CheckAndDownload());
  ASSERT_TRUE(Answer(CompleteText, "Yes"));
  const DWORD old = FProcess.dwProcessId;
  EXPECT_EQ(WaitForEnd(), 0u);
  HWND box = WaitForUpdaterBox();
  ASSERT_NE(box, nullptr) << "the updater said nothing";
  EXPECT_NE(BoxText(box).find("was not installed: the setup program ended with error code 3."), std::string::npos)
      << BoxText(box);
  ASSERT_TRUE(Press(box, "OK"));
  ASSERT_TRUE(Adopt(old)) << "the installed program was not started again";
  EXPECT_TRUE(UpdaterEnded());
  ExpectTheInstallationIntact();
  EXPECT_FALSE(Exists(FFolder.File("installed.txt")));
  // The downloaded setup is kept and offered at once the next time.
  ASSERT_TRUE(AskForUpdate());
  ASSERT_TRUE(Answer(NewerText, "Yes"));
  ASSERT_TRUE(Answer(KeptText, "No"));
  HWND dialog = WaitForOffer();
  EXPECT_NE(dialog, nullptr) << "No to the kept setup did not go on to the offer; " << SeenSoFar();
  if (dialog) PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(Close(), 0u);
}

// The updater cannot be written beside the program (a folder holds its
// name): the program says the update failed and goes on running.
TEST_F(UpdateRun, AnUpdaterThatCannotBeWrittenIsSaidAndTheProgramGoesOn) {
  TInputLock input;
  ASSERT_TRUE(CreateDirectoryA(FFolder.File("upd.exe").c_str(), nullptr));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(CheckAndDownload());
  ASSERT_TRUE(Answer(CompleteText, "Yes"));
  ASSERT_TRUE(Answer(UnwritableText, "OK"));
  EXPECT_EQ(WaitForSingleObject(FProcess.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program ended";
  EXPECT_TRUE(IsWindowVisible(FMain));
  EXPECT_TRUE(testsupport::ReadFileBytes(Program()) == FInstalled);
  EXPECT_EQ(Close(), 0u);
}

// The program file stays locked after the program has ended (another
// program holds it open): the updater gives up after its bound, says what
// failed and starts the installed program, which is as it was.
TEST_F(UpdateRun, AProgramFileThatStaysLockedIsSaidAndTheProgramStartsAgain) {
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(CheckAndDownload());
  HANDLE lock = CreateFileA(Program().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Answer(CompleteText, "Yes"));
  const DWORD old = FProcess.dwProcessId;
  EXPECT_EQ(WaitForEnd(), 0u);
  HWND box = WaitForUpdaterBox();
  CloseHandle(lock);
  ASSERT_NE(box, nullptr) << "the updater said nothing";
  EXPECT_NE(BoxText(box).find("could not be replaced"), std::string::npos) << BoxText(box);
  ASSERT_TRUE(Press(box, "OK"));
  ASSERT_TRUE(Adopt(old)) << "the installed program was not started again";
  EXPECT_TRUE(UpdaterEnded());
  ExpectTheInstallationIntact();
  EXPECT_FALSE(Exists(FFolder.File("installed.txt"))) << "the setup ran";
  EXPECT_EQ(Close(), 0u);
}

namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// The main view's page as its own Select all and Copy give it, without
// blanks, once it holds the words (the page may still be building).
bool PageHolds(HWND main, const std::string& words) {
  for (int i = 0; i < 60; ++i) {
    SetForegroundWindow(main);
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    for (WORD key : {WORD('A'), WORD('C')}) {
      INPUT in[4]{};
      for (INPUT& e : in) e.type = INPUT_KEYBOARD;
      in[0].ki.wVk = in[3].ki.wVk = VK_CONTROL;
      in[1].ki.wVk = in[2].ki.wVk = key;
      in[2].ki.dwFlags = in[3].ki.dwFlags = KEYEVENTF_KEYUP;
      SendInput(4, in, sizeof(INPUT));
    }
    Sleep(50);
    std::string text;
    if (OpenClipboard(nullptr)) {
      if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) text = p;
        GlobalUnlock(data);
      }
      CloseClipboard();
    }
    if (WithoutBlanks(text).find(words) != std::string::npos) return true;
  }
  return false;
}

} // namespace

// Corrections of the module's texts come with the check's answer: the user
// applies them in their dialog, the view shows the corrected verse at once,
// the module file holds it in its place and every other verse as it was,
// and the rebuilt index serves the next start. An answer naming a verse the
// module does not have is refused whole and changes nothing.
TEST_F(UpdateRun, CorrectionsFromTheCheckAreAppliedShownAtOnceAndKept) {
  const std::string corrected = "In the beginning God made the heavens and the earth.";
  const std::vector<std::string> before = testsupport::ReadFileLines(FFolder.File("kjv.ont"));
  ASSERT_GT(before.size(), 31102u);
  TInputLock input;
  FService.Latest = "n/a";
  FService.Corrections = "[text.kjv]\r\nverse.1=" + corrected + "\r\npatch=2\r\n";
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PageHolds(FMain, WithoutBlanks(before[0])));
  ASSERT_TRUE(AskForUpdate());
  HWND dialog = nullptr;
  for (int i = 0; i < 600 && !dialog; ++i) {
    Sleep(50);
    dialog = TopWindow("TfrmNewUpdates", FProcess.dwProcessId);
  }
  ASSERT_NE(dialog, nullptr) << "the corrections were not offered";
  ASSERT_TRUE(Press(dialog, "Continue"));
  ASSERT_TRUE(Answer("You already use the latest version of the program.", "OK"));
  EXPECT_TRUE(PageHolds(FMain, WithoutBlanks(corrected))) << "the view does not show the correction";
  EXPECT_FALSE(Exists(FFolder.File("autoupd.dat")));
  EXPECT_EQ(Close(), 0u);
  const std::vector<std::string> after = testsupport::ReadFileLines(FFolder.File("kjv.ont"));
  ASSERT_GT(after.size(), 31102u);
  EXPECT_EQ(after[0], corrected);
  int changed = 0;
  for (size_t i = 1; i < 31102; ++i) changed += after[i] != before[i];
  EXPECT_EQ(changed, 0) << "other verses changed";
  // The next start reads the corrected module through its rebuilt index.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(PageHolds(FMain, WithoutBlanks(corrected)));
  // The verse after it comes from its own place: its start is where it was.
  EXPECT_TRUE(PageHolds(FMain, WithoutBlanks(before[1]).substr(0, 30)));
  // A hostile answer: one verse the module does not hold.
  const std::string kept = testsupport::ReadFileBytes(FFolder.File("kjv.ont"));
  FService.Corrections = "[text.kjv]\r\nverse.2=Changed.\r\nverse.40000=Outside.\r\n";
  ASSERT_TRUE(AskForUpdate());
  ASSERT_TRUE(Answer("You already use the latest version of the program.", "OK"));
  EXPECT_EQ(TopWindow("TfrmNewUpdates", FProcess.dwProcessId), nullptr);
  EXPECT_EQ(Close(), 0u);
  EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File("kjv.ont")) == kept) << "a hostile answer changed the module";
}

// The corrections dialog is made once and kept. Offered again while About is
// open (the answer came while the reader looked at it), it takes the mouse:
// a click on Cancel closes it, and the module stays as it was.
TEST_F(UpdateRun, CorrectionsOfferedAgainWhileAboutIsOpenAreCancelledByAClickAndTheModuleStays) {
  TInputLock input;
  FService.Latest = "n/a";
  FService.Corrections = "[text.kjv]\r\nverse.1=In the beginning it was changed.\r\npatch=2\r\n";
  ASSERT_TRUE(Start());
  const DWORD pid = FProcess.dwProcessId;
  // A box that follows the cancel, answered; none may come.
  const auto answerAnyBox = [&] {
    if (HWND box = WaitForBox(pid, nullptr, 3000)) Press(box, "OK");
  };
  for (bool duringAbout : {false, true}) {
    SCOPED_TRACE(duringAbout ? "offered while About is open" : "offered first");
    // The answer waits until About shows (a minute at most), so that a slow
    // machine cannot let the offer come first.
    FCheckHeld = duringAbout;
    FService.CheckPauseMs = duringAbout ? 60000 : 0;
    FService.CheckHeldBy = &FCheckHeld;
    ASSERT_TRUE(AskForUpdate());
    HWND about = nullptr;
    if (duringAbout) {
      // Help, About... by keys, while the service has not answered yet: the
      // letter once the menu shows painted; a key the window did not take
      // is given again.
      for (int attempt = 0; attempt < 3 && !about; ++attempt) {
        testsupport::WaitFor([&] {
          if (GetForegroundWindow() != FMain) SetForegroundWindow(FMain);
          return GetForegroundWindow() == FMain && !testsupport::WindowToPaint(FMain);
        });
        INPUT alt[4]{};
        for (INPUT& i : alt) i.type = INPUT_KEYBOARD;
        alt[0].ki.wVk = VK_MENU;
        alt[1].ki.wVk = alt[2].ki.wVk = 'H';
        alt[2].ki.dwFlags = KEYEVENTF_KEYUP;
        alt[3].ki.wVk = VK_MENU;
        alt[3].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(4, alt, sizeof(INPUT));
        std::vector<HWND> menus;
        if (!testsupport::WaitFor(
                [&] {
                  menus = ShownPopups(pid);
                  return menus.size() == 1 && !testsupport::WindowToPaint(menus[0]);
                },
                3000))
          continue;
        INPUT a[2]{};
        for (int i = 0; i < 2; ++i) {
          a[i].type = INPUT_KEYBOARD;
          a[i].ki.wScan = L'a';
          a[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
        }
        SendInput(2, a, sizeof(INPUT));
        testsupport::WaitFor([&] { return (about = TopWindow("TfrmSplash", pid)) != nullptr; }, 5000);
      }
      FCheckHeld = false;
      ASSERT_TRUE(about) << "About did not open; " << SeenSoFar();
    }
    HWND dialog = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (dialog = TopWindow("TfrmNewUpdates", pid)) != nullptr; }, 30000))
        << "the corrections were not offered; " << SeenSoFar();
    if (duringAbout) {
      EXPECT_TRUE(IsWindowVisible(about)) << "About closed before the offer came";
    }
    EXPECT_TRUE(IsWindowEnabled(dialog)) << "the corrections dialog takes no input";
    ASSERT_TRUE(Press(dialog, "Cancel"));
    answerAnyBox();
    if (about) {
      ASSERT_TRUE(Press(about, "OK"));
    }
    FService.CheckHeldBy = nullptr;
  }
  EXPECT_EQ(Close(), 0u);
  EXPECT_TRUE(testsupport::ReadFileBytes(FFolder.File("kjv.ont")) == FModule) << "the module was changed";
}

// With checks switched on and none made yet, the program asks the service by
// itself some 20 s after its window shows; declining the offer then is
// answered with when it will ask again, and the time of the check is kept.
TEST_F(UpdateRun, TheBackgroundCheckOffersTheNewVersionAndSaysWhenItAsksAgain) {
  std::string config = FConfig;
  config.replace(config.find("check.for.updates=0"), 19, "check.for.updates=1");
  testsupport::WriteFileBytes(FFolder.File("config.ini"), config);
  TInputLock input;
  ASSERT_TRUE(Start());
  HWND box = WaitForBox(FProcess.dwProcessId, nullptr, 40000);
  ASSERT_NE(box, nullptr) << "no check by itself";
  ASSERT_TRUE(Answer(NewerText, "No"));
  ASSERT_TRUE(Answer("The program will ask you again if you want to update it in, about, one week from now.", "OK"));
  const std::vector<testhttp::TRequest> requests = FServer->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].Body.find("&intr=0"), std::string::npos) << requests[0].Body;
  EXPECT_EQ(Close(), 0u);
  const std::string written = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  const size_t at = written.find("check.for.updates.previous=");
  ASSERT_NE(at, std::string::npos) << written;
  EXPECT_NE(written[at + 27], '\r') << "the time of the check is empty";
  ExpectTheInstallationIntact();
}
