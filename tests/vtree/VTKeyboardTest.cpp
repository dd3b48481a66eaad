// The keyboard in a real window: the key map as a table of steps, each
// checked against the focus and selection a user expects, and type-ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"
#include "vtree/VTStringTree.h"

namespace {

const std::vector<std::wstring> Words = {L"apple",  L"avocado", L"banana", L"blueberry", L"cherry",
                                         L"date",   L"elder",   L"fig",    L"grape",     L"kiwi",
                                         L"lemon",  L"lime",    L"mango",  L"melon",     L"nut",
                                         L"olive",  L"orange",  L"papaya", L"peach",     L"pear",
                                         L"plum",   L"quince",  L"raisin", L"rhubarb",   L"sloe"};

class VTKeyboard : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(0, 0, 300, 200);
    Tree->SetNodeDataSize(sizeof(int));
    Tree->TreeOptions()->SetSelectionOptions(toMultiSelect);
    Tree->OnInitNode = [](TBaseVTree* t, PVNode parent, PVNode n, TVTInitialStates& states) {
      // Roots are words; the first word has two children.
      *t->GetNodeData<int>(n) = parent ? 100 + int(n->IndexInParent) : int(n->IndexInParent);
      if (!parent && n->IndexInParent == 0)
        states |= ivsHasChildren;
    };
    Tree->OnInitChildren = [](TBaseVTree*, PVNode, uint32_t& count) { count = 2; };
    Tree->OnGetText = [](TBaseVTree* t, PVNode n, TColumnIndex, TVSTTextType, std::wstring& text) {
      int k = *t->GetNodeData<int>(n);
      text = k >= 100 ? L"apple " + std::to_wstring(k - 100) : Words[size_t(k)];
    };
    Tree->SetRootNodeCount(uint32_t(Words.size()));
    Tree->HandleNeeded();
    PumpMessages();
  }

  std::wstring Label(PVNode n) { return n ? Tree->Text(n, ColumnNone) : L"(none)"; }

  std::set<std::wstring> SelectedLabels() {
    std::set<std::wstring> s;
    for (PVNode n = Tree->GetFirstSelectedNode(); n; n = Tree->GetNextSelectedNode(n))
      s.insert(Label(n));
    return s;
  }

  void Press(WORD key, TShiftState shift = 0) {
    BYTE state[256]{};
    if (shift & ssShift)
      state[VK_SHIFT] = 0x80;
    if (shift & ssCtrl)
      state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    PostKey(Tree, key);
    PumpMessages();
    BYTE none[256]{};
    SetKeyboardState(none);
  }

  TVStringTree* Tree = nullptr;
};

