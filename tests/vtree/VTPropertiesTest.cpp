// Tree settings with effects: colours (one repaint, none inside a bracket),
// scroll-bar options, line steps, and copying one tree's settings.
#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "tests/GuiTesting.h"
#include "vtree/VTStringTree.h"

namespace {

// Puts tree windows on the fixture's form, changes a setting and then looks for its effect.
// Repaints and scroll bars are read back from Windows itself, through the update region and the
// scroll bar state, while text layout is checked in painted bitmaps or against DrawTextW. NewTree
// delivers a tree with its window created and pending messages pumped, so the helpers that query
// the handle can be used right after it.
class VTProperties : public TGuiTest {
protected:
  TVStringTree* NewTree(int rows) {
    Form->Show();
    auto* t = new TVStringTree(Form);
    t->SetParent(Form);
    t->SetBounds(0, 0, 200, 100);
    t->SetRootNodeCount(uint32_t(rows));
    t->HandleNeeded();
    PumpMessages();
    return t;
  }

  // With FALSE the query neither erases nor validates, so asking leaves a pending paint pending.
  // Windows returns zero when the update region is empty.
  static bool NeedsPaint(TWinControl* c) {
    RECT r{};
    return GetUpdateRect(c->Handle(), &r, FALSE) != 0;
  }

