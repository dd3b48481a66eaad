#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Hints.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"

namespace {

// Hint pauses short enough for a test, restored afterwards.
class HintManager : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    FPause = Application->HintPause();
    FHide = Application->HintHidePause();
    Application->SetHintPause(30);
    Application->SetHintHidePause(200);
    // Hints follow the real mouse (a window the cursor is not over is told
    // the mouse left): the cursor is put on the control, with the lock.
    // Away from the screen's centre, where other test programs' dialogs
    // appear: one under the cursor tells the control the mouse left.
    Form->SetFormStyle(fsStayOnTop);
    Form->SetBounds(960, 760, 300, 200);
    Form->Show();
    Control = new TCustomControl(Form);
    Control->SetParent(Form);
    Control->SetBounds(10, 10, 100, 40);
    Control->SetHint("Open the book|Opens the book chosen in the list");
    Control->SetShowHint(true);
    Mouse->SetCursorPos(Control->ClientToScreen({5, 5}));
    PumpMessages();
    Application->CancelHint();
  }
  void TearDown() override {
    Application->CancelHint();
    Application->SetHintPause(FPause);
    Application->SetHintHidePause(FHide);
    TGuiTest::TearDown();
  }
  TCustomControl* Control = nullptr;

private:
  TInputLock FLock;
  int FPause = 0, FHide = 0;
};

TEST_F(HintManager, AHintAppearsAfterThePauseAndHides) {
  // Times taken from the clock, not assumed: a loaded machine may take
  // longer than a pause to answer the move, so "not yet shown" is read as
  // "shown no sooner than the pause after the move".
  constexpr int Pause = 300, HidePause = 800;
  Application->SetHintPause(Pause);
  Application->SetHintHidePause(HidePause);
  const DWORD moved = GetTickCount();
  PostMouseMove(Control, {5, 5});
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindowShown() != nullptr; }, 5000)) << "no hint came";
  // The timer never fires early; a little is left for the clock's steps.
  EXPECT_GE(GetTickCount() - moved, DWORD{Pause - 20}) << "the hint came before the pause";
  EXPECT_EQ(Application->Hint(), "Opens the book chosen in the list");
  THintWindow* hint = Application->HintWindowShown();
  EXPECT_EQ(hint->Text(), "Open the book"); // the short part
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  EXPECT_EQ(GetWindowLongPtrW(hint->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
  TRect r = hint->BoundsRect();
  TPoint mouse = Control->ClientToScreen({5, 5});
  EXPECT_GT(r.Top, mouse.Y); // below the cursor
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(hint);
  EXPECT_EQ(BitmapPixel(*image, 1, 1), ColorToRGB(Application->HintColor()));
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindowShown() == nullptr; }, 5000)) << "the hint stayed";
  // Its time runs from its showing, which this test may have seen late.
  const DWORD hidden = GetTickCount();
  EXPECT_GE(hidden - moved, DWORD{Pause + HidePause - 20}) << "the hint went before its time";
  // Resting on the same control brings no second hint, however long.
  EXPECT_FALSE(PumpUntil([] { return Application->HintWindowShown() != nullptr; }, 2 * Pause))
      << "a second hint came " << GetTickCount() - hidden << " ms after the first went";
}

TEST_F(HintManager, ADragThatStartsEndsTheHintShown) {
  PostMouseMove(Control, {5, 5});
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindowShown() != nullptr; }, 2000));
  Control->BeginDrag(true);
  ASSERT_TRUE(Control->Dragging());
  EXPECT_EQ(Application->HintWindowShown(), nullptr);
  Control->EndDrag(false);
  EXPECT_FALSE(Control->Dragging());
}

TEST_F(HintManager, TheControlShapesOrRefusesItsHint) {
  int asked = 0;
  bool refuse = true;
  Control->WindowProc = [&, old = Control->WindowProc](TMessage& m) {
    if (m.Msg == CM_HINTSHOW) {
      ++asked;
      auto* info = reinterpret_cast<THintInfo*>(m.LParam);
      EXPECT_EQ(info->HintControl, Control);
      EXPECT_EQ(info->CursorPos, Point(5, 5));
      info->HintStr = "Genesis 1:1";
      m.Result = refuse ? 1 : 0;
      return;
    }
    old(m);
  };
  PostMouseMove(Control, {5, 5});
  ASSERT_TRUE(PumpUntil([&] { return asked == 1; }, 2000));
  PumpMessages();
  EXPECT_EQ(Application->HintWindowShown(), nullptr);

  refuse = false;
  Application->CancelHint();
  PostMouseMove(Control, {5, 5});
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindowShown() != nullptr; }, 2000));
  EXPECT_EQ(Application->HintWindowShown()->Text(), "Genesis 1:1");
  // A key press ends the hint at once.
  PostKey(Control, VK_SPACE);
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindowShown() == nullptr; }, 500));
}

