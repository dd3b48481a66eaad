/*
 * Drives real windows from a test: it runs the message loop, posts keyboard and mouse input, and
 * turns painted controls into bitmaps whose pixels can be checked. Posted input takes effect only
 * once messages are pumped, so a test posts first and then calls PumpMessages or PumpUntil.
 * TGuiTest gives each test a fresh form and pumps after deleting it.
 */
#include "tests/GuiTesting.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/gui/Application.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"
#include "tests/platform/gui/StageForm.h"

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  DWORD start = GetTickCount();
  MSG msg;
  for (;;) {
    while (Application->ProcessMessage(msg)) {
      // Asked after each message, so a state that the next message would undo is not missed.
      if (pred()) return true;
    }
    if (pred()) return true;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= static_cast<DWORD>(ms)) return pred();
    // Waits at most 10 ms at a time, because pred may depend on something that brings no message
    // to this thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(10, static_cast<DWORD>(ms) - elapsed), QS_ALLINPUT);
  }
}

void PumpMessages() {
  MSG msg;
  // The short wait after each round lets messages that arrive a little late be handled in the next
  // one.
  for (int round = 0; round < 3; ++round) {
    while (Application->ProcessMessage(msg)) {
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

std::string WindowDescription(HWND wnd) {
  if (!wnd) return "no window";
  // A dead handle is sorted out before the queries. The zeroed buffers leave an empty text where a
  // query fails.
  if (!IsWindow(wnd)) return "a window that is gone";
  wchar_t cls[128] = {}, title[256] = {};
  GetClassNameW(wnd, cls, 128);
  GetWindowTextW(wnd, title, 256);
  DWORD process = 0;
  GetWindowThreadProcessId(wnd, &process);
  std::string text = "class '" + WideToUtf8(cls) + "' title '" + WideToUtf8(title) + "'";
  if (!IsWindowVisible(wnd)) text += " (hidden)";
  if (process != GetCurrentProcessId()) text += " of process " + std::to_string(process);
  return text;
}

// Succeeds, with an empty string, once wnd has been both foreground and active for 100 ms without
// a break seen; losing either starts the count again. ms must therefore be above 100.
// GetActiveWindow answers for the calling thread only, so wnd has to belong to it.
std::string BringToFront(HWND wnd, int ms) {
  const DWORD start = GetTickCount();
  DWORD frontSince = 0;
  bool front = false;
  auto inFront = [&] { return GetForegroundWindow() == wnd && GetActiveWindow() == wnd; };
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    if (!inFront()) {
      SetForegroundWindow(wnd);
      front = false;
    } else if (!front) {
      front = true;
      frontSince = GetTickCount();
    } else if (GetTickCount() - frontSince >= 100) {
      return std::string();
    }
    // Returns early when the state flips, so a gain or loss of the front is acted on without
    // waiting out the 10 ms.
    PumpUntil([&] { return inFront() != front; }, 10);
  }
  return "the foreground window was " + WindowDescription(GetForegroundWindow()) + " and the active one " +
         WindowDescription(GetActiveWindow()) + ", not " + WindowDescription(wnd);
}

namespace {
LPARAM KeyData(WORD key, bool up, bool alt) {
  UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // Repeat count 1 in the low word, scan code in bits 16 to 23, Alt in bit 29, and for a release
  // bits 30 and 31. Scan code 0x1C gives 0x001C0001 down and 0xC01C0001 up.
  LPARAM data = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
  if (alt) data |= 0x20000000;
  if (up) data |= static_cast<LPARAM>(0xC0000000u);
  return data;
}

HWND MouseWindow(TControl* control, TPoint& p) {
  if (auto* w = dynamic_cast<TWinControl*>(control)) return w->Handle();
  // A control without a window gets its mouse input through its parent, so p is moved into the
  // parent's coordinates: (3, 4) in a control at (10, 20) becomes (13, 24). The control must have
  // a parent.
  p = {p.X + control->Left(), p.Y + control->Top()};
  return control->Parent()->Handle();
}
} // namespace

void PostKey(TWinControl* control, WORD key, bool alt) { PostKey(control->Handle(), key, alt); }

void PostKey(HWND wnd, WORD key, bool alt) {
  // F10 comes from the keyboard as a system key, Alt or not.
  const bool system = alt || key == VK_F10;
  // KeyData is given alt, not system, so F10 alone goes out as a system key without the Alt bit.
  PostMessageW(wnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, KeyData(key, false, alt));
  PostMessageW(wnd, system ? WM_SYSKEYUP : WM_KEYUP, key, KeyData(key, true, alt));
}

void PostClick(TControl* control, TPoint p) {
  // Has to come before MAKELPARAM, as it may change p.
  HWND wnd = MouseWindow(control, p);
  LPARAM at = MAKELPARAM(p.X, p.Y);
  PostMessageW(wnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(wnd, WM_LBUTTONUP, 0, at);
}

void PostMouseMove(TControl* control, TPoint p) {
  HWND wnd = MouseWindow(control, p);
  PostMessageW(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.X, p.Y));
}

std::unique_ptr<TBitmap> PaintControlToBitmap(TWinControl* control) {
  control->HandleNeeded();
  TRect r = control->ClientRect();
  // An empty client area still gives a 1 by 1 bitmap.
  auto bitmap = std::make_unique<TBitmap>(std::max(1, r.Width()), std::max(1, r.Height()), pf32bit);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->Handle());
  control->PaintTo(dc, 0, 0);
  // Finishes batched drawing before anyone reads the pixels directly through ScanLine.
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

TColor BitmapPixel(TBitmap& bitmap, int x, int y) {
  auto* row = static_cast<const uint32_t*>(bitmap.ScanLine(y));
  // Holds for 32-bit bitmaps only, and x and y must lie inside: 0x00FF8000 gives red 255, green
  // 128, blue 0.
  uint32_t v = row[x]; // 0x00RRGGBB in memory order B, G, R
  return RGBColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::string SaveTestArtifact(TBitmap& bitmap, const std::string& name) {
  std::string folder = testsupport::SourcePath("build/x64/test-artifacts");
  ForceDirectories(folder);
  std::string path = IncludeTrailingPathDelimiter(folder) + name + ".bmp";
  bitmap.SaveToFile(path);
  return path;
}

TInputLock::TInputLock() {
  // The name makes test processes in one session share the mutex and take turns. A mutex belongs
  // to a thread, so the lock must be destroyed on the thread that made it.
  FMutex = CreateMutexW(nullptr, FALSE, L"Lexaro.Tests.RealInput");
  if (FMutex) WaitForSingleObject(FMutex, 60000);
}

TInputLock::~TInputLock() {
  if (!FMutex) return;
  ReleaseMutex(FMutex);
  CloseHandle(FMutex);
}

void TGuiTest::SetUp() {
  Form = new TForm(nullptr);
  Form->SetName("frmTest");
  Form->SetBounds(0, 0, 400, 300);
  Form->HandleNeeded();
  // SetBounds sizes the whole window, frame included; this makes the client area itself 400 by
  // 300.
  Form->SetClientWidth(400);
  Form->SetClientHeight(300);
}

void TGuiTest::TearDown() {
  delete Form;
  Form = nullptr;
  PumpMessages();
}

void ExpectFreedWithItsParentGivesBackAll(const std::function<TWinControl*()>& build) {
  // A first build and delete outside the count, so that objects created once and kept are not
  // taken for leaks.
  delete build();
  PumpMessages();
  int gdi = GdiObjectCount(), windows = ThreadWindowCount();
  for (int round = 0; round < 3; ++round) {
    TWinControl* parent = build();
    // Without new windows the equal counts at the end would prove nothing.
    EXPECT_GT(ThreadWindowCount(), windows);
    delete parent;
    PumpMessages();
  }
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(ThreadWindowCount(), windows);
}

TRect ColorBox(TBitmap& bitmap, const TRect& r, TColor color) {
  // Starts inside out, so the first match sets all four sides. Right and Bottom are exclusive: a
  // single match at (5, 7) gives 5, 7, 6, 8, and no match an empty rectangle.
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (BitmapPixel(bitmap, x, y) == color) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box.Left == INT32_MAX ? TRect{} : box;
}
