// The viewer control driven by messages through the window fixture: the
// reading place through relayouts and reloads, scrolling by bar, keys and
// wheel, the scroll-bar decisions, hover and click on links, selection and
// copy, the paint hook, file loads and the history.
#include <windows.h>

#include <limits>
#include <map>

#include "html/HtPanels.h"
#include "html/HtView.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Files.h"
#include "platform/gui/Clipboard.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/html/HtImageFixtures.h"
#include "tests/html/HtViewTesting.h"

namespace {

// Drives a viewer in a real window: pages come from strings or temporary files, input is posted to
// the viewer or its panel, and results are read from properties, layout, events or painted pixels.
// Posted input waits in the queue, so tests pump messages before they check what it did. Two
// helpers build long pages of known structure, and the fixture leads from a text to its display
// position and on to a panel point for the mouse. Two viewer subclasses hook into painting, one to
// draw over the page and one to record what is repainted.
std::string Rows(int n) {
  std::string s = "<body marginwidth=0 marginheight=0><table cellspacing=0 cellpadding=0>";
  for (int i = 1; i <= n; ++i)
    s += "<tr><td valign=top><a name=v_" + std::to_string(i) + ">" + std::to_string(i) +
         "</a><td>In the beginning God created the heaven and the earth, verse " + std::to_string(i) + ".";
  return s + "</table>";
}

// Paragraphs without margins, numbered from 0. The body tag in front is 35 characters long;
// callers that join such pages or give a body tag of their own cut it off first.
std::string Paragraphs(int n) {
  std::string s = "<body marginwidth=0 marginheight=0>";
  for (int i = 0; i < n; ++i) s += "<p style='margin:0'>paragraph " + std::to_string(i) + "</p>";
  return s;
}

// Packs a point as mouse messages carry it: x in the low word, y in the high word.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

} // namespace

class ViewTest : public THtViewTest {
protected:
  // Panel point of a display position (in its character's left half).
  TPoint PointOf(int pos) {
    int x = 0, y = 0;
    View->DisplayPosToPoint(pos, x, y);
    // DisplayPosToPoint gives document coordinates, so ViewTop is taken off to get the row in the
    // panel. The 2 and 4 pixels lead from the character's corner into the character, so the point
    // is not on an edge.
    return TPoint(x + 2, y + 4 - View->Document().ViewTop);
  }
  // Gives the display position of the first section text that contains the words. The search stays
  // inside one section, so words that run over a paragraph end are not found and give -1.
  int PosOf(const std::wstring& text) {
    std::wstring all = View->Layout().TextBetween(0, View->Layout().PosCount());
    // Display positions count no line ends; TextBetween adds them.
    int pos = 0;
    for (const TSection* s : View->Layout().Sections()) {
      size_t i = s->Buff.find(text);
      // The index inside the section's text is added to the section's first display position, as
      // positions run through the whole document.
      if (i != std::wstring::npos) return View->Layout().BoxOf(s)->FirstPos + static_cast<int>(i);
      pos += static_cast<int>(s->Buff.size());
    }
    return -1;
  }
  void Post(UINT msg, WPARAM w, TPoint p) { PostMessageW(View->PaintPanel()->Handle(), msg, w, At(p.X, p.Y)); }
};

TEST_F(ViewTest, ReadingPlaceSurvivesRelayout) {
  View->LoadFromString(Rows(150));
  struct TCase {
    int Verse, OldWidth, NewWidth;
  } cases[] = {{40, 400, 250}, {100, 400, 600}, {1, 300, 200}, {75, 250, 390}};
  for (const TCase& c : cases) {
    View->SetWidth(c.OldWidth);
    std::string name = "v_" + std::to_string(c.Verse);
    ASSERT_TRUE(View->ScrollToAnchor(name)) << name;
    // AnchorY is asked with the name in upper case, while ScrollToAnchor above takes it as the
    // page writes it.
    int before = View->Layout().AnchorY("V_" + std::to_string(c.Verse)) - View->VScrollPosition();
    View->SetWidth(c.NewWidth);
    int after = View->Layout().AnchorY("V_" + std::to_string(c.Verse)) - View->VScrollPosition();
    // At the very end of the page the scroll position cannot go far enough to keep the verse at
    // its height, so the comparison is made only where there is room left below.
    if (View->VScrollPosition() < View->VScrollRange()) {
      EXPECT_NEAR(after, before, 1) << name;
    }
  }
  // A place taken from a longer page leaves a shorter page where it is.
  ASSERT_TRUE(View->ScrollToAnchor("v_140"));
  int longPlace = View->DocumentPosition();
  // Five verses have no counterpart for a place near verse 140, so setting it must not move the
  // view.
  View->LoadFromString(Rows(5));
  int top = View->VScrollPosition();
  View->SetDocumentPosition(longPlace);
  EXPECT_EQ(View->VScrollPosition(), top);
}

TEST_F(ViewTest, DocumentPositionNeverWraps) {
  // One section far taller than 65535 pixels above the place.
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='height:70000px'>x</div>after");
  View->ScrollTo(69000);
  ASSERT_EQ(View->VScrollPosition(), 69000);
  // The place keeps at most 65535 pixels of offset into its section. A wrapped offset would lead
  // back to 69000 - 65536 = 3464, far below the limit checked after the return.
  int place = View->DocumentPosition();
  View->ScrollTo(0);
  View->SetDocumentPosition(place);
  // The offset saturates: near the place, never 65536 pixels above it.
  EXPECT_GE(View->VScrollPosition(), 65535);
  // Round trips in the ordinary range are exact.
  View->LoadFromString(Paragraphs(200));
  View->ScrollTo(1234);
  place = View->DocumentPosition();
  View->ScrollTo(0);
  View->SetDocumentPosition(place);
  EXPECT_EQ(View->VScrollPosition(), 1234);
}

TEST_F(ViewTest, ReloadClampsTheScrollPosition) {
  View->LoadFromString(Paragraphs(300), "page.htm");
  // A request beyond the end is cut to the last scroll position, so kept holds the end of the long
  // page.
  View->ScrollTo(100000);
  ASSERT_GT(View->VScrollPosition(), 1000);
  int kept = View->VScrollPosition();
  View->LoadFromString(Paragraphs(30), "page.htm");
  EXPECT_LE(View->VScrollPosition(), std::max(0, View->VScrollRange()));
  // The document has its own copy of the scroll position, which must be cut together with the
  // bar's, or painting and mouse points would use a different place from the bar.
  EXPECT_EQ(View->Document().ViewTop, View->VScrollPosition());
  // The same page again keeps its place.
  View->LoadFromString(Paragraphs(300), "page.htm");
  View->ScrollTo(kept);
  // The name passed with the text tells whether this is the same page: the same name keeps the
  // place, and other.htm below starts at the top.
  View->LoadFromString(Paragraphs(300), "page.htm");
  EXPECT_EQ(View->VScrollPosition(), kept);
  // Another page starts at the top.
  View->LoadFromString(Paragraphs(300), "other.htm");
  EXPECT_EQ(View->VScrollPosition(), 0);
}