TEST_F(VTKeyboard, NavigationAndRangeSelectionTable) {
  int rowHeight = int(Tree->DefaultNodeHeight());
  int clientHeight = Tree->ClientHeight();
  // Page Down walks rows until their heights reach a client height.
  int pageRows = (clientHeight + rowHeight - 1) / rowHeight;
  std::wstring last = Words.back();
  std::wstring pageUpFromLast = Words[Words.size() - 1 - size_t(pageRows)];
  struct TStep {
    WORD key;
    TShiftState shift;
    std::wstring focused;
    std::set<std::wstring> selected;
  };
  std::vector<TStep> steps = {
      {VK_DOWN, 0, L"apple", {L"apple"}},
      {VK_DOWN, 0, L"avocado", {L"avocado"}},
      {VK_DOWN, ssShift, L"banana", {L"avocado", L"banana"}},
      {VK_DOWN, ssShift, L"blueberry", {L"avocado", L"banana", L"blueberry"}},
      {VK_UP, ssShift, L"banana", {L"avocado", L"banana"}}, // shrinks; the anchor stays
      {VK_UP, ssShift, L"avocado", {L"avocado"}},
      {VK_UP, ssShift, L"apple", {L"apple", L"avocado"}}, // beyond the anchor: extends upwards
      {VK_DOWN, 0, L"avocado", {L"avocado"}},
      {VK_HOME, 0, L"apple", {L"apple"}},
      {VK_END, 0, last, {last}},
      {VK_PRIOR, 0, pageUpFromLast, {pageUpFromLast}},
      {VK_NEXT, 0, last, {last}},
      {VK_HOME, 0, L"apple", {L"apple"}},
      {VK_RIGHT, 0, L"apple", {L"apple"}},   // expands
      {VK_RIGHT, 0, L"apple 0", {L"apple 0"}}, // into the first child
      {VK_DOWN, 0, L"apple 1", {L"apple 1"}},
      {VK_LEFT, 0, L"apple", {L"apple"}}, // to the parent
      {VK_LEFT, 0, L"apple", {L"apple"}}, // collapses
      {VK_DOWN, 0, L"avocado", {L"avocado"}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const TStep& s = steps[i];
    Press(s.key, s.shift);
    EXPECT_EQ(Label(Tree->FocusedNode()), s.focused) << "step " << i;
    EXPECT_EQ(SelectedLabels(), s.selected) << "step " << i;
    if (i == 13) {
      EXPECT_TRUE(Tree->GetExpanded(Tree->GetFirstNode())) << "Right expands";
    }
    if (i == 17) {
      EXPECT_FALSE(Tree->GetExpanded(Tree->GetFirstNode())) << "Left collapses";
    }
  }
  // The focused row was scrolled into view on the way.
  Press(VK_END);
  TRect r = Tree->GetNodeRect(Tree->FocusedNode(), ColumnNone, false);
  EXPECT_GE(r.Top, 0);
  EXPECT_LE(r.Bottom, Tree->ClientHeight());
  Press('A', ssCtrl);
  EXPECT_EQ(Tree->SelectionCount(), int(Words.size()));
}

TEST_F(VTKeyboard, TypeAheadWithRepeatedLetterBackspaceAndTimeout) {
  Tree->SetIncrementalSearch(isAll);
  // Long enough that no step of the test outlasts it on a loaded machine;
  // the time-out itself is shortened only where it is the subject.
  const unsigned patient = 60000;
  Tree->SetIncrementalSearchTimeout(patient);
  Tree->FocusNode(Tree->GetFirstNode());
  auto type = [&](WORD key) {
    PostKey(Tree, key);
    PumpMessages();
  };
  type('B');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"banana");
  type('L');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"blueberry");
  EXPECT_EQ(Tree->SearchBuffer(), L"bl");
  type(VK_BACK); // searches backwards for "b"
  EXPECT_EQ(Label(Tree->FocusedNode()), L"banana");
  EXPECT_EQ(Tree->SearchBuffer(), L"b");
  EXPECT_EQ(SelectedLabels(), (std::set<std::wstring>{L"banana"}));
  // The time-out ends the search: a key restarts it at its new length.
  Tree->SetIncrementalSearchTimeout(300);
  type('A'); // "ba"
  EXPECT_EQ(Label(Tree->FocusedNode()), L"banana");
  ASSERT_TRUE(PumpUntil([&] { return Tree->SearchBuffer().empty(); }, 5000))
      << "the search buffer still holds " << testing::PrintToString(Tree->SearchBuffer());
  EXPECT_FALSE(Tree->TreeStates() & tsIncrementalSearching);
  Tree->SetIncrementalSearchTimeout(patient);
  // A repeated letter cycles through the words starting with it.
  type('P');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"papaya");
  type('P');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"peach");
  type('P');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"pear");
  EXPECT_EQ(Tree->SearchBuffer(), L"p");
  type('L'); // "pl"
  EXPECT_EQ(Label(Tree->FocusedNode()), L"plum");
  // Nothing matches: focus and selection stay.
  type('X');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"plum");
  EXPECT_EQ(Tree->SearchBuffer(), L"pl");
  // Switched off, characters are not searched.
  Tree->SetIncrementalSearch(isNone);
  type('A');
  EXPECT_EQ(Label(Tree->FocusedNode()), L"plum");
  EXPECT_TRUE(Tree->SearchBuffer().empty());
}

} // namespace

namespace {

TEST(VTWheel, RowsPerNotchAndOneScreenAtATime) {
  struct {
    int delta;
    UINT lines;
    int pageRows;
    int rows;
  } cases[] = {
      {120, 3, 10, 3},   {-240, 3, 10, -6}, {60, 3, 10, 1},   {120, 0, 10, 0},
      // "One screen at a time": a page per notch, in the wheel's direction.
      {120, WHEEL_PAGESCROLL, 10, 10}, {-120, WHEEL_PAGESCROLL, 10, -10}, {-360, WHEEL_PAGESCROLL, 7, -21},
  };
  for (auto& k : cases)
    EXPECT_EQ(WheelScrollRows(k.delta, k.lines, k.pageRows), k.rows) << k.delta << " " << k.lines;
}

TEST_F(VTKeyboard, TheWheelScrollsBySystemLines) {
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  int rowHeight = int(Tree->DefaultNodeHeight());
  int pageRows = Tree->ClientHeight() / rowHeight;
  int expectedRows = lines == WHEEL_PAGESCROLL ? pageRows : int(lines);
  TPoint s = Tree->ClientToScreen({10, 10});
  SendMessageW(Tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(s.X, s.Y));
  EXPECT_EQ(Tree->OffsetY(), -expectedRows * rowHeight);
  SendMessageW(Tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(s.X, s.Y));
  EXPECT_EQ(Tree->OffsetY(), 0);
}

} // namespace

