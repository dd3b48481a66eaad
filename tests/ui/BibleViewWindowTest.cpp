// A Bible view on the hidden test form with the screen's fonts and the real
// King James module: Genesis 1 copied through the view's own commands
// equals the module's text read here from the file; pictures of a chapter
// and of a parallel page are left under build/x64/test-artifacts; the frame
// of the current verse follows the verse.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/modules/ModuleIndex.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Unicode.h"
#include "tests/ImageTesting.h"
#include "tests/ui/BibleViewTesting.h"
#include "tests/ui/ScreenPicture.h"

using namespace bibleviewtest;

namespace {

// The module's lines read directly: the file is 8-bit text, one verse per
// line; tags ("<FI>", "<Fi>") are taken out.
std::vector<std::string> ModuleVerseLines(const std::string& path, int first, int count) {
  const std::string bytes = testsupport::ReadFileBytes(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (int line = 1; line < first + count && start < bytes.size(); ++line) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (line >= first) {
      std::string text;
      bool inTag = false;
      for (size_t i = start; i < end; ++i) {
        char c = bytes[i];
        if (c == '\r') continue;
        if (c == '<') inTag = true;
        else if (c == '>' && inTag) inTag = false;
        else if (!inTag) text += c;
      }
      lines.push_back(text);
    }
    start = end + 1;
  }
  return lines;
}

std::wstring CodePageToWide(const std::string& s, unsigned codePage) {
  std::wstring w(s.size(), L'\0');
  const int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
  w.resize(static_cast<size_t>(std::max(n, 0)));
  return w;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(L"\r\n", start)) != std::wstring::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class BibleViewWindowTest : public TBibleViewTest {
protected:
  void SetUp() override {
    TBibleViewTest::SetUp();
    SetHtMeasurer(nullptr); // the screen's fonts
    const std::string kjv = testsupport::TestDataPath("modules/kjv.ont");
    const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
    ASSERT_FALSE(kjv.empty() || nt.empty());
    FKjvPath = Folder->File("kjv.ont");
    testsupport::WriteFileBytes(FKjvPath, testsupport::ReadFileBytes(kjv));
    testsupport::WriteFileBytes(Folder->File("rv1909.nt"), testsupport::ReadFileBytes(nt));
    TIndexHeader header;
    BuildModuleIndex(FKjvPath, header);
    BuildModuleIndex(Folder->File("rv1909.nt"), header);
    FKjv = std::make_unique<TVolume>(FKjvPath, mkWholeBible);
    FRv = std::make_unique<TVolume>(Folder->File("rv1909.nt"), mkNewTestament);
    Form->SetBounds(0, 0, 900, 700);
    View->SetModules({FKjv.get(), FRv.get()}, FKjv.get(), nullptr);
    View->SetBounds(0, 0, 800, 600);
  }
  void TearDown() override {
    TBibleViewTest::TearDown(); // frees the view before its modules
    FKjv.reset();
    FRv.reset();
  }

  std::string FKjvPath;
  std::unique_ptr<TVolume> FKjv, FRv;
};

} // namespace

TEST_F(BibleViewWindowTest, CopiedGenesis1IsTheModulesText) {
  View->ShowModuleVerse(Gen1_1, FKjv.get());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View);
  SaveTestArtifact(*picture, "BibleView_Genesis1");
  View->SelectAllText();
  View->CopySelection();
  const std::vector<std::wstring> copied = SplitLines(ClipboardText());
  const std::vector<std::string> verses = ModuleVerseLines(FKjvPath, 1, 31);
  ASSERT_EQ(31u, verses.size());
  std::vector<std::wstring> expected;
  for (size_t i = 0; i < verses.size(); ++i)
    expected.push_back(std::to_wstring(i + 1) + L" " + CodePageToWide(verses[i], 1252));
  // The verses stand on consecutive lines, after the chapter links.
  auto first = std::find(copied.begin(), copied.end(), expected[0]);
  ASSERT_NE(first, copied.end()) << "copied:\n" << WideToUtf8(ClipboardText());
  ASSERT_GE(static_cast<size_t>(copied.end() - first), expected.size());
  EXPECT_EQ(expected, std::vector<std::wstring>(first, first + static_cast<std::ptrdiff_t>(expected.size())));
}

