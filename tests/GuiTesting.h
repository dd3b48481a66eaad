// What window tests share: a hidden form to put controls on, pumping the
// application's message pipeline until a condition holds, posted input,
// painting a control into a 32-bit bitmap through the same paint path as the
// screen, and a lock for the few tests that move the real mouse or keyboard.
//
//   class MyControl : public TGuiTest {};
//   TEST_F(MyControl, ...) {
//     auto* c = new TMyControl(Form);   // owned by the form, freed with it
//     c->SetParent(Form);
//     PostKey(c, VK_DOWN);
//     ASSERT_TRUE(PumpUntil([&] { return c->Row() == 1; }));
//     std::unique_ptr<TBitmap> image = PaintControlToBitmap(c);
//   }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/GdiObjects.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Types.h"

// Runs waiting messages through Application->ProcessMessage until pred is
// true or ms milliseconds passed; returns pred's last answer. Waits for new
// messages between checks, so a timer of the tested code can fire.
bool PumpUntil(const std::function<bool()>& pred, int ms = 2000);
// Runs every message waiting now (and what they post in turn, for a moment).
void PumpMessages();

// A window as a failure names it: its class, its title and whether it is
// visible, or "no window".
std::string WindowDescription(HWND wnd);
// Makes the top-level window the foreground and active window, and waits
// until it has been so, with nothing taking it away, for a tenth of a second:
// the display's focus events still on their way have come in by then (one
// that arrived later took the focus from a test's window). Empty when it is
// in front; else what the test saw in front instead.
std::string BringToFront(HWND wnd, int ms = 5000);

// Posts a key press (WM_KEYDOWN, WM_KEYUP) to the control's window, as the
// system queues it for the focused window; with alt, and for F10, the system-key forms.
// The character follows from translation in the pipeline, with the thread's
// keyboard state (set it with SetKeyboardState for Ctrl or Shift). Nothing
// is pumped.
void PostKey(TWinControl* control, WORD key, bool alt = false);
// The same for a window of any maker (a system dialog's box).
void PostKey(HWND wnd, WORD key, bool alt = false);
// Posts a left click (down and up) at a client point of the control (a
// graphic control: through its parent's window).
void PostClick(TControl* control, TPoint p);
void PostMouseMove(TControl* control, TPoint p);

// The control's client area as the screen would show it, painted through
// PaintTo into a new 32-bit bitmap (hidden windows work too).
std::unique_ptr<TBitmap> PaintControlToBitmap(TWinControl* control);
// The colour (0x00BBGGRR) at (x, y) of a 32-bit bitmap.
TColor BitmapPixel(TBitmap& bitmap, int x, int y);
// The bounding box of the pixels of one colour inside r; empty when none.
TRect ColorBox(TBitmap& bitmap, const TRect& r, TColor color);
// Saves bitmap as build/x64/test-artifacts/<name>.bmp for a person to look at;
// returns the path.
std::string SaveTestArtifact(TBitmap& bitmap, const std::string& name);


// Builds a control with its children three times over, after one build that
// makes what is shared and kept (window classes, fonts, stock objects), and
// checks that each, freed with its parent, gives back every GDI object and
// every window it took.
void ExpectFreedWithItsParentGivesBackAll(const std::function<TWinControl*()>& build);

// Held by a test that uses the real mouse or keyboard (capture, key state,
// drag and drop): test processes running side by side take turns. The ctest
// entry of such an executable also names RESOURCE_LOCK "desktop".
class TInputLock {
public:
  TInputLock();
  ~TInputLock();
  TInputLock(const TInputLock&) = delete;
  TInputLock& operator=(const TInputLock&) = delete;

private:
  HANDLE FMutex = nullptr;
};

// A hidden form (400 x 300 client pixels, window created) for each test,
// freed after it with everything on it; no message of a test is left for
// the next one.
class TGuiTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  TForm* Form = nullptr;
};