  static bool HasBar(TWinControl* c, int bar) {
    // The structure's size must be filled in before the call; the remaining fields start at zero.
    SCROLLBARINFO info{sizeof(info)};
    GetScrollBarInfo(c->Handle(), bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL, &info);
    // Element 0 of rgstate describes the bar as a whole, the later ones its arrows, page areas and
    // thumb.
    return !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  }
};

TEST_F(VTProperties, ColoursRepaintOnceAndNotInsideABracket) {
  TVStringTree* tree = NewTree(3);
  tree->SetColor(ciGridLineColor, clRed);
  EXPECT_EQ(tree->Colors().GridLineColor, clRed);
  EXPECT_EQ(tree->Colors().Slot(ciGridLineColor), clRed);
  EXPECT_TRUE(NeedsPaint(tree));
  // Clears the repaint just seen, so it cannot be mistaken for a later one.
  ValidateRect(tree->Handle(), nullptr);
  TVTColors colours;
  // Each slot gets its own grey, from 0x010101 for slot 0 to 0x0F0F0F for slot 14, so two swapped
  // slots would show up in the comparison below.
  for (int i = 0; i < 15; ++i)
    colours.Slot(TVTColorIndex(i)) = TColor(0x010101 * (i + 1));
  tree->BeginUpdate();
  // Emptied again inside the bracket: if the region is not empty afterwards, SetColors alone has
  // caused it.
  ValidateRect(tree->Handle(), nullptr);
  tree->SetColors(colours);
  EXPECT_FALSE(NeedsPaint(tree));
  tree->EndUpdate();
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(tree->Colors().Slot(TVTColorIndex(i)), TColor(0x010101 * (i + 1))) << "slot " << i;
  // The named field and the last slot are the same colour: 15 * 0x010101 is 0x0F0F0F.
  EXPECT_EQ(tree->Colors().HeaderHotColor, TColor(0x0F0F0F));
}

TEST_F(VTProperties, ScrollBarOptionsChooseTheBarsAndTheLineSteps) {
  TVStringTree* tree = NewTree(50); // higher than the client area
  EXPECT_TRUE(HasBar(tree, SB_VERT));
  tree->ScrollBarOptions().VerticalIncrement = 7;
  SendMessageW(tree->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  // Offsets go negative as the content moves up, so one line down from 0 gives -7.
  EXPECT_EQ(tree->OffsetY(), -7);
  tree->ScrollBarOptions().SetScrollBars(ssNone);
  tree->HandleNeeded();
  tree->RefreshScrollBars(true);
  EXPECT_FALSE(HasBar(tree, SB_VERT));
  // Only vertical bars: columns wider than the client get no horizontal bar.
  tree->ScrollBarOptions().SetScrollBars(ssVertical);
  tree->HandleNeeded();
  tree->Header()->Columns()->AppendColumn()->SetWidth(500);
  tree->RefreshScrollBars(true);
  // The range exceeds the 200-pixel window, so the missing horizontal bar comes from the option
  // and not from content that fits.
  EXPECT_EQ(tree->RangeX(), 500);
  EXPECT_FALSE(HasBar(tree, SB_HORZ));
  EXPECT_TRUE(HasBar(tree, SB_VERT));
  // Always visible: a tree whose content fits shows both.
  TVStringTree* small = NewTree(1);
  // One row fits into the 100-pixel height, which shows that the bars below come from
  // AlwaysVisible.
  EXPECT_FALSE(HasBar(small, SB_VERT));
  small->ScrollBarOptions().SetAlwaysVisible(true);
  small->HandleNeeded();
  small->RefreshScrollBars(true);
  EXPECT_TRUE(HasBar(small, SB_VERT));
  EXPECT_TRUE(HasBar(small, SB_HORZ));
}

TEST_F(VTProperties, AssignCopiesTheSettingsButNotIntoAReadOnlyTree) {
  TVStringTree* source = NewTree(4);
  source->SetIndent(25);
  source->SetMargin(6);
  source->SetDefaultNodeHeight(22);
  source->SetHintMode(hmTooltip);
  source->SetIncrementalSearch(isVisibleOnly);
  source->SetColor(ciTreeLineColor, clGreen);
  source->ScrollBarOptions().HorizontalIncrement = 33;
  source->TreeOptions()->SetMiscOptions(source->TreeOptions()->MiscOptions() | toCheckSupport);
  source->Header()->Columns()->AppendColumn()->SetWidth(90);
  source->Header()->Columns()->AppendColumn()->SetWidth(40);
  source->Header()->SetOptions(source->Header()->Options() | hoVisible);

  TVStringTree* target = NewTree(0);
  target->Assign(*source);
  EXPECT_EQ(target->Indent(), 25);
  EXPECT_EQ(target->Margin(), 6);
  EXPECT_EQ(target->DefaultNodeHeight(), 22u);
  EXPECT_EQ(target->HintMode(), hmTooltip);
  EXPECT_EQ(target->IncrementalSearch(), isVisibleOnly);
  EXPECT_EQ(target->Colors().TreeLineColor, clGreen);
  EXPECT_EQ(target->ScrollBarOptions().HorizontalIncrement, 33);
  EXPECT_TRUE(target->TreeOptions()->MiscOptions() & toCheckSupport);
  EXPECT_EQ(target->RootNodeCount(), 4u);
  ASSERT_EQ(target->Header()->Columns()->Count(), 2);
  EXPECT_TRUE(target->Header()->Columns()->SameColumns(*source->Header()->Columns()));
  EXPECT_TRUE(target->Header()->Options() & hoVisible);

  // The read-only option is set on the receiving tree before Assign. Its indent stays 18 instead
  // of becoming 25, and it gets none of the two columns.
  TVStringTree* locked = NewTree(0);
  locked->TreeOptions()->SetMiscOptions(locked->TreeOptions()->MiscOptions() | toReadOnly);
  locked->Assign(*source);
  EXPECT_EQ(locked->Indent(), 18);
  EXPECT_EQ(locked->Header()->Columns()->Count(), 0);
}

} // namespace

namespace {

TEST_F(VTProperties, TextRunsOnIntoEmptyCellsUpToTheNextText) {
  TVStringTree* tree = NewTree(0);
  // The columns cover x 0 to 59, 60 to 139 and 140 to 199; the pixel ranges below rely on these
  // edges.
  for (int w : {60, 80, 60})
    tree->Header()->Columns()->AppendColumn()->SetWidth(w);
  tree->OnGetText = [](TBaseVTree*, PVNode, TColumnIndex column, TVSTTextType, std::wstring& text) {
    text = column == 0 ? L"A caption much longer than two columns together" : column == 1 ? L"" : L"x";
  };
  tree->SetRootNodeCount(1);
  // Counts the pixels in rows 2 to 15 that differ from the window colour; left is included, right
  // is not.
  auto inkIn = [](TBitmap& b, int left, int right) {
    int ink = 0;
    for (int x = left; x < right; ++x)
      for (int y = 2; y < 16; ++y)
        ink += BitmapPixel(b, x, y) != ColorToRGB(clWindow) ? 1 : 0;
    return ink;
  };
  std::unique_ptr<TBitmap> plain = PaintControlToBitmap(tree);
  TCustomVTreeOptions* o = tree->TreeOptions();
  o->SetAutoOptions(o->AutoOptions() | toAutoSpanColumns);
  std::unique_ptr<TBitmap> spanned = PaintControlToBitmap(tree);
  // Counting starts at 62, two pixels inside column 1, and ends before column 2.
  EXPECT_EQ(inkIn(*plain, 62, 140), 0);  // the empty cell stays empty
  EXPECT_GT(inkIn(*spanned, 62, 140), 20); // the caption runs on into it
  // The next cell with text of its own stops the run.
  for (int x = 140; x < 200; ++x)
    for (int y = 0; y < 18; ++y)
      ASSERT_EQ(BitmapPixel(*spanned, x, y), BitmapPixel(*plain, x, y)) << x << "," << y;
}


// A multiline cell measures its height in the width it is painted in: with
// auto-span that includes the empty cells after it. Compared with the
// system's own measure of the text in each width.
class TMeasuredTree : public TVStringTree {
public:
  using TVStringTree::TVStringTree;
  using TCustomVStringTree::MeasureMultilineHeight;
};

TEST_F(VTProperties, AMultilineCellMeasuresOverTheEmptyCellsItSpans) {
  auto* tree = new TMeasuredTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(0, 0, 200, 100);
  tree->HandleNeeded();
  for (int w : {60, 80, 60})
    tree->Header()->Columns()->AppendColumn()->SetWidth(w);
  const std::wstring text = L"one two three four five six seven eight nine ten eleven twelve";
  tree->OnGetText = [&](TBaseVTree*, PVNode, TColumnIndex column, TVSTTextType, std::wstring& t) {
    t = column == 0 ? text : column == 2 ? L"x" : L"";
  };
  tree->SetRootNodeCount(1);
  PVNode node = tree->GetFirstNode();
  node->Include(nsMultiline);
  // Taken while auto-span is still off, so the width is that of column 0 alone and column 1's 80
  // pixels can be added to it later.
  TRect r = tree->GetNodeRect(node, 0, true);
  // DT_CALCRECT draws nothing and only extends the rectangle's bottom to the wrapped height. The
  // tree's font is assigned first, because the result depends on the font selected in the canvas.
  auto measured = [&](int width) {
    TCanvas* canvas = tree->Canvas();
    canvas->Font()->Assign(*tree->Font());
    RECT rc{0, 0, width, 0};
    DrawTextW(canvas->Handle(), text.c_str(), int(text.size()), &rc, DT_TOP | DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK);
    return int(rc.bottom);
  };
  EXPECT_EQ(tree->MeasureMultilineHeight(tree->Canvas(), node, 0), measured(r.Width()));
  TCustomVTreeOptions* o = tree->TreeOptions();
  o->SetAutoOptions(o->AutoOptions() | toAutoSpanColumns);
  // Column 1 is empty and taken in; column 2 has text and stops the run.
  int spanned = tree->MeasureMultilineHeight(tree->Canvas(), node, 0);
  EXPECT_EQ(spanned, measured(r.Width() + 80));
  // Guards the comparison itself: the text must wrap into fewer lines in the wider space,
  // otherwise equal heights would prove nothing about spanning.
  EXPECT_LT(spanned, measured(r.Width()));
}

} // namespace
