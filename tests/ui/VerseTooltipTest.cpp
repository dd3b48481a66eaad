// The tip window: where it goes, what it shows (read back from its viewer),
// when it hides itself, and that a control freed under it harms nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/Win.h"
#include "core/text/Highlights.h"
#include "tests/GuiTesting.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "themes/CbxShadows.h"
#include "ui/bibleview/VerseTooltip.h"

namespace {

TEST(VerseTooltipPlace, BelowRightOfTheMouseAndKeptInsideTheScreen) {
  struct Case {
    TPoint mouse;
    int height;
    TTipPlace expected;
  };
  const TRect screen{0, 0, 1280, 1024};
  const Case cases[] = {
      {{100, 100}, 80, {110, 115, 80}},
      {{1000, 100}, 80, {853, 115, 80}},    // would cross the right edge: ends at it
      {{100, 1000}, 80, {110, 944, 80}},    // would cross the bottom: ends at it
      {{1270, 1020}, 80, {853, 944, 80}},   // both
      {{100, 100}, 1014, {110, 10, 1014}},  // exactly the screen less 10: kept, up to end at the bottom
      {{100, 100}, 1015, {110, 5, 1014}},   // higher: cut, 5 below the top
      {{100, 600}, 3000, {110, 5, 1014}},
  };
  for (const Case& c : cases) {
    const TTipPlace p = TToolTipForm::PlaceTip(c.mouse, 427, c.height, screen);
    EXPECT_EQ(p.Left, c.expected.Left) << c.mouse.X << "," << c.mouse.Y << " h " << c.height;
    EXPECT_EQ(p.Top, c.expected.Top) << c.mouse.X << "," << c.mouse.Y << " h " << c.height;
    EXPECT_EQ(p.Height, c.expected.Height) << c.mouse.X << "," << c.mouse.Y << " h " << c.height;
  }
}

class VerseTooltip : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Form->SetBounds(50, 50, 400, 300);
    Panel = new TPanel(Form);
    Panel->SetParent(Form);
    Panel->SetBounds(10, 10, 200, 100);
    Panel->HandleNeeded();
    // Shown, as the reader's controls are: the tip follows only a control on the screen.
    Form->Show();
    Tip = new TToolTipForm(nullptr);
    Tip->CursorPos = [this] { return Mouse; };
    Mouse = Panel->ClientToScreen(TPoint{20, 20});
  }
  void TearDown() override {
    delete Tip;
    TGuiTest::TearDown();
  }
  bool Shown() const { return Tip->HandleAllocated() && IsWindowVisible(Tip->Handle()); }
  std::wstring ShownText() const {
    Tip->html->SetNoSelect(false);
    Tip->html->SelectAll();
    std::wstring text = Tip->html->SelText();
    Tip->html->SetNoSelect(true);
    return text;
  }
  TPanel* Panel = nullptr;
  TToolTipForm* Tip = nullptr;
  TPoint Mouse;
};

const char* const Verse = "<body background=\"_body_img.bmp\"><b>John 3:16</b> For God so loved the world</body>";

TEST_F(VerseTooltip, ShowsTheTextBelowRightOfTheMouseAndHidesWhenTheMouseLeaves) {
  Tip->ShowTip(std::string("  ") + Verse + "\r\n", Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Tip->TipText(), Verse);
  const std::wstring text = ShownText();
  EXPECT_NE(text.find(L"John 3:16"), std::wstring::npos);
  EXPECT_NE(text.find(L"For God so loved the world"), std::wstring::npos);
  // The window's own text is the tip's plain text (what another program can read).
  wchar_t caption[512] = {};
  GetWindowTextW(Tip->Handle(), caption, 512);
  EXPECT_EQ(std::wstring(caption), text);
  RECT r{};
  GetWindowRect(Tip->Handle(), &r);
  EXPECT_EQ(r.left, Mouse.X + 10);
  EXPECT_EQ(r.top, Mouse.Y + 15);
  // Sized to its content: one line, well under the screen.
  EXPECT_GT(r.bottom - r.top, 10);
  EXPECT_LT(r.bottom - r.top, 80);
  EXPECT_NE(Tip->Shadows(), nullptr);
  EXPECT_EQ(Tip->CachedBackgrounds(), 1);
  EXPECT_TRUE(Tip->timer->Enabled());
  // It never takes the activation.
  EXPECT_NE(GetForegroundWindow(), Tip->Handle());

  // The same text again, the mouse elsewhere on the control (above the tip): it stays.
  Mouse = Panel->ClientToScreen(TPoint{120, 30});
  Tip->ShowTip(Verse, Panel, DEFAULT_CHARSET);
  Tip->timerTimer(Tip->timer);
  RECT same{};
  GetWindowRect(Tip->Handle(), &same);
  EXPECT_EQ(same.left, r.left);
  EXPECT_EQ(same.top, r.top);
  EXPECT_TRUE(Shown());

  // The mouse leaves the control: the next tick hides it.
  Mouse = Panel->ClientToScreen(TPoint{300, 20});
  Tip->timerTimer(Tip->timer);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(Tip->timer->Enabled());
  EXPECT_EQ(Tip->Shadows(), nullptr);
}

