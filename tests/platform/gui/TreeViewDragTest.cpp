// Nodes of a tree view dragged through the layer's drag manager, on a shown
// form: the real cursor stands where the mouse is, and the presses, moves
// and releases are posted as the system would queue them (or, where the
// system must choose the window that hears them, given as real input).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Drag.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DragInput.h"

namespace {

class TreeViewDrag : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Form->SetBounds(60, 60, 320, 300);
    Tree = new TTreeView(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(4, 4, 300, 260);
    TTreeNodes* n = Tree->Items();
    for (const char* s : {"Law", "Prophets", "Writings", "Gospels"}) n->Add(nullptr, s);
    Tree->SetDragMode(dmAutomatic);
    // As a categories tree does: a node takes another, not itself.
    Tree->OnDragOver = [this](TObject*, TObject* source, int x, int y, TDragState, bool& accept) {
      TTreeNode* under = Tree->GetNodeAt(x, y);
      accept = source == Tree && under && under != Tree->Selected();
      Seen.push_back(under ? under->Text() : "-");
    };
    Tree->OnDragDrop = [this](TObject*, TObject*, int x, int y) {
      TTreeNode* under = Tree->GetNodeAt(x, y);
      Dropped = Tree->Selected()->Text() + " on " + (under ? under->Text() : "-");
      DropTargetAtDrop = Tree->DropTarget();
    };
    Tree->OnStartDrag = [this](TObject*, TDragObject*&) {
      ++Starts;
      SelectedAtStart = Tree->Selected() ? Tree->Selected()->Text() : "-";
    };
    Tree->OnEndDrag = [this](TObject*, TObject* target, int, int) { EndTarget = target; };
    Form->Show();
    SetForegroundWindow(Form->Handle());
    PumpMessages();
  }
  TTreeNode* Node(int i) { return Tree->Items()->Item(i); }
  TPoint At(TTreeNode* node, int dy = 0) {
    TRect r = node->DisplayRect(true);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 + dy};
  }
  // The cursor goes to a client point of the tree; a move is posted where
  // the mouse is held (the manager's window once a drag runs).
  void MoveTo(TPoint client) {
    TPoint s = Tree->ClientToScreen(client);
    SetCursorPos(s.X, s.Y);
    HWND to = GetCapture() ? GetCapture() : Tree->Handle();
    POINT c{s.X, s.Y};
    ScreenToClient(to, &c);
    PostMessageW(to, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    PumpMessages();
  }
  // A press at a client point, then a move past the drag threshold, both
  // queued before the window sees the press (it follows the mouse itself).
  void PressAndPull(TPoint client, int dy) {
    TPoint s = Tree->ClientToScreen(client);
    SetCursorPos(s.X, s.Y);
    PostMessageW(Tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.X, client.Y));
    PostMessageW(Tree->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.X, client.Y + dy));
    PumpMessages();
  }
  void Release() {
    HWND to = GetCapture() ? GetCapture() : Tree->Handle();
    PostMessageW(to, WM_LBUTTONUP, 0, 0);
    PumpUntil([] { return !DragActive(); });
  }
  TTreeView* Tree = nullptr;
  std::vector<std::string> Seen;
  std::string Dropped, SelectedAtStart;
  TTreeNode* DropTargetAtDrop = reinterpret_cast<TTreeNode*>(1);
  TObject* EndTarget = nullptr;
  int Starts = 0;
};

} // namespace

TEST_F(TreeViewDrag, APulledNodeIsSelectedDraggedAndTheNodeUnderTheMouseShowsTheDrop) {
  TInputLock lock;
  long live = TDragObject::Live();
  Tree->SetSelected(Node(3));
  PressAndPull(At(Node(0)), 12);
  ASSERT_TRUE(DragActive()) << "the window reported the pull";
  EXPECT_EQ(Starts, 1);
  EXPECT_EQ(SelectedAtStart, "Law") << "the dragged node is selected before the drag starts";
  EXPECT_EQ(Tree->DropTarget(), nullptr) << "the node refuses itself: " << (Tree->DropTarget() ? Tree->DropTarget()->Text() : "");

  struct Step {
    int Row;
    TTreeNode* Expected;
  };
  const Step steps[] = {{2, Node(2)}, {0, nullptr}, {1, Node(1)}, {3, Node(3)}};
  for (const Step& step : steps) {
    MoveTo(At(Node(step.Row)));
    EXPECT_EQ(Tree->DropTarget(), step.Expected) << step.Row;
    // The window's own drop highlight, asked of it directly.
    auto hilite = reinterpret_cast<HTREEITEM>(SendMessageW(Tree->Handle(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    EXPECT_EQ(hilite, step.Expected ? step.Expected->ItemId() : nullptr) << step.Row;
  }
  MoveTo(At(Node(1)));
  Release();
  EXPECT_EQ(Dropped, "Law on Prophets");
  EXPECT_EQ(DropTargetAtDrop, nullptr) << "the highlight goes before the drop";
  EXPECT_EQ(EndTarget, Tree);
  EXPECT_EQ(Tree->DropTarget(), nullptr);
  EXPECT_EQ(TDragObject::Live(), live);
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), "Writings"), Seen.end());
}

