/*
 * Checks the shared helpers for captions, rounding, settings, messages and drawing, and the
 * registry of window hooks. The helper tests pass inputs and compare results, putting back the
 * settings they change. The hook tests register plain functions, cause a message or a window's
 * destruction, and read the outcome from the slots, the file-level counters or the Painted list,
 * which are cleared before the action they measure. Registrations outlast a test, so each hook
 * test must end with its procedures unregistered; leftovers would break the expectations on empty
 * slots in another one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commandbars/CbCommon.h"
#include "commandbars/CbHook.h"
#include "platform/rtl/Unicode.h"

TEST(CbCommon, CaptionUtilities) {
  // Accel is 0 where the text has no accelerator; otherwise it keeps the case of the text. "A && B
  // &x" holds a pair and a single ampersand: stripping turns the pair into one and drops the
  // single, giving "A & B x", while escaping doubles all three to six.
  struct Case {
    const char* Text;
    const char* Stripped;
    const char* Escaped;
    char Accel;
  } cases[] = {
      {"&File", "File", "&&File", 'F'},
      {"Save &As...", "Save As...", "Save &&As...", 'A'},
      {"Fish && Chips", "Fish & Chips", "Fish &&&& Chips", 0},
      {"A && B &x", "A & B x", "A &&&& B &&x", 'x'},
      {"trailing&", "trailing", "trailing&&", 0},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(StripAccelChars(c.Text), c.Stripped);
    EXPECT_EQ(EscapeAmpersands(c.Text), c.Escaped);
    EXPECT_EQ(AccelCharOf(c.Text), c.Accel);
    EXPECT_EQ(EscapeAmpersands(AnsiToWide(c.Text)), AnsiToWide(c.Escaped));
  }
}

// A title the user typed, in any script, is shown through the escape and
// read back from the caption as typed.
TEST(CbCommon, AnEscapedTitleReadsBackAsTyped) {
  const std::wstring titles[] = {L"a<b & c>d", L"&&&", L"\u1F10\u03BD & \u05D1\u05BC&", L"&", L""};
  for (const std::wstring& title : titles) {
    const std::wstring escaped = EscapeAmpersands(title);
    // Each ampersand must be doubled, since stripping turns a pair into one and drops a single:
    // three become six and read back as three.
    EXPECT_EQ(std::count(escaped.begin(), escaped.end(), L'&'), 2 * std::count(title.begin(), title.end(), L'&'));
    EXPECT_EQ(StripAccelChars(escaped), title);
  }
}

// A text of punctuation alone comes back unchanged, so the result is not empty.
TEST(CbCommon, StripTrailingPunctuationKeepsWholeText) {
  EXPECT_EQ(StripTrailingPunctuation("Find:"), "Find");
  EXPECT_EQ(StripTrailingPunctuation("Open..."), "Open");
  EXPECT_EQ(StripTrailingPunctuation(":"), ":");
  EXPECT_EQ(StripTrailingPunctuation("..."), "...");
  EXPECT_EQ(StripTrailingPunctuation("Plain"), "Plain");
}

// Plain integer division turns both 1 / 2 and -1 / 2 into 0 and so loses the sign; the expected 1
// and -1 need it taken from the operands.
TEST(CbCommon, DivRoundOutRoundsAwayFromZeroKeepingTheSign) {
  struct Case {
    int A, B, Expected;
  } cases[] = {
      {7, 2, 4}, {-7, 2, -4}, {6, 2, 3}, {0, 5, 0}, {1, 2, 1},
      {-1, 2, -1}, // a small negative numerator gives -1, never +1
      {7, -2, -4}, {-6, 3, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(DivRoundOut(c.A, c.B), c.Expected) << c.A << " / " << c.B;
  EXPECT_EQ(MinInt(-3, 2), -3);
}

TEST(CbCommon, MouseLeaveTrackingIsAccepted) {
  // The tracking record carries the target's own size; a fixed 32-bit size
  // is refused by a 64-bit system and no WM_MOUSELEAVE would ever come.
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(TrackMouseLeave(wnd, TME_LEAVE));
  DestroyWindow(wnd);
}

TEST(CbCommon, SettingsSeamForcesTheAnswer) {
  TCbSettingsOverride saved = CbSettingsOverride;
  CbSettingsOverride.MenuAnimation = 1;
  CbSettingsOverride.MenuFade = 0;
  CbSettingsOverride.MenuShowDelay = 0;
  EXPECT_TRUE(IsMenuAnimationEnabled());
  EXPECT_FALSE(IsMenuFadeEnabled());
  EXPECT_EQ(GetMenuShowDelay(), 0);
  CbSettingsOverride.MenuAnimation = 0;
  EXPECT_FALSE(IsMenuAnimationEnabled());
  // The saved override goes back before the last check, which then reads the delay in force
  // outside this test; its value depends on the machine, so just its sign is checked.
  CbSettingsOverride = saved;
  EXPECT_GE(GetMenuShowDelay(), 0);
}

TEST(CbCommon, MessagesInARangeAreDiscarded) {
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(wnd, WM_CHAR, 'a', 0);
  // Lies between the two characters in the queue, to show that discarding goes by message number
  // and leaves others in place.
  PostMessageW(wnd, WM_USER + 5, 0, 0);
  PostMessageW(wnd, WM_CHAR, 'b', 0);
  DiscardMessageRange(WM_CHAR, WM_DEADCHAR);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, wnd, WM_CHAR, WM_DEADCHAR, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageW(&msg, wnd, WM_USER + 5, WM_USER + 5, PM_REMOVE));
  DestroyWindow(wnd);
}

TEST(CbCommon, MonitorAreaOfAPointIsTheScreen) {
  TRect r;
  GetPointMonitorArea(Point(5, 5), false, r);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Right, GetSystemMetrics(SM_CXSCREEN));
}

// ---- Window hooks ------------------------------------------------------------------

namespace {
// HookA and SelfRemovingHook both count in CallsA, so a test using both expects their sum.
int CallsA = 0, CallsB = 0;
void HookA(TCbHookKind, HWND, WPARAM, LPARAM) { ++CallsA; }
void HookB(TCbHookKind, HWND, WPARAM, LPARAM) {
  ++CallsB;
  throw std::runtime_error("hook failure");
}
void SelfRemovingHook(TCbHookKind, HWND, WPARAM, LPARAM);
void SelfRemovingHook(TCbHookKind, HWND, WPARAM, LPARAM) {
  ++CallsA;
  UnregisterHookProc(SelfRemovingHook);
}
} // namespace

TEST(CbHook, HooksComeAndGoWithTheRegistrations) {
  EXPECT_FALSE(HookSlotInstalled(0));
  EXPECT_FALSE(HookSlotInstalled(2));
  RegisterHookProc(HookA, HookKind(hkGetMessage));
  RegisterHookProc(HookA, HookKind(hkGetMessage));
  EXPECT_TRUE(HookSlotInstalled(2));
  UnregisterHookProc(HookA);
  EXPECT_TRUE(HookSlotInstalled(2)); // still registered once
  CallsA = 0;
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0);
  MSG msg;
  // Retrieving a message is what runs the hook; the filter matches the one posted above, so the
  // call does not block.
  GetMessageW(&msg, nullptr, WM_USER + 7, WM_USER + 7);
  EXPECT_GE(CallsA, 1);
  UnregisterHookProc(HookA);
  EXPECT_FALSE(HookSlotInstalled(2));
}

TEST(CbHook, ExtraKindsOfASecondRegistrationAreReleasedToo) {
  RegisterHookProc(HookA, HookKind(hkWindowDestroy));
  RegisterHookProc(HookA, HookKind(hkGetMessage));
  EXPECT_TRUE(HookSlotInstalled(1));
  EXPECT_TRUE(HookSlotInstalled(2));
  // One unregistration leaves both slots in use although the kinds came from different
  // registrations; they go together with the last one.
  UnregisterHookProc(HookA);
  EXPECT_TRUE(HookSlotInstalled(1));
  EXPECT_TRUE(HookSlotInstalled(2));
  UnregisterHookProc(HookA);
  EXPECT_FALSE(HookSlotInstalled(1));
  EXPECT_FALSE(HookSlotInstalled(2)); // no hook left behind until shutdown
}

TEST(CbHook, AFailingProcedureDoesNotStopTheOthersAndProceduresMayLeaveDuringDispatch) {
  // The throwing procedure is registered first and the leaving one second, so in registration
  // order HookA comes after both and its call shows that the dispatch went on.
  RegisterHookProc(HookB, HookKind(hkWindowDestroy));
  RegisterHookProc(SelfRemovingHook, HookKind(hkWindowDestroy));
  RegisterHookProc(HookA, HookKind(hkWindowDestroy));
  CallsA = CallsB = 0;
  HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(wnd);
  EXPECT_EQ(CallsB, 1);
  EXPECT_EQ(CallsA, 2); // the self-removing one and HookA
  UnregisterHookProc(HookA);
  UnregisterHookProc(HookB);
  EXPECT_FALSE(HookSlotInstalled(1));
}

namespace {
std::vector<HWND> Painted;
void PaintHook(TCbHookKind kind, HWND wnd, WPARAM, LPARAM) {
  if (kind == hkPaint) Painted.push_back(wnd);
}
} // namespace

// A paint is seen whether the window paints from its queue (dispatched, never
// sent) or at once, and only while registered.
TEST(CbHook, PaintsAreSeenFromTheQueueAndAtOnce) {
  HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, 0, 0, 40, 40, nullptr,
                             nullptr, nullptr, nullptr);
  // Shown and painted before the hook is registered, so this first paint is not counted.
  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(wnd);
  RegisterHookProc(PaintHook, HookKind(hkPaint));
  for (bool atOnce : {false, true}) {
    Painted.clear();
    InvalidateRect(wnd, nullptr, TRUE);
    if (atOnce) UpdateWindow(wnd);
    else {
      // Peeking does not take a WM_PAINT away while the window has an invalid area; the loop ends
      // because dispatching lets the window validate it.
      MSG msg;
      while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
    }
    EXPECT_EQ(std::count(Painted.begin(), Painted.end(), wnd), 1) << (atOnce ? "at once" : "from the queue");
  }
  UnregisterHookProc(PaintHook);
  EXPECT_FALSE(HookSlotInstalled(0));
  EXPECT_FALSE(HookSlotInstalled(2));
  Painted.clear();
  InvalidateRect(wnd, nullptr, TRUE);
  UpdateWindow(wnd);
  EXPECT_TRUE(Painted.empty());
  DestroyWindow(wnd);
}

TEST(CbCommon, InvertedOutlineDrawnTwiceIsErasedAndMovesCleanly) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top, so pixel x, y is at y * 64 + x.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, 64, 64, WHITENESS);
  auto pixels = [&] {
    GdiFlush();
    return std::vector<uint32_t>(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 64 * 64);
  };
  std::vector<uint32_t> blank = pixels();
  TRect a = Rect(4, 4, 30, 30), b = Rect(10, 10, 50, 40);
  DrawHalftoneInvertRect(dc, &a, nullptr, Point(3, 3), Point(0, 0));
  std::vector<uint32_t> withA = pixels();
  EXPECT_NE(withA, blank);
  EXPECT_EQ(withA[20 * 64 + 20], blank[20 * 64 + 20]); // inside the band nothing changes
  DrawHalftoneInvertRect(dc, &b, &a, Point(3, 3), Point(3, 3)); // moves the outline
  // Inverting the same pixels again restores them, also where a and b overlap, so the bitmap must
  // be all white again.
  DrawHalftoneInvertRect(dc, nullptr, &b, Point(0, 0), Point(3, 3));
  EXPECT_EQ(pixels(), blank);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST(CbCommon, SortListWithData) {
  std::vector<int> values = {5, 3, 9, 1, 3, 7};
  std::vector<void*> list;
  for (int& v : values) list.push_back(&v);
  // Reaches the comparison through the data pointer and flips its sign: for 5 and 3 it gives -2,
  // so 5 goes first.
  int descending = -1;
  SortListWithData(
      list, [](void* a, void* b, void* d) { return (*static_cast<int*>(a) - *static_cast<int*>(b)) * *static_cast<int*>(d); },
      &descending);
  std::vector<int> sorted;
  for (void* p : list) sorted.push_back(*static_cast<int*>(p));
  EXPECT_EQ(sorted, (std::vector<int>{9, 7, 5, 3, 3, 1}));
}