TEST_F(VerseTooltip, TheMouseInTheTipHidesItAndAnEmptyTextClearsIt) {
  Tip->ShowTip(Verse, Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  RECT r{};
  GetWindowRect(Tip->Handle(), &r);
  // Inside the control and the tip at once (they overlap here).
  Mouse = TPoint{r.left + 2, r.top + 2};
  Tip->timerTimer(Tip->timer);
  EXPECT_FALSE(Shown());

  Mouse = Panel->ClientToScreen(TPoint{20, 20});
  Tip->ShowTip("<p>Genesis 1:1</p>", Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  Tip->ShowTip("   ", Panel, DEFAULT_CHARSET);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Tip->TipText(), "");
  EXPECT_EQ(GetWindowTextLengthW(Tip->Handle()), 0);
  EXPECT_EQ(Tip->Shadows(), nullptr);
  // A system colour change empties the background cache.
  Tip->Perform(CM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(Tip->CachedBackgrounds(), 0);
}

// The next tip takes the shadow windows of the last one, moved round it.
TEST_F(VerseTooltip, ANewTipKeepsTheShadowWindowsOfTheLastOne) {
  Tip->ShowTip(Verse, Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  ASSERT_NE(Tip->Shadows(), nullptr);
  const HWND right = Tip->Shadows()->Shadow(0)->Handle(), below = Tip->Shadows()->Shadow(1)->Handle();
  Tip->ShowTip("", Panel, DEFAULT_CHARSET);
  EXPECT_EQ(Tip->Shadows(), nullptr);
  EXPECT_FALSE(IsWindowVisible(right));
  EXPECT_FALSE(IsWindowVisible(below));
  Mouse = Panel->ClientToScreen(TPoint{60, 80});
  Tip->ShowTip(std::string(Verse) + "<p>and a second paragraph</p>", Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  ASSERT_NE(Tip->Shadows(), nullptr);
  EXPECT_EQ(Tip->Shadows()->Shadow(0)->Handle(), right);
  EXPECT_EQ(Tip->Shadows()->Shadow(1)->Handle(), below);
  EXPECT_TRUE(IsWindowVisible(right));
  // Round the tip's client area, as new ones would stand.
  RECT client{};
  GetClientRect(Tip->Handle(), &client);
  MapWindowPoints(Tip->Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  RECT r{};
  GetWindowRect(right, &r);
  EXPECT_EQ(r.left, client.right);
  EXPECT_EQ(r.bottom, client.bottom);
  GetWindowRect(below, &r);
  EXPECT_EQ(r.top, client.bottom);
  EXPECT_EQ(r.right, client.right + 8);
}

TEST_F(VerseTooltip, AControlFreedWhileTheTipShowsOnlyHidesIt) {
  Tip->ShowTip(Verse, Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  delete Panel;
  Panel = nullptr;
  Tip->timerTimer(Tip->timer);
  EXPECT_FALSE(Shown());
}

// A dialog closed with a key while the mouse rests on its preview: the
// tip goes with it, though the mouse is still where the preview was.
TEST_F(VerseTooltip, AControlHiddenUnderTheRestingMouseHidesItsTip) {
  Tip->ShowTip(Verse, Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  Panel->SetVisible(false);
  Tip->timerTimer(Tip->timer);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(Tip->timer->Enabled());
}

TEST_F(VerseTooltip, ATextHigherThanTheScreenIsCutToItAndPlacedAtTheTop) {
  std::string tall = "<body>";
  for (int i = 0; i < 400; ++i) tall += "<p>Line " + std::to_string(i) + "</p>";
  tall += "</body>";
  Tip->ShowTip(tall, Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  RECT r{};
  GetWindowRect(Tip->Handle(), &r);
  const TRect screen = Screen->DesktopRect();
  EXPECT_EQ(r.bottom - r.top, screen.Height() - 10);
  EXPECT_EQ(r.top, screen.Top + 5);
}

// The background runs top to bottom across the tip: each row of its dark top
// band and of the light rows under the text is one colour from the tip's
// left edge to far past where a picture narrower than the tip would end,
// with no seam and no bare stretch.
TEST_F(VerseTooltip, TheBackgroundGradientSpansTheWholeWidth) {
  Tip->ShowTip(Verse, Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Tip);
  const int width = Tip->html->Width(), height = Tip->html->Height();
  ASSERT_GT(width, 300);
  const int across = 300;
  RECT window{};
  GetWindowRect(Tip->Handle(), &window);
  const TPoint origin = Tip->html->ClientToScreen(TPoint{0, 0});
  const int dx = origin.X - window.left, dy = origin.Y - window.top;
  // The viewer's last rows may lie under the tip's border.
  const int bottom = std::min(height, picture->Height() - dy) - 1;
  for (int y : {0, 2, bottom - 2, bottom}) {
    const TColor first = BitmapPixel(*picture, dx, dy + y);
    for (int x = 1; x < across; ++x)
      ASSERT_EQ(BitmapPixel(*picture, dx + x, dy + y), first) << "at " << x << ", " << y;
  }
  // A gradient: the band is darker than the rows under the text.
  EXPECT_LT(BitmapPixel(*picture, dx, dy) & 0xFF, BitmapPixel(*picture, dx, dy + bottom) & 0xFF);
}

// A verse whose search hit stands on its first line: the lines it wraps to
// after the hit lie on the tip's colour ramp like the rest, with no white
// band under their words.
TEST_F(VerseTooltip, TheLinesAfterASearchHitLieOnTheTipsRamp) {
  const std::string verse =
      "And the men are shepherds, for their trade hath been to feed cattle; and they have brought their flocks, "
      "and their herds, and all that they have.";
  const size_t hit = verse.find("shepherds");
  const std::string marked = HtmlFmt::MarkHit(verse, static_cast<int>(hit), static_cast<int>(hit + 9), 65535);
  Tip->ShowTip("<html><head><style>body{line-height:1.4}</style></head><body background=\"_body_img.bmp\" "
               "marginheight=8 marginwidth=4><div align=center><b>Genesis 46:32</b></div>" +
                   marked + "</body></html>",
               Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  PumpMessages();
  ASSERT_GT(Tip->html->DocHeight(), 60) << "the verse needs three lines or more";
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Tip);
  SaveTestArtifact(*picture, "verse-tooltip-hit");
  RECT window{};
  GetWindowRect(Tip->Handle(), &window);
  const TPoint origin = Tip->html->ClientToScreen(TPoint{0, 0});
  const TRect page{origin.X - window.left, origin.Y - window.top,
                   std::min<int>(origin.X - window.left + Tip->html->Width(), picture->Width()),
                   std::min<int>(origin.Y - window.top + Tip->html->Height(), picture->Height())};
  // The ramp stays at luminance 245 or darker: white is no colour of the tip's.
  EXPECT_TRUE(ColorBox(*picture, page, clWhite).IsEmpty()) << "white under the words at " << [&] {
    const TRect r = ColorBox(*picture, page, clWhite);
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  }();
}

TEST_F(VerseTooltip, PictureOfATip) {
  Tip->ShowTip("<body background=\"_body_img.bmp\"><b>Psalms 23:4</b> Yea, though I walk through the valley of the "
               "shadow of death, I will fear no evil: for thou art with me; thy rod and thy staff they comfort me.</body>",
               Panel, DEFAULT_CHARSET);
  ASSERT_TRUE(Shown());
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Tip);
  SaveTestArtifact(*picture, "verse-tooltip");
}

} // namespace