TEST_F(TreeViewDrag, EscapeOrLeavingTheTreeTakesTheHighlightAway) {
  TInputLock lock;
  PressAndPull(At(Node(0)), 12);
  ASSERT_TRUE(DragActive());
  MoveTo(At(Node(2)));
  EXPECT_EQ(Tree->DropTarget(), Node(2));
  // Out of the tree, onto the form beside it.
  MoveTo({Tree->Width() + 6, 10});
  EXPECT_EQ(Tree->DropTarget(), nullptr);
  MoveTo(At(Node(2)));
  EXPECT_EQ(Tree->DropTarget(), Node(2));
  PostMessageW(GetCapture(), WM_KEYDOWN, VK_ESCAPE, 1);
  PumpUntil([] { return !DragActive(); });
  EXPECT_FALSE(DragActive());
  EXPECT_EQ(Tree->DropTarget(), nullptr);
  EXPECT_TRUE(Dropped.empty());
  EXPECT_EQ(EndTarget, nullptr);
}

TEST_F(TreeViewDrag, APressOnNoNodeOrAManualTreeStartsNoDrag) {
  TInputLock lock;
  struct Case {
    TDragMode Mode;
    bool OnNode;
  } cases[] = {{dmAutomatic, false}, {dmManual, true}};
  for (const Case& c : cases) {
    Tree->SetDragMode(c.Mode);
    TPoint p = c.OnNode ? At(Node(1)) : TPoint(8, Tree->ClientHeight() - 8);
    PressAndPull(p, 12);
    EXPECT_FALSE(DragActive()) << c.Mode;
    MoveTo({p.X, p.Y + 30});
    EXPECT_FALSE(DragActive()) << c.Mode << " moving further";
    EXPECT_FALSE(DragPending()) << c.Mode;
    Release();
    EXPECT_EQ(Starts, 0) << c.Mode;
  }
}

// With the real mouse, a tree that drags nothing itself: a node pulled out
// of the tree in one quick jump and released outside it. The tree hears the
// moves after the pull with the button held and the release as its own,
// wherever they come, and holds the mouse no longer.
TEST_F(TreeViewDrag, AManualTreeHearsTheReleaseOfAPullWhereverItComes) {
  TInputLock lock;
  Tree->SetDragMode(dmManual);
  std::vector<TPoint> ups;
  std::vector<std::pair<TPoint, bool>> moves; // where, and whether the button was held
  Tree->OnMouseUp = [&](TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbLeft) ups.push_back({x, y});
  };
  Tree->OnMouseMove = [&](TObject*, TShiftState shift, int x, int y) { moves.push_back({{x, y}, (shift & ssLeft) != 0}); };
  const TPoint outside = Tree->ClientToScreen({Tree->Width() + 120, Tree->Height() / 2});
  for (const bool moveFirst : {false, true}) {
    SCOPED_TRACE(moveFirst ? "a move outside before the release" : "the release right after the jump");
    ups.clear();
    moves.clear();
    const TPoint node = Tree->ClientToScreen(At(Node(1)));
    SendMouse(MOUSEEVENTF_MOVE, node);
    PumpUntil([&] {
      POINT now{};
      GetCursorPos(&now);
      return now.x == node.X && now.y == node.Y;
    }, 500);
    PumpMessages();
    moves.clear();
    // The system gives the mouse outside the program's windows to the
    // window holding it when it comes: each step waits for the one before
    // to be taken (the first while the tree window follows the press in a
    // loop of its own).
    std::vector<std::function<void()>> steps = {[&] { SendMouse(MOUSEEVENTF_MOVE, outside); }};
    if (moveFirst) steps.push_back([&] { SendMouse(MOUSEEVENTF_MOVE, TPoint{outside.X + 10, outside.Y + 10}); });
    steps.push_back([] { SendMouse(MOUSEEVENTF_LEFTUP); });
    PendingSteps = &steps;
    SetTimer(nullptr, 0, 100, StepTimer);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpUntil([&] { return steps.empty() && GetAsyncKeyState(VK_LBUTTON) >= 0; }, 3000);
    PumpUntil([&] { return !ups.empty(); }, 1000);
    PendingSteps = nullptr;
    if (GetAsyncKeyState(VK_LBUTTON) < 0) SendMouse(MOUSEEVENTF_LEFTUP);
    PumpMessages();
    ASSERT_EQ(ups.size(), 1u) << "the tree did not hear the release";
    EXPECT_EQ(Tree->ClientToScreen(ups[0]), moveFirst ? TPoint(outside.X + 10, outside.Y + 10) : outside);
    if (moveFirst) {
      ASSERT_FALSE(moves.empty());
      EXPECT_TRUE(moves.back().second) << "a move before the release came without the button";
      EXPECT_EQ(Tree->ClientToScreen(moves.back().first), TPoint(outside.X + 10, outside.Y + 10));
    }
    EXPECT_EQ(GetCapture(), nullptr) << "the tree still holds the mouse";
    EXPECT_FALSE(DragActive());
  }
}
