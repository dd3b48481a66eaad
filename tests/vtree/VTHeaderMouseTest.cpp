// The header with real mouse input: the hover and pressed looks, a click,
// resizing a column at its grip and dragging a column to a new place.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DragInput.h"
#include "vtree/VTStringTree.h"

namespace {

void HeaderMouseTo(TPoint screen) { SendMouse(MOUSEEVENTF_MOVE, screen); }

void HeaderButton(bool down) { SendMouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP); }

class VTHeaderMouse : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(10, 10, 320, 150);
    TVTHeader* h = Tree->Header();
    const wchar_t* captions[] = {L"Title", L"Language", L"Font"};
    const int widths[] = {100, 80, 60};
    for (int i = 0; i < 3; ++i) {
      TVTreeColumn* c = h->Columns()->AppendColumn();
      c->SetText(captions[i]);
      c->SetWidth(widths[i]);
    }
    h->SetHeight(19);
    h->SetStyle(hsPlates);
    h->SetOptions(hoColumnResize | hoDrag | hoHotTrack | hoShowSortGlyphs | hoVisible);
    h->SetSortColumn(2);
    Tree->OnHeaderClick = [this](TVTHeader*, TColumnIndex column, TMouseButton, TShiftState, int, int) {
      Clicks.push_back(column);
    };
    Tree->OnHeaderDragged = [this](TVTHeader*, TColumnIndex column, int oldPosition) {
      Dragged.push_back({column, oldPosition});
    };
    Tree->SetRootNodeCount(5);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    PumpMessages();
  }

  TPoint HeaderPoint(int clientX) { return Tree->ClientToScreen({clientX, -9}); }

  std::unique_ptr<TBitmap> HeaderPicture() {
    TRect r = Tree->HeaderRect();
    auto picture = std::make_unique<TBitmap>(r.Right, r.Bottom);
    picture->SetPixelFormat(pf32bit);
    Tree->Header()->Columns()->PaintHeaderCells(picture->Canvas()->Handle(), r, Tree->OffsetX());
    return picture;
  }

  TVStringTree* Tree = nullptr;
  std::vector<TColumnIndex> Clicks;
  std::vector<std::pair<TColumnIndex, int>> Dragged;
};

TEST_F(VTHeaderMouse, HoverPressClickResizeAndDrag) {
  TInputLock lock;
  TVTreeColumns& c = *Tree->Header()->Columns();
  TRect hr = Tree->HeaderRect();
  // The normal look is taken with the mouse away from the header: left over
  // a button by an earlier test, it would already be hot.
  HeaderMouseTo(Tree->ClientToScreen({140, 60}));
  ASSERT_TRUE(PumpUntil([&] { return c.HoverColumn == -1; }));
  std::unique_ptr<TBitmap> normal = HeaderPicture();

  // Hover: the button under the mouse looks hot.
  HeaderMouseTo(HeaderPoint(140));
  ASSERT_TRUE(PumpUntil([&] { return c.HoverColumn == 1; }));
  std::unique_ptr<TBitmap> hot = HeaderPicture();
  SaveTestArtifact(*hot, "vtree-header-hot");
  // The hot plate loses its lower right edge: the button differs from the
  // normal look, its neighbours do not.
  int differing = 0, elsewhere = 0;
  for (int x = hr.Left; x < hr.Right; ++x)
    for (int yy = hr.Top; yy < hr.Bottom; ++yy) {
      bool diff = BitmapPixel(*hot, x, yy) != BitmapPixel(*normal, x, yy);
      bool inButton = x >= hr.Left + 100 && x < hr.Left + 180;
      (inButton ? differing : elsewhere) += diff ? 1 : 0;
    }
  EXPECT_GT(differing, 0);
  EXPECT_EQ(elsewhere, 0);

  // Press: the pressed look; release on the same button: one click.
  HeaderButton(true);
  ASSERT_TRUE(PumpUntil([&] { return c.PressedColumn == 1; }));
  SaveTestArtifact(*HeaderPicture(), "vtree-header-pressed");
  HeaderButton(false);
  ASSERT_TRUE(PumpUntil([&] { return Clicks.size() == 1; }));
  EXPECT_EQ(Clicks[0], 1);
  EXPECT_EQ(c.PressedColumn, -1);

  // Resize column 0 at its grip (its right border at 100).
  HeaderMouseTo(HeaderPoint(101));
  PumpMessages();
  HeaderButton(true);
  ASSERT_TRUE(PumpUntil([&] { return (Tree->Header()->HeaderFlags & hfResizePending) != 0; }));
  HeaderMouseTo(HeaderPoint(110)); // the first move only switches to resizing
  ASSERT_TRUE(PumpUntil([&] { return (Tree->Header()->HeaderFlags & hfResizing) != 0; }));
  HeaderMouseTo(HeaderPoint(140));
  ASSERT_TRUE(PumpUntil([&] { return c[0]->Width() == 140; }));
  HeaderButton(false);
  ASSERT_TRUE(PumpUntil([&] { return Tree->Header()->HeaderFlags == 0; }));
  EXPECT_EQ(c[0]->Width(), 140);
  EXPECT_EQ(Clicks.size(), 1u); // a grip is no button
  EXPECT_EQ(c[1]->LeftOffset(), 140);

  // Drag column 0 onto the right half of column 2 (now 220 .. 280).
  HeaderMouseTo(HeaderPoint(60));
  PumpMessages();
  HeaderButton(true);
  ASSERT_TRUE(PumpUntil([&] { return (Tree->Header()->HeaderFlags & hfDragPending) != 0; }));
  HeaderMouseTo(HeaderPoint(120));
  ASSERT_TRUE(PumpUntil([&] { return (Tree->Header()->HeaderFlags & hfDragging) != 0; }));
  // The button's image follows the mouse.
  TVTDragImage& image = Tree->Header()->DragImage();
  EXPECT_TRUE(image.IsShowing());
  EXPECT_EQ(image.ImageScreenRect().Width(), 140);
  TPoint before = image.ScreenPosition();
  HeaderMouseTo(HeaderPoint(270));
  ASSERT_TRUE(PumpUntil([&] { return c.DropColumn == 2 && !c.DropBeforeTarget; }));
  SaveTestArtifact(*HeaderPicture(), "vtree-header-drop-mark");
  EXPECT_EQ(image.ScreenPosition().X - before.X, 270 - 120);
  HeaderButton(false);
  ASSERT_TRUE(PumpUntil([&] { return Dragged.size() == 1; }));
  EXPECT_EQ(Dragged[0], std::make_pair(TColumnIndex(0), 0));
  EXPECT_FALSE(image.IsShowing());
  EXPECT_EQ(c.PositionMap, (TIndexArray{1, 2, 0}));
  EXPECT_EQ(c[0]->LeftOffset(), 80 + 60);
  EXPECT_EQ(Clicks.size(), 1u);
}

} // namespace
