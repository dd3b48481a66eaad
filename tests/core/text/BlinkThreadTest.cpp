#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "core/text/BlinkThread.h"
#include "core/text/Utils.h"

namespace {

// A borderless black window, so that every frame shows at its corner pixel.
class TBlackWindow {
public:
  TBlackWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"LexaroBlinkTest";
    RegisterClassW(&wc);
    FHandle = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, nullptr,
                              nullptr, wc.hInstance, nullptr);
    UpdateWindow(FHandle);
  }
  ~TBlackWindow() {
    if (IsWindow(FHandle)) DestroyWindow(FHandle);
  }
  HWND Handle() const { return FHandle; }
  COLORREF Corner() const { return Pixel(0, 0); }
  COLORREF Pixel(int x, int y) const {
    HDC dc = GetWindowDC(FHandle);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(FHandle, dc);
    return c;
  }
  // A new size, painted black all over at once.
  void Resize(int width, int height) {
    SetWindowPos(FHandle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(FHandle, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
  }

private:
  HWND FHandle;
};

// Services the thread's hand-overs until it reports the end; at most a
// generous number of rounds so that a broken thread fails instead of hanging.
template <typename AfterEach>
bool PumpUntilDone(const bool& done, AfterEach afterEach) {
  for (int round = 0; round < 200 && !done; ++round)
    if (TThread::CheckSynchronize(100)) afterEach();
  return done;
}

// Reads the window's corner as each frame is drawn. A read after the
// hand-over returns would miss frames: on a loaded machine the next frame
// may arrive before the main thread has left the hand-over, and run in it.
class TWatchedBlink : public TBlinkThread {
public:
  TWatchedBlink(const TBlackWindow& window, std::vector<COLORREF>& frames, std::function<void()> onDone)
      : TBlinkThread(window.Handle(), std::move(onDone)), FWindow(window), FFrames(frames) {}

protected:
  // Called on the main thread only, after the constructor has returned.
  void DrawFrame() override {
    TBlinkThread::DrawFrame();
    FFrames.push_back(FWindow.Corner());
  }

private:
  const TBlackWindow& FWindow;
  std::vector<COLORREF>& FFrames;
};

TEST(BlinkThread, DrawsSixFramesAlternatingShadeAndPlain) {
  TBlackWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  const COLORREF plain = GetSysColor(COLOR_BTNFACE);
  const COLORREF shade = static_cast<COLORREF>(Utils::ColorWithLuminance(clBtnFace, 130));
  ASSERT_NE(plain, shade);
  ASSERT_EQ(window.Corner(), RGB(0, 0, 0));

  bool done = false;
  std::vector<COLORREF> frames;
  new TWatchedBlink(window, frames, [&] { done = true; });
  ASSERT_TRUE(PumpUntilDone(done, [] {}));
  EXPECT_EQ(frames, (std::vector<COLORREF>{shade, plain, shade, plain, shade, plain}));
  EXPECT_EQ(window.Corner(), plain);
}

// A view resized while it blinks (a layout applied at once after a click
// made it active) gets its frame round its new size; a frame of the old size
// would stand inside the new one, across the text, where no paint clears it.
TEST(BlinkThread, AControlResizedWhileBlinkingIsFramedAtItsNewSize) {
  TBlackWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  const COLORREF plain = GetSysColor(COLOR_BTNFACE);
  bool done = false;
  int frames = 0;
  new TBlinkThread(window.Handle(), [&] { done = true; });
  ASSERT_TRUE(PumpUntilDone(done, [&] {
    if (++frames == 1) window.Resize(120, 80);
  }));
  const struct {
    int x, y;
    COLORREF colour;
    const char* what;
  } points[] = {
      {59, 20, RGB(0, 0, 0), "the old right edge"},  {30, 39, RGB(0, 0, 0), "the old bottom edge"},
      {119, 40, plain, "the new right edge"},        {60, 79, plain, "the new bottom edge"},
  };
  for (const auto& p : points)
    EXPECT_EQ(window.Pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

TEST(BlinkThread, ControlClosedWhileBlinkingIsLeftAlone) {
  auto* window = new TBlackWindow;
  bool done = false;
  int frames = 0;
  new TBlinkThread(window->Handle(), [&] { done = true; });
  EXPECT_TRUE(PumpUntilDone(done, [&] {
    if (++frames == 2) {
      delete window;
      window = nullptr;
    }
  }));
  delete window;
}

TEST(BlinkThread, BlinkControlIgnoresMissingWindows) {
  Utils::BlinkControl(nullptr);
  TBlackWindow window;
  HWND gone = window.Handle();
  // Nothing to observe but that neither call fails or leaves work behind.
  DestroyWindow(gone);
  Utils::BlinkControl(gone);
  EXPECT_FALSE(TThread::CheckSynchronize(0));
}

} // namespace