// A hint in letters the code page lacks (a Greek or Hebrew module title)
// reaches the application's hint and the tip whole, also when the control
// adds to the hint as it shows (a toolbar its key); the tip draws those
// letters, not the marks the code page makes of them.
TEST_F(HintManager, GreekAndHebrewHintsReachTheTipWhole) {
  const struct {
    const wchar_t* Title;
    const char* Added;
    const char* Picture;
  } cases[] = {
      {L"\x1F29 \x039A\x03B1\x03B9\x03BD\x1F74 \x0394\x03B9\x03B1\x03B8\x03AE\x03BA\x03B7", "", "hint-greek"},
      {L"\x05EA\x05BC\x05D5\x05B9\x05E8\x05B8\x05D4 \x05E0\x05B0\x05D1\x05B4\x05D9\x05D0\x05B4\x05D9\x05DD", " (Alt+2)",
       "hint-hebrew"},
  };
  std::string added;
  Control->WindowProc = [&, old = Control->WindowProc](TMessage& m) {
    old(m);
    if (m.Msg == CM_HINTSHOW) reinterpret_cast<THintInfo*>(m.LParam)->HintStr += added;
  };
  for (const auto& c : cases) {
    const std::wstring title = c.Title;
    SCOPED_TRACE(c.Picture);
    added = c.Added;
    Control->SetHintW(title + L"|" + title + L" (long)");
    Application->CancelHint();
    Application->ActivateHint(Control->ClientToScreen({5, 5}));
    EXPECT_EQ(Application->HintW(), title + L" (long)");
    THintWindow* hint = Application->HintWindowShown();
    ASSERT_NE(hint, nullptr);
    wchar_t text[128] = {};
    GetWindowTextW(hint->Handle(), text, 128);
    const std::wstring expected = title + AnsiToWide(c.Added);
    EXPECT_EQ(std::wstring(text), expected) << "the tip said \"" << WideToUtf8(text) << "\"";
    std::unique_ptr<TBitmap> whole = PaintControlToBitmap(hint);
    SaveTestArtifact(*whole, c.Picture);
    hint->SetText(WideToAnsi(expected));
    std::unique_ptr<TBitmap> marks = PaintControlToBitmap(hint);
    ASSERT_EQ(whole->Width(), marks->Width());
    int differ = 0;
    for (int y = 0; y < whole->Height(); ++y)
      for (int x = 0; x < whole->Width(); ++x) differ += BitmapPixel(*whole, x, y) != BitmapPixel(*marks, x, y);
    EXPECT_GT(differ, 20) << "the tip drew the code page's marks";
    // Hebrew points are drawn: the title without them draws other ink.
    std::wstring bare;
    for (wchar_t ch : expected)
      if (ch < 0x0591 || ch > 0x05C7) bare += ch;
    if (bare == expected) continue;
    hint->SetTextW(bare);
    std::unique_ptr<TBitmap> unpointed = PaintControlToBitmap(hint);
    int points = 0;
    for (int y = 0; y < whole->Height(); ++y)
      for (int x = 0; x < whole->Width(); ++x) points += BitmapPixel(*whole, x, y) != BitmapPixel(*unpointed, x, y);
    // Unshaped, the plain call lost them all (two pixels differed); the
    // tip's small face gives each point one or two pixels.
    EXPECT_GT(points, 5) << "the tip drew no vowel points";
  }
}

TEST_F(HintManager, NoHintWithoutShowHint) {
  Control->SetShowHint(false);
  PostMouseMove(Control, {5, 5});
  EXPECT_FALSE(PumpUntil([] { return Application->HintWindowShown() != nullptr; }, 150));
}

// A hint window that logs its end and, as it goes, asks the application to
// hide its hint, as the messages of a closing window may.
class TLoggingHintWindow : public THintWindow {
public:
  explicit TLoggingHintWindow(std::vector<std::string>* log) : THintWindow(nullptr), Log(log) {}
  ~TLoggingHintWindow() override {
    Log->push_back("hint window freed");
    Application->HideHint();
  }
  std::vector<std::string>* Log;
};

std::vector<std::string>* HintLog = nullptr;
THintWindow* NewLoggingHintWindow() { return new TLoggingHintWindow(HintLog); }

TEST_F(HintManager, AHintShowingWhenTheRunEndsIsFreedOnceBeforeTheUnitsEnd) {
  std::vector<std::string> log;
  HintLog = &log;
  THintWindowClass savedClass = Application->HintWindowClass;
  Application->HintWindowClass = NewLoggingHintWindow;
  TUnitRegistry units;
  units.Add({"Recorder", ulUserInterface, [&] { log.push_back("unit started"); },
             [&] { log.push_back("unit finalised"); }});
  int exitCode = Application->RunUnits(units, [&] {
    Application->ActivateHint(Control->ClientToScreen({5, 5}));
    log.push_back(Application->HintWindowShown() ? "hint shown" : "no hint");
    return 3;
  });
  Application->HintWindowClass = savedClass;
  HintLog = nullptr;
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(Application->HintWindowShown(), nullptr);
  const std::vector<std::string> expected{"unit started", "hint shown", "hint window freed", "unit finalised"};
  EXPECT_EQ(log, expected);
}

// A hint window whose showing asks for the hint to hide, as a message sent
// while it shows may; the log is not the window's own, so that it can be read
// however the window ended.
std::vector<std::string> ShowingLog;
class THidingHintWindow : public THintWindow {
public:
  THidingHintWindow() : THintWindow(nullptr) {}
  ~THidingHintWindow() override { ShowingLog.push_back("freed"); }
  void ActivateHint(TRect r, const std::string& hint) override {
    Application->HideHint();
    THintWindow::ActivateHint(r, hint);
    ShowingLog.push_back(Active() ? "shown" : "not shown");
  }
};
THintWindow* NewHidingHintWindow() { return new THidingHintWindow; }

TEST_F(HintManager, AHintHiddenWhileItShowsEndsAfterItsShowing) {
  ShowingLog.clear();
  THintWindowClass savedClass = Application->HintWindowClass;
  Application->HintWindowClass = NewHidingHintWindow;
  Application->ActivateHint(Control->ClientToScreen({5, 5}));
  Application->HintWindowClass = savedClass;
  EXPECT_EQ(Application->HintWindowShown(), nullptr);
  const std::vector<std::string> expected{"shown", "freed"};
  EXPECT_EQ(ShowingLog, expected);
}

} // namespace