// Ctrl+C out of habit, with nothing selected, leaves what the reader had
// on the clipboard, on every kind of page; a selection still replaces it.
TEST_F(BibleViewWindowTest, CopyingWithNothingSelectedKeepsTheClipboard) {
  const std::wstring kept = L"Rom 8:28 copied elsewhere, caf\u00e9";
  const auto putOnClipboard = [](const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
  };
  const std::vector<std::pair<const char*, std::function<void()>>> pages = {
      {"a chapter", [&] { View->ShowModuleVerse(Gen1_1, FKjv.get()); }},
      {"a parallel page", [&] { View->ShowParallelRef(TVsRef{static_cast<int16_t>(Matt1_1)}, {FKjv.get(), FRv.get()}, false); }},
      {"the verse list", [&] { View->ShowVerseList(); }},
  };
  for (const auto& [name, show] : pages) {
    SCOPED_TRACE(name);
    show();
    PaintControlToBitmap(View);
    putOnClipboard(kept);
    ASSERT_EQ(ClipboardText(), kept);
    View->CopySelection();
    EXPECT_EQ(ClipboardText(), kept);
  }
  View->ShowModuleVerse(Gen1_1, FKjv.get());
  View->SelectAllText();
  View->CopySelection();
  EXPECT_NE(ClipboardText().find(L"In the beginning God created"), std::wstring::npos);
}

TEST_F(BibleViewWindowTest, ParallelPageShowsBothModules) {
  View->SetParagraphMode(true);
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Matt1_1 + 17)}, {FKjv.get(), FRv.get()}, false);
  EXPECT_EQ((std::vector<TVolume*>{FKjv.get(), FRv.get()}), View->ParallelShownList());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View);
  SaveTestArtifact(*picture, "BibleView_ParallelMatthew1");
  EXPECT_TRUE(View->Markers[0]->Visible()) << "paragraph mode or not, a parallel page frames its verse";
}

TEST_F(BibleViewWindowTest, FrameFollowsTheCurrentVerse) {
  View->ShowModuleVerse(Gen1_1 + 4, FKjv.get());
  PaintControlToBitmap(View); // the viewer paints, the markers are placed
  ASSERT_TRUE(View->Markers[2]->Visible());
  const int scroll5 = View->html->VScrollPosition();
  const int top5 = View->Markers[2]->Top();
  const int bottom5 = View->Markers[3]->Top();
  EXPECT_LT(top5, bottom5);
  // The brackets span the row; the right one stands at the surface's right edge.
  EXPECT_EQ(top5, View->Markers[0]->Top());
  EXPECT_EQ(bottom5 + 1, View->Markers[0]->Top() + View->Markers[0]->Height());
  EXPECT_EQ(View->html->PaintPanel()->Left() + View->html->PaintPanel()->Width(),
            View->Markers[1]->Left() + View->Markers[1]->Width());
  View->SetVerse(6);
  PaintControlToBitmap(View);
  const int scrolled = View->html->VScrollPosition() - scroll5;
  EXPECT_EQ(bottom5 + 1 - scrolled, View->Markers[2]->Top()) << "verse 6 begins where verse 5 ends";
  // Paragraph mode hides the frame.
  View->SetParagraphMode(true);
  PaintControlToBitmap(View);
  EXPECT_FALSE(View->Markers[0]->Visible());
}

