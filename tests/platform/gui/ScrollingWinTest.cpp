#include <gtest/gtest.h>

#include <windows.h>

#include "platform/gui/ScrollingWin.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"

namespace {

class ScrollBoxes : public TGuiTest {
protected:
  // A borderless 200 x 100 box on the form.
  TScrollBox* MakeBox() {
    auto* box = new TScrollBox(Form);
    box->SetBorderStyle(bsNone);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 100);
    return box;
  }
};

TEST_F(ScrollBoxes, RangeFollowsTheChildrenAndTheBarsShowWhenNeeded) {
  TScrollBox* box = MakeBox();
  auto* a = new TPanel(Form);
  a->SetParent(box);
  a->SetBounds(0, 0, 50, 50);
  EXPECT_EQ(box->VertScrollBar()->Range(), 50);
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(GetWindowLongPtrW(box->Handle(), GWL_STYLE) & WS_VSCROLL);
  a->SetBounds(0, 250, 50, 50); // below the area: a vertical bar
  EXPECT_EQ(box->VertScrollBar()->Range(), 300);
  EXPECT_TRUE(GetWindowLongPtrW(box->Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(box->ClientWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(box->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 299);
  EXPECT_EQ(static_cast<int>(si.nPage), box->ClientHeight());
  // The window's own bar scrolls the children.
  SendMessageW(box->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 8);
  EXPECT_EQ(a->Top(), 242);
  SendMessageW(box->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 300 - box->ClientHeight());
  EXPECT_EQ(a->Top() + a->Height(), box->ClientHeight());
  SendMessageW(box->Handle(), WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(box->VertScrollBar()->Position(), 300 - 2 * box->ClientHeight());
  SendMessageW(box->Handle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(a->Top(), 250);
  // Positions beyond the ends are clamped.
  box->VertScrollBar()->SetPosition(-5);
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  box->VertScrollBar()->SetPosition(10000);
  EXPECT_EQ(box->VertScrollBar()->Position(), 300 - box->ClientHeight());
  // The child comes back up: the range shrinks and the content follows.
  a->SetTop(a->Top() - 230);
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  EXPECT_FALSE(GetWindowLongPtrW(box->Handle(), GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ScrollBoxes, AFocusedChildIsScrolledIntoView) {
  TScrollBox* box = MakeBox();
  auto* first = new TEdit(Form);
  first->SetParent(box);
  first->SetBounds(5, 5, 80, 24);
  auto* distant = new TEdit(Form);
  distant->SetParent(box);
  distant->SetBounds(300, 400, 80, 24);
  auto* inner = new TPanel(Form); // a child of a child, scrolled into view too
  inner->SetParent(box);
  inner->SetBounds(20, 200, 100, 60);
  auto* deep = new TEdit(Form);
  deep->SetParent(inner);
  deep->SetBounds(10, 30, 60, 24);
  Form->Show();
  distant->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return distant->Focused(); }));
  // The control's far corner meets the client area's far corner (an
  // edit's height follows its font).
  int cw = box->ClientWidth(), ch = box->ClientHeight();
  EXPECT_EQ(box->HorzScrollBar()->Position(), 300 + distant->Width() - cw);
  EXPECT_EQ(box->VertScrollBar()->Position(), 400 + distant->Height() - ch);
  EXPECT_EQ(distant->Left() + distant->Width(), cw);
  EXPECT_EQ(distant->Top() + distant->Height(), ch);
  // Back to the first: scrolled just far enough to show its top left.
  first->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return first->Focused(); }));
  EXPECT_EQ(box->HorzScrollBar()->Position(), 5);
  EXPECT_EQ(box->VertScrollBar()->Position(), 5);
  EXPECT_EQ(first->Left(), 0);
  EXPECT_EQ(first->Top(), 0);
  deep->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return deep->Focused(); }));
  // deep's bottom is at 200 + 30 + its height in the content.
  EXPECT_EQ(box->VertScrollBar()->Position(), 230 + deep->Height() - ch);
  EXPECT_EQ(inner->Top() + deep->Top() + deep->Height(), ch);
  Form->Hide();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(box);
  SaveTestArtifact(*picture, "ScrollBoxScrolledToAFocusedChild");
}

TEST_F(ScrollBoxes, ScrollInViewOfALargeControlShowsItsTopLeft) {
  TScrollBox* box = MakeBox();
  auto* big = new TPanel(Form);
  big->SetParent(box);
  big->SetBounds(0, 150, 400, 300);
  auto* tiny = new TPanel(Form);
  tiny->SetParent(box);
  tiny->SetBounds(0, 0, 10, 10);
  box->ScrollInView(big);
  EXPECT_EQ(big->Top(), 0);
  EXPECT_EQ(big->Left(), 0);
  box->ScrollInView(tiny);
  EXPECT_EQ(tiny->Top(), 0);
  // Without AutoScroll the range is the program's and focus leaves it be.
  box->SetAutoScroll(false);
  EXPECT_EQ(box->VertScrollBar()->Range(), 0);
  box->VertScrollBar()->SetRange(1000);
  box->VertScrollBar()->SetPosition(100);
  EXPECT_EQ(tiny->Top(), -100);
}

TEST_F(ScrollBoxes, AlignedChildrenFillTheAreaBesideTheBars) {
  TScrollBox* box = MakeBox();
  auto* top = new TPanel(Form);
  top->SetParent(box);
  top->SetAlign(alTop);
  auto* tall = new TPanel(Form);
  tall->SetParent(box);
  tall->SetBounds(0, 60, 20, 500);
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(top->Width(), box->ClientWidth());
  // Scrolled, the aligned child goes with the content.
  box->VertScrollBar()->SetPosition(30);
  EXPECT_EQ(top->Top(), -30);
  EXPECT_EQ(tall->Top(), 30);
}

} // namespace