TEST_F(ViewTest, Scrolling) {
  View->LoadFromString(Paragraphs(100));
  int range = View->VScrollRange();
  ASSERT_GT(range, 0);
  // The last scroll position is the one that puts the end of the document at the bottom edge of
  // the panel.
  EXPECT_EQ(range, View->DocHeight() - View->PaintPanel()->Height());
  View->SetVScrollPosition(range + 500);
  EXPECT_EQ(View->VScrollPosition(), range);
  View->SetVScrollPosition(-5);
  EXPECT_EQ(View->VScrollPosition(), 0);
  // Keys.
  struct TKey {
    WORD Key;
    int From, To;
  } keys[] = {{VK_END, 0, range}, {VK_HOME, 50, 0}, {VK_DOWN, 0, 16}, {VK_UP, 40, 24},
              {VK_NEXT, 0, View->PaintPanel()->Height() - 16}, {VK_PRIOR, 20, 0}};
  // A page step is the panel's height less one line of 16 pixels, so one line stays in view. Page
  // up from 20 would go above the top and is cut to 0.
  for (const TKey& k : keys) {
    View->ScrollTo(k.From);
    PostKey(View, k.Key);
    EXPECT_TRUE(PumpUntil([&] { return View->VScrollPosition() == k.To; }, 1000)) << k.Key << " " << View->VScrollPosition();
  }
  // One wheel notch: 16 pixels per wheel line.
  View->ScrollTo(0);
  // The wheel distance travels in the high word of wParam, and a negative one scrolls down.
  PostMessageW(View->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  int lines = Mouse->WheelScrollLines();
  // Windows may be set to scroll by whole pages, which gives no positive line count; then half the
  // wheel distance, 60 pixels, is expected. With three lines per notch it is 48.
  int expected = lines > 0 ? 16 * lines : WHEEL_DELTA / 2;
  EXPECT_TRUE(PumpUntil([&] { return View->VScrollPosition() == expected; }, 1000)) << View->VScrollPosition();
  // The bar's own requests.
  View->ScrollTo(0);
  View->VerticalScroll(SB_LINEDOWN, 0);
  EXPECT_EQ(View->VScrollPosition(), 16);
  View->VerticalScroll(SB_BOTTOM, 0);
  EXPECT_EQ(View->VScrollPosition(), range);
  View->VerticalScroll(SB_THUMBTRACK, 77);
  EXPECT_EQ(View->VScrollPosition(), 77);
  // The bar's window shows the 32-bit values.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(View->VerticalBar()->Handle(), SB_CTL, &si));
  EXPECT_EQ(si.nPos, 77);
  // Windows lets a bar reach nMax - nPage + 1. With the document's height as nMax and the panel's
  // height plus 1 as nPage, that is the document's height less the panel's, the same as
  // VScrollRange.
  EXPECT_EQ(si.nMax, View->DocHeight());
  EXPECT_EQ(static_cast<int>(si.nPage), View->PaintPanel()->Height() + 1);
  // A short document stores 0 whatever is asked.
  View->LoadFromString("short");
  View->SetVScrollPosition(400);
  EXPECT_EQ(View->VScrollPosition(), 0);
}

// A mark painted over the bar stays until the bar draws itself again, so its
// pixels tell whether a change redrew it.
TEST_F(ViewTest, AHeldBarIsRedrawnOnceAndOnlyWhenItsValuesChanged) {
  View->LoadFromString(Rows(150));
  // The probe reads pixels from the bar's own window, which needs that window to be on the screen.
  Form->Show();
  PumpMessages();
  T32ScrollBar* bar = View->VerticalBar();
  ASSERT_TRUE(bar->Visible());
  const HWND wnd = bar->Handle();
  const COLORREF magenta = RGB(255, 0, 255);
  const auto mark = [&] {
    HDC dc = GetDC(wnd);
    // Painted straight on the window, behind the bar's back: no repaint is asked for, so the
    // colour stays until the bar draws itself.
    RECT r{};
    GetClientRect(wnd, &r);
    HBRUSH brush = CreateSolidBrush(magenta);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(wnd, dc);
  };
  // Probed inside the thumb, which every redraw paints.
  const auto marked = [&] {
    // Asked anew for every probe, because the thumb moves with the scroll position. OBJID_CLIENT
    // is used because the bar is a control with a window of its own.
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    GetScrollBarInfo(wnd, OBJID_CLIENT, &info);
    RECT r{};
    GetClientRect(wnd, &r);
    HDC dc = GetDC(wnd);
    const COLORREF c = GetPixel(dc, r.right / 2, (info.xyThumbTop + info.xyThumbBottom) / 2);
    ReleaseDC(wnd, dc);
    return c == magenta;
  };
  // Asks the window and not the viewer, so it shows whether a value got through to the bar while
  // its drawing was held.
  const auto windowPosition = [&] {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    GetScrollInfo(wnd, SB_CTL, &si);
    return si.nPos;
  };
  View->ScrollTo(400);
  PumpMessages();
  // Not held, a change is drawn at once: the probe sees redraws.
  mark();
  // Proves that the probe sees the mark; without this, a mark reported gone further down would
  // mean nothing.
  ASSERT_TRUE(marked());
  View->ScrollTo(200);
  ASSERT_FALSE(marked());

  // To the top and back, as a page reloaded at its place: never drawn, while
  // the window follows every value.
  mark();
  {
    // The hold lasts until the end of the block. At its release the bar is drawn if its values
    // differ from before; here they go from 200 to 0 and back to 200, so there is nothing to draw.
    T32ScrollBar::THeldRedraw held(bar);
    View->ScrollTo(0);
    EXPECT_EQ(windowPosition(), 0);
    View->ScrollTo(200);
  }
  // Gives a paint queued during the hold the chance to run, so that the mark is not found merely
  // because the check came too early.
  PumpMessages();
  EXPECT_TRUE(marked());
  EXPECT_EQ(windowPosition(), 200);

  // A real change, under nested holds: drawn at the last release only.
  mark();
  {
    T32ScrollBar::THeldRedraw outer(bar);
    {
      T32ScrollBar::THeldRedraw inner(bar);
      // The value has changed when the inner hold ends, but the outer one still stands, so the
      // mark must survive that release.
      View->ScrollTo(300);
    }
    EXPECT_TRUE(marked());
    View->ScrollTo(500);
    EXPECT_TRUE(marked());
  }
  // Checked without pumping: the last release draws at once and does not wait for a paint message.
  EXPECT_FALSE(marked());
  EXPECT_EQ(windowPosition(), 500);
}

TEST(ViewAutoScroll, StepsByTheMouseDistance) {
  // A viewer 300 pixels high; the middle button went down at 100.
  struct TCase {
    bool Selecting;
    int Y, Step;
  } cases[] = {
      {true, -20, -128}, {true, -16, -128}, {true, -15, -16}, {true, -5, -16}, {true, 0, -16},
      {true, 150, 0},    {true, 301, 16},   {true, 315, 16},  {true, 316, 128}, {true, 320, 128},
      {false, 100, 0},   {false, 80, 0},    {false, 79, -8},  {false, 40, -8},  {false, 39, -32},
      {false, 120, 0},   {false, 121, 8},   {false, 160, 8},  {false, 161, 32},
  };
  // While selecting, only leaving the panel counts: up to 15 pixels beyond an edge steps by 16,
  // further out by 128. Otherwise the distance from 100 counts: up to 20 pixels gives 0, up to 60
  // gives 8, more gives 32, with the sign of the direction.
  for (const TCase& c : cases)
    EXPECT_EQ(THtmlView::AutoScrollStep(c.Selecting, c.Y, 300, 100), c.Step) << c.Selecting << " " << c.Y;
}

TEST_F(ViewTest, TinySizesKeepTheViewSound) {
  View->LoadFromString(Rows(30));
  ASSERT_TRUE(View->ScrollToAnchor("v_20"));
  struct TCase {
    int W, H;
  } cases[] = {{0, 0}, {1, 1}, {3, 300}, {400, 1}, {20, 20}, {400, 300}};
  for (const TCase& c : cases) {
    // The sizes follow one another in the same view, so its place has to survive being squeezed to
    // nothing. The last row is the full size again, which the checks after the loop rely on.
    View->SetBounds(0, 0, c.W, c.H);
    EXPECT_GE(View->VScrollPosition(), 0) << c.W << "x" << c.H;
    EXPECT_LE(View->VScrollPosition(), std::max(0, View->VScrollRange())) << c.W << "x" << c.H;
    PumpMessages();
    // A panel without width or height has no pixels to make a bitmap of, so painting is left out
    // there.
    if (View->PaintPanel()->Width() > 0 && View->PaintPanel()->Height() > 0) PaintControlToBitmap(View->PaintPanel());
  }
  // Back at the full size, the verse is still in view.
  int top = View->Layout().AnchorY("V_20") - View->VScrollPosition();
  EXPECT_GE(top, -60);
  EXPECT_LT(top, View->PaintPanel()->Height());
}

TEST_F(ViewTest, OutOfRangeRequestsStayInTheDocument) {
  View->LoadFromString(Paragraphs(50));
  int n = View->Layout().PosCount();
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  // The extremes of int are joined by the values at the edge of the document: -1 lies just before
  // the first position, and n and n + 1 stand at and beyond the end.
  for (int v : {big, small, -1, n, n + 1}) {
    View->SetSelStart(v);
    // Start plus length would overflow an int here, as it would for n plus the greatest int.
    View->SetSelLength(big);
    std::wstring t = View->SelText();
    // SelText may be longer than the count of positions because line ends are added to it: 49
    // breaks of two characters make 98, which the 200 leaves room for.
    EXPECT_LE(static_cast<int>(t.size()), n + 200) << v;
    // The smallest int has no positive counterpart, so a length like this cannot simply be
    // negated.
    View->SetSelLength(small);
    t = View->SelText();
    EXPECT_LE(static_cast<int>(t.size()), n + 200) << v;
    int x = 0, y = 0;
    View->DisplayPosToPoint(v, x, y);
    // An arbitrary number is taken as a stored place here, so whatever section and offset it would
    // mean, the view has to stay inside the document.
    View->SetDocumentPosition(v);
    EXPECT_GE(View->VScrollPosition(), 0) << v;
    EXPECT_LE(View->VScrollPosition(), View->VScrollRange()) << v;
    View->ScrollTo(v);
    EXPECT_GE(View->VScrollPosition(), 0) << v;
    EXPECT_LE(View->VScrollPosition(), View->VScrollRange()) << v;
    View->VerticalScroll(SB_THUMBTRACK, v);
    EXPECT_GE(View->VScrollPosition(), 0) << v;
    EXPECT_LE(View->VScrollPosition(), View->VScrollRange()) << v;
    int st = 0, en = 0;
    std::wstring word;
    // The first call puts both coordinates out of range, the second only the height.
    View->WordAtPoint(v, v, st, en, word);
    View->WordAtPoint(5, v, st, en, word);
  }
  // A length beyond the int range selects to the end, never wraps.
  View->SetSelStart(1);
  View->SetSelLength(big);
  // Starting at 1 leaves out the first character, so the selection is not just the whole document.
  EXPECT_EQ(View->SelText(), View->Layout().TextBetween(1, n));
  View->SetSelStart(0);
  PaintControlToBitmap(View->PaintPanel());
}

TEST_F(ViewTest, HostilePagesInTheViewer) {
  auto repeat = [](const std::string& part, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += part;
    return out;
  };
  // Pages that go past some limit: a comment left open, a character number far beyond Unicode,
  // thousands of nested elements, spans and sizes too large for an int, one word of 20000 letters.
  // Reaching the end of the loop without a crash or a hang is a large part of the test.
  const std::vector<std::string> corpus = {
      "before<!-- never closed",
      "a &<b>b</b> c&#x1F600;&#99999999999;",
      "before" + repeat("<div>", 10000) + "deep" + repeat("</div>", 10000) + "after",
      repeat("<table><tr><td>", 3000) + "deep",
      "a<table><tr><td colspan=1e9 rowspan=2000000000>b</table>c<table width=300></table>",
      "<table width=1><tr><td><pre>" + repeat("x", 20000) + "</pre></table>",
      "a<img width=1e400 height=-1e400 src=x>b<hr width=1e400 size=1e400>c",
      repeat("<img align=left width=1 height=1 src=x>a ", 2000),
      "<div style='position:relative;top:-99999999px;left:99999999px'>far</div>",
      "<div style='margin-left:auto;margin-right:auto;width:99999999px'>wide</div>",
  };
  for (const std::string& html : corpus) {
    SCOPED_TRACE(html.substr(0, 60));
    View->LoadFromString(html);
    View->SelectAll();
    // The text shown comes from the source, so it cannot be much longer than it; the 100 leaves
    // room for line ends that are added.
    EXPECT_LE(View->SelText().size(), html.size() + 100);
    // The document's height is more than the last scroll position, so this asks for the end of the
    // page and relies on the cut.
    View->ScrollTo(View->DocHeight());
    EXPECT_GE(View->VScrollPosition(), 0);
    int place = View->DocumentPosition();
    View->SetWidth(250);
    // The place was taken at one width and is set after a relayout at another, before the page is
    // painted there.
    View->SetDocumentPosition(place);
    PaintControlToBitmap(View->PaintPanel());
    View->SetWidth(400);
  }
}

TEST_F(ViewTest, ScrollBarDecisions) {
  struct TCase {
    const char* Name;
    std::string Html;
    TScrollStyle Bars;
    ThtOptions Options;
    bool VVisible, VEnabled;
  } cases[] = {
      {"short page", "short", ssBoth, 0, false, true},
      {"long page", Paragraphs(100), ssBoth, 0, true, true},
      {"long page without bars", Paragraphs(100), ssNone, 0, false, true},
      {"always shown, short page", "short", ssBoth, htShowVScroll, true, false},
      {"always shown, long page", Paragraphs(100), ssVertical, htShowVScroll, true, true},
      // The panel is 298 pixels high inside the border: a page of that
      // height needs the bar, one a pixel shorter does not.
      {"exactly the panel's height", "<body marginheight=0><div style='height:298px'>x</div>", ssBoth, 0, true, true},
      {"a pixel shorter", "<body marginheight=0><div style='height:297px'>x</div>", ssBoth, 0, false, true},
  };
  for (const TCase& c : cases) {
    // Options and bars are set before the load, so the page is laid out under the row's own
    // settings and not those of the row before.
    View->SetHtOptions(c.Options);
    View->SetScrollBars(c.Bars);
    View->LoadFromString(c.Html);
    EXPECT_EQ(View->VerticalBar()->Visible(), c.VVisible) << c.Name;
    // A bar that is not shown has no state worth checking, so VEnabled counts only in rows where
    // the bar is visible.
    if (c.VVisible) {
      EXPECT_EQ(View->VerticalBar()->Enabled(), c.VEnabled) << c.Name;
    }
    // The viewer is 400 pixels wide and its border takes one pixel on either side, so a panel
    // without a bar has 398.
    int expectedWidth = 400 - 2 - (c.VVisible ? View->VerticalBar()->Width() : 0);
    EXPECT_EQ(View->PaintPanel()->Width(), expectedWidth) << c.Name;
  }
  // Nearly the panel's height, with a word wider than the panel: the
  // horizontal bar takes height, so both bars are shown.
  View->SetHtOptions(0);
  View->SetScrollBars(ssBoth);
  int bar = GetSystemMetrics(SM_CXVSCROLL);
  // With a bar of 17 pixels the block is 290 high: it fits the 298 of the panel, but not the 281
  // left once the horizontal bar is there. The 51 letters of 8 pixels make 408, wider than the
  // 398, and call for that bar.
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='height:" + std::to_string(298 - bar / 2) +
                       "px'>" + std::string(51, 'x') + "</div>");
  EXPECT_TRUE(View->VerticalBar()->Visible());
  EXPECT_TRUE(View->HorizontalBar()->Visible());
  EXPECT_EQ(View->PaintPanel()->Width(), 398 - bar);
  EXPECT_EQ(View->PaintPanel()->Height(), 298 - bar);
  // A short page of a long source is laid out beside the bar all the same
  // (once, instead of up to three times).
  View->SetHtOptions(0);
  View->SetScrollBars(ssBoth);
  for (bool longSource : {false, true}) {
    // The comment makes the source long while the page still shows one letter, so the length of
    // the source is the only difference between the two loads.
    View->LoadFromString("<body marginwidth=0><p align=right>x</p><!--" + std::string(longSource ? 10000 : 10, 'c') + "-->");
    const TSection* s = View->Layout().Sections().at(0);
    const LineRec& line = View->Layout().BoxOf(s)->Lines.at(0);
    // The paragraph is set to the right, so the left edge of its letter plus 8 pixels is the width
    // the page was laid out in.
    EXPECT_EQ(line.X + 8, 398 - (longSource ? View->VerticalBar()->Width() : 0)) << longSource;
  }
}