namespace {

TEST_F(VTKeyboard, TreeViewQueriesAcceptOnlyLiveNodesAndKeepToTheBuffer) {
  HWND wnd = Tree->Handle();
  PVNode first = Tree->GetFirstNode();
  PVNode second = Tree->GetNextSiblingNode(first);
  // Navigation by handle.
  EXPECT_EQ(reinterpret_cast<PVNode>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), first);
  EXPECT_EQ(reinterpret_cast<PVNode>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(first))), second);
  EXPECT_EQ(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(first)), 0);
  // The text, cut to the buffer and terminated.
  char small[4] = {'#', '#', '#', '#'};
  TVITEMA item{};
  item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
  item.hItem = reinterpret_cast<HTREEITEM>(second);
  item.pszText = small;
  item.cchTextMax = 3;
  Tree->FocusNode(second);
  ASSERT_EQ(SendMessageW(wnd, TVM_GETITEMA, 0, LPARAM(&item)), 1);
  EXPECT_EQ(std::string(small), "av");
  EXPECT_EQ(small[3], '#');
  EXPECT_TRUE(item.state & 1); // focused
  item.cchTextMax = 0; // no room at all: nothing is written
  small[0] = '#';
  SendMessageW(wnd, TVM_GETITEMA, 0, LPARAM(&item));
  EXPECT_EQ(small[0], '#');
  RECT r{};
  std::memcpy(&r, &first, sizeof(first));
  ASSERT_EQ(SendMessageW(wnd, TVM_GETITEMRECT, 0, LPARAM(&r)), 1);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, int(Tree->DefaultNodeHeight()));

  // Handles that are no live nodes of this tree: a deleted node, a foreign
  // pointer, a node of another tree, nothing.
  auto* other = new TVStringTree(Form);
  other->SetRootNodeCount(1);
  PVNode foreign = other->GetFirstNode();
  PVNode deleted = Tree->GetLastNode();
  Tree->DeleteNode(deleted);
  int local = 0;
  for (PVNode bad : {deleted, reinterpret_cast<PVNode>(&local), foreign, PVNode(nullptr)}) {
    item.hItem = reinterpret_cast<HTREEITEM>(bad);
    item.cchTextMax = 3;
    EXPECT_EQ(SendMessageW(wnd, TVM_GETITEMA, 0, LPARAM(&item)), 0);
    EXPECT_EQ(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(bad)), 0);
    EXPECT_EQ(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(bad)), 0);
    std::memcpy(&r, &bad, sizeof(bad));
    EXPECT_EQ(SendMessageW(wnd, TVM_GETITEMRECT, 0, LPARAM(&r)), 0);
  }
}

} // namespace

namespace {

TEST_F(VTKeyboard, F1AsksTheNodeThenItsAncestorsForAHelpContext) {
  std::vector<std::wstring> asked;
  std::vector<ULONG_PTR> shown;
  Application->OnHelp = [&](UINT command, ULONG_PTR data, bool& callHelp) {
    callHelp = false; // no help engine in a test
    if (command == HELP_CONTEXT)
      shown.push_back(data);
    return true;
  };
  // Children have no context of their own: their parent's is shown.
  Tree->OnGetHelpContext = [&](TBaseVTree*, PVNode n, TColumnIndex column, int& context) {
    asked.push_back(Label(n));
    EXPECT_EQ(column, 0);
    if (n->ParentLink == Tree->RootNode())
      context = 40 + int(n->IndexInParent);
  };
  PVNode first = Tree->GetFirstNode();
  Tree->SetExpanded(first, true);
  Tree->FocusNode(Tree->GetFirstChildNode(first));
  PostKey(Tree, VK_F1);
  PumpMessages();
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"apple 0", L"apple"}));
  EXPECT_EQ(shown, (std::vector<ULONG_PTR>{40}));
  // A node with a context of its own: its ancestors are not asked.
  asked.clear();
  Tree->FocusNode(Tree->GetNextSiblingNode(first));
  PostKey(Tree, VK_F1);
  PumpMessages();
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"avocado"}));
  EXPECT_EQ(shown, (std::vector<ULONG_PTR>{40, 41}));
  Application->OnHelp = nullptr;
}

