// Copying a tree's settings, the default row height and what a change of it
// does, scaling with the form, and the tree's answer to a subclassing
// request.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/Messages.h"
#include "tests/GuiTesting.h"
#include "tests/vtree/VTTesting.h"

namespace {

class VTSettings : public TGuiTest {
protected:
  TBaseVTree* NewTree(int rows, int height = 100) {
    Form->Show();
    auto* t = new TBaseVTree(Form);
    t->SetParent(Form);
    t->SetBounds(0, 0, 200, height);
    t->SetRootNodeCount(uint32_t(rows));
    t->HandleNeeded();
    PumpMessages();
    return t;
  }

  // Whether the node's whole row lies inside the client area.
  static bool RowShown(TBaseVTree& tree, PVNode node) {
    TRect r = tree.GetNodeRect(node, ColumnNone, false);
    return !r.IsEmpty() && r.Top >= 0 && r.Bottom <= tree.ClientHeight();
  }
};

TEST_F(VTSettings, AssignCopiesTheControlsOwnSettingsToo) {
  struct TCase {
    const char* What;
    std::function<void(TBaseVTree&)> Set;   // on the source
    std::function<bool(TBaseVTree&)> Taken; // of the target
  } cases[] = {
      {"reading direction", [](TBaseVTree& t) { t.SetBiDiMode(bdRightToLeft); },
       [](TBaseVTree& t) { return t.BiDiMode() == bdRightToLeft && !t.ParentBiDiMode(); }},
      {"the parent's reading direction",
       [](TBaseVTree& t) {
         t.SetBiDiMode(bdRightToLeft);
         t.SetParentBiDiMode(true);
       },
       [](TBaseVTree& t) { return t.ParentBiDiMode() && t.BiDiMode() == bdLeftToRight; }},
      {"size limits", [](TBaseVTree& t) { t.Constraints()->SetMinWidth(123); },
       [](TBaseVTree& t) { return t.Constraints()->MinWidth() == 123; }},
      {"drag cursor", [](TBaseVTree& t) { t.SetDragCursor(crMultiDrag); },
       [](TBaseVTree& t) { return t.DragCursor() == crMultiDrag; }},
      {"drag kind", [](TBaseVTree& t) { t.SetDragKind(dkDock); },
       [](TBaseVTree& t) { return t.DragKind() == dkDock; }},
      {"drag mode", [](TBaseVTree& t) { t.SetDragMode(dmAutomatic); },
       [](TBaseVTree& t) { return t.DragMode() == dmAutomatic; }},
      {"drag image kind", [](TBaseVTree& t) { t.SetDragImageKind(diMainColumnOnly); },
       [](TBaseVTree& t) { return t.DragImageKind() == diMainColumnOnly; }},
      {"the parent's 3-D look", [](TBaseVTree& t) { t.SetParentCtl3D(false); },
       [](TBaseVTree& t) { return !t.ParentCtl3D(); }},
      {"input method mode", [](TBaseVTree& t) { t.SetImeMode(imHanguel); },
       [](TBaseVTree& t) { return t.ImeMode() == imHanguel; }},
      {"input method name", [](TBaseVTree& t) { t.SetImeName("Korean (Hangul)"); },
       [](TBaseVTree& t) { return t.ImeName() == "Korean (Hangul)"; }},
      {"automatic size", [](TBaseVTree& t) { t.SetAutoSize(true); },
       [](TBaseVTree& t) { return t.AutoSize(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBaseVTree* source = NewTree(2);
    TBaseVTree* target = NewTree(0);
    // The target starts on the other side, so only the copy can make it so.
    if (std::string(c.What) == "the parent's reading direction") {
      target->SetBiDiMode(bdRightToLeft);
      ASSERT_FALSE(target->ParentBiDiMode());
    }
    c.Set(*source);
    ASSERT_TRUE(c.Taken(*source));
    ASSERT_FALSE(c.Taken(*target));
    target->Assign(*source);
    EXPECT_TRUE(c.Taken(*target));
    // A read-only tree takes none of it.
    TBaseVTree* locked = NewTree(0);
    if (std::string(c.What) == "the parent's reading direction")
      locked->SetBiDiMode(bdRightToLeft);
    locked->TreeOptions()->SetMiscOptions(locked->TreeOptions()->MiscOptions() | toReadOnly);
    locked->Assign(*source);
    EXPECT_FALSE(c.Taken(*locked));
    delete source;
    delete target;
    delete locked;
  }
}

TEST_F(VTSettings, ANewDefaultHeightBringsTheFocusedRowBackIntoView) {
  TBaseVTree* tree = NewTree(50);
  PVNode focused = AllNodes(*tree)[40];
  tree->FocusNode(focused);
  ASSERT_TRUE(RowShown(*tree, focused));
  tree->SetOffsetY(0);
  ASSERT_FALSE(RowShown(*tree, focused));
  const int range = tree->RangeY();

  // Inside a bracket nothing scrolls; the scale state is entered anyway.
  tree->BeginUpdate();
  tree->SetDefaultNodeHeight(24);
  EXPECT_TRUE(tree->TreeStates() & tsNeedScale);
  EXPECT_EQ(tree->OffsetY(), 0);
  tree->EndUpdate();

  tree->SwitchStates(0, tsNeedScale);
  tree->SetOffsetY(0);
  tree->SetDefaultNodeHeight(30);
  EXPECT_TRUE(tree->TreeStates() & tsNeedScale);
  EXPECT_TRUE(RowShown(*tree, focused)) << "offset " << tree->OffsetY();
  // The rows that exist keep their heights.
  EXPECT_EQ(tree->RangeY(), range);
  EXPECT_EQ(focused->OwnHeight, 18);
  ExpectConsistent(*tree);

  // Writing the height it has changes nothing, and 0 is the standard height.
  tree->SwitchStates(0, tsNeedScale);
  tree->SetDefaultNodeHeight(30);
  EXPECT_FALSE(tree->TreeStates() & tsNeedScale);
  tree->SetDefaultNodeHeight(0);
  EXPECT_EQ(tree->DefaultNodeHeight(), 18u);

  // Without a window the state is still entered.
  TBaseVTree loose(nullptr);
  loose.SetDefaultNodeHeight(25);
  EXPECT_TRUE(loose.TreeStates() & tsNeedScale);
}

// Opens the form's scaling step.
class TScaledTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;
  using TBaseVTree::ChangeScale;
};

TEST(VTScale, TheDefaultHeightAndHeaderFontFollowTheFormsScale) {
  struct TCase {
    const char* What;
    bool Option;
    bool Loading;
    bool HeightStored; // the form held a default height
    int M, D;
    uint32_t Height; // from 20
    int FontSize;    // from 10
  } cases[] = {
      {"scaled up", true, false, false, 144, 96, 30, 15},
      {"scaled down, rounded", true, false, false, 96, 144, 13, 7},
      {"equal factors", true, false, false, 96, 96, 20, 10},
      {"without the option", false, false, false, 144, 96, 20, 10},
      {"loading without a stored height", true, true, false, 144, 96, 20, 10},
      {"loading with a stored height", true, true, true, 144, 96, 30, 15},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TScaledTree tree(nullptr);
    tree.Header()->SetParentFont(false);
    TFont font;
    font.SetSize(10);
    tree.Header()->SetFont(font);
    if (!c.HeightStored) {
      tree.SetDefaultNodeHeight(20);
      tree.SwitchStates(0, tsNeedScale);
    }
    if (c.Option)
      tree.TreeOptions()->SetAutoOptions(tree.TreeOptions()->AutoOptions() | toAutoChangeScale);
    if (c.Loading)
      tree.BeginLoading();
    if (c.HeightStored)
      tree.SetDefaultNodeHeight(20); // as the form's reader sets it
    tree.ChangeScale(c.M, c.D);
    EXPECT_EQ(tree.DefaultNodeHeight(), c.Height);
    EXPECT_EQ(tree.Header()->Font()->Size(), c.FontSize);
    if (c.Loading)
      tree.EndLoading();
  }
  // A header that follows the tree's font is left to it.
  TScaledTree tree(nullptr);
  tree.TreeOptions()->SetAutoOptions(tree.TreeOptions()->AutoOptions() | toAutoChangeScale);
  tree.Header()->SetParentFont(true);
  int size = tree.Header()->Font()->Size();
  tree.ChangeScale(2, 1);
  EXPECT_EQ(tree.DefaultNodeHeight(), 36u);
  EXPECT_EQ(tree.Header()->Font()->Size(), size);
}

TEST_F(VTSettings, TheTreeRefusesToBeSubclassed) {
  TBaseVTree* tree = NewTree(1);
  EXPECT_EQ(SendMessageW(tree->Handle(), CM_DENYSUBCLASSING, 0, 0), 1);
  EXPECT_EQ(tree->Perform(CM_DENYSUBCLASSING, 0, 0), 1);
}

} // namespace
