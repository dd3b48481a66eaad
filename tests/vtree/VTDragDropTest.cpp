// The tree as a drop target, driven through the IDropTarget it registers:
// the proposed effect for each modifier, the drop mode by where the pointer
// is, a refusing owner, and nodes of another tree dropped in through the
// tree's data object.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

#include "platform/gui/Drag.h"
#include "platform/gui/Ole.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/platform/gui/DragInput.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

class VTDragDrop : public TVTOleWindowTest {
protected:
  TVStringTree* NewTree(int left, std::initializer_list<const wchar_t*> roots) {
    auto* tree = new TVStringTree(Form);
    tree->SetParent(Form);
    tree->SetBounds(left, 0, 200, 200);
    tree->HandleNeeded();
    UseCaptions(*tree, Captions, roots);
    return tree;
  }
  // On the shown form: a source tree whose nodes may be dragged with an
  // image of 120 x 60, and a target tree beside it.
  std::pair<TVStringTree*, TVStringTree*> ShowImageDragPair() {
    Form->SetBounds(0, 0, 460, 240);
    Form->Show();
    TVStringTree* a = NewTree(0, {L"one", L"two", L"three"});
    TVStringTree* b = NewTree(210, {L"target", L"other"});
    a->SetDragWidth(120);
    a->SetDragHeight(60);
    a->OnDragAllowed = [](TBaseVTree*, PVNode, TColumnIndex, bool& allowed) { allowed = true; };
    PumpMessages();
    return {a, b};
  }
};


POINTL ScreenPoint(TBaseVTree& tree, int x, int y) {
  POINT p{x, y};
  ClientToScreen(tree.Handle(), &p);
  return {p.x, p.y};
}

} // namespace

