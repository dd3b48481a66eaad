// A Hebrew verse in the main window's Bible view, pointed at as a reader
// does: a double click on a word selects that word, the text menu finds it,
// and the quick search box then shows all of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/Versification.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ScriptSamples.h"
#include "tests/TestSupport.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/search/QuickSearch.h"

namespace {

// Spans of columns holding dark ink in the rows [top, bottom) of a
// picture, from the left; spans fewer than gap blank columns apart are one
// (letters stand closer than the blank between words).
std::vector<std::pair<int, int>> InkSpans(TBitmap& picture, int left, int right, int top, int bottom, int gap) {
  std::vector<std::pair<int, int>> spans;
  for (int x = left; x < right; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) {
      const TColor p = testsupport::PixelAt(picture, x, y);
      ink = (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 140;
    }
    if (!ink) continue;
    if (!spans.empty() && x - spans.back().second <= gap) spans.back().second = x;
    else spans.emplace_back(x, x);
  }
  return spans;
}

class HebrewViewTest : public TReaderWindowTest {};

// Genesis 1:1: each word, found in the picture as a span of ink
// between blanks (the words of a Hebrew line are read from the right), is
// the word a double click there selects.
TEST_F(HebrewViewTest, ADoubleClickOnAWordOfAVerseSelectsAndFindsThatWord) {
  TInputLock lock;
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
  TVolume* wlc = WithDataModule("hebrew/wlc.ot");
  ASSERT_NE(wlc, nullptr) << "tests/data/hebrew/wlc.ot did not open";
  const std::vector<std::wstring> lines = HebrewLines(testsupport::ReadFileBytes(FProgram.File("wlc.ot")));
  NewForm();
  FForm->Show();
  TfmBibleView* view = FForm->MainView;
  THtmlViewEx* html = view->html;
  for (int verse : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE("Genesis 1:" + std::to_string(verse));
    view->ShowModuleVerse(GlobalUtils::VerseIndex(1, 1, verse), wlc);
    PumpMessages();
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(html->PaintPanel());
    SaveTestArtifact(*picture, "hebrew-view-genesis-1-" + std::to_string(verse));
    // The verse's row, inside the frame the view draws round it, in the panel.
    const int dy = html->PaintPanel()->Top(), dx = html->PaintPanel()->Left();
    const int top = view->Markers[2]->Top() + view->Markers[2]->Height() - dy, bottom = view->Markers[3]->Top() - dy;
    const int left = view->Markers[0]->Left() + view->Markers[0]->Width() - dx, right = view->Markers[1]->Left() - dx;
    ASSERT_LT(top, bottom);
    const std::vector<std::wstring> words = scriptsamples::Words(lines[static_cast<size_t>(verse)]);
    // The verse's number, then its words from the last to the first: the
    // line holds them all.
    const std::vector<std::pair<int, int>> spans = InkSpans(*picture, left, right, top, bottom, 4);
    std::string seen;
    for (const auto& span : spans) seen += " " + std::to_string(span.first) + "-" + std::to_string(span.second);
    ASSERT_EQ(spans.size(), words.size() + 1) << "the verse on one line, its words apart; ink at" << seen
                                              << " in rows " << top << "-" << bottom;
    for (size_t k = 0; k < words.size(); ++k) {
      SCOPED_TRACE("word " + std::to_string(k));
      const std::pair<int, int> span = spans[spans.size() - 1 - k];
      const TPoint p((span.first + span.second) / 2, (top + bottom) / 2);
      html->SetSelLength(0);
      const HWND panel = html->PaintPanel()->Handle();
      PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
      PostMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
      PostMessageW(panel, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
      PostMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(p.X, p.Y));
      PumpUntil([&] { return html->SelLength() != 0; }, 1000);
      PumpMessages();
      EXPECT_EQ(WideToUtf8(html->SelText()), WideToUtf8(words[k]));
      // The text menu's Find item names it, and finds it.
      std::wstring under;
      int st = 0, en = 0;
      html->WordAtPoint(p.X, p.Y, under, st, en);
      EXPECT_EQ(WideToUtf8(under), WideToUtf8(words[k]));
      if (k % 3 != 0) continue;
      const std::vector<TTextMenuItem> items = view->TextMenuItems(verse, under);
      const auto find = std::find_if(items.begin(), items.end(), [](const TTextMenuItem& i) { return i.Tag == 1; });
      ASSERT_NE(find, items.end());
      EXPECT_EQ(WideToUtf8(find->Caption), "Find \"" + WideToUtf8(words[k]) + "\"");
      view->TextMenuClick(1);
      PumpMessages();
      EXPECT_EQ(WideToUtf8(FForm->QuickSearch->Box().TextW()), WideToUtf8(words[k]));
    }
    SaveTestArtifact(*PaintControlToBitmap(FForm), "hebrew-view-word-selected");
  }
}

} // namespace