// The frame as the screen shows it, whichever way the verse became current:
// its top and bottom lines run in the caption colour across the text where
// the view placed them, its left bracket down the left edge between them,
// and the previous verse's top line is gone.
TEST_F(BibleViewWindowTest, TheScreenShowsTheFrameAroundTheCurrentVerse) {
  Form->SetBounds(0, 0, 820, 620);
  const TColor frame = static_cast<TColor>(GetSysColor(COLOR_ACTIVECAPTION));
  const struct {
    const char* how;
    std::function<void()> make;
    int verse; // its index
  } cases[] = {
      {"shown", [&] { View->ShowModuleVerse(Gen1_1 + 4, FKjv.get()); }, Gen1_1 + 4},
      {"Ctrl+Down", [&] {
         WORD key = VK_DOWN;
         View->HandleKey(key, ssCtrl);
       }, Gen1_1 + 5},
      {"clicked below the frame", [&] {
         const int y = View->Markers[3]->Top() + 6 - View->html->PaintPanel()->Top();
         View->htmlMouseDown(mbLeft, 200, y);
         View->htmlMouseUp(mbLeft, 200, y);
       }, Gen1_1 + 6},
      {"shown again", [&] { View->ShowModuleVerse(Gen1_1 + 19, FKjv.get()); }, Gen1_1 + 19},
      {"on a parallel page", [&] {
         View->ShowParallelRef(TVsRef{static_cast<int16_t>(Matt1_1 + 17)}, {FKjv.get(), FRv.get()}, false);
       }, Matt1_1 + 17},
  };
  int previousTop = -1; // the last frame's top line, in the picture
  int topsAboveTheText = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    c.make();
    std::unique_ptr<TBitmap> picture = ScreenPictureOf(Form);
    ASSERT_EQ(c.verse, View->VerseAbsolute());
    ASSERT_TRUE(View->Markers[2]->Visible());
    RECT window{};
    GetWindowRect(Form->Handle(), &window);
    const auto inPicture = [&](TControl* marker) {
      const TPoint p = marker->ClientToScreen(TPoint{0, 0});
      return TPoint{p.X - window.left, p.Y - window.top};
    };
    const TPoint top = inPicture(View->Markers[2]);
    const TPoint bottom = inPicture(View->Markers[3]);
    const TPoint left = inPicture(View->Markers[0]);
    const int panelTop = inPicture(View->html->PaintPanel()).Y;
    const int width = View->Markers[2]->Width();
    ASSERT_LT(top.Y, bottom.Y);
    ASSERT_GT(bottom.Y, panelTop);
    ASSERT_LT(bottom.Y, picture->Height());
    const auto run = [&](int x0, int y0, int x1, int y1) {
      return testsupport::CountPixels(*picture, TRect{x0, y0, x1, y1}, frame);
    };
    // A verse scrolled to the top edge has its top line just above the text.
    const bool topShown = top.Y >= panelTop;
    if (topShown) EXPECT_GE(run(top.X, top.Y, top.X + width, top.Y + 1), width * 9 / 10) << "top line at y " << top.Y;
    else ++topsAboveTheText;
    EXPECT_GE(run(bottom.X, bottom.Y, bottom.X + width, bottom.Y + 1), width * 9 / 10) << "bottom line at y " << bottom.Y;
    // The bracket's rounded corners stay out of the count.
    const int from = std::max(top.Y, panelTop) + 5, to = bottom.Y - 5;
    EXPECT_GE(run(left.X, from, left.X + 1, to), to - from - 1) << "left bracket from y " << from << " to " << to;
    if (HasFailure()) SaveTestArtifact(*picture, "BibleView_FrameMissing");
    if (previousTop >= 0 && previousTop != top.Y && previousTop != bottom.Y) {
      EXPECT_LT(testsupport::CountPixels(*picture, TRect{top.X, previousTop, top.X + width, previousTop + 1}, frame),
                width / 10)
          << "the previous frame is still drawn at y " << previousTop;
    }
    previousTop = top.Y;
  }
  EXPECT_LT(topsAboveTheText, 5) << "no frame showed its top line";
}