TEST_F(ViewTest, AnchorsByReference) {
  std::string page = Rows(60);
  struct TCase {
    std::string Reference;
    int Verse; // 0: the top
  } cases[] = {{"#v_10", 10}, {"#V_30", 30}, {"page.htm#v_59", 59}, {"#nowhere", 0}, {"", 0}};
  for (const TCase& c : cases) {
    View->ScrollTo(0);
    // The second argument may carry a page name, an anchor or both; what follows the # is looked
    // for in the new page, without regard to case.
    View->LoadFromString(page, c.Reference);
    // Verse 59 of 60 is so near the end that the view may not be able to bring it to the top; the
    // expected place is then the last scroll position.
    int expected = c.Verse ? std::min(View->Layout().AnchorY("V_" + std::to_string(c.Verse)), View->VScrollRange()) : 0;
    EXPECT_EQ(View->VScrollPosition(), expected) << c.Reference;
  }
}

TEST_F(ViewTest, HoverAndClickOnLinks) {
  View->SetHtOptions(htOverLinksActive);
  View->LoadFromString("<body marginwidth=0 marginheight=0>x <a href=#one>one <b>bold</b></a> <a href=#two>two</a> y"
                       "<p style='margin-top:400px'><a name=one>target one</a><a name=two>target two</a>");
  std::vector<std::string> covered;
  View->OnHotSpotCovered = [&](TObject*, const std::string& src) { covered.push_back(src); };
  std::vector<std::string> clicked;
  // Captured by reference, so the same handler first reports clicks as handled and later, when
  // this is set to false, leaves them to the viewer.
  bool handle = true;
  View->OnHotSpotClick = [&](TObject*, const std::string& src, bool& handled) {
    clicked.push_back(src);
    handled = handle;
  };
  PostMouseMove(View->PaintPanel(), PointOf(PosOf(L"one")));
  ASSERT_TRUE(PumpUntil([&] { return covered.size() == 1; }, 1000));
  EXPECT_EQ(covered[0], "#one");
  // Both runs of the link are highlighted, the next link is not.
  for (TFontObj* run : View->Document().LinkRuns)
    EXPECT_EQ(run->UnderMouse, run->LinkTarget.URL == "#one") << run->LinkTarget.URL;
  // The bold run is the same link: no new report.
  PostMouseMove(View->PaintPanel(), PointOf(PosOf(L"bold")));
  // Both moves are posted before anything is pumped. A second report for the bold run would come
  // first and put "#one" in covered[1], where "#two" is expected.
  PostMouseMove(View->PaintPanel(), PointOf(PosOf(L"two")));
  ASSERT_TRUE(PumpUntil([&] { return covered.size() >= 2; }, 1000));
  EXPECT_EQ(covered[1], "#two");
  // The mouse is not over the hidden panel: the hover timer reports leaving.
  EXPECT_TRUE(PumpUntil([&] { return covered.size() >= 3; }, 1000));
  if (covered.size() >= 3) {
    EXPECT_EQ(covered[2], "");
  }
  // A handled click changes nothing.
  int top = View->VScrollPosition();
  PostClick(View->PaintPanel(), PointOf(PosOf(L"two")));
  ASSERT_TRUE(PumpUntil([&] { return clicked.size() == 1; }, 1000));
  EXPECT_EQ(clicked[0], "#two");
  EXPECT_EQ(View->VScrollPosition(), top);
  // A link the host has handled itself is not noted as visited.
  EXPECT_TRUE(View->VisitedList().empty());
  // Not handled: the viewer goes to the anchor and notes it as visited.
  handle = false;
  PostClick(View->PaintPanel(), PointOf(PosOf(L"two")));
  ASSERT_TRUE(PumpUntil([&] { return clicked.size() == 2; }, 1000));
  // The anchor stands more than 400 pixels down, below the panel's height, so going to it has to
  // scroll.
  EXPECT_GT(View->VScrollPosition(), 0);
  EXPECT_FALSE(View->VisitedList().empty());
}

