// Several nodes of a tree view selected at once: clicks with and without
// Ctrl and Shift, as the window gets them, against the nodes each style
// should leave selected; the window's own marks are read back directly.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DragInput.h"

namespace {

// Builds a small tree (A with children A1 and A2, then B, C and D), changes its selection by
// posted clicks, direct calls or keys, and compares the outcome by node text. The selection is
// read from up to three sides: the control's own list, the state the window keeps for each item,
// and what each node answers about itself. The tests share these readers, and within a test each
// step starts from the selection the step before left behind. Node texts must stay unique, since
// nodes are looked up by them.
class TreeViewSelect : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TTreeView(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(4, 4, 260, 240);
    TTreeNodes* n = Tree->Items();
    TTreeNode* a = n->Add(nullptr, "A");
    n->AddChild(a, "A1");
    n->AddChild(a, "A2");
    for (const char* s : {"B", "C", "D"}) n->Add(nullptr, s);
    // A1 and A2 need rows on display, because a click is aimed at the rectangle of the node's
    // label.
    a->Expand(false);
    Tree->SetReadOnly(true); // no label edit from a second click on a node
    Tree->SetMultiSelect(true);
    Tree->SetMultiSelectStyle(msControlSelect | msShiftSelect);
  }
  TTreeNode* Find(const std::string& text) const {
    // The first match wins, and an unknown text gives null, which most callers dereference at
    // once.
    for (int i = 0; i < Tree->Items()->Count(); ++i)
      if (Tree->Items()->Item(i)->Text() == text) return Tree->Items()->Item(i);
    return nullptr;
  }
  // A click on the node's label with the keys (MK_CONTROL, MK_SHIFT) held.
  void Click(const std::string& text, WPARAM keys) {
    TRect r = Find(text)->DisplayRect(true);
    LPARAM at = MAKELPARAM((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    // Both messages are queued before any is handled: the tree window follows the mouse in a loop
    // of its own after a press, and needs the release waiting there to come out of it.
    PostMessageW(Tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    PostMessageW(Tree->Handle(), WM_LBUTTONUP, keys, at);
    PumpMessages();
  }
  std::set<std::string> Selection() const {
    std::set<std::string> out;
    // A set drops the order of the selection, so the expected values need not follow the order of
    // the clicks.
    for (int i = 0; i < Tree->SelectionCount(); ++i) out.insert(Tree->Selections(i)->Text());
    return out;
  }
  // What the window marks selected, and what the nodes answer.
  std::set<std::string> Marked() const {
    std::set<std::string> out;
    for (int i = 0; i < Tree->Items()->Count(); ++i) {
      TTreeNode* n = Tree->Items()->Item(i);
      // The answer is masked again because it can carry state bits other than the one asked for.
      if (SendMessageW(Tree->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(n->ItemId()), TVIS_SELECTED) &
          TVIS_SELECTED)
        out.insert(n->Text());
    }
    return out;
  }
  std::set<std::string> Answering() const {
    std::set<std::string> out;
    for (int i = 0; i < Tree->Items()->Count(); ++i)
      if (Tree->Items()->Item(i)->Selected()) out.insert(Tree->Items()->Item(i)->Text());
    return out;
  }
  TTreeView* Tree = nullptr;
};

} // namespace

// The steps run on one tree without a reset, so their order matters. After Ctrl removes A2 from
// A1, A2, B, C, the Shift click on A runs from A2 up to A: A2 is selected again although it had
// just been taken away, and B and C drop out.
TEST_F(TreeViewSelect, ClicksWithCtrlAndShiftBuildTheSelectionTheWindowShows) {
  struct Step {
    const char* Node;
    WPARAM Keys;
    std::set<std::string> Expected;
  } steps[] = {
      {"B", 0, {"B"}},
      {"D", MK_CONTROL, {"B", "D"}},
      {"B", MK_CONTROL, {"D"}},                 // Ctrl takes a selected node away
      {"A1", 0, {"A1"}},                        // a plain click starts again
      {"C", MK_SHIFT, {"A1", "A2", "B", "C"}},  // the run in the order the rows show
      {"A2", MK_CONTROL, {"A1", "B", "C"}},
      {"A", MK_SHIFT, {"A", "A1", "A2"}},       // the run starts at the last node Ctrl chose
      {"A", MK_CONTROL, {"A1", "A2"}},          // Ctrl on the node the window has selected
      {"A", 0, {"A"}},
  };
  for (const Step& step : steps) {
    Click(step.Node, step.Keys);
    EXPECT_EQ(Selection(), step.Expected) << step.Node << " " << step.Keys;
    EXPECT_EQ(Marked(), step.Expected) << step.Node << " " << step.Keys;
    EXPECT_EQ(Answering(), step.Expected) << step.Node << " " << step.Keys;
  }
  EXPECT_EQ(Tree->Selected(), Find("A"));
}

// With A collapsed, a run from D to A still takes the hidden A1 and A2 unless msVisibleOnly is
// set. With msSiblingOnly, A1 and C have different parents, so no run forms and C alone is left.
TEST_F(TreeViewSelect, StylesLimitTheRun) {
  struct Case {
    TMultiSelectStyle Style;
    bool CollapseA;
    const char* Anchor;
    const char* Other;
    WPARAM Keys;
    std::set<std::string> Expected;
  } cases[] = {
      {msShiftSelect, true, "D", "A", MK_SHIFT, {"A", "A1", "A2", "B", "C", "D"}},
      {msShiftSelect | msVisibleOnly, true, "D", "A", MK_SHIFT, {"A", "B", "C", "D"}},
      {msShiftSelect | msSiblingOnly, false, "A1", "C", MK_SHIFT, {"C"}},
      {msShiftSelect | msSiblingOnly, false, "D", "B", MK_SHIFT, {"B", "C", "D"}},
      {msShiftSelect, false, "B", "D", MK_CONTROL, {"D"}}, // Ctrl means nothing without its style
      {msControlSelect, false, "B", "D", MK_SHIFT, {"D"}},
  };
  for (const Case& c : cases) {
    Tree->SetMultiSelectStyle(c.Style);
    TTreeNode* a = Find("A");
    // The tree carries over between cases, so A is opened again where a case needs it; otherwise
    // the click on A1 would have no visible row to hit.
    if (c.CollapseA) a->Collapse(false);
    else a->Expand(false);
    // The plain click discards the selection of the case before and sets the node the run is
    // counted from.
    Click(c.Anchor, 0);
    Click(c.Other, c.Keys);
    EXPECT_EQ(Selection(), c.Expected) << c.Style << " " << c.Anchor << " " << c.Other;
    EXPECT_EQ(Marked(), c.Expected) << c.Style << " " << c.Anchor << " " << c.Other;
  }
}

TEST_F(TreeViewSelect, TheSelectionOutlivesANewWindowAndLosesFreedNodes) {
  Tree->Select(Find("B"));
  Tree->Select(Find("D"), ssCtrl);
  // Subselect adds A1 but leaves D as the selected node, which the check on Selected() relies on.
  Tree->Subselect(Find("A1"));
  EXPECT_EQ(Selection(), (std::set<std::string>{"A1", "B", "D"}));
  EXPECT_EQ(Tree->Selected(), Find("D"));
  // The marks live in the window, so a new one shows them only if the control sets them again from
  // its own list.
  Tree->RecreateWnd();
  EXPECT_EQ(Selection(), (std::set<std::string>{"A1", "B", "D"}));
  EXPECT_EQ(Marked(), (std::set<std::string>{"A1", "B", "D"}));

  // The selected rows paint as selected, the others do not.
  Tree->SetHideSelection(false);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(Tree);
  SaveTestArtifact(*image, "TreeViewMultiSelect");
  auto background = [&](const std::string& text) {
    TRect r = Find(text)->DisplayRect(true);
    // One pixel in from the label's corner, to sample the background rather than the text.
    return BitmapPixel(*image, r.Left + 1, r.Top + 1);
  };
  // C is not selected and serves as the reference, so no particular highlight colour is assumed.
  const TColor plain = background("C");
  for (const char* s : {"A1", "B", "D"}) EXPECT_NE(background(s), plain) << s;
  EXPECT_EQ(background("A2"), plain);

  // Deleting A frees its children too, which is how the selected A1 goes.
  Tree->Items()->Delete(Find("A"));
  EXPECT_EQ(Selection(), (std::set<std::string>{"B", "D"})) << "a freed node leaves the selection";
  Tree->Deselect(Find("B"));
  EXPECT_EQ(Marked(), (std::set<std::string>{"D"}));
  Tree->Subselect(Find("C"));
  Tree->ClearSelection(true);
  EXPECT_EQ(Selection(), (std::set<std::string>{"D"})) << "the selected node stays";
  Tree->ClearSelection();
  EXPECT_EQ(Tree->SelectionCount(), 0);
  EXPECT_EQ(Tree->Selected(), nullptr);
  EXPECT_TRUE(Marked().empty());

  // Without MultiSelect the selection is the selected node alone.
  Tree->Select(Find("B"));
  Tree->Subselect(Find("C"));
  Tree->SetMultiSelect(false);
  EXPECT_EQ(Tree->SelectionCount(), 1);
  EXPECT_EQ(Tree->Selections(0), Find("B"));
  EXPECT_EQ(Marked(), (std::set<std::string>{"B"}));
  // The style still includes msControlSelect, but with MultiSelect off Ctrl adds nothing and D
  // replaces B.
  Click("D", MK_CONTROL);
  EXPECT_EQ(Marked(), (std::set<std::string>{"D"}));
  EXPECT_THROW(Tree->Selections(1), EListError);
}

TEST_F(TreeViewSelect, ShiftWithTheArrowKeysSelectsTheRun) {
  TInputLock lock;
  Form->SetBounds(60, 60, 300, 280);
  Form->Show();
  // The keys are sent without naming a window, so the form must be in front and the tree focused
  // to receive them.
  SetForegroundWindow(Form->Handle());
  Tree->SetFocus();
  PumpMessages();
  Click("A1", 0);
  auto key = [](WORD k, bool up) { SendKey(k, up); };
  key(VK_SHIFT, false);
  // Two steps down with Shift held extend the run from A1 over A2 to B.
  for (int i = 0; i < 2; ++i) key(VK_DOWN, false), key(VK_DOWN, true);
  key(VK_SHIFT, true);
  // Waits for Shift to be seen as up as well, or the next Down could still count as shifted and
  // extend the run instead of moving to C alone.
  ASSERT_TRUE(PumpUntil([&] { return Tree->Selected() == Find("B") && GetKeyState(VK_SHIFT) >= 0; }));
  EXPECT_EQ(Selection(), (std::set<std::string>{"A1", "A2", "B"}));
  EXPECT_EQ(Marked(), (std::set<std::string>{"A1", "A2", "B"}));
  key(VK_DOWN, false);
  key(VK_DOWN, true);
  ASSERT_TRUE(PumpUntil([&] { return Tree->Selected() == Find("C"); }));
  EXPECT_EQ(Selection(), (std::set<std::string>{"C"}));
  EXPECT_EQ(Marked(), (std::set<std::string>{"C"}));
}
