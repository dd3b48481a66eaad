// The exception box for a real report: shown under the test display, saved
// as a bitmap for a person to look at, and driven by posted messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "crashreport/ZorBox.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "platform/rtl/Unicode.h"
#include "tests/ClipboardChain.h"
#include "tests/Waiting.h"

namespace {

std::string TestFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string p = WideToAnsi(path);
  return p.substr(0, p.find_last_of('\\'));
}

// The window's picture as a 24-bit bitmap file.
void SaveWindowBitmap(HWND window, const std::string& file) {
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // What the screen shows: the box is topmost.
  BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD stride = ((w * 3 + 3) / 4) * 4;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
  fh.bfSize = fh.bfOffBits + stride * h;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&fh), sizeof(fh));
  out.write(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof(bi.bmiHeader));
  out.write(static_cast<const char*>(bits), stride * h);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

HWND WaitForBox() {
  testsupport::WaitFor([] { return ExceptionBoxWindow() != nullptr; });
  return static_cast<HWND>(ExceptionBoxWindow());
}

void WaitUntil(const std::function<bool()>& done) { testsupport::WaitFor(done, 3000); }

// Joins the box's thread once its window has gone, running this thread's
// messages meanwhile: the box may be waiting for an answer from a window of
// this thread. A box that never closes ends the run with what it showed,
// where a plain join would wait until the run's time-out says nothing.
void JoinBox(std::thread& box, HWND window) {
  if (!TClipboardChainWatcher::Pump(10000, [window] { return !IsWindow(window); })) {
    std::fprintf(stderr, "the exception box did not close within 10 s: %s\n", WindowDescription(window).c_str());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  box.join();
}

// Once the box's thread has painted the window and every control in it (no
// part of them is waiting for a paint), so that the screen shows them; a
// failure names the first that was not.
::testing::AssertionResult Painted(HWND window) {
  HWND waiting = nullptr;
  if (testsupport::WaitFor([&] { return (waiting = testsupport::WindowToPaint(window)) == nullptr; }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "still to paint: " << WindowDescription(waiting);
}

class ExceptionBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    FReportFile = std::string(temp) + "lexaro-box-" + std::to_string(GetCurrentProcessId()) + ".txt";
    DeleteFileA(FReportFile.c_str());
    TZorSettings settings = DefaultZorSettings();
    settings.ReportFilePattern = FReportFile;
    settings.BoxEnabled = true;
    FOverride = std::make_unique<TZorSettingsOverride>(settings);
    SetExceptionBoxActionsEndProcess(false);
    FFailure = FailureOf(std::make_exception_ptr(Exception("File not found!")));
    FReport = ComposeBugReport(false, &FFailure, GetCurrentThreadId(), OwnFrames(0));
  }
  void TearDown() override {
    SetExceptionBoxActionsEndProcess(true);
    FOverride.reset();
    DeleteFileA(FReportFile.c_str());
  }
  std::string FReportFile, FReport;
  TZorFailure FFailure;
  std::unique_ptr<TZorSettingsOverride> FOverride;
};

TEST_F(ExceptionBoxTest, ShownForAReportSavedShownAndContinued) {
  TReportAction action = TReportAction::Restart;
  std::thread box([&] { action = ShowExceptionBox(false, &FFailure, true, "", FReport); });
  HWND window = WaitForBox();
  ASSERT_NE(nullptr, window);
  char caption[64] = {};
  GetWindowTextA(window, caption, sizeof(caption));
  EXPECT_STREQ("crashreport_tests.exe", caption);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  for (int id : {100, 101, 103, 104, 105, 106}) EXPECT_NE(nullptr, GetDlgItem(window, id)) << id;
  EXPECT_EQ(nullptr, GetDlgItem(window, 102)); // no print caption
  RECT before;
  GetWindowRect(window, &before);
  EXPECT_TRUE(Painted(window));
  CreateDirectoryA((TestFolder() + "\\..\\..\\test-artifacts").c_str(), nullptr);
  SaveWindowBitmap(window, TestFolder() + "\\..\\..\\test-artifacts\\exception-box.bmp");

  // Save: appended to the report file without a dialog; the button goes.
  PostMessageW(window, WM_COMMAND, 101, 0);
  WaitUntil([&] { return GetDlgItem(window, 101) == nullptr; });
  EXPECT_EQ(nullptr, GetDlgItem(window, 101));
  std::ifstream in(FReportFile, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(FReport + "\r\n\r\n", saved.str());

  // Show: the report area comes into view and the button goes.
  PostMessageW(window, WM_COMMAND, 103, 0);
  WaitUntil([&] { return GetDlgItem(window, 103) == nullptr; });
  RECT after;
  GetWindowRect(window, &after);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top + 300);
  // ... and it holds the whole report, shown from its first line.
  HWND edit = nullptr;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM found) -> BOOL {
        char name[16] = {};
        GetClassNameA(child, name, sizeof(name));
        if (lstrcmpiA(name, "Edit") != 0) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&edit));
  ASSERT_NE(nullptr, edit);
  EXPECT_TRUE(IsWindowVisible(edit));
  const int length = GetWindowTextLengthA(edit);
  std::string shown(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(edit, shown.data(), length + 1);
  shown.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(FReport, shown);
  EXPECT_EQ(0, SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Nothing lies over it: the window at its centre is the edit itself.
  RECT area;
  GetWindowRect(edit, &area);
  EXPECT_EQ(edit, WindowFromPoint(POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2}));
  EXPECT_TRUE(Painted(window));
  SaveWindowBitmap(window, TestFolder() + "\\..\\..\\test-artifacts\\exception-box-report.bmp");

  // Escape's close message takes the focused button: continue.
  PostMessageW(window, WM_CLOSE, 0, 0);
  JoinBox(box, window);
  EXPECT_EQ(TReportAction::Continue, action);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ExceptionBoxTest, AFailureThatCannotContinueClosesInsteadOfContinuing) {
  struct TCase {
    const char* Name;
    UINT Message;
    WPARAM Command;
    TReportAction Action;
  } cases[] = {
      {"close message", WM_CLOSE, 0, TReportAction::Close},
      {"the disabled continue button", WM_COMMAND, 104, TReportAction::Close},
      {"restart", WM_COMMAND, 105, TReportAction::Restart},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReportAction action = TReportAction::Continue;
    std::thread box([&] { action = ShowExceptionBox(false, &FFailure, false, "", FReport); });
    HWND window = WaitForBox();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 104)));
    PostMessageW(window, c.Message, c.Command, 0);
    JoinBox(box, window);
    EXPECT_EQ(c.Action, action);
  }
}