TEST_F(ViewTest, DragSelectsAndFollowsNoLink) {
  TInputLock lock;
  View->LoadFromString("<body marginwidth=0 marginheight=0><p>first paragraph<img src=x width=10 height=10>text<br>"
                       "broken</p><p>second <a href=#x>link</a></p>");
  int clicks = 0;
  View->OnHotSpotClick = [&](TObject*, const std::string&, bool& handled) {
    ++clicks;
    handled = true;
  };
  // Right to left: from the link back to "paragraph".
  TPoint from = PointOf(PosOf(L"link") + 2), to = PointOf(PosOf(L"paragraph"));
  // PointOf lands 2 pixels inside the p, so taking off 4 gives a point 2 pixels before it. That is
  // nearer to the start of the p than to the start of the blank, and the selection begins at the
  // p.
  to.X -= 4;
  Post(WM_LBUTTONDOWN, MK_LBUTTON, from);
  Post(WM_MOUSEMOVE, MK_LBUTTON, to);
  Post(WM_LBUTTONUP, 0, to);
  ASSERT_TRUE(PumpUntil([&] { return View->SelLength() != 0; }, 1000));
  PumpMessages();
  // The sign tells the direction: a drag towards the start of the text gives a negative length.
  EXPECT_LT(View->SelLength(), 0);
  // The picture between "paragraph" and "text" adds no character, while the line break and the
  // paragraph end each come out as a line end.
  EXPECT_EQ(View->SelText(), L"paragraphtext\r\nbroken\r\nsecond li");
  EXPECT_EQ(clicks, 0);
  // A selection ending on a link follows nothing either.
  Post(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(PosOf(L"second")));
  Post(WM_MOUSEMOVE, MK_LBUTTON, PointOf(PosOf(L"link") + 2));
  Post(WM_LBUTTONUP, 0, PointOf(PosOf(L"link") + 2));
  PumpUntil([&] { return View->SelLength() > 0; }, 1000);
  PumpMessages();
  // "second li" has 9 characters, and dragged forwards the length is positive.
  EXPECT_EQ(View->SelLength(), 9);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ViewTest, WordsSelectAllAndCopy) {
  View->LoadFromString("<body marginwidth=0 marginheight=0>un caf\xE9, ol\xE9"
                       "<table><tr><td>left cell<td>right cell</table>");
  int st = 0, en = 0;
  std::wstring word;
  TPoint p = PointOf(PosOf(L"caf") + 1);
  ASSERT_TRUE(View->WordAtPoint(p.X, p.Y, st, en, word));
  EXPECT_EQ(word, L"caf\xE9");
  // The two ends enclose the word from outside: they are 5 apart for a word of 4 letters.
  EXPECT_EQ(en - st - 1, 4);
  // Over a blank: no word.
  TPoint blank = PointOf(PosOf(L" caf"));
  EXPECT_FALSE(View->WordAtPoint(blank.X, blank.Y, st, en, word));
  EXPECT_TRUE(word.empty());
  // A double click selects the word without the comma.
  Post(WM_LBUTTONDOWN, MK_LBUTTON, p);
  Post(WM_LBUTTONUP, 0, p);
  // Windows sends the second press of a double click as this message in place of another
  // button-down, so the test posts the same four messages in that order.
  Post(WM_LBUTTONDBLCLK, MK_LBUTTON, p);
  Post(WM_LBUTTONUP, 0, p);
  ASSERT_TRUE(PumpUntil([&] { return View->SelText() == L"caf\xE9"; }, 1000)) << std::string(View->SelText().begin(), View->SelText().end());
  View->SelectAll();
  // The comma and the blank belong to the text, and the table's cells are set apart by line ends.
  EXPECT_EQ(View->SelText(), L"un caf\xE9, ol\xE9\r\nleft cell\r\nright cell");
  View->CopyToClipboard();
  EXPECT_EQ(Clipboard().GetTextW(), View->SelText());
  // With no selection: nothing.
  View->SetSelStart(2);
  // Setting the start alone drops the selection of the whole page made above.
  EXPECT_EQ(View->SelText(), L"");
  View->SetSelLength(-2);
  EXPECT_EQ(View->SelLength(), -2);
  // A length of -2 from position 2 covers positions 0 and 1.
  EXPECT_EQ(View->SelText(), L"un");
  View->SetNoSelect(true);
  View->SelectAll();
  // With NoSelect on, SelectAll selects nothing, and the selection made before is gone as well.
  EXPECT_EQ(View->SelText(), L"");
}

