// The roll-out pane: sizes kept per state and placement, groups, toggling by
// click and keys, tab stops of the children, the children's area, and its
// picture in both placements.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "controls/XcRollOut.h"
#include "controls/XcThemePainting.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/GuiTesting.h"

namespace {

using testsupport::CountPixels;

class XcRollOutTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    SetXcThemesOverride(0);
  }
  void TearDown() override {
    SetXcThemesOverride(-1);
    TGuiTest::TearDown();
  }
  TXcRollOut* NewRollOut(TXcPlacement placement = plTop) {
    auto* r = new TXcRollOut(Form);
    r->SetParent(Form);
    r->SetPlacement(placement);
    return r;
  }
};

TEST_F(XcRollOutTest, SizesKeptPerStateAndPlacement) {
  TXcRollOut* r = NewRollOut(plLeft);
  EXPECT_EQ(145, r->Width());
  r->SetWidth(160); // the user's size is the expanded width now
  EXPECT_EQ(160, r->ExpandedWidth());
  r->SetCollapsed(true);
  EXPECT_EQ(22, r->Width());
  EXPECT_EQ(170, r->Height());
  r->SetCollapsed(false);
  EXPECT_EQ(160, r->Width());

  TXcRollOut* t = NewRollOut(plTop);
  t->SetCollapsed(true);
  EXPECT_EQ(22, t->Height());
  t->SetHeight(30);
  EXPECT_EQ(30, t->CollapsedHeight());
  EXPECT_EQ(170, t->ExpandedHeight());
  t->SetButtonHeight(30);
  EXPECT_EQ(32, t->CollapsedHeight());
  // To the left while collapsed: the collapsed width, the height as it was.
  const int height = t->Height();
  t->SetPlacement(plLeft);
  EXPECT_EQ(22, t->Width());
  EXPECT_EQ(height, t->Height());
  t->SetCollapsed(false);
  EXPECT_EQ(145, t->Width());

  // Stored sizes apply only to the current placement and state.
  TXcRollOut* s = NewRollOut(plLeft);
  s->ReadExpandedHeight(99);
  EXPECT_EQ(170, s->Height());
  s->ReadExpandedWidth(134);
  EXPECT_EQ(134, s->Width());
  s->ReadCollapsedWidth(17);
  s->SetCollapsed(true);
  EXPECT_EQ(17, s->Width());

  // Aligned to the bottom: the bottom edge stays.
  TXcRollOut* b = NewRollOut(plTop);
  b->SetAlign(alBottom);
  const int bottom = b->Top() + b->Height();
  b->SetCollapsed(true);
  EXPECT_EQ(bottom, b->Top() + b->Height());
  EXPECT_EQ(22, b->Height());
}

TEST_F(XcRollOutTest, GroupsCollapseTheOthers) {
  TXcRollOut* a = NewRollOut();
  TXcRollOut* b = NewRollOut();
  TXcRollOut* c = NewRollOut();
  TXcRollOut* none = NewRollOut();
  a->SetCollapsed(true);
  b->SetGroupIndex(1); // expanded: tells the group
  a->SetGroupIndex(1);
  c->SetGroupIndex(2);
  int expands = 0, collapses = 0;
  b->OnCollapse = [&](TObject*) { ++collapses; };
  a->OnExpand = [&](TObject*) { ++expands; };
  a->SetCollapsed(false);
  EXPECT_EQ(1, expands);
  EXPECT_TRUE(b->Collapsed());
  EXPECT_EQ(1, collapses);
  EXPECT_FALSE(c->Collapsed());
  EXPECT_FALSE(none->Collapsed());
  b->SetCollapsed(false);
  EXPECT_TRUE(a->Collapsed());
  EXPECT_FALSE(c->Collapsed());
  // Resizing an expanded member tells the group again.
  a->SetCollapsed(false);
  EXPECT_TRUE(b->Collapsed());
  b->SetGroupIndex(0);
  b->SetCollapsed(false);
  EXPECT_FALSE(a->Collapsed());
}

TEST_F(XcRollOutTest, ClickAndKeysToggle) {
  TInputLock lock;
  TXcRollOut* r = NewRollOut();
  r->SetCaption("&Categories");
  const TPoint border{r->Width() / 2, r->Height() - 1}; // on the frame, off the button
  auto click = [&](TPoint p) {
    Mouse->SetCursorPos(r->ClientToScreen(p));
    r->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(p));
    r->Perform(WM_LBUTTONUP, 0, PointToLParam(p));
  };
  r->SetToggleAnywhere(false);
  click(border);
  EXPECT_FALSE(r->Collapsed());
  click({30, 10}); // on the button
  EXPECT_TRUE(r->Collapsed());
  r->SetCollapsed(false);
  r->SetToggleAnywhere(true);
  click(border);
  EXPECT_TRUE(r->Collapsed());
  EXPECT_FALSE(r->Pressed());

  // Alt and the accelerator, only while enabled.
  EXPECT_NE(0, r->Perform(CM_DIALOGCHAR, 'C', 0x20000000));
  EXPECT_FALSE(r->Collapsed());
  EXPECT_EQ(0, r->Perform(CM_DIALOGCHAR, 'C', 0)); // without Alt
  EXPECT_EQ(0, r->Perform(CM_DIALOGCHAR, VK_SPACE, 0)); // Space without the focus
  r->SetEnabled(false);
  r->Perform(CM_DIALOGCHAR, 'C', 0x20000000);
  EXPECT_FALSE(r->Collapsed());
}