// With the close rule due, the close button is focused and presses itself
// when its bar has run; moving the focus on with the Tab key stops that.
TEST_F(ExceptionBoxTest, TheCountdownPressesTheAutoButtonUnlessTheFocusMoves) {
  TZorSettings settings = ZorSettings();
  settings.CloseRule = 1;
  settings.CountdownSeconds = 1;
  TZorSettingsOverride override(settings);
  for (bool moveFocus : {false, true}) {
    SCOPED_TRACE(moveFocus ? "focus moved" : "left alone");
    TReportAction action = TReportAction::Restart;
    std::thread box([&] { action = ShowExceptionBox(false, &FFailure, true, "", FReport); });
    HWND window = WaitForBox();
    ASSERT_NE(nullptr, window);
    HWND close = GetDlgItem(window, 106);
    ASSERT_NE(nullptr, close);
    if (moveFocus) {
      PostMessageW(close, WM_KEYDOWN, VK_TAB, 0);
      PostMessageW(close, WM_KEYUP, VK_TAB, 0);
    }
    const DWORD start = GetTickCount();
    WaitUntil([&] { return !IsWindow(window) || GetTickCount() - start > 2000; });
    if (moveFocus) {
      EXPECT_TRUE(IsWindow(window));
      PostMessageW(window, WM_COMMAND, 104, 0);
    }
    JoinBox(box, window);
    EXPECT_EQ(moveFocus ? TReportAction::Continue : TReportAction::Close, action);
  }
}

// The test program carries the big icon (a red square with a white "!"): it
// stands at (9, 10), and the message moves right beside it, centred on the
// icon's row when it is one line high.
TEST_F(ExceptionBoxTest, TheModulesBigIconStandsLeftOfTheMessage) {
  TReportAction action = TReportAction::Restart;
  std::thread box([&] { action = ShowExceptionBox(false, &FFailure, true, "", FReport); });
  HWND window = WaitForBox();
  ASSERT_NE(nullptr, window);
  // The icon's colours are read from the screen.
  ASSERT_TRUE(Painted(window));
  struct TFound {
    HWND Icon = nullptr, Message = nullptr;
  } found;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto* f = reinterpret_cast<TFound*>(data);
        char name[16] = {}, text[128] = {};
        GetClassNameA(child, name, sizeof(name));
        GetWindowTextA(child, text, sizeof(text));
        if (lstrcmpiA(name, "Static") != 0) return TRUE;
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW) f->Icon = child;
        if (std::strstr(text, "error occurred")) f->Message = child;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  ASSERT_NE(nullptr, found.Icon);
  ASSERT_NE(nullptr, found.Message);
  auto clientRect = [&](HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const RECT icon = clientRect(found.Icon), message = clientRect(found.Message);
  EXPECT_EQ(9, icon.left);
  EXPECT_EQ(10, icon.top);
  EXPECT_EQ(32, icon.right - icon.left);
  EXPECT_EQ(32, icon.bottom - icon.top);
  EXPECT_EQ(51, message.left);
  const int textHeight = message.bottom - message.top;
  ASSERT_LT(textHeight, 26);
  EXPECT_EQ(12 + (26 - textHeight) / 2, message.top);
  // The icon's own colours on the screen: red beside the white mark.
  POINT probe{icon.left + 3, icon.top + 3}, mark{icon.left + 15, icon.top + 10};
  ClientToScreen(window, &probe);
  ClientToScreen(window, &mark);
  HDC screen = GetDC(nullptr);
  const COLORREF red = GetPixel(screen, probe.x, probe.y), white = GetPixel(screen, mark.x, mark.y);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(RGB(0xC0, 0x20, 0x20), red);
  EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), white);
  PostMessageW(window, WM_CLOSE, 0, 0);
  JoinBox(box, window);
  EXPECT_EQ(TReportAction::Continue, action);
}