namespace {

// A viewer that adds its own drawing to the end of a paint: the base class paints the page first,
// then a red square of 20 x 20 pixels goes into the top right corner. In the reverse order the
// page would cover the square.
class TOverlayView : public THtmlView {
public:
  using THtmlView::THtmlView;
  int Paints = 0;
  void PaintDocument(TObject* sender) override {
    THtmlView::PaintDocument(sender);
    ++Paints;
    auto* panel = static_cast<TPaintPanel*>(sender);
    // Drawn on the offscreen canvas the page was painted on, so the square becomes part of the
    // same picture.
    HDC dc = panel->OffscreenCanvas()->Handle();
    RECT r{panel->Width() - 20, 0, panel->Width(), 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    // FillRect does not take over the brush, so it is deleted here; otherwise each paint would
    // leak a GDI object.
    DeleteObject(red);
  }
};

} // namespace

TEST_F(ViewTest, PaintHookDrawsOverTheDocument) {
  auto* view = new TOverlayView(Form);
  view->SetParent(Form);
  view->SetBounds(0, 0, 300, 200);
  // Both the viewer's default and the page's bgcolor are green, so a pixel under or beside the
  // text has one known colour.
  view->SetDefBackground(RGBColor(0, 255, 0));
  view->LoadFromString("<body marginwidth=0 marginheight=0 bgcolor=#00ff00>Text of the page");
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(view->PaintPanel());
  // One painted bitmap must call the hook exactly once.
  EXPECT_EQ(view->Paints, 1);
  int w = view->PaintPanel()->Width();
  EXPECT_TRUE(testsupport::PixelIs(*image, w - 5, 5, RGBColor(255, 0, 0)));
  // This point is below the line of text and outside the square, so the overlay has left the rest
  // of the page alone.
  EXPECT_TRUE(testsupport::PixelIs(*image, w / 2, 150, RGBColor(0, 255, 0)));
  // The text is there under the overlay's corner.
  int green = testsupport::CountPixels(*image, TRect(0, 0, 100, 19), RGBColor(0, 255, 0), 16);
  // A line without text would be green in all of its 1900 pixels, so a lower count means that
  // letters were painted.
  EXPECT_LT(green, 100 * 19);
  testsupport::SaveArtifact(*image, "html-view-overlay");
}

namespace {

// Records the rectangle of every paint of the panel.
class TClipRecordingView : public THtmlView {
public:
  using THtmlView::THtmlView;
  // Filled by the paints in the order they happen; the test empties it before the scroll it
  // measures.
  std::vector<RECT> Clips;
  void PaintDocument(TObject* sender) override {
    THtmlView::PaintDocument(sender);
    RECT r{};
    // The clip box of the canvas is read during the paint, while it still tells which part of the
    // panel is being redrawn.
    GetClipBox(static_cast<TPaintPanel*>(sender)->OffscreenCanvas()->Handle(), &r);
    Clips.push_back(r);
  }
};

} // namespace

TEST_F(ViewTest, LineScrollRepaintsOnlyTheUncoveredStrip) {
  TInputLock lock; // the form is shown
  auto* view = new TClipRecordingView(Form);
  view->SetParent(Form);
  view->SetBounds(0, 0, 400, 300);
  std::string tile = htmltest::MakeBmp(2, 2, 24, false, {}, {0xFFFFFF, 0xEEEEEE, 0xEEEEEE, 0xFFFFFF});
  // The handler lends out bare pointers, so the streams are kept here for the length of the test.
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  view->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) {
    auto s = std::make_unique<TMemoryStream>();
    s->Write(tile.data(), static_cast<int64_t>(tile.size()));
    stream = streams.emplace_back(std::move(s)).get();
  });
  struct TCase {
    const char* Name;
    std::string Body;
    bool Strip;
  } cases[] = {
      {"plain colour", "<body>", true},
      {"a picture that scrolls with the page", "<body background=bg.bmp>", true},
      {"a picture fixed to the window", "<body background=bg.bmp bgproperties=fixed>", false},
  };
  Form->Show();
  PumpMessages();
  const std::string plainBody = "<body marginwidth=0 marginheight=0>";
  for (const TCase& c : cases) {
    // The body tag that Paragraphs puts in front is cut off by its length and replaced with the
    // row's own, which decides the kind of background.
    view->LoadFromString(c.Body + Paragraphs(100).substr(plainBody.size()));
    int w = view->PaintPanel()->Width(), h = view->PaintPanel()->Height();
    HWND panel = view->PaintPanel()->Handle();
    for (bool byKey : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (byKey ? ", key" : ", bar"));
      // Starting at 32, one line of 16 pixels leads to 48, away from both ends, so the step is not
      // cut short.
      view->ScrollTo(32);
      UpdateWindow(panel);
      PumpMessages();
      ASSERT_FALSE(view->Clips.empty()); // the page was painted, so the background is known
      // Drops the paints that belong to the load and the jump to 32; what is recorded from here on
      // comes from the line step.
      view->Clips.clear();
      if (byKey) {
        PostKey(view, VK_DOWN);
        PumpUntil([&] { return view->VScrollPosition() == 48; }, 1000);
      } else {
        view->VerticalScroll(SB_LINEDOWN, 0);
      }
      ASSERT_EQ(view->VScrollPosition(), 48);
      // What is repainted: what was painted at once and what is still due.
      RECT all{};
      // Asked before messages are pumped, because the paint that follows clears the update region
      // and the rectangle with it.
      GetUpdateRect(panel, &all, FALSE);
      PumpMessages();
      // Joins the paints made so far to the region that was still due, so it does not matter
      // whether the viewer paints at once or later.
      for (const RECT& r : view->Clips) UnionRect(&all, &all, &r);
      if (c.Strip) {
        // The moved contents stay; at most the uncovered strip is painted
        // (nothing where the platform shows none of the panel).
        if (!IsRectEmpty(&all)) {
          // The contents move up by 16 pixels, so only the lowest 16 rows have to be drawn anew.
          EXPECT_GE(all.top, h - 16);
        }
      } else {
        // A background fixed to the window cannot move along with the text, so the whole panel has
        // to be painted again.
        EXPECT_EQ(all.top, 0);
        EXPECT_EQ(all.bottom, h);
        EXPECT_EQ(all.left, 0);
        EXPECT_EQ(all.right, w);
      }
    }
  }
}

TEST_F(ViewTest, FilesHistoryAndBrokenLinks) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("a.htm"), "<a href=b.htm>to b</a> <a href=missing.htm>gone</a>");
  testsupport::WriteFileBytes(dir.File("b.htm"), "<a href=c.htm>to c</a>");
  testsupport::WriteFileBytes(dir.File("c.htm"), "page c");
  // A missing file: the message, and the page shown stays.
  View->LoadFromString("kept");
  try {
    View->LoadFromFile(dir.File("none.htm"));
    // Reached only when the load did not throw, which would otherwise let the test pass without
    // checking the message.
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Can't locate file: " + dir.File("none.htm"));
  }
  EXPECT_EQ(View->Layout().TextBetween(0, 100), L"kept");
  View->SetHistoryMaxCount(2);
  View->LoadFromFile(dir.File("a.htm"));
  View->LoadFromFile(dir.File("b.htm"));
  View->LoadFromFile(dir.File("c.htm"));
  // Three files were loaded, but the count stays at the limit of 2.
  EXPECT_EQ(View->HistoryCount(), 2);
  EXPECT_EQ(View->CurrentFile(), dir.File("c.htm"));
  // A link to a missing page is reported, not raised out of the mouse handler.
  View->LoadFromFile(dir.File("a.htm"));
  std::string error;
  View->OnLinkLoadError = [&](TObject*, const std::string& message) { error = message; };
  PostClick(View->PaintPanel(), PointOf(PosOf(L"gone")));
  ASSERT_TRUE(PumpUntil([&] { return !error.empty(); }, 1000));
  // Only the beginning of the message is compared, since the link's file name is expanded to a
  // path first.
  EXPECT_NE(error.find("Can't locate file: "), std::string::npos);
  EXPECT_EQ(View->CurrentFile(), dir.File("a.htm"));
  // A load that failed must leave the viewer ready: loads asked for while one is running are
  // dropped, so the click on the next link would do nothing.
  EXPECT_FALSE(View->Processing());
  // A link to an existing page loads it.
  PostClick(View->PaintPanel(), PointOf(PosOf(L"to b")));
  ASSERT_TRUE(PumpUntil([&] { return View->CurrentFile() == dir.File("b.htm"); }, 1000));
}