TEST_F(VTDragDrop, ProposedEffectsFollowTheModifiers) {
  TVStringTree* tree = NewTree(0, {L"a"});
  TVStringTree* other = NewTree(210, {L"b"});
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  struct TCase {
    TBaseVTree* Source;
    TShiftState Shift;
    DWORD Allowed;
    DWORD Expected;
  } cases[] = {
      {tree, 0, all, DROPEFFECT_MOVE},
      {tree, ssCtrl, all, DROPEFFECT_COPY},
      {tree, ssCtrl | ssShift, all, DROPEFFECT_LINK},
      {tree, ssCtrl | ssShift, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {tree, ssShift, all, DROPEFFECT_MOVE},
      {tree, ssAlt, all, DROPEFFECT_LINK},
      {other, 0, all, DROPEFFECT_COPY},
      {nullptr, 0, all, DROPEFFECT_COPY},
      {other, ssShift, all, DROPEFFECT_MOVE},
      {other, 0, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {tree, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {tree, ssCtrl, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(tree->ProposeDropEffect(c.Source, c.Shift, {0, 0}, c.Allowed), c.Expected)
        << (c.Source == tree ? "self" : c.Source ? "other" : "none") << " shift " << c.Shift << " allowed "
        << c.Allowed;
}

TEST_F(VTDragDrop, TheDropModeFollowsThePointerAndARefusalDropsNothing) {
  TVStringTree* tree = NewTree(0, {L"first", L"second", L"third"});
  IDropTarget* target = tree->OleDropTarget();
  ASSERT_NE(target, nullptr);
  TComPtr<TDataObject> data(new TDataObject);
  data->SetText(L"text from elsewhere");
  PVNode second = NthRoot(*tree, 1);
  TRect row = tree->GetNodeRect(second, ColumnNone, false);
  TRect text = tree->GetNodeRect(second, ColumnNone, true);
  int blank = text.Right + 20; // on the row, right of its caption
  ASSERT_LT(blank, row.Right);
  struct TCase {
    const char* Where;
    int X, Y;
    bool DropMark;
    TDropMode Mode;
  } cases[] = {
      {"caption", (text.Left + text.Right) / 2, row.Top + 2, true, dmOnNode},
      {"upper half", blank, row.Top + 2, true, dmAbove},
      {"lower half", blank, row.Bottom - 2, true, dmBelow},
      {"lower half without drop marks", blank, row.Bottom - 2, false, dmOnNode},
      {"below the rows", blank, 190, true, dmNowhere},
  };
  int drops = 0;
  tree->OnDragDrop = [&](TBaseVTree*, TBaseVTree*, IDataObject*, const std::vector<CLIPFORMAT>& formats, TShiftState,
                         TPoint, DWORD&, TDropMode) {
    ++drops;
    EXPECT_NE(std::find(formats.begin(), formats.end(), CLIPFORMAT(CF_UNICODETEXT)), formats.end());
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Where);
    TVTPaintOptions paint = tree->TreeOptions()->PaintOptions();
    tree->TreeOptions()->SetPaintOptions(c.DropMark ? paint | toShowDropmark : paint & ~toShowDropmark);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINTL pt = ScreenPoint(*tree, c.X, c.Y);
    ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, pt, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)); // from elsewhere: copy
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragOver(MK_LBUTTON, pt, &effect), S_OK);
    EXPECT_EQ(tree->DropMode(), c.Mode);
    EXPECT_EQ(tree->DropTargetNode(), c.Mode == dmNowhere ? nullptr : second);
    ASSERT_EQ(target->DragLeave(), S_OK);
    EXPECT_EQ(tree->DropTargetNode(), nullptr);
  }

  // An owner that refuses: no effect, and a drop fails without the event.
  tree->OnDragOver = [](TBaseVTree*, TBaseVTree*, TShiftState, TDragState, TPoint, TDropMode, DWORD&, bool& accept) {
    accept = false;
  };
  DWORD effect = DROPEFFECT_COPY;
  POINTL pt = ScreenPoint(*tree, (text.Left + text.Right) / 2, row.Top + 2);
  target->DragEnter(data.Get(), MK_LBUTTON, pt, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(data.Get(), 0, pt, &effect), E_FAIL);
  EXPECT_EQ(drops, 0);
  tree->OnDragOver = nullptr;
  effect = DROPEFFECT_COPY;
  target->DragEnter(data.Get(), MK_LBUTTON, pt, &effect);
  EXPECT_EQ(target->Drop(data.Get(), 0, pt, &effect), S_OK);
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(tree->DropTargetNode(), nullptr);

  // An exception in the owner's handler does not cross the interface.
  tree->OnDragDrop = [](TBaseVTree*, TBaseVTree*, IDataObject*, const std::vector<CLIPFORMAT>&, TShiftState, TPoint,
                        DWORD&, TDropMode) { throw EVTreeError("owner failed"); };
  effect = DROPEFFECT_COPY;
  target->DragEnter(data.Get(), MK_LBUTTON, pt, &effect);
  EXPECT_EQ(target->Drop(data.Get(), 0, pt, &effect), E_UNEXPECTED);
  EXPECT_EQ(tree->DropTargetNode(), nullptr);
}

TEST_F(VTDragDrop, NodesOfAnotherTreeDroppedOnANodeAreCopiedInto) {
  TVStringTree* a = NewTree(0, {L"one", L"two", L"three"});
  TVStringTree* b = NewTree(210, {L"target", L"other"});
  b->OnDragDrop = [](TBaseVTree* sender, TBaseVTree* source, IDataObject* data, const std::vector<CLIPFORMAT>&,
                     TShiftState, TPoint, DWORD& effect, TDropMode mode) {
    TVTNodeAttachMode attach = mode == dmAbove ? amInsertBefore : mode == dmBelow ? amInsertAfter : amAddChildLast;
    sender->ProcessTreeData(source, data, sender->DropTargetNode(), attach, source && effect == DROPEFFECT_MOVE);
  };
  a->SelectNode(NthRoot(*a, 0), true);
  a->SelectNode(NthRoot(*a, 2), true);
  TComPtr<IDataObject> data(static_cast<IDataObject*>(new TVTDataObject(a, false)));
  IDropTarget* target = b->OleDropTarget();
  PVNode node = NthRoot(*b, 0);
  TRect text = b->GetNodeRect(node, ColumnNone, true);
  POINTL pt = ScreenPoint(*b, (text.Left + text.Right) / 2, (text.Top + text.Bottom) / 2);
  // Not dragged by the source: the records are read, a copy.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, pt, &effect), S_OK);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->Drop(data.Get(), 0, pt, &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(ChildTexts(*b, node), (std::vector<std::wstring>{L"one", L"three"}));
  EXPECT_EQ(ChildTexts(*a).size(), 3u);
  ExpectConsistent(*b, "copied");
}

// Held near an edge, every drag-over scrolls a step of VerticalIncrement
// once the delay has passed, says so with the scroll bit, and takes the row
// under the pointer in the scrolled tree as the drop target.
TEST_F(VTDragDrop, DraggingNearAnEdgeScrollsAStepAtEachMove) {
  TVStringTree* tree = NewTree(0, {L"first"});
  tree->SetRootNodeCount(100);
  tree->SetDefaultNodeHeight(18);
  IDropTarget* target = tree->OleDropTarget();
  TComPtr<TDataObject> data(new TDataObject);
  data->SetText(L"text from elsewhere");
  const int h = tree->TreeClientHeight(), rowHeight = int(tree->DefaultNodeHeight());
  const int x = 40, bottom = h - 5, top = 5, middle = h / 2;
  auto rowAt = [&](int y) { return NthRoot(*tree, (y - tree->OffsetY()) / rowHeight); };

  // Within the delay nothing moves.
  tree->SetAutoScrollDelay(60000);
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, ScreenPoint(*tree, x, bottom), &effect), S_OK);
  EXPECT_TRUE(tree->IsOleDropTarget());
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragOver(MK_LBUTTON, ScreenPoint(*tree, x, bottom), &effect), S_OK);
  EXPECT_EQ(tree->OffsetY(), 0);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  ASSERT_EQ(target->DragLeave(), S_OK);
  EXPECT_FALSE(tree->IsOleDropTarget());

  tree->SetAutoScrollDelay(0);
  struct TStep {
    int Y;
    int OffsetY;
    bool Scrolled;
  } steps[] = {
      {middle, 0, false}, {top, 0, false},      // nothing above the first row
      {bottom, -20, true}, {bottom, -40, true}, {bottom, -60, true},
      {middle, -60, false}, {top, -40, true}, {top, -20, true}, {top, 0, true}, {top, 0, false},
  };
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, ScreenPoint(*tree, x, middle), &effect), S_OK);
  int n = 0;
  for (const TStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++ << " at y " << s.Y);
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->DragOver(MK_LBUTTON, ScreenPoint(*tree, x, s.Y), &effect), S_OK);
    EXPECT_EQ(tree->OffsetY(), s.OffsetY);
    EXPECT_EQ(effect, DWORD(s.Scrolled ? DROPEFFECT_COPY | DROPEFFECT_SCROLL : DROPEFFECT_COPY));
    EXPECT_EQ(tree->DropTargetNode(), rowAt(s.Y));
  }
  // A drop near the edge scrolls once more and lands on the row then under it.
  PVNode landed = nullptr;
  tree->OnDragDrop = [&](TBaseVTree* sender, TBaseVTree*, IDataObject*, const std::vector<CLIPFORMAT>&, TShiftState,
                         TPoint, DWORD&, TDropMode) { landed = sender->DropTargetNode(); };
  effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->Drop(data.Get(), 0, ScreenPoint(*tree, x, bottom), &effect), S_OK);
  EXPECT_EQ(tree->OffsetY(), -20);
  EXPECT_EQ(landed, rowAt(bottom));
  EXPECT_FALSE(tree->IsOleDropTarget());
}