// The frame as the screen shows it after the window changed (no full redraw
// asked for, as a maximised window gets none): its top and bottom lines
// whole from end to end, and each bracket joined to both, which a walk along
// the caption-coloured pixels of each half of the frame shows.
TEST_F(BibleViewWindowTest, TheFrameOnTheScreenStaysClosedWhenTheWindowChanges) {
  const TColor frameColor = static_cast<TColor>(GetSysColor(COLOR_ACTIVECAPTION));
  const uint32_t frame = static_cast<uint32_t>(GetBValue(frameColor) | GetGValue(frameColor) << 8 |
                                               GetRValue(frameColor) << 16);
  const struct {
    const char* how;
    int verse;         // shown first, in a window 620 wide
    TRect then;        // the window's new bounds
  } cases[] = {
      {"Genesis 1:1 widened", Gen1_1, {0, 0, 1000, 700}},
      {"Genesis 1:1 widened and taller", Gen1_1, {0, 0, 980, 760}},
      {"Genesis 1:31 widened", Gen1_31, {0, 0, 1000, 700}},
      {"Genesis 1:1 narrowed", Gen1_1, {0, 0, 560, 700}},
  };
  View->SetAlign(alClient);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Form->SetBounds(0, 0, 620, 700);
    View->ShowModuleVerse(c.verse, FKjv.get());
    Form->ShowNoActivate();
    SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    testsupport::ShownPixels(Form->Handle());
    Form->SetBounds(c.then.Left, c.then.Top, c.then.Width(), c.then.Height());
    RECT window{};
    GetWindowRect(Form->Handle(), &window);
    const int w = window.right - window.left;
    const std::vector<uint32_t> shown = testsupport::ShownPixels(Form->Handle());
    ASSERT_TRUE(View->Markers[2]->Visible());
    const auto isFrame = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < w && y < window.bottom - window.top &&
             (shown[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF) == frame;
    };
    // The frame's box in the picture, from the markers' places.
    const TPoint corner = View->Markers[2]->ClientToScreen(TPoint{0, 0});
    const int left = corner.X - window.left, top = corner.Y - window.top;
    const int right = left + View->Markers[2]->Width(); // past the last column
    const int bottom = View->Markers[3]->ClientToScreen(TPoint{0, 0}).Y - window.top;
    ASSERT_LT(top + 10, bottom);
    std::string gaps;
    for (int y : {top, bottom})
      for (int x = left, n = 0; x < right; ++x) {
        if (isFrame(x, y)) continue;
        if (++n <= 8) gaps += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        else if (n == 9) gaps += " ...";
      }
    EXPECT_TRUE(gaps.empty()) << "the lines from x " << left << " to " << right - 1 << " have gaps at" << gaps;
    // Each half walked from its top line's end along frame pixels (touching
    // ones, corners included), never leaving that half: the bottom line is
    // reached only through that half's bracket.
    for (const bool leftHalf : {true, false}) {
      const int from = leftHalf ? left : (left + right) / 2, to = leftHalf ? (left + right) / 2 : right;
      std::vector<char> seen(static_cast<size_t>(to - from) * static_cast<size_t>(bottom - top + 1), 0);
      std::vector<TPoint> todo{TPoint{leftHalf ? left : right - 1, top}};
      bool reached = false;
      while (!todo.empty() && !reached) {
        const TPoint p = todo.back();
        todo.pop_back();
        if (p.X < from || p.X >= to || p.Y < top || p.Y > bottom || !isFrame(p.X, p.Y)) continue;
        char& mark = seen[static_cast<size_t>(p.Y - top) * static_cast<size_t>(to - from) + static_cast<size_t>(p.X - from)];
        if (mark) continue;
        mark = 1;
        reached = p.Y == bottom;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) todo.push_back(TPoint{p.X + dx, p.Y + dy});
      }
      EXPECT_TRUE(reached) << (leftHalf ? "the left" : "the right") << " bracket does not join the lines";
    }
    if (HasFailure()) {
      TBitmap picture(w, window.bottom - window.top, pf32bit);
      for (int y = 0; y < picture.Height(); ++y)
        std::copy_n(shown.begin() + static_cast<std::ptrdiff_t>(y) * w, w, static_cast<uint32_t*>(picture.ScanLine(y)));
      SaveTestArtifact(picture, "BibleView_FrameOpen");
    }
    Form->Hide();
  }
}