TEST_F(ViewTest, FollowedLinksHistoryAndDoubleClicks) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("a.htm"), "<a href=b.htmlx>to b</a> <a href=#nowhere>nowhere</a>");
  testsupport::WriteFileBytes(dir.File("b.htmlx"), "<b>page</b> b");
  // Without a history size nothing is recorded.
  View->LoadFromFile(dir.File("a.htm"));
  View->LoadFromFile(dir.File("b.htmlx"));
  EXPECT_EQ(View->HistoryCount(), 0);
  View->SetHistoryMaxCount(5);
  View->LoadFromFile(dir.File("a.htm"));
  // The count and the visited list are noted beforehand and compared, so the test does not depend
  // on what the loads above have recorded.
  int history = View->HistoryCount();
  // An anchor the page does not define: the view stays, nothing recorded.
  size_t visited = View->VisitedList().size();
  PostClick(View->PaintPanel(), PointOf(PosOf(L"nowhere")));
  // The expected result is that nothing changes, so there is no condition to wait for and the
  // queue is simply worked through.
  PumpMessages();
  EXPECT_EQ(View->CurrentFile(), dir.File("a.htm"));
  EXPECT_EQ(View->VisitedList().size(), visited);
  EXPECT_EQ(View->HistoryCount(), history);
  // An extension beginning with .HTML is followed as a page.
  PostClick(View->PaintPanel(), PointOf(PosOf(L"to b")));
  ASSERT_TRUE(PumpUntil([&] { return View->CurrentFile() == dir.File("b.htmlx"); }, 1000));
  // The markup is gone from the text, which shows that the file was read as a page and not as
  // plain text.
  EXPECT_EQ(View->Layout().TextBetween(0, 100), L"page b");
  EXPECT_EQ(View->HistoryCount(), history + 1);
  // A double click right after a click that followed a link selects nothing,
  // though a word stands where the link was.
  View->LoadFromString("<body marginwidth=0 marginheight=0><a href=#far>follow</a>" + Paragraphs(100).substr(35) +
                       "<a name=far>far</a>" + Paragraphs(30).substr(35));
  TPoint p = PointOf(PosOf(L"follow"));
  PostClick(View->PaintPanel(), p);
  ASSERT_TRUE(PumpUntil([&] { return View->VScrollPosition() > 0; }, 1000));
  // The same point is used although the view has scrolled, so the double click falls on whatever
  // text stands there now.
  Post(WM_LBUTTONDBLCLK, MK_LBUTTON, p);
  Post(WM_LBUTTONUP, 0, p);
  PumpMessages();
  EXPECT_EQ(View->SelLength(), 0);
  int st = 0, en = 0;
  std::wstring word;
  // Proves that there is a word under the point, so the empty selection above is not owed to a
  // blank.
  EXPECT_TRUE(View->WordAtPoint(p.X, p.Y, st, en, word));
}

TEST_F(ViewTest, LoadsAndTheirEvents) {
  std::vector<std::string> log;
  View->OnProcessing = [&](TObject*, bool on) { log.push_back(on ? "on" : "off"); };
  View->OnParseBegin = [&](TObject*, std::string& text) {
    log.push_back("begin");
    // The text is passed by reference, so a handler can change the source before it is read; the
    // word added here shows up in the page.
    text += " added";
    // A load started while one runs is dropped.
    View->LoadFromString("nested");
  };
  View->OnParseEnd = [&](TObject*) { log.push_back("end"); };
  TStringList lines;
  lines.Add("first");
  lines.Add("second");
  View->LoadFromStrings(lines);
  // One run of four events: had the nested load gone ahead, its own events would stand in between.
  EXPECT_EQ(log, (std::vector<std::string>{"on", "begin", "end", "off"}));
  // The lines are joined with a line end, which the page shows as a blank.
  EXPECT_EQ(View->Layout().TextBetween(0, 100), L"first second added");
  View->OnParseBegin = nullptr;
  const char buffer[] = "from a buffer";
  // The length decides how much is read, not the terminating zero: 4 characters give "from".
  View->LoadFromBuffer(buffer, 4);
  EXPECT_EQ(View->Layout().TextBetween(0, 100), L"from");
  // A null buffer with a negative length gives an empty page and must not be read.
  View->LoadFromBuffer(nullptr, -1);
  EXPECT_EQ(View->Layout().PosCount(), 0);
  View->Clear();
  EXPECT_EQ(View->DocHeight(), 0);
}

TEST_F(ViewTest, LinkNamesExpandToFiles) {
  // The blanks around the path and the backslash at its end are taken off, so that a link
  // beginning with a slash can be joined to it.
  View->SetServerRoot("  C:\\root\\ ");
  EXPECT_EQ(View->ServerRoot(), "C:\\root");
  // The page's name gives the folder that relative links start from, here C:\base.
  View->LoadFromString("page", "C:\\base\\page.htm");
  struct TCase {
    const char* Link;
    const char* File;
  } cases[] = {
      {"http://example.org/a.htm", "http://example.org/a.htm"},
      {"/a/b.htm", "C:\\root\\a\\b.htm"},
      {"file:///C|/dir/x.htm", "C:\\dir\\x.htm"},
      {"x.htm", "C:\\base\\x.htm"},
      {"sub/y%20z.htm", "C:\\base\\sub\\y z.htm"},
      {"..\\up.htm", "C:\\up.htm"},
  };
  for (const TCase& c : cases) {
    std::string file;
    View->ExpandLinkName(c.Link, file);
    EXPECT_EQ(file, c.File) << c.Link;
  }
}

TEST_F(ViewTest, FontSizesFollowTheDefaultSize) {
  // FONT SIZE steps are the 12-point table scaled to the viewer's size.
  struct TCase {
    double Default;
    const wchar_t* Word;
    double Points;
  } cases[] = {{20, L"plain", 20},  {20, L"three", 20},     {20, L"minus", 20.0 * 10 / 12},
               {20, L"plus", 20.0 * 14 / 12}, {9, L"plus", 9.0 * 14 / 12}, {9, L"seven", 9.0 * 36 / 12}};
  for (const TCase& c : cases) {
    // Set before the load, so the page's fonts are built from the row's default size.
    View->SetDefFontSize(c.Default);
    View->LoadFromString("plain <font size=3>three</font> <font size=-1>minus</font> <font size=+1>plus</font> "
                         "<font size=7>seven</font>");
    // Stays 0 if the word is not found, which fails the comparison below. For a default of 20 the
    // step -1 is 10 of 12 points, so 16.67; for a default of 9 size 7 is 36 of 12, so 27.
    double points = 0;
    for (const TSection* s : View->Layout().Sections()) {
      size_t at = s->Buff.find(c.Word);
      if (at == std::wstring::npos) continue;
      int overhang = 0;
      points = s->Fonts.FontAt(static_cast<int>(at), overhang)->Size;
    }
    // The row's number is added to the message because the default size alone does not tell the
    // rows apart.
    EXPECT_NEAR(points, c.Points, 0.01) << c.Default << " case " << (&c - cases);
  }
}

TEST_F(ViewTest, BodyMarginsStartFromTheViewers) {
  struct TCase {
    int Width, Height;
    const char* Html;
    int X, Y;
  } cases[] = {{0, 0, "x", 0, 0},         {0, 0, "<body>x", 0, 0},   {7, 3, "<body>x", 7, 3},
               {7, 3, "x", 7, 3},         {7, 3, "<body marginwidth=2>x", 2, 3}};
  for (const TCase& c : cases) {
    View->SetMarginWidth(c.Width);
    View->SetMarginHeight(c.Height);
    // A margin in the body tag replaces the viewer's for that side only: marginwidth=2 with a
    // viewer set to 7 and 3 puts the first character at (2, 3).
    View->LoadFromString(c.Html);
    int x = -1, y = -1;
    ASSERT_TRUE(View->DisplayPosToPoint(0, x, y)) << c.Html;
    EXPECT_EQ(x, c.X) << c.Html;
    EXPECT_EQ(y, c.Y) << c.Html;
  }
}