namespace {

void MouseTo(POINTL screen) { SendMouse(MOUSEEVENTF_MOVE, TPoint{int(screen.x), int(screen.y)}); }

void Button(bool down) { SendMouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP); }

POINTL CaptionCentre(TBaseVTree& tree, PVNode node) {
  TRect r = tree.GetNodeRect(node, ColumnNone, true);
  return ScreenPoint(tree, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Presses at start, moves past the threshold and a few steps over the
// point over, and lets go; waits until the source reports the end.
void MouseDrag(POINTL start, POINTL over, int& ended) {
  ended = 0;
  MouseTo(start);
  PumpMessages();
  Button(true);
  PumpMessages();
  MouseTo({start.x + 12, start.y + 12});
  MouseTo(over);
  MouseTo({over.x + 1, over.y});
  MouseTo({over.x + 3, over.y + 1});
  Button(false);
  PumpUntil([&] { return ended > 0; });
}

// Both trees take a drop in under its target node with ProcessTreeData (a
// move from a tree moves, a copy copies; with dropped, the effect of each
// drop is kept and other effects take nothing in); the source counts the
// drags that end, keeps the last effect, and lets every node be dragged.
void WireDrag(TBaseVTree* a, TBaseVTree* b, int& ended, DWORD& endEffect, std::vector<DWORD>* dropped = nullptr) {
  auto dropHandler = [dropped](TBaseVTree* sender, TBaseVTree* source, IDataObject* data,
                               const std::vector<CLIPFORMAT>&, TShiftState, TPoint, DWORD& effect, TDropMode) {
    if (dropped) {
      dropped->push_back(effect);
      if (effect != DROPEFFECT_COPY && effect != DROPEFFECT_MOVE)
        return;
    }
    sender->ProcessTreeData(source, data, sender->DropTargetNode(), amAddChildLast,
                            source && effect == DROPEFFECT_MOVE);
  };
  a->OnDragDrop = dropHandler;
  b->OnDragDrop = dropHandler;
  a->OnEndDrag = [&ended, &endEffect](TBaseVTree*, DWORD effect) {
    ++ended;
    endEffect = effect;
  };
  a->OnDragAllowed = [](TBaseVTree*, PVNode, TColumnIndex, bool& allowed) { allowed = true; };
}

} // namespace

TEST_F(VTDragDrop, MouseDragsCopyIntoAnotherTreeAndMoveInsideOneOnce) {
  TInputLock lock;
  Form->SetBounds(0, 0, 440, 240);
  Form->Show();
  TVStringTree* a = NewTree(0, {L"one", L"two", L"three", L"four"});
  TVStringTree* b = NewTree(210, {L"target", L"other"});
  PumpMessages();
  int ended = 0;
  DWORD endEffect = 0;
  WireDrag(a, b, ended, endEffect);

  // Into the other tree: a copy by default.
  MouseDrag(CaptionCentre(*a, NthRoot(*a, 1)), CaptionCentre(*b, NthRoot(*b, 0)), ended);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(endEffect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(ChildTexts(*b, NthRoot(*b, 0)), (std::vector<std::wstring>{L"two"}));
  EXPECT_EQ(ChildTexts(*a), (std::vector<std::wstring>{L"one", L"two", L"three", L"four"}));

  // Inside the tree: a move, done by the drop; the end of the drag, which
  // deletes moved nodes, leaves the node the drop already moved alone.
  a->DeselectAll();
  MouseDrag(CaptionCentre(*a, NthRoot(*a, 0)), CaptionCentre(*a, NthRoot(*a, 3)), ended);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(endEffect, DWORD(DROPEFFECT_MOVE));
  EXPECT_EQ(ChildTexts(*a), (std::vector<std::wstring>{L"two", L"three", L"four"}));
  EXPECT_EQ(ChildTexts(*a, NthRoot(*a, 2)), (std::vector<std::wstring>{L"one"}));
  EXPECT_FALSE(a->TreeStates() & (tsOLEDragging | tsOLEDragPending));
  EXPECT_TRUE(a->DragSelection().empty());
  ExpectConsistent(*a, "source");
  ExpectConsistent(*b, "target");
}

// A platform (in-process) drag of nodes: the press arms it, the source
// takes the drag as its own once the mouse left the threshold, the tree
// under the mouse follows it as the drop target, forgets it when the mouse
// leaves, and hands the drop to its owner without a data object; every
// drag state is left at the end.
TEST_F(VTDragDrop, APlatformDragOfNodesDropsOnANodeOfAnotherTree) {
  TInputLock lock;
  Form->SetBounds(0, 0, 460, 240);
  Form->Show();
  TVStringTree* a = NewTree(0, {L"one", L"two"});
  TVStringTree* b = NewTree(210, {L"target", L"other"});
  a->SetDragType(dtVCL);
  a->OnDragAllowed = [](TBaseVTree*, PVNode, TColumnIndex, bool& allowed) { allowed = true; };
  PumpMessages();
  struct TDrop {
    TBaseVTree* Source;
    IDataObject* Data;
    PVNode Node;
    DWORD Effect;
    TDropMode Mode;
  };
  std::vector<TDrop> drops;
  b->OnDragDrop = [&](TBaseVTree* sender, TBaseVTree* source, IDataObject* data, const std::vector<CLIPFORMAT>& formats,
                      TShiftState, TPoint, DWORD& effect, TDropMode mode) {
    EXPECT_TRUE(formats.empty());
    drops.push_back({source, data, sender->DropTargetNode(), effect, mode});
  };
  POINTL start = CaptionCentre(*a, NthRoot(*a, 0));
  MouseTo(start);
  PumpMessages();
  Button(true);
  ASSERT_TRUE(PumpUntil([] { return DragPending(); })) << "the press arms the drag";
  EXPECT_TRUE(a->TreeStates() & tsVCLDragPending);
  MouseTo({start.x + 12, start.y});
  ASSERT_TRUE(PumpUntil([] { return DragActive(); }));
  PumpMessages();
  EXPECT_TRUE(a->TreeStates() & tsVCLDragging);
  EXPECT_FALSE(a->TreeStates() & tsVCLDragPending);

  PVNode target = NthRoot(*b, 0);
  POINTL over = CaptionCentre(*b, target);
  MouseTo(over);
  MouseTo({over.x + 1, over.y});
  PumpMessages();
  EXPECT_TRUE(b->TreeStates() & tsVCLDragging);
  EXPECT_EQ(b->DropTargetNode(), target);
  EXPECT_EQ(b->PlatformDropNode(), target);
  EXPECT_EQ(b->PlatformDropEffect(), DWORD(DROPEFFECT_COPY)); // from another tree
  // Out of the tree and back: it forgets the target, then takes it again.
  MouseTo(ScreenPoint(*b, 240, 100));
  PumpMessages();
  EXPECT_FALSE(b->TreeStates() & tsVCLDragging);
  EXPECT_EQ(b->DropTargetNode(), nullptr);
  MouseTo(over);
  MouseTo({over.x + 1, over.y});
  PumpMessages();
  EXPECT_EQ(b->DropTargetNode(), target);
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return !drops.empty(); }));
  PumpMessages();
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Source, a);
  EXPECT_EQ(drops[0].Data, nullptr);
  EXPECT_EQ(drops[0].Node, target);
  EXPECT_EQ(drops[0].Effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(drops[0].Mode, dmOnNode);
  EXPECT_EQ(b->DropTargetNode(), nullptr);
  EXPECT_FALSE(b->TreeStates() & tsVCLDragging);
  EXPECT_FALSE(a->TreeStates() & (tsVCLDragging | tsVCLDragPending | tsUserDragObject | tsLeftButtonDown));
  EXPECT_FALSE(DragPending() || DragActive());
}