TEST(BibleViewMarkers, PlacesFromTheRowsAndTheScroll) {
  struct TCase {
    int RowY, NextY, Scroll, Width;
    TRect Left, Right, Top, Bottom;
  };
  const TCase cases[] = {
      {100, 140, 30, 400, {0, 68, 5, 108}, {395, 68, 400, 108}, {0, 68, 400, 69}, {0, 107, 400, 108}},
      {2, 22, 0, 50, {0, 0, 5, 20}, {45, 0, 50, 20}, {0, 0, 50, 1}, {0, 19, 50, 20}},
      {10, 30, 100, 200, {0, -92, 5, -72}, {195, -92, 200, -72}, {0, -92, 200, -91}, {0, -73, 200, -72}},
  };
  for (const TCase& c : cases) {
    const TVerseMarkerPlaces p = PlaceVerseMarkers(c.RowY, c.NextY, c.Scroll, c.Width);
    auto same = [](const TRect& a, const TRect& b) {
      return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    };
    EXPECT_TRUE(same(c.Left, p.Left)) << c.RowY;
    EXPECT_TRUE(same(c.Right, p.Right)) << c.RowY;
    EXPECT_TRUE(same(c.Top, p.Top)) << c.RowY;
    EXPECT_TRUE(same(c.Bottom, p.Bottom)) << c.RowY;
  }
}

TEST_F(BibleViewWindowTest, LastVerseFrameEndsAboveTheFooterLinks) {
  View->ShowModuleVerse(Gen1_31, FKjv.get());
  PaintControlToBitmap(View);
  ASSERT_TRUE(View->Markers[3]->Visible());
  TPaintPanel* panel = View->html->PaintPanel();
  const int frameBottom = View->Markers[3]->Top() - panel->Top(); // in the panel
  // The first footer link ("ch_2") found going down the page, by the viewer's
  // link test, in the middle where the footer stands.
  int footerTop = -1;
  const int middle = panel->Width() / 2;
  for (int y = 0; y < panel->Height() && footerTop < 0; ++y)
    for (int x = middle - 120; x < middle + 120; x += 4) {
      std::unique_ptr<TUrlTarget> link;
      TFormControlObj* control = nullptr;
      std::string title;
      if ((View->html->GetLinkAt(x, y, link, control, title) & lkLink) && link && link->URL.starts_with("ch_")) {
        footerTop = y;
        break;
      }
    }
  ASSERT_GE(footerTop, 0) << "the footer is on screen";
  EXPECT_LT(frameBottom, footerTop);
  EXPECT_GT(frameBottom, View->Markers[2]->Top() - panel->Top());
}

// The point in the middle of the row of the current verse, in the paint
// panel's coordinates, from the frame the view draws around it.
static TPoint CurrentRowPoint(TfmBibleView* view, int x) {
  PaintControlToBitmap(view);
  const int top = view->Markers[2]->Top(), bottom = view->Markers[3]->Top();
  return TPoint(x, (top + bottom) / 2 - view->html->PaintPanel()->Top());
}

TEST_F(BibleViewWindowTest, LeftClickMakesTheVerseUnderTheMouseCurrent) {
  View->ShowModuleVerse(Gen1_1 + 4, FKjv.get());
  PaintControlToBitmap(View);
  // Verse 6 begins where the frame of verse 5 ends.
  const int x = 200, y6 = View->Markers[3]->Top() + 6 - View->html->PaintPanel()->Top();
  View->SetActive(true);
  std::vector<int> changes;
  View->OnViewChanged = [&](TObject*, const TVsRef& ref, TVolume*, TViewType) { changes.push_back(ref.Verse); };
  View->htmlMouseDown(mbLeft, x, y6);
  EXPECT_EQ(Gen1_1 + 5, View->VerseAbsolute());
  EXPECT_EQ(std::vector<int>{Gen1_1 + 5}, changes);
  View->htmlMouseUp(mbLeft, x, y6);
  EXPECT_EQ(Gen1_1 + 5, View->VerseAbsolute());
  // The header (chapter links above verse 1) makes no verse current.
  View->ShowModuleVerse(Gen1_1, FKjv.get());
  changes.clear();
  View->htmlMouseDown(mbLeft, x, 4);
  EXPECT_EQ(Gen1_1, View->VerseAbsolute());
  EXPECT_TRUE(changes.empty());
}