TEST_F(ViewTest, ShiftClickTowardsTheStartSelectsBackwards) {
  View->LoadFromString("<body marginwidth=0 marginheight=0>abcdefghijklmnopqrstuvwxyz");
  View->SetSelStart(15);
  TPoint at = PointOf(3);
  // The handlers are called directly and given the shift state, so the test does not depend on the
  // state of the real keyboard.
  View->PanelMouseDown(mbLeft, ssShift | ssLeft, at.X, at.Y);
  View->PanelMouseUp(mbLeft, ssShift, at.X, at.Y);
  EXPECT_EQ(View->SelStart(), 3);
  // The selection stretches from 15 back to the clicked position 3, 12 characters with a minus
  // sign for the direction. The text runs from d, position 3, to o, position 14.
  EXPECT_EQ(View->SelLength(), -12);
  EXPECT_EQ(View->SelText(), L"defghijklmno");
  // Towards the end: forwards.
  View->SetSelStart(3);
  at = PointOf(15);
  View->PanelMouseDown(mbLeft, ssShift | ssLeft, at.X, at.Y);
  View->PanelMouseUp(mbLeft, ssShift, at.X, at.Y);
  EXPECT_EQ(View->SelLength(), 12);
}

TEST_F(ViewTest, ControlsGivenAPercentageTakeTheirShareOfTheLine) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><input name=t style='width:50%'><br>"
                       "<select name=s style='width:25%'><option>a</select><br>"
                       "<textarea name=a style='width:75%'></textarea><br><input name=plain>");
  // The body has no side margins, so a line has the panel's full width to share out.
  int room = View->PaintPanel()->Width();
  std::map<std::string, int> widths;
  for (TFormControlObj* c : View->Document().FormControls) widths[c->Name] = c->WindowControl->Width();
  // The divisions drop the fraction: a room of 398 pixels gives 199 for half, 99 for a quarter and
  // 298 for three quarters.
  EXPECT_EQ(widths["t"], room / 2);
  EXPECT_EQ(widths["s"], room / 4);
  EXPECT_EQ(widths["a"], room * 3 / 4);
  EXPECT_GT(widths["plain"], 10);
  // The line keeps the same room for it.
  for (const TSection* s : View->Layout().Sections())
    for (const TObjPlace& o : View->Layout().BoxOf(s)->Objects)
      if (o.Control && o.Control->Name == "t") {
        // The width the layout reserves must agree with the window's own, or the text beside the
        // control would overlap it or leave a gap.
        EXPECT_EQ(o.W, room / 2);
      }
}

TEST_F(ViewTest, HiddenTextIsNeitherFoundNorCopied) {
  View->LoadFromString("<body marginwidth=0 marginheight=0><div style='display:none'>secret <b>words</b>"
                       "<table><tr><td>cell secret</table></div>shown <span>words</span>");
  const THtLayout& layout = View->Layout();
  EXPECT_EQ(layout.SearchForward(0, L"secret", false), -1);
  EXPECT_EQ(layout.SearchBackward(layout.PosCount(), L"secret", false), -1);
  // "shown " has 6 characters, so a result of 6 means that the hidden text takes up no positions
  // and that its own "words" was passed over.
  EXPECT_EQ(layout.SearchForward(0, L"words", false), 6);
  View->SelectAll();
  EXPECT_EQ(View->SelText(), L"shown words");
}

TEST_F(ViewTest, AFocusedControlScrolledAwayComesIntoView) {
  TInputLock lock;
  View->LoadFromString("<body marginwidth=0 marginheight=0><form><input name=a value=top>"
                       "<div style='height:2000px'>gap</div><input name=b value=below></form>");
  Form->Show();
  SetForegroundWindow(Form->Handle());
  TFormControlObj* a = nullptr;
  TFormControlObj* b = nullptr;
  // Sorts the two controls by name; both pointers start as null, so the check below notices a
  // missing one.
  for (TFormControlObj* c : View->Document().FormControls) (c->Name == "a" ? a : b) = c;
  ASSERT_TRUE(a && b);
  // The focus can go only to a control that is shown, and here the first paint is what shows it,
  // so that paint is waited for.
  ASSERT_TRUE(PumpUntil([&] { return a->ShownByPaint; }));
  a->WindowControl->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveControl() == a->WindowControl; }));
  // As Tab would: the focus moves to the control 2000 pixels down, which no
  // paint has placed yet.
  b->WindowControl->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return b->ShownByPaint; }, 2000));
  PumpMessages();
  // The control stands about 2000 pixels down and the panel is less than 300 high, so bringing it
  // into view has to scroll well past 1500.
  EXPECT_GT(View->VScrollPosition(), 1500);
  int left = b->WindowControl->Left(), top = b->WindowControl->Top();
  // Left and Top count from the panel's corner, so these limits mean that the control's corner
  // lies inside the visible part.
  EXPECT_GE(left, 0);
  EXPECT_LT(left, View->PaintPanel()->Width());
  EXPECT_GE(top, 0);
  EXPECT_LT(top, View->PaintPanel()->Height());
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-focused-control-in-view");
}

TEST_F(ViewTest, HostPanelsScrolledAwayLeaveThePanel) {
  ThvPanel* panel = nullptr;
  View->SetOnPanelCreate([&](TObject*, const std::string&, const std::string&, const std::string&, ThvPanel* p) {
    panel = p;
    p->SetBounds(p->Left(), p->Top(), 50, 30);
    p->SetColor(0x00FF00);
  });
  View->LoadFromString("<body marginwidth=0 marginheight=0>ab<panel name=clock>cd"
                       "<div style='height:3000px'>gap</div>end");
  ASSERT_NE(panel, nullptr);
  PaintControlToBitmap(View->PaintPanel());
  EXPECT_EQ(panel->Left(), 19);
  // 1500 is in the middle of the gap of 3000 pixels, so the panel's line is far out of view above.
  View->ScrollTo(1500);
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-host-panel-scrolled-away");
  // The check accepts a panel lying off any of the four sides, since it does not matter where it
  // is put while its line is out of view.
  TRect shown(panel->Left(), panel->Top(), panel->Left() + panel->Width(), panel->Top() + panel->Height());
  EXPECT_TRUE(shown.Right <= 0 || shown.Bottom <= 0 || shown.Left >= View->PaintPanel()->Width() ||
              shown.Top >= View->PaintPanel()->Height())
      << shown.Left << "," << shown.Top;
  EXPECT_EQ(testsupport::CountPixels(*shot, TRect(0, 0, 400, 300), 0x00FF00), 0);
  // Back at the top it stands in its line again.
  View->ScrollTo(0);
  PaintControlToBitmap(View->PaintPanel());
  EXPECT_EQ(panel->Left(), 19);
}