// Dragged over a tree, the selected rows of the source follow the pointer
// as a half-transparent image of DragWidth x DragHeight centred on it; the
// image goes with the drag, and a tree asked for no image makes none.
TEST_F(VTDragDrop, TheDraggedRowsFollowThePointerAsAnImage) {
  TInputLock lock;
  auto [a, b] = ShowImageDragPair();
  struct TSeen {
    TPoint Pointer;
    TRect Image;
    bool Showing;
  };
  std::vector<TSeen> seen;
  bool captured = false;
  b->OnDragOver = [&](TBaseVTree*, TBaseVTree* source, TShiftState, TDragState state, TPoint pt, TDropMode, DWORD&,
                      bool& accept) {
    accept = true;
    if (state != dsDragMove || !source || !source->NodeDragImage())
      return;
    TVTDragImage* image = source->NodeDragImage();
    seen.push_back({pt, image->ImageScreenRect(), image->IsShowing()});
    if (!captured && image->IsShowing()) {
      // What the user sees: the rows blended over the target tree.
      captured = true;
      TRect r = image->ImageScreenRect();
      TBitmap shot(r.Right - r.Left, r.Bottom - r.Top);
      HDC screen = GetDC(nullptr);
      BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, r.Left, r.Top, SRCCOPY);
      ReleaseDC(nullptr, screen);
      testsupport::SaveArtifact(shot, "vtree_node_drag_image");
    }
  };
  int ended = 0;
  a->OnEndDrag = [&](TBaseVTree*, DWORD) { ++ended; };
  b->OnDragDrop = [](TBaseVTree*, TBaseVTree*, IDataObject*, const std::vector<CLIPFORMAT>&, TShiftState, TPoint,
                     DWORD&, TDropMode) {};
  a->SelectNode(NthRoot(*a, 1), true);
  MouseDrag(CaptionCentre(*a, NthRoot(*a, 1)), CaptionCentre(*b, NthRoot(*b, 1)), ended);
  ASSERT_EQ(ended, 1);
  ASSERT_FALSE(seen.empty());
  for (const TSeen& s : seen) {
    EXPECT_TRUE(s.Showing);
    EXPECT_EQ(s.Image.Right - s.Image.Left, 120);
    EXPECT_EQ(s.Image.Bottom - s.Image.Top, 60);
    EXPECT_EQ(s.Image.Left, s.Pointer.X - 60) << "at " << s.Pointer.X << "," << s.Pointer.Y;
    EXPECT_EQ(s.Image.Top, s.Pointer.Y - 30) << "at " << s.Pointer.X << "," << s.Pointer.Y;
  }
  ASSERT_NE(a->NodeDragImage(), nullptr);
  EXPECT_FALSE(a->NodeDragImage()->IsShowing()) << "the image goes with the drag";

  // No image wanted: none is made.
  TVStringTree* c = NewTree(0, {L"x", L"y"});
  c->SetBounds(0, 0, 200, 200);
  a->SetVisible(false);
  c->SetDragImageKind(diNoImage);
  c->OnDragAllowed = a->OnDragAllowed;
  c->OnEndDrag = a->OnEndDrag;
  PumpMessages();
  seen.clear();
  MouseDrag(CaptionCentre(*c, NthRoot(*c, 0)), CaptionCentre(*b, NthRoot(*b, 1)), ended);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(c->NodeDragImage(), nullptr);
  EXPECT_TRUE(seen.empty());
}