// A parallel page marks its current verse with a dark number cell: a click on
// another verse, or a move to one, marks that verse and no other, at the same
// place on the page and without a new history entry.
TEST_F(BibleViewWindowTest, AParallelPageMarksOnlyTheVerseMadeCurrent) {
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Matt1_1 + 17)}, {FKjv.get(), FRv.get()}, false);
  View->SetActive(true);
  POINT viewAt{0, 0}, htmlAt{0, 0};
  ClientToScreen(View->Handle(), &viewAt);
  ClientToScreen(View->html->Handle(), &htmlAt);
  const int dx = htmlAt.x - viewAt.x, dy = htmlAt.y - viewAt.y;
  const int left = dx + View->Markers[0]->Left() + View->Markers[0]->Width(), right = dx + 40;
  // The framed row, in the picture of the view.
  const auto framedRow = [&] {
    return TRect(left, dy + View->Markers[2]->Top() + View->Markers[2]->Height(), right, dy + View->Markers[3]->Top());
  };
  // The bands of the number column filled with a marked cell's dark fill
  // (black or dark green); an unmarked cell has only the number's strokes.
  const auto markedBands = [&](TBitmap& picture) {
    std::vector<std::pair<int, int>> bands;
    int begin = -1;
    const int bottom = std::min(picture.Height(), dy + View->html->Height());
    for (int y = dy; y <= bottom; ++y) {
      int dark = 0;
      for (int x = left; x < right && y < bottom; ++x) {
        const TColor c = BitmapPixel(picture, x, y);
        if (GetRValue(c) < 40 && GetBValue(c) < 40 && GetGValue(c) < 120) ++dark;
      }
      const bool filled = y < bottom && dark * 100 >= 35 * (right - left);
      if (filled && begin < 0) begin = y;
      if (!filled && begin >= 0) {
        // The cell's own bold number, drawn white, cuts its fill for a few
        // rows: pieces so close belong to one cell.
        if (y - begin >= 6 && !bands.empty() && begin - bands.back().second <= 12) bands.back().second = y;
        else if (y - begin >= 6) bands.push_back({begin, y});
        begin = -1;
      }
    }
    return bands;
  };
  // Exactly one marked cell, within the framed row.
  const auto marksOnlyTheFramedRow = [&](const char* when) {
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View);
    SaveTestArtifact(*picture, std::string("BibleView_ParallelMarked-") + when);
    const TRect row = framedRow();
    const std::vector<std::pair<int, int>> bands = markedBands(*picture);
    ASSERT_EQ(1u, bands.size()) << when;
    EXPECT_GE(bands[0].first, row.Top - 2) << when;
    EXPECT_LE(bands[0].second, row.Bottom + 2) << when;
  };
  marksOnlyTheFramedRow("shown");
  const int position = View->Position(), history = View->HistoryCount();
  const int y = View->Markers[3]->Top() + 6 - View->html->PaintPanel()->Top();
  View->htmlMouseDown(mbLeft, 200, y);
  View->htmlMouseUp(mbLeft, 200, y);
  ASSERT_EQ(Matt1_1 + 18, View->VerseAbsolute());
  marksOnlyTheFramedRow("clicked");
  EXPECT_EQ(position, View->Position());
  EXPECT_EQ(history, View->HistoryCount());
  // A move to a verse of the same chapter marks it too.
  View->SetVerse(20);
  ASSERT_EQ(Matt1_1 + 19, View->VerseAbsolute());
  marksOnlyTheFramedRow("moved");
}

TEST_F(BibleViewWindowTest, SelectedWordIsFoundInTheVersesText) {
  const std::vector<std::string> verses = ModuleVerseLines(FKjvPath, 1, 31);
  for (int verse : {5, 12}) {
    View->ShowModuleVerse(Gen1_1 + verse - 1, FKjv.get());
    View->SetVerse(verse);
    const TPoint p = CurrentRowPoint(View, 300);
    std::wstring word;
    int st = 0, en = 0;
    ASSERT_TRUE(View->html->WordAtPoint(p.X, p.Y, word, st, en)) << verse;
    View->SetViewSelection(st + 1, en - st - 1);
    ASSERT_EQ(word, View->html->SelText());
    int index = 0, start = 0, displayLength = 0, displayStart = 0, length = 0;
    ASSERT_TRUE(View->GetSelectionInVerse(index, start, displayLength, displayStart, length)) << verse;
    EXPECT_EQ(Gen1_1 + verse - 1, index);
    const std::wstring text = CodePageToWide(verses[static_cast<size_t>(verse - 1)], 1252);
    ASSERT_LE(static_cast<size_t>(start + length), text.size());
    EXPECT_EQ(word, text.substr(static_cast<size_t>(start), static_cast<size_t>(length))) << verse;
    View->SetViewSelection(displayStart, displayLength);
    EXPECT_EQ(word, View->html->SelText());
    // Reaching into the next verse is no range of one verse.
    View->SetViewSelection(st + 1, 400);
    EXPECT_FALSE(View->GetSelectionInVerse(index, start, displayLength, displayStart, length)) << verse;
  }
}