TEST_F(ViewTest, FloatingPicturesArePaintedAndHitWhereLaidOut) {
  std::string red = htmltest::SolidBmp(4, 4, 0xFF0000);
  TMemoryStream picture;
  picture.Write(red.data(), static_cast<int64_t>(red.size()));
  View->SetOnImageRequest([&](TObject*, const std::string&, TMemoryStream*& stream) {
    // One stream serves all requests, and its position is left at the end on purpose, so the
    // picture appears only if the viewer reads from the start by itself.
    picture.SetPosition(picture.Size());
    stream = &picture;
  });
  const TColor r = RGBColor(0xFF, 0, 0);
  auto redIn = [&](TBitmap& b, const TRect& rect) { return testsupport::CountPixels(b, rect, r, 8); };
  // Returns a copy of the section's first object, so the values stay usable after another page is
  // loaded.
  auto floatPlace = [&](int section) { return View->Layout().BoxOf(View->Layout().Sections().at(section))->Objects.at(0); };
  // At the start of a paragraph, the usual place: painted, and still painted
  // when the line it started beside has scrolled away.
  View->LoadFromString("<body marginwidth=0 marginheight=0><img src=r.bmp align=left width=60 height=250>"
                       "beside the picture<div style='height:1000px'></div>");
  TObjPlace o = floatPlace(0);
  ASSERT_TRUE(o.Floating);
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-float-at-line-start");
  // The place kept by the layout includes the space around the picture, so HSpace and VSpace are
  // added to reach its first pixel.
  TRect pictureArea(o.X + o.HSpace, o.Y + o.VSpace, o.X + o.HSpace + 60, o.Y + o.VSpace + 250);
  EXPECT_EQ(redIn(*shot, pictureArea), 60 * 250);
  View->ScrollTo(40);
  shot = PaintControlToBitmap(View->PaintPanel());
  // After scrolling by 40 the upper 40 rows are gone, which leaves 60 x 210 = 12600 red pixels.
  EXPECT_EQ(redIn(*shot, TRect(0, 0, 400, 300)), 60 * (250 - 40));
  // After text, floated right, inside a link with a title: hit there and
  // nowhere else.
  View->LoadFromString("<body marginwidth=0 marginheight=0>words <a href=far title=tip>"
                       "<img src=r.bmp align=right width=50 height=40></a> more<div style='height:1000px'></div>");
  o = floatPlace(0);
  ASSERT_TRUE(o.Floating);
  shot = PaintControlToBitmap(View->PaintPanel());
  testsupport::SaveArtifact(*shot, "view-float-after-text");
  // Inside the frame a link gives it, all of it where layout put it.
  int inPlace = redIn(*shot, TRect(o.X, o.Y, o.X + o.W, o.Y + o.H));
  // The picture has 50 x 40 pixels; the limit allows for two pixels lost on each side to the
  // frame.
  EXPECT_GT(inPlace, 46 * 36);
  // The whole panel holds no more red than the place itself, so the picture is not painted a
  // second time beside its text.
  EXPECT_EQ(redIn(*shot, TRect(0, 0, 400, 300)), inPlace);
  std::unique_ptr<TUrlTarget> link;
  TFormControlObj* control = nullptr;
  std::string title;
  TLinkKinds kinds = View->GetLinkAt(o.X + 10, o.Y + 10, link, control, title);
  // The result is a set of kinds, so the link bit is picked out and others may be set beside it.
  EXPECT_EQ(kinds & lkLink, lkLink);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->URL, "far");
  EXPECT_EQ(title, "tip");
  link.reset();
  title.clear();
  EXPECT_EQ(View->GetLinkAt(2, 2, link, control, title) & lkLink, 0u);
  int ix = -1, iy = -1;
  EXPECT_NE(View->ImageAt(o.X + 10, o.Y + 5, ix, iy), nullptr);
  // ImageAt also gives the point inside the picture, which has to lie within its 50 pixels of
  // width.
  EXPECT_GE(ix, 0);
  EXPECT_LT(ix, 50);
  EXPECT_EQ(View->ImageAt(2, 2, ix, iy), nullptr);
}

TEST_F(ViewTest, LoadsReportProgressStopSoundsAndPassOnRefreshes) {
  std::vector<std::string> heard;
  View->OnProgress = [&](TObject* sender, TProgressStage stage, int percent) {
    EXPECT_EQ(sender, View);
    heard.push_back("progress " + std::to_string(static_cast<int>(stage)) + " " + std::to_string(percent));
  };
  View->OnSoundRequest = [&](TObject*, const std::string& src, int loop, bool terminate) {
    heard.push_back("sound '" + src + "' " + std::to_string(loop) + (terminate ? " stop" : ""));
  };
  View->OnMetaRefresh = [&](TObject*, int delay, const std::string& url) {
    heard.push_back("refresh " + std::to_string(delay) + " " + url);
  };
  View->LoadFromString("<meta http-equiv=Refresh content='5; URL=next.htm'><bgsound src=tune.mid loop=2>x");
  // The order matters: a sound still playing is stopped before the page asks for its own, and the
  // refresh is passed on after the progress has ended.
  EXPECT_EQ(heard, (std::vector<std::string>{"progress 0 0", "sound '' 0 stop", "sound 'tune.mid' 2",
                                             "progress 2 100", "refresh 5 next.htm"}));
  EXPECT_EQ(View->MetaRefreshDelay(), 5);
  EXPECT_EQ(View->MetaRefreshAddress(), "next.htm");
  // A long page reports its reading in between, below three quarters.
  heard.clear();
  View->LoadFromString(std::string(20000, 'x'));
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(heard.front(), "progress 0 0");
  EXPECT_EQ(heard.back(), "progress 2 100");
  // Begins at 2 to pass over the starting report and the sound stop, and leaves out the last
  // entry, which is the end report.
  for (size_t i = 2; i + 1 < heard.size(); ++i) {
    EXPECT_EQ(heard[i].substr(0, 11), "progress 1 ");
    // "progress 1 " is 11 characters long, so the percentage begins at index 11.
    EXPECT_LE(std::stoi(heard[i].substr(11)), 75);
  }
  // Delays: 0 counts as 1; a content that is no number is no refresh.
  struct TCase {
    const char* Content;
    int Delay;
    const char* Url;
  } cases[] = {{"0", 1, ""}, {"3;url=a.htm", 3, "a.htm"}, {"soon; url=b.htm", 0, ""}, {"", 0, ""}};
  for (const TCase& c : cases) {
    View->LoadFromString(std::string("<meta http-equiv=refresh content='") + c.Content + "'>x");
    EXPECT_EQ(View->MetaRefreshDelay(), c.Delay) << c.Content;
    // When the delay is not a number the address is dropped too: "soon; url=b.htm" leaves it
    // empty.
    EXPECT_EQ(View->MetaRefreshAddress(), c.Url) << c.Content;
  }
  heard.clear();
  View->Clear();
  // Clearing stops the sound but reports no progress, as no page is read.
  EXPECT_EQ(heard, (std::vector<std::string>{"sound '' 0 stop"}));
}

TEST_F(ViewTest, PictureFilesShowAsAPageOfTheirOwn) {
  testsupport::TempDir dir;
  std::string file = dir.File("red.bmp");
  std::string bmp = htmltest::SolidBmp(8, 6, 0xFF0000);
  testsupport::WriteFileBytes(file, bmp);
  int stops = 0;
  View->OnSoundRequest = [&](TObject*, const std::string&, int, bool terminate) { stops += terminate; };
  View->LoadImageFile(file);
  // Showing a picture file sends no request to stop the sound, unlike the loading of a page.
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(View->CurrentFile(), ExpandFileName(file));
  ASSERT_EQ(View->Layout().Sections().size(), 1u);
  // The picture is wrapped in a page of one section that holds this single image.
  ASSERT_EQ(View->Layout().Sections()[0]->Images.Count(), 1);
  std::unique_ptr<TBitmap> shot = PaintControlToBitmap(View->PaintPanel());
  // The picture has 48 pixels; asking for more than half of them leaves room for small differences
  // in drawing.
  EXPECT_GT(testsupport::CountPixels(*shot, TRect(0, 0, 400, 300), RGBColor(0xFF, 0, 0)), 8 * 6 / 2);
  EXPECT_THROW(View->LoadImageFile(dir.File("missing.bmp")), EInOutError);
}

TEST_F(ViewTest, FontAndLinkSettersApplyToTheShownDocument) {
  View->LoadFromString("<pre>x</pre><a href=a>a</a>");
  // The setters run after the load, so the checks below show that they reach the page already on
  // display.
  View->SetDefPreFontName("Lucida Console");
  View->SetDefHotSpotColor(RGBColor(0xFF, 0, 0));
  View->SetDefVisitedLinkColor(RGBColor(0, 0x80, 0));
  View->SetDefOverLinkColor(RGBColor(0, 0, 0xFF));
  EXPECT_EQ(View->Document().PreformattedFont, "Lucida Console");
  EXPECT_EQ(View->Document().LinkColor, RGBColor(0xFF, 0, 0));
  EXPECT_EQ(View->Document().VisitedLinkColor, RGBColor(0, 0x80, 0));
  EXPECT_EQ(View->Document().HoverLinkColor, RGBColor(0, 0, 0xFF));
  // And the next page starts from them.
  View->LoadFromString("y");
  EXPECT_EQ(View->Document().LinkColor, RGBColor(0xFF, 0, 0));
}

TEST_F(ViewTest, PercentageHeightsAreOfTheWindowsHeight) {
  // 300 pixels high, no frame: a table of half of it, and the document as
  // long as the table.
  View->SetBorderStyle(htNone);
  View->SetScrollBars(ssNone);
  View->LoadFromString("<body marginwidth=0 marginheight=0><table cellspacing=0 cellpadding=0 style='height:50%'>"
                       "<tr><td>a</table>");
  EXPECT_EQ(View->DocHeight(), 150);
  View->SetBounds(0, 0, 400, 200);
  // The share is worked out anew from the new height: half of 200 is 100.
  View->Relayout();
  EXPECT_EQ(View->DocHeight(), 100);
}