// DragOperations is what the source offers: the target's usual proposal
// (a copy into another tree, a move inside one) falls back to what is
// offered, and only the offered effect reaches the drop and the end.
TEST_F(VTDragDrop, TheOfferedOperationsDecideTheEffect) {
  TInputLock lock;
  Form->SetBounds(0, 0, 440, 240);
  Form->Show();
  struct TCase {
    TDragOperations offered;
    bool intoOther;
    DWORD effect;
    std::vector<std::wstring> sourceAfter, targetChildren;
  } cases[] = {
      {doCopy, true, DROPEFFECT_COPY, {L"one", L"two", L"three"}, {L"two"}},
      {doMove, true, DROPEFFECT_MOVE, {L"one", L"three"}, {L"two"}},
      {doCopy, false, DROPEFFECT_COPY, {L"one", L"two", L"three"}, {L"two"}},
      {doLink, true, DROPEFFECT_LINK, {L"one", L"two", L"three"}, {}},
      {doMove | doLink, false, DROPEFFECT_MOVE, {L"one", L"three"}, {L"two"}},
  };
  for (const TCase& c : cases) {
    std::string row = "offered " + std::to_string(c.offered) + (c.intoOther ? " into the other tree" : " inside");
    TVStringTree* a = NewTree(0, {L"one", L"two", L"three"});
    TVStringTree* b = NewTree(210, {L"target", L"other"});
    a->SetDragOperations(c.offered);
    EXPECT_EQ(a->DragOperations(), c.offered);
    PumpMessages();
    int ended = 0;
    DWORD endEffect = 0;
    std::vector<DWORD> dropped;
    WireDrag(a, b, ended, endEffect, &dropped);
    TVStringTree* target = c.intoOther ? b : a;
    PVNode targetNode = c.intoOther ? NthRoot(*b, 0) : NthRoot(*a, 2);
    MouseDrag(CaptionCentre(*a, NthRoot(*a, 1)), CaptionCentre(*target, targetNode), ended);
    EXPECT_EQ(ended, 1) << row;
    EXPECT_EQ(dropped, std::vector<DWORD>{c.effect}) << row;
    EXPECT_EQ(endEffect, c.effect) << row;
    EXPECT_EQ(ChildTexts(*a), c.sourceAfter) << row;
    PVNode after = c.intoOther ? NthRoot(*b, 0) : NthRoot(*a, c.effect == DROPEFFECT_MOVE ? 1 : 2);
    EXPECT_EQ(ChildTexts(*target, after), c.targetChildren) << row;
    ExpectConsistent(*a, "source");
    ExpectConsistent(*b, "target");
    delete a;
    delete b;
    PumpMessages();
  }
}