TEST_F(XcRollOutTest, CollapsedChildrenLeaveTheTabOrder) {
  TXcRollOut* r = NewRollOut();
  auto* edit = new TEdit(Form);
  edit->SetName("edtFind");
  edit->SetParent(r);
  edit->SetTabStop(true);
  auto* label = new TEdit(Form);
  label->SetName("edtNoStop");
  label->SetParent(r);
  label->SetTabStop(false);
  r->SetCollapsed(true);
  EXPECT_FALSE(edit->TabStop());
  r->SetCollapsed(false);
  EXPECT_TRUE(edit->TabStop());
  EXPECT_FALSE(label->TabStop()); // it had none before

  // Unnamed children each get their own tab stop back; a child freed while
  // collapsed is forgotten.
  auto* first = new TEdit(Form);
  first->SetParent(r);
  first->SetTabStop(true);
  auto* second = new TEdit(Form);
  second->SetParent(r);
  second->SetTabStop(false);
  auto* gone = new TEdit(Form);
  gone->SetParent(r);
  gone->SetTabStop(true);
  r->SetCollapsed(true);
  delete gone;
  r->SetCollapsed(false);
  EXPECT_TRUE(first->TabStop());
  EXPECT_FALSE(second->TabStop());
  EXPECT_TRUE(edit->TabStop());

  // The children's area begins after the button and the child offset.
  auto* client = new TPanel(Form);
  client->SetParent(r);
  client->SetAlign(alClient);
  const int top = client->Top(), left = client->Left();
  r->SetButtonHeight(30);
  EXPECT_EQ(top + 10, client->Top());
  r->SetChildOffset(7);
  EXPECT_EQ(left + 7, client->Left());
  r->SetPlacement(plLeft);
  EXPECT_EQ(left + 7 + 30, client->Left());
}

TEST_F(XcRollOutTest, PicturesInBothPlacements) {
  TXcRollOut* top = NewRollOut(plTop);
  top->SetCaption("Categories");
  top->SetBounds(0, 0, 145, 60);
  TXcRollOut* left = NewRollOut(plLeft);
  left->SetCaption("Categories");
  left->SetBounds(160, 0, 60, 120);
  left->Font()->SetName("Arial");
  left->Font()->SetHeight(-11);
  std::unique_ptr<TBitmap> pic = PaintControlToBitmap(Form);
  auto crop = std::make_unique<TBitmap>(230, 130);
  BitBlt(crop->Canvas()->Handle(), 0, 0, 230, 130, pic->Canvas()->Handle(), 0, 0, SRCCOPY);
  SaveTestArtifact(*crop, "xc-rollouts");
  // The frame: shadow top-left, highlight bottom-right.
  EXPECT_EQ(ColorToRGB(clBtnShadow), BitmapPixel(*crop, 0, 30));
  EXPECT_EQ(ColorToRGB(clBtnHighlight), BitmapPixel(*crop, 144, 30));
  // The caption in the button strip: across it on top, along it on the left.
  const TColor text = ColorToRGB(clWindowText);
  EXPECT_GT(CountPixels(*crop, {1, 1, 144, 21}, text), 20);
  EXPECT_EQ(0, CountPixels(*crop, {1, 22, 144, 59}, text));
  TRect box = ColorBox(*crop, {161, 1, 181, 119}, text);
  EXPECT_GT(box.Height(), 2 * box.Width()) << box.Width() << "x" << box.Height();
  EXPECT_EQ(0, CountPixels(*crop, {182, 1, 219, 119}, text));
}

// A caption along the left edge in a font that cannot be turned (a bitmap
// font, the controls' own default) still shows: the panel draws it in a
// face that turns.
TEST_F(XcRollOutTest, ALeftCaptionInABitmapFontStillShows) {
  for (const char* face : {"MS Sans Serif", "System", "Arial"}) {
    TXcRollOut* left = NewRollOut(plLeft);
    left->SetCaption("Categories");
    left->SetBounds(0, 0, 60, 120);
    left->Font()->SetName(face);
    std::unique_ptr<TBitmap> pic = PaintControlToBitmap(left);
    std::string name = std::string("xc-rollout-left-") + face;
    std::replace(name.begin(), name.end(), ' ', '-');
    SaveTestArtifact(*pic, name);
    const TColor text = ColorToRGB(clWindowText);
    EXPECT_GT(CountPixels(*pic, {1, 1, 21, 119}, text), 20) << face;
    const TRect box = ColorBox(*pic, {1, 1, 21, 119}, text);
    EXPECT_GT(box.Height(), 2 * box.Width()) << face << ": " << box.Width() << "x" << box.Height();
    delete left;
  }
}

} // namespace