// The focused button shows white on the dark shadow, the others black on the
// button face (both shaded); when the focus moves on, the two trade looks.
TEST_F(ExceptionBoxTest, TheFocusedButtonIsDarkAndTheLookFollowsTheFocus) {
  TZorSettings settings = ZorSettings();
  settings.ContinueCountdown = false;
  TZorSettingsOverride override(settings);
  TReportAction action = TReportAction::Restart;
  std::thread box([&] { action = ShowExceptionBox(false, &FFailure, true, "", FReport); });
  HWND window = WaitForBox();
  ASSERT_NE(nullptr, window);
  HWND continueButton = GetDlgItem(window, 104), restartButton = GetDlgItem(window, 105);
  ASSERT_NE(nullptr, continueButton);
  ASSERT_NE(nullptr, restartButton);
  HDC screen = GetDC(nullptr);
  const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  // Other tests' windows may stand on the shared display: the box is read from the screen, so it stays on top.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A point of the face right of every caption and icon.
  auto face = [&](HWND button) {
    RECT r;
    GetWindowRect(button, &r);
    return GetPixel(screen, r.right - 3, (r.top + r.bottom) / 2);
  };
  const COLORREF dark = ShadedFace(GetSysColor(COLOR_3DDKSHADOW), false, bits);
  const COLORREF rest = ShadedFace(GetSysColor(COLOR_BTNFACE), false, bits);
  // Under load the second button may not have had its first paint yet.
  WaitUntil([&] { return face(continueButton) == dark && face(restartButton) == rest; });
  EXPECT_EQ(dark, face(continueButton));
  EXPECT_EQ(rest, face(restartButton));
  PostMessageW(continueButton, WM_KEYDOWN, VK_TAB, 0);
  PostMessageW(continueButton, WM_KEYUP, VK_TAB, 0);
  WaitUntil([&] { return face(restartButton) == dark && face(continueButton) == rest; });
  EXPECT_EQ(rest, face(continueButton));
  EXPECT_EQ(dark, face(restartButton));
  ReleaseDC(nullptr, screen);
  PostMessageW(window, WM_COMMAND, 104, 0);
  JoinBox(box, window);
  EXPECT_EQ(TReportAction::Continue, action);
}

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) text = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

// With ClipboardOnShow the report is on the clipboard as soon as the box has
// its report area, before anything is pressed.
TEST_F(ExceptionBoxTest, TheReportGoesToTheClipboardWhenTheBoxOpens) {
  for (bool onShow : {false, true}) {
    SCOPED_TRACE(onShow);
    TZorSettings settings = ZorSettings();
    settings.ClipboardOnShow = onShow;
    TZorSettingsOverride override(settings);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(g), "other", 6);
    GlobalUnlock(g);
    SetClipboardData(CF_TEXT, g);
    CloseClipboard();
    TReportAction action = TReportAction::Restart;
    std::thread box([&] { action = ShowExceptionBox(false, &FFailure, true, "", FReport); });
    HWND window = WaitForBox();
    ASSERT_NE(nullptr, window);
    // The box puts it there in its own time; another program may hold the
    // clipboard for a moment.
    const std::string expected = onShow ? FReport : std::string("other");
    const auto wide = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
    EXPECT_EQ(wide(expected), ReadClipboardUntil([&] { return wide(ClipboardText()); }, wide(expected)));
    PostMessageW(window, WM_CLOSE, 0, 0);
    JoinBox(box, window);
    EXPECT_EQ(TReportAction::Continue, action);
  }
}

} // namespace