namespace {

// Stands in for the system's drag-image helper: registered in this process
// under the helper's class, it answers the tree's request in place of the
// system and remembers what it was handed.
struct TSeenDragImage {
  int Calls = 0;
  SIZE Size{};
  POINT Offset{};
  COLORREF Key = 0;
  IDataObject* Data = nullptr;
  std::vector<uint32_t> Pixels;
};

std::vector<uint32_t> PixelsOf(HBITMAP bitmap, int w, int h) {
  std::vector<uint32_t> out(size_t(w) * h);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  int rows = GetDIBits(dc, bitmap, 0, UINT(h), out.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != h)
    out.clear();
  for (uint32_t& p : out)
    p &= 0x00FFFFFFu;
  return out;
}

class TFakeSourceHelper : public TComObject<IDragSourceHelper> {
public:
  TFakeSourceHelper(TSeenDragImage& seen, bool accept) : FSeen(seen), FAccept(accept) {}
  HRESULT STDMETHODCALLTYPE InitializeFromBitmap(LPSHDRAGIMAGE image, IDataObject* data) override {
    ++FSeen.Calls;
    FSeen.Size = image->sizeDragImage;
    FSeen.Offset = image->ptOffset;
    FSeen.Key = image->crColorKey;
    FSeen.Data = data;
    FSeen.Pixels = PixelsOf(image->hbmpDragImage, image->sizeDragImage.cx, image->sizeDragImage.cy);
    if (!FAccept)
      return E_FAIL;
    // Taken: the bitmap is the helper's now.
    DeleteObject(image->hbmpDragImage);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InitializeFromWindow(HWND, POINT*, IDataObject*) override { return E_NOTIMPL; }

private:
  TSeenDragImage& FSeen;
  bool FAccept;
};

class TFakeHelperFactory : public TComObject<IClassFactory> {
public:
  TFakeHelperFactory(TSeenDragImage& seen, bool accept) : FSeen(seen), FAccept(accept) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object)
      return E_POINTER;
    *object = nullptr;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    TComPtr<TFakeSourceHelper> helper(new TFakeSourceHelper(FSeen, FAccept));
    return helper->QueryInterface(riid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  TSeenDragImage& FSeen;
  bool FAccept;
};

// Puts the stand-in under the helper's class for the life of the object.
class TFakeHelperRegistration {
public:
  TFakeHelperRegistration(TSeenDragImage& seen, bool accept) {
    TComPtr<TFakeHelperFactory> factory(new TFakeHelperFactory(seen, accept));
    FResult = CoRegisterClassObject(CLSID_DragDropHelper, static_cast<IClassFactory*>(factory.Get()),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &FCookie);
  }
  ~TFakeHelperRegistration() {
    if (SUCCEEDED(FResult))
      CoRevokeClassObject(FCookie);
  }
  bool Registered() const { return SUCCEEDED(FResult); }

private:
  HRESULT FResult = E_FAIL;
  DWORD FCookie = 0;
};

} // namespace

TEST_F(VTDragDrop, TheSystemDrawsTheDragImageWhenItsHelperTakesIt) {
  // A 40 x 20 picture: the key colour around a dark middle.
  const TColor key = clWindow;
  TBitmap picture(40, 20);
  picture.Canvas()->Brush()->SetColor(key);
  picture.Canvas()->FillRect({0, 0, 40, 20});
  picture.Canvas()->Brush()->SetColor(TColor(RGB(10, 70, 130)));
  picture.Canvas()->FillRect({10, 5, 30, 15});
  const std::vector<uint32_t> want = PixelsOf(picture.Handle(), 40, 20);
  ASSERT_EQ(want.size(), 800u);
  {
    // Our own image once, for what its drawing keeps for the process.
    TVTDragImage image(nullptr);
    image.PrepareImage(picture, {300, 200}, {320, 210});
    image.RevealImage();
  }

  struct TCase {
    const char* Name;
    bool Register, Accept, WithData;
    uint8_t Flags;
    int Calls;
  } cases[] = {
      {"taken by the system", true, true, true, difSystemSupport, 1},
      {"refused: our own image", true, false, true, difHidden | difDragging | difPrepared, 1},
      {"no data object: the system is not asked", true, true, false, difHidden | difDragging | difPrepared, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSeenDragImage seen;
    TFakeHelperRegistration registration(seen, c.Accept);
    ASSERT_TRUE(registration.Registered());
    TComPtr<TDataObject> data(new TDataObject);
    data->SetText(L"dragged");
    int gdi = GdiObjectCount();
    {
      TVTDragImage image(nullptr);
      image.KeyColor = key;
      image.PrepareImage(picture, {300, 200}, {320, 210}, c.WithData ? data.Get() : nullptr);
      EXPECT_EQ(image.DragImageFlags(), c.Flags);
      ASSERT_EQ(seen.Calls, c.Calls);
      if (c.Calls) {
        EXPECT_EQ(seen.Size.cx, 40);
        EXPECT_EQ(seen.Size.cy, 20);
        EXPECT_EQ(seen.Offset.x, 20) << "the mouse holds the image at its centre";
        EXPECT_EQ(seen.Offset.y, 10);
        EXPECT_EQ(seen.Key, COLORREF(ColorToRGB(key)));
        EXPECT_EQ(seen.Data, static_cast<IDataObject*>(data.Get()));
        EXPECT_TRUE(seen.Pixels == want) << "the helper gets the picture as it is";
      }
      // The system's image leaves nothing of ours to show.
      image.RevealImage();
      EXPECT_EQ(image.IsShowing(), !(c.Flags & difSystemSupport));
      EXPECT_EQ(image.ImageScreenRect().Right - image.ImageScreenRect().Left, c.Flags & difSystemSupport ? 0 : 40);
      image.FinishDrag();
    }
    EXPECT_EQ(GdiObjectCount(), gdi) << "the copy handed over is freed when refused";
  }

  // The system's own helper: whichever way it answers, the image is either
  // its or ours, never both, and nothing is left behind.
  TComPtr<TDataObject> data(new TDataObject);
  int gdi = GdiObjectCount();
  {
    TVTDragImage image(nullptr);
    image.KeyColor = key;
    image.PrepareImage(picture, {300, 200}, {320, 210}, data.Get());
    uint8_t flags = image.DragImageFlags();
    EXPECT_TRUE(flags == difSystemSupport || flags == (difHidden | difDragging | difPrepared)) << int(flags);
    image.FinishDrag();
  }
  EXPECT_EQ(GdiObjectCount(), gdi);
}

TEST_F(VTDragDrop, ATreeWhoseImageTheSystemDrawsShowsNoneOfItsOwn) {
  TInputLock lock;
  TSeenDragImage seen;
  TFakeHelperRegistration registration(seen, true);
  ASSERT_TRUE(registration.Registered());
  auto [a, b] = ShowImageDragPair();
  int moves = 0, shown = 0;
  b->OnDragOver = [&](TBaseVTree*, TBaseVTree* source, TShiftState, TDragState state, TPoint, TDropMode, DWORD&,
                      bool& accept) {
    accept = true;
    if (state != dsDragMove || !source || !source->NodeDragImage())
      return;
    ++moves;
    shown += source->NodeDragImage()->IsShowing();
  };
  int ended = 0;
  a->OnEndDrag = [&](TBaseVTree*, DWORD) { ++ended; };
  b->OnDragDrop = [](TBaseVTree*, TBaseVTree*, IDataObject*, const std::vector<CLIPFORMAT>&, TShiftState, TPoint,
                     DWORD&, TDropMode) {};
  a->SelectNode(NthRoot(*a, 1), true);
  MouseDrag(CaptionCentre(*a, NthRoot(*a, 1)), CaptionCentre(*b, NthRoot(*b, 1)), ended);
  ASSERT_EQ(ended, 1);
  EXPECT_GT(moves, 0);
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(seen.Calls, 1) << "the helper is asked once a drag";
  EXPECT_EQ(seen.Size.cx, 120);
  EXPECT_EQ(seen.Size.cy, 60);
  EXPECT_EQ(seen.Offset.x, 60);
  EXPECT_EQ(seen.Offset.y, 30);
  EXPECT_EQ(seen.Key, COLORREF(ColorToRGB(a->Color())));
  ASSERT_NE(a->NodeDragImage(), nullptr);
  EXPECT_EQ(a->NodeDragImage()->DragImageFlags(), difSystemSupport);
  // The picture handed over holds the dragged row's caption: pixels other
  // than the tree's colour.
  const uint32_t back = uint32_t(ColorToRGB(a->Color()));
  const uint32_t backBgr = ((back & 0xFF) << 16) | (back & 0xFF00) | ((back >> 16) & 0xFF);
  size_t drawn = 0;
  for (uint32_t p : seen.Pixels)
    drawn += p != backBgr;
  EXPECT_GT(drawn, 20u);
}