TEST_F(VTKeyboard, F1FallsBackToTheTreesThenItsContainersHelpContext) {
  // The tree sits in a panel on the form; the nearest non-zero context wins,
  // and only a tree whose owner answers for nodes handles F1 at all.
  auto* panel = new TPanel(Form);
  panel->SetParent(Form);
  panel->SetBounds(0, 0, 320, 220);
  Tree->SetParent(panel);
  PumpMessages();
  std::vector<ULONG_PTR> shown;
  Application->OnHelp = [&](UINT command, ULONG_PTR data, bool& callHelp) {
    callHelp = false;
    if (command == HELP_CONTEXT)
      shown.push_back(data);
    return true;
  };
  struct TCase {
    bool handler;
    int node, tree, panel, form;
    std::vector<ULONG_PTR> want;
  };
  const TCase cases[] = {
      {true, 7, 20, 30, 40, {7}},   {true, 0, 20, 30, 40, {20}}, {true, 0, 0, 30, 40, {30}},
      {true, 0, 0, 0, 40, {40}},    {true, 0, 0, 0, 0, {}},      {false, 7, 20, 30, 40, {}},
      {true, 0, 0, 30, 0, {30}},    {true, 0, 20, 0, 40, {20}},
  };
  Tree->FocusNode(Tree->GetFirstNode());
  for (const TCase& c : cases) {
    int asked = 0;
    if (c.handler)
      Tree->OnGetHelpContext = [&](TBaseVTree*, PVNode, TColumnIndex, int& context) {
        ++asked;
        context = c.node;
      };
    else
      Tree->OnGetHelpContext = nullptr;
    Tree->SetHelpContext(c.tree);
    panel->SetHelpContext(c.panel);
    Form->SetHelpContext(c.form);
    shown.clear();
    PostKey(Tree, VK_F1);
    PumpMessages();
    std::string row = "node " + std::to_string(c.node) + " tree " + std::to_string(c.tree) + " panel " +
                      std::to_string(c.panel) + " form " + std::to_string(c.form);
    EXPECT_EQ(shown, c.want) << row;
    EXPECT_EQ(asked, c.handler ? 1 : 0) << row << ": a root has no ancestor to ask";
  }
  Application->OnHelp = nullptr;
  Tree->OnGetHelpContext = nullptr;
  Form->SetHelpContext(0);
}

} // namespace

namespace {

TEST_F(VTKeyboard, ADraggedRectangleSelectsTheRowsItCovers) {
  // Pressed right of the captions: no label hit, so a rectangle starts.
  int h = int(Tree->DefaultNodeHeight());
  auto post = [&](UINT message, WPARAM keys, int x, int y) {
    PostMessageW(Tree->Handle(), message, keys, MAKELPARAM(x, y));
    PumpMessages();
  };
  post(WM_LBUTTONDOWN, MK_LBUTTON, 200, h + 4);
  EXPECT_TRUE(Tree->TreeStates() & tsDrawSelPending);
  post(WM_MOUSEMOVE, MK_LBUTTON, 201, h + 5); // within the drag threshold: still pending
  EXPECT_FALSE(Tree->TreeStates() & tsDrawSelecting);
  post(WM_MOUSEMOVE, MK_LBUTTON, 10, 3 * h + 4); // across rows 1 to 3
  EXPECT_TRUE(Tree->TreeStates() & tsDrawSelecting);
  post(WM_LBUTTONUP, 0, 10, 3 * h + 4);
  EXPECT_FALSE(Tree->TreeStates() & (tsDrawSelecting | tsDrawSelPending));
  EXPECT_EQ(SelectedLabels(), (std::set<std::wstring>{L"avocado", L"banana", L"blueberry"}));
}

} // namespace

namespace {

TEST_F(VTKeyboard, LosingTheFocusEndsTheSearchAndRepaintsTheSelection) {
  TInputLock lock;
  auto* other = new TEdit(Form);
  other->SetParent(Form);
  other->SetBounds(0, 250, 80, 20);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  Tree->SetIncrementalSearch(isAll);
  Tree->SetFocus();
  PumpMessages();
  Tree->FocusNode(Tree->GetFirstNode());
  Tree->DoIncrementalSearchStep(L'b');
  EXPECT_EQ(Tree->SearchBuffer(), L"b");
  int paints = 0;
  Tree->OnAfterPaint = [&](TBaseVTree*, TCanvas*) { ++paints; };
  other->SetFocus();
  PumpUntil([&] { return GetFocus() == other->Handle() && paints > 0; });
  EXPECT_TRUE(Tree->SearchBuffer().empty());
  EXPECT_FALSE(Tree->TreeStates() & tsIncrementalSearching);
  EXPECT_GT(paints, 0); // the selection turns to its unfocused colour
  paints = 0;
  Tree->SetFocus();
  EXPECT_TRUE(PumpUntil([&] { return paints > 0; }));
  // A tooltip tree shows its hints without the usual pause.
  int pause = 500;
  Tree->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
  EXPECT_EQ(pause, 500);
  Tree->SetHintMode(hmTooltip);
  Tree->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
  EXPECT_EQ(pause, 0);
}

} // namespace