TEST_F(BibleViewWindowTest, ParallelPageOfThreeModules) {
  const std::string kjvs = testsupport::TestDataPath("modules/kjvs.ont");
  ASSERT_FALSE(kjvs.empty());
  testsupport::WriteFileBytes(Folder->File("kjvs.ont"), testsupport::ReadFileBytes(kjvs));
  TIndexHeader header;
  BuildModuleIndex(Folder->File("kjvs.ont"), header);
  TVolume third(Folder->File("kjvs.ont"), mkWholeBible);
  View->SetModules({FKjv.get(), FRv.get(), &third}, FKjv.get(), nullptr);
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Matt1_1)}, {FKjv.get(), FRv.get(), &third}, false);
  EXPECT_EQ((std::vector<TVolume*>{FKjv.get(), FRv.get(), &third}), View->ParallelShownList());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View);
  SaveTestArtifact(*picture, "BibleView_ParallelThree");
  View->SetModules({FKjv.get(), FRv.get()}, FKjv.get(), nullptr); // before the third module goes
}

// The second module marks added words and often has no blank beside the
// mark ("la<FI>que fué mujer<Fi>de Urías"), where the words it joins are
// sometimes one word ("entendiéndo<FI>lo<Fi>"). The page shows every verse
// with the module's own characters and blanks, no more and no fewer.
TEST_F(BibleViewWindowTest, MarkedWordsKeepExactlyTheBlanksOfTheModule) {
  // The module's lines, read here from its UTF-16 file; tags out, runs of
  // blanks as one.
  const std::string bytes = testsupport::ReadFileBytes(Folder->File("rv1909.nt"));
  std::vector<std::wstring> lines(1);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (c == L'\n') lines.emplace_back();
    else if (c != L'\r') lines.back() += c;
  }
  auto plain = [](const std::wstring& s, bool dropTags) {
    std::wstring out;
    bool inTag = false, blank = false;
    for (wchar_t c : s) {
      if (dropTags && c == L'<') inTag = true;
      else if (dropTags && c == L'>' && inTag) inTag = false;
      else if (inTag) continue;
      else if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xA0) blank = true;
      else {
        if (blank && !out.empty()) out += L' ';
        blank = false;
        out += c;
      }
    }
    return out;
  };
  int checked = 0, joined = 0;
  for (int chapter = 930; chapter <= 934; ++chapter) { // Matthew 1..5
    const int first = ChapterStartVerses[chapter];
    View->ShowModuleVerse(first, FRv.get());
    const std::wstring page = plain(View->html->DocumentText(), false);
    for (int v = first; v < first + VerseCounts[chapter]; ++v) {
      const std::wstring& line = lines.at(static_cast<size_t>(v - Matt1_1));
      const std::wstring expected = plain(line, true);
      EXPECT_NE(page.find(expected), std::wstring::npos) << "verse " << v;
      ++checked;
      if (line.find(L"mujer<Fi>de") != std::wstring::npos) ++joined;
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_EQ(joined, 1) << "Matthew 1:6 is in the range";
  // The blank the module does hold beside a mark is on the page.
  View->ShowModuleVerse(ChapterStartVerses[933] + 12, FRv.get()); // Matthew 4:13
  EXPECT_NE(plain(View->html->DocumentText(), false).find(L"Capernaum, ciudad marítima"), std::wstring::npos);
}
