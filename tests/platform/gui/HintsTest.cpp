#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Hints.h"
#include "platform/gui/ScreenFonts.h"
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

// ---- The tip window's size and drawing ------------------------------------------------------

// Pixels of a picture that are not the background: the text's ink.
int InkCount(TBitmap& picture, TColor background) {
  int ink = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) ink += BitmapPixel(picture, x, y) != background;
  return ink;
}

// The bounding box of the pixels where two pictures of one size differ,
// or where the first is not the background when no second is given.
TRect InkBox(TBitmap& picture, TColor background, TBitmap* other = nullptr) {
  TRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor c = BitmapPixel(picture, x, y);
      if (other ? c == BitmapPixel(*other, x, y) : c == background) continue;
      box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
    }
  return box.Left == INT_MAX ? TRect{} : box;
}

std::string Describe(const TRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ") - (" + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom) + ")";
}

// The test's own drawing of text on one line in the tip's font and in the
// face the system picks for its letters, black on white.
std::unique_ptr<TBitmap> DrawnAlone(const std::wstring& text) {
  auto picture = std::make_unique<TBitmap>();
  picture->SetPixelFormat(pf32bit);
  picture->SetSize(3000, 100);
  picture->Canvas()->Brush()->SetColor(clWhite);
  picture->Canvas()->FillRect(Rect(0, 0, 3000, 100));
  HDC dc = picture->Canvas()->Handle();
  HGDIOBJ old = SelectObject(dc, Screen->HintFont()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  {
    const TTextFaceScope face(dc, text);
    RECT r{10, 10, 2990, 90};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  return picture;
}

class HintWindowSize : public TGuiTest {
protected:
  // A tip for text, sized by its own measure; painted hidden, so that no
  // window shows over what other test programs read from the screen.
  std::unique_ptr<THintWindow> Tip(const std::wstring& text, int maxWidth) {
    std::unique_ptr<THintWindow> tip(NewHintWindow());
    const TRect r = tip->CalcHintRectW(maxWidth, text, nullptr);
    tip->SetTextW(text);
    tip->SetBounds(20, 20, r.Width(), r.Height());
    return tip;
  }
};

// The tip is as big as its text draws, in any script and on two lines: at
// its own size it shows every pixel of ink it shows when much bigger, the
// ink keeps off its edges, and the last character (")" of the key, the
// last letter of the second line) is drawn inside it.
TEST_F(HintWindowSize, TheTipShowsAllOfItsTextWithAirAround) {
  const struct {
    const wchar_t* Text;
    const char* Picture;
  } cases[] = {
      {L"Open the book (Alt+4)", nullptr},
      {L"Caf\u00E9, \u00FCber, Stra\u00DFe, \u00C5ngstr\u00F6m (Alt+4)", nullptr},
      {L"\u1F29 \u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7 (Alt+4)", nullptr},
      {L"\u05EA\u05BC\u05D5\u05B9\u05E8\u05B8\u05D4 \u05E0\u05B0\u05D1\u05B4\u05D9\u05D0\u05B4\u05D9\u05DD (Alt+4)",
       nullptr},
      {L"King James Version (Alt+1)\r(Old and New Testaments)", nullptr},
      // The Hebrew module's tab: its title, its key, and what it holds.
      {L"\u05DB\u05BC\u05B0\u05EA\u05B4\u05D1\u05B5\u05D9 \u05D4\u05B7\u05E7\u05BC\u05B9\u05D3\u05B6\u05E9\u05C1 "
       L"(Alt+4)\r(Old Testament only)",
       "hint-hebrew-tab"},
  };
  for (const auto& c : cases) {
    const std::wstring text = c.Text;
    SCOPED_TRACE(WideToUtf8(text));
    std::unique_ptr<THintWindow> tip = Tip(text, Screen->Width());
    const TColor background = ColorToRGB(tip->Color());
    const int width = tip->ClientWidth(), height = tip->ClientHeight();
    std::unique_ptr<TBitmap> own = PaintControlToBitmap(tip.get());
    if (c.Picture) SaveTestArtifact(*own, c.Picture);
    const TRect ownInk = InkBox(*own, background);
    ASSERT_FALSE(ownInk.IsEmpty()) << "the tip drew nothing";
    // Much bigger, the same lines: no ink beyond the tip's own size.
    tip->SetBounds(tip->Left(), tip->Top(), tip->Width() + 40, tip->Height() + 40);
    std::unique_ptr<TBitmap> big = PaintControlToBitmap(tip.get());
    const TRect bigInk = InkBox(*big, background);
    const TRect inside{1, 1, width - 1, height - 1};
    EXPECT_TRUE(bigInk.Left >= inside.Left && bigInk.Top >= inside.Top && bigInk.Right <= inside.Right &&
                bigInk.Bottom <= inside.Bottom)
        << "the text's ink " << Describe(bigInk) << " does not fit in the tip's " << width << " x " << height
        << " pixels with air around";
    EXPECT_EQ(InkCount(*own, background), InkCount(*big, background)) << "the tip at its size cut its text";
    // The last character: where the text without it draws otherwise.
    tip->SetTextW(text.substr(0, text.size() - 1));
    std::unique_ptr<TBitmap> shorter = PaintControlToBitmap(tip.get());
    const TRect last = InkBox(*big, background, shorter.get());
    ASSERT_FALSE(last.IsEmpty()) << "the last character drew nothing";
    EXPECT_TRUE(last.Right <= width && last.Bottom <= height)
        << "the last character's ink " << Describe(last) << " lies outside the tip's " << width << " x " << height;
  }
}

// A hint longer than its tip may be wide breaks between words into lines
// that the tip shows whole, also where the system shapes its letters
// (combining Greek accents, pointed Hebrew).
TEST_F(HintWindowSize, ALongHintWrapsAtTheTipsWidthAndShowsEveryWord) {
  const struct {
    const wchar_t* Text;
    const char* Picture;
  } cases[] = {
      {L"\u0395\u0313\u03BD \u03B1\u0313\u03C1\u03C7\u03B7\u0342\u0345 \u03B7\u0313\u0342\u03BD \u03BF\u0314 "
       L"\u03BB\u03BF\u0301\u03B3\u03BF\u03C2, \u03BA\u03B1\u03B9\u0300 \u03BF\u0314 \u03BB\u03BF\u0301\u03B3\u03BF\u03C2 "
       L"\u03B7\u0313\u0342\u03BD \u03C0\u03C1\u03BF\u0300\u03C2 \u03C4\u03BF\u0300\u03BD \u03B8\u03B5\u03BF\u0301\u03BD",
       "hint-greek-wrapped"},
      {L"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA \u05D1\u05BC\u05B8\u05E8\u05B8\u05D0 "
       L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD \u05D0\u05B5\u05EA \u05D4\u05B7\u05E9\u05BC\u05C1\u05B8\u05DE\u05B7\u05D9\u05B4\u05DD "
       L"\u05D5\u05B0\u05D0\u05B5\u05EA \u05D4\u05B8\u05D0\u05B8\u05E8\u05B6\u05E5",
       "hint-hebrew-wrapped"},
  };
  for (const auto& c : cases) {
    const std::wstring text = c.Text;
    SCOPED_TRACE(c.Picture);
    std::unique_ptr<TBitmap> alone = DrawnAlone(text);
    const TRect aloneInk = InkBox(*alone, clWhite);
    ASSERT_FALSE(aloneInk.IsEmpty());
    // A third of the text's width: three lines or so.
    const int maxWidth = aloneInk.Width() / 3 + 12;
    std::unique_ptr<THintWindow> tip = Tip(text, maxWidth);
    EXPECT_LE(tip->Width(), maxWidth) << "the tip is wider than it may be";
    std::unique_ptr<TBitmap> shown = PaintControlToBitmap(tip.get());
    SaveTestArtifact(*shown, c.Picture);
    const TColor background = ColorToRGB(tip->Color());
    const TRect ink = InkBox(*shown, background);
    EXPECT_GT(ink.Height(), aloneInk.Height() * 3 / 2) << "the hint was not broken into lines: its ink is "
                                                   << Describe(ink) << ", one line's " << aloneInk.Height() << " high";
    // Every word drawn: as much ink as the whole text on one line, give or
    // take the marks the two drawings set apart or together.
    const int tipInk = InkCount(*shown, background), lineInk = InkCount(*alone, clWhite);
    EXPECT_GT(tipInk, lineInk * 85 / 100) << "the tip drew " << tipInk << " pixels of ink, the text on one line "
                                          << lineInk;
    EXPECT_LT(tipInk, lineInk * 115 / 100) << "the tip drew " << tipInk << " pixels of ink, the text on one line "
                                           << lineInk;
  }
}

} // namespace
