// Hints over cells: only a cut-off text gets a tooltip, placed over the
// cell; the hint window shows the whole text, also when fading is chosen
// and no animation runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "vtree/VTHint.h"
#include "vtree/VTStringTree.h"

namespace {

class VTHint : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(0, 0, 300, 200);
    Tree->Header()->Columns()->AppendColumn()->SetWidth(70);
    Tree->Header()->Columns()->AppendColumn()->SetWidth(150);
    Tree->Header()->SetOptions(Tree->Header()->Options() | hoVisible);
    Tree->OnGetText = [](TBaseVTree*, PVNode n, TColumnIndex column, TVSTTextType, std::wstring& text) {
      if (column == 1)
        text = L"fits";
      else
        text = n->IndexInParent == 0 ? L"A title far too long for its column" : L"Short";
    };
    Tree->SetShowHint(true);
    Tree->SetHintMode(hmTooltip);
    Tree->SetRootNodeCount(2);
    Tree->HandleNeeded();
  }

  LRESULT Ask(TPoint p, THintInfo& info) {
    info = {};
    info.HintControl = Tree;
    info.CursorPos = p;
    info.CursorRect = Tree->ClientRect();
    info.HintStr = "";
    return Tree->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  }

  int RowMiddle(int row) { return row * int(Tree->DefaultNodeHeight()) + int(Tree->DefaultNodeHeight()) / 2; }

  TVStringTree* Tree = nullptr;
};

TEST_F(VTHint, OnlyClippedCellsGetATooltipOverTheCell) {
  THintInfo info;
  ASSERT_EQ(Ask({30, RowMiddle(0)}, info), 0);
  EXPECT_EQ(info.HintWindowClass, &NewTreeHintWindow);
  ASSERT_NE(info.HintData, nullptr);
  // The cursor rectangle is the whole text, reaching past the column.
  EXPECT_GT(info.CursorRect.Right, 70);
  EXPECT_EQ(info.CursorRect.Top, 0);
  EXPECT_EQ(info.HintPos, Tree->ClientToScreen({info.CursorRect.Left, info.CursorRect.Top}));
  EXPECT_TRUE(Tree->TreeStates() & tsHint);
  Tree->ClearLastHintRect();
  struct {
    const char* what;
    TPoint p;
  } none[] = {{"a short text", {20, RowMiddle(1)}}, {"a text that fits its column", {100, RowMiddle(0)}},
              {"below the rows", {20, 150}}};
  for (auto& k : none)
    EXPECT_NE(Ask(k.p, info), 0) << k.what;
  // Plain hints (the default mode) come from the control's own hint.
  Tree->SetHintMode(hmDefault);
  EXPECT_NE(Ask({30, RowMiddle(0)}, info), 0);
  Tree->SetHint("Modules");
  EXPECT_EQ(Ask({30, RowMiddle(0)}, info), 0);
}

TEST_F(VTHint, TheHintWindowShowsTheWholeTextEvenWhenAFadeNeverRuns) {
  Tree->SetHintAnimation(hatFade);
  Tree->SetAnimationDuration(0);
  THintInfo info;
  ASSERT_EQ(Ask({30, RowMiddle(0)}, info), 0);
  std::unique_ptr<THintWindow> window(info.HintWindowClass());
  TRect r = window->CalcHintRect(400, info.HintStr, info.HintData);
  // The text's width with both margins, and a one-pixel frame round it.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Tree->Font()->Handle());
  const std::wstring text = L"A title far too long for its column";
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(r.Width(), extent.cx + 2 * Tree->TextMargin() + 2);
  EXPECT_EQ(r.Left, -1);
  r.Offset(info.HintPos.X, info.HintPos.Y);
  window->ActivateHintData(r, info.HintStr, info.HintData);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(window.get());
  SaveTestArtifact(*picture, "vtree-hint");
  EXPECT_EQ(BitmapPixel(*picture, 0, 0), TColor(0)); // the frame
  int textPixels = 0, background = 0;
  for (int x = 1; x < picture->Width() - 1; ++x)
    for (int y = 1; y < picture->Height() - 1; ++y) {
      TColor c = BitmapPixel(*picture, x, y);
      background += c == ColorToRGB(clInfoBk) ? 1 : 0;
      textPixels += c != ColorToRGB(clInfoBk) ? 1 : 0;
    }
  EXPECT_GT(background, 0);
  EXPECT_GT(textPixels, 20);
  // Text reaches into the part of the hint beyond the column.
  int beyond = 0;
  for (int x = 75 - info.CursorRect.Left; x < picture->Width() - 1; ++x)
    for (int y = 1; y < picture->Height() - 1; ++y)
      beyond += BitmapPixel(*picture, x, y) != ColorToRGB(clInfoBk) ? 1 : 0;
  EXPECT_GT(beyond, 0);
  window->ReleaseHandle();
}

} // namespace
