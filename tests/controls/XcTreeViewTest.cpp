// The program's tree view: line colour and item height kept for the window,
// the flat item index, check boxes across re-creation, scrolling while
// dragging, the cancelled edit, the own selection list and its colours, the
// mirrored menu, the page control that follows, and node menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/XcTreeView.h"
#include "platform/gui/Drag.h"
#include "platform/gui/Menus.h"
#include "platform/gui/PageControls.h"
#include "tests/GuiTesting.h"

namespace {

class XcTreeViewTest : public TGuiTest {
protected:
  TXcTreeView* MakeTree(bool parented = true) {
    auto* tree = new TXcTreeView(Form);
    if (parented) {
      tree->SetParent(Form);
      tree->SetBounds(4, 4, 300, 280);
    }
    return tree;
  }
  // Law (Genesis, Exodus), Prophets (Isaiah), Writings.
  static void Fill(TCustomTreeView* tree) {
    TTreeNodes* n = tree->Items();
    TTreeNode* law = n->Add(nullptr, "Law");
    n->AddChild(law, "Genesis");
    n->AddChild(law, "Exodus");
    TTreeNode* prophets = n->Add(nullptr, "Prophets");
    n->AddChild(prophets, "Isaiah");
    n->Add(nullptr, "Writings");
  }
  static TXcTreeNode* Find(TCustomTreeView* tree, const std::string& text) {
    for (int i = 0; i < tree->Items()->Count(); ++i)
      if (tree->Items()->Item(i)->Text() == text) return dynamic_cast<TXcTreeNode*>(tree->Items()->Item(i));
    return nullptr;
  }
  static TPoint LabelCentre(TTreeNode* node) {
    TRect r = node->DisplayRect(true);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // The state image the window shows for a node (0 none, 1 unchecked, 2 checked).
  static UINT StateImage(TCustomTreeView* tree, TTreeNode* node) {
    auto state = static_cast<UINT>(SendMessageW(tree->Handle(), TVM_GETITEMSTATE,
                                                reinterpret_cast<WPARAM>(node->ItemId()), TVIS_STATEIMAGEMASK));
    return (state & TVIS_STATEIMAGEMASK) >> 12;
  }
  // The texts of the selection list, in order.
  static std::vector<std::string> SelectionTexts(TXcTreeView* tree) {
    std::vector<std::string> texts;
    for (int i = 0; i < tree->SelectionCount(); ++i) texts.push_back(tree->Selection(i)->Text());
    return texts;
  }
};

// Sets the thread's Shift and Ctrl keys as a key message finds them, and
// puts the keyboard state back afterwards.
class TKeyboardState {
public:
  TKeyboardState(bool shift, bool ctrl) {
    GetKeyboardState(FSaved);
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~TKeyboardState() { SetKeyboardState(FSaved); }

private:
  BYTE FSaved[256];
};

TEST_F(XcTreeViewTest, LineColourAndItemHeightHoldFromBeforeTheWindowOn) {
  // The categories tree's form sets its line colour while loading, before
  // the window exists.
  TXcTreeView* tree = MakeTree(false);
  EXPECT_EQ(clDefault, tree->LineColor());
  EXPECT_EQ(16, tree->ItemHeight());
  tree->SetLineColor(0xF8E4D3);
  tree->SetItemHeight(22);
  EXPECT_FALSE(tree->HandleAllocated());
  tree->SetParent(Form);
  tree->HandleNeeded();
  EXPECT_EQ(0xF8E4D3, static_cast<TColor>(SendMessageW(tree->Handle(), TVM_GETLINECOLOR, 0, 0)));
  EXPECT_EQ(22, SendMessageW(tree->Handle(), TVM_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(0xF8E4D3, tree->LineColor());
  // And again in a new window.
  tree->SetShowLines(false);
  tree->SetShowLines(true);
  EXPECT_EQ(0xF8E4D3, static_cast<TColor>(SendMessageW(tree->Handle(), TVM_GETLINECOLOR, 0, 0)));
  EXPECT_EQ(22, SendMessageW(tree->Handle(), TVM_GETITEMHEIGHT, 0, 0));

  // Heights written while the window exists; 0 or less means 16.
  const struct {
    int Written, Shown;
  } heights[] = {{18, 18}, {0, 16}, {-5, 16}, {30, 30}};
  for (const auto& h : heights) {
    tree->SetItemHeight(h.Written);
    EXPECT_EQ(h.Shown, SendMessageW(tree->Handle(), TVM_GETITEMHEIGHT, 0, 0)) << h.Written;
    EXPECT_EQ(h.Shown, tree->ItemHeight()) << h.Written;
  }
  // clDefault: the font's colour.
  tree->Font()->SetColor(0x123456);
  tree->SetLineColor(clDefault);
  EXPECT_EQ(0x123456, static_cast<TColor>(SendMessageW(tree->Handle(), TVM_GETLINECOLOR, 0, 0)));
}

TEST_F(XcTreeViewTest, ItemIndexCountsInTheFlatOrder) {
  TXcTreeView* tree = MakeTree();
  EXPECT_EQ(-1, tree->ItemIndex()); // empty
  Fill(tree);
  EXPECT_EQ(-1, tree->ItemIndex()); // nothing selected
  // The flat order walked here by hand: each node, then its children.
  std::vector<TTreeNode*> flat;
  auto walk = [&](auto& self, TTreeNode* node) -> void {
    for (; node; node = node->GetNextSibling()) {
      flat.push_back(node);
      self(self, node->GetFirstChild());
    }
  };
  walk(walk, tree->Items()->GetFirstNode());
  ASSERT_EQ(6u, flat.size());
  for (const char* text : {"Exodus", "Writings", "Law", "Isaiah"}) {
    Find(tree, text)->SetSelected(true);
    const auto expected = std::find(flat.begin(), flat.end(), Find(tree, text)) - flat.begin();
    EXPECT_EQ(expected, tree->ItemIndex()) << text;
  }
  for (int i = 0; i < 6; ++i) {
    tree->SetItemIndex(i);
    EXPECT_EQ(flat[static_cast<size_t>(i)], tree->Selected()) << i;
  }
  tree->SetItemIndex(-1);
  EXPECT_EQ(nullptr, tree->Selected());
  EXPECT_EQ(-1, tree->ItemIndex());
}

TEST_F(XcTreeViewTest, CheckStatesSurviveANewWindow) {
  TXcTreeView* tree = MakeTree();
  Fill(tree);
  tree->FullExpand();
  // Written before the boxes exist: kept for them.
  Find(tree, "Law")->SetChecked(true);
  tree->SetCheckboxes(true);
  EXPECT_NE(0, GetWindowLongW(tree->Handle(), GWL_STYLE) & TVS_CHECKBOXES);
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tree);
  EXPECT_EQ(2u, StateImage(tree, Find(tree, "Law")));
  EXPECT_EQ(1u, StateImage(tree, Find(tree, "Genesis"))); // an empty box
  EXPECT_TRUE(Find(tree, "Law")->Checked());

  // The user ticks Isaiah (the window changes the item itself), code ticks
  // Writings and clears Law.
  TVITEMW tick{};
  tick.mask = TVIF_STATE;
  tick.hItem = Find(tree, "Isaiah")->ItemId();
  tick.state = INDEXTOSTATEIMAGEMASK(2);
  tick.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageW(tree->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tick));
  Find(tree, "Writings")->SetChecked(true);
  Find(tree, "Law")->SetChecked(false);
  const std::vector<std::string> checked = {"Isaiah", "Writings"};
  auto checkedNow = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < tree->Items()->Count(); ++i)
      if (dynamic_cast<TXcTreeNode*>(tree->Items()->Item(i))->Checked()) texts.push_back(tree->Items()->Item(i)->Text());
    return texts;
  };
  EXPECT_EQ(checked, checkedNow());

  // Two re-creations: a style change of the layer, and the boxes off and on.
  tree->SetShowButtons(false);
  image = PaintControlToBitmap(tree);
  EXPECT_EQ(checked, checkedNow());
  for (int i = 0; i < tree->Items()->Count(); ++i) {
    TTreeNode* node = tree->Items()->Item(i);
    const bool on = std::find(checked.begin(), checked.end(), node->Text()) != checked.end();
    EXPECT_EQ(on ? 2u : 1u, StateImage(tree, node)) << node->Text();
  }
  tree->SetCheckboxes(false);
  EXPECT_EQ(0, GetWindowLongW(tree->Handle(), GWL_STYLE) & TVS_CHECKBOXES);
  tree->SetCheckboxes(true);
  image = PaintControlToBitmap(tree);
  SaveTestArtifact(*image, "xc-tree-checkboxes");
  EXPECT_EQ(checked, checkedNow());
  // The first picture of the new window shows them: every node has a box
  // (pixels darker than the background left of its label), and only the
  // ticked ones a dark mark in it.
  auto inBox = [&](TTreeNode* node, int below) {
    TRect label = node->DisplayRect(true);
    int k = 0;
    for (int y = label.Top; y < label.Bottom; ++y)
      for (int x = std::max(0, label.Left - 16); x < label.Left; ++x) {
        auto c = static_cast<uint32_t>(BitmapPixel(*image, x, y));
        k += static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 3 * below;
      }
    return k;
  };
  for (int i = 0; i < tree->Items()->Count(); ++i) {
    TTreeNode* node = tree->Items()->Item(i);
    const bool on = std::find(checked.begin(), checked.end(), node->Text()) != checked.end();
    EXPECT_GT(inBox(node, 220), 20) << node->Text() << ": a box";
    if (on) EXPECT_GT(inBox(node, 80), 5) << node->Text() << ": a mark";
    else EXPECT_EQ(0, inBox(node, 80)) << node->Text() << ": no mark";
  }

  // The user unticks Isaiah; code can tick it again. The new window made
  // new items: the old item's handle may name another item, or none.
  tick.hItem = Find(tree, "Isaiah")->ItemId();
  tick.state = INDEXTOSTATEIMAGEMASK(1);
  SendMessageW(tree->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tick));
  EXPECT_FALSE(Find(tree, "Isaiah")->Checked());
  Find(tree, "Isaiah")->SetChecked(true);
  EXPECT_EQ(2u, StateImage(tree, Find(tree, "Isaiah")));
  // A node added now shows an empty box.
  TTreeNode* added = tree->Items()->Add(nullptr, "Apocrypha");
  EXPECT_EQ(1u, StateImage(tree, added));

  // Bold is read from the window.
  Find(tree, "Exodus")->SetBold(true);
  EXPECT_NE(0u, SendMessageW(tree->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(Find(tree, "Exodus")->ItemId()),
                             TVIS_BOLD) & TVIS_BOLD);
  EXPECT_TRUE(Find(tree, "Exodus")->Bold());
  EXPECT_FALSE(Find(tree, "Genesis")->Bold());
}

TEST_F(XcTreeViewTest, DraggingOverTheBandsScrollsOneLineATick) {
  TXcTreeView* tree = MakeTree();
  tree->SetAutoDragScroll(true);
  tree->Items()->BeginUpdate();
  for (int i = 0; i < 60; ++i) tree->Items()->Add(nullptr, "Node " + std::to_string(i));
  tree->Items()->EndUpdate();
  int vertical = 0, horizontal = 0;
  tree->OnVerticalScroll = [&](TObject*) { ++vertical; };
  tree->OnHorizontalScroll = [&](TObject*) { ++horizontal; };
  TDragControlObject source(tree);
  auto dragAt = [&](TDragMessage m, int y) {
    TDragRec rec{tree->ClientToScreen(TPoint(40, y)), &source, tree};
    tree->Perform(CM_DRAG, m, reinterpret_cast<LPARAM>(&rec));
  };
  auto timerRuns = [&] {
    // KillTimer answers whether there was one; put it back as it was.
    if (!KillTimer(tree->Handle(), XcTreeScrollTimer)) return false;
    SetTimer(tree->Handle(), XcTreeScrollTimer, XcTreeScrollPeriod, nullptr);
    return true;
  };
  auto top = [&] { return tree->TopItem()->Index(); };
  const int h = tree->ClientHeight();

  // Where the pointer is, and the direction it gives.
  const struct {
    int Y, Direction;
  } places[] = {{0, -1}, {19, -1}, {20, 0}, {h / 2, 0}, {h - 20, 0}, {h - 19, 1}, {h - 1, 1}};
  for (const auto& p : places) {
    dragAt(dmDragMove, p.Y);
    EXPECT_EQ(p.Direction, tree->ScrollDirection()) << p.Y;
    EXPECT_EQ(p.Direction != 0, timerRuns()) << p.Y;
  }

  // Each tick scrolls one line; from down to up keeps the timer.
  dragAt(dmDragMove, h - 5);
  ASSERT_EQ(0, top());
  for (int tick = 1; tick <= 3; ++tick) {
    tree->Perform(WM_TIMER, XcTreeScrollTimer, 0);
    EXPECT_EQ(tick, top());
  }
  EXPECT_EQ(3, vertical);
  dragAt(dmDragMove, 5);
  EXPECT_TRUE(timerRuns());
  tree->Perform(WM_TIMER, XcTreeScrollTimer, 0);
  EXPECT_EQ(2, top());
  // A timer of someone else's does not scroll.
  tree->Perform(WM_TIMER, XcTreeScrollTimer + 1, 0);
  EXPECT_EQ(2, top());

  // Leaving, dropping and cancelling all stop it.
  for (TDragMessage end : {dmDragLeave, dmDragDrop, dmDragCancel}) {
    dragAt(dmDragMove, 5);
    ASSERT_TRUE(timerRuns());
    dragAt(end, 5);
    EXPECT_EQ(0, tree->ScrollDirection()) << end;
    EXPECT_FALSE(timerRuns()) << end;
  }
  // Without AutoDragScroll nothing runs.
  tree->SetAutoDragScroll(false);
  dragAt(dmDragMove, 5);
  EXPECT_FALSE(timerRuns());

  tree->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(1, horizontal);
}

TEST_F(XcTreeViewTest, ACancelledEditIsReportedAndAConfirmedOneIsNot) {
  TXcTreeView* tree = MakeTree();
  Fill(tree);
  TTreeNode* law = Find(tree, "Law");
  int cancelled = 0, edited = 0;
  tree->OnEditCancelled = [&](TObject* sender) {
    EXPECT_EQ(sender, tree);
    ++cancelled;
  };
  tree->OnEdited = [&](TObject*, TTreeNode*, std::wstring&) { ++edited; };
  auto type = [&](const std::wstring& text, WORD endKey) {
    ASSERT_TRUE(law->EditText());
    HWND edit = reinterpret_cast<HWND>(SendMessageW(tree->Handle(), TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
    PostMessageW(edit, WM_KEYDOWN, endKey, 1);
    ASSERT_TRUE(PumpUntil([&] { return !tree->IsEditing(); }));
  };
  type(L"Torah", VK_ESCAPE);
  EXPECT_EQ(1, cancelled);
  EXPECT_EQ(0, edited);
  EXPECT_EQ("Law", law->Text());
  type(L"Torah", VK_RETURN);
  EXPECT_EQ(1, cancelled);
  EXPECT_EQ(1, edited);
  EXPECT_EQ("Torah", law->Text());
}

TEST_F(XcTreeViewTest, TheOwnSelectionListFollowsClicksAndKeys) {
  TXcTreeView* tree = MakeTree();
  Fill(tree);
  tree->FullExpand();
  EXPECT_EQ(-1, tree->SelectionCount()); // MultiSelect off
  tree->SetMultiSelect(true);
  EXPECT_EQ(0, tree->SelectionCount());
  int changes = 0;
  tree->OnSelectionChange = [&](TObject*) { ++changes; };
  auto click = [&](const char* text, bool ctrl) {
    const TPoint p = LabelCentre(Find(tree, text));
    const LPARAM at = MAKELPARAM(p.X, p.Y);
    PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | (ctrl ? MK_CONTROL : 0), at);
    PostMessageW(tree->Handle(), WM_LBUTTONUP, ctrl ? MK_CONTROL : 0, at);
    PumpMessages();
  };
  auto key = [&](WORD vk, bool shift, bool ctrl) {
    TKeyboardState keys(shift, ctrl);
    tree->Perform(WM_KEYDOWN, vk, 1);
    tree->Perform(WM_KEYUP, vk, 0xC0000001);
  };
  using V = std::vector<std::string>;

  click("Genesis", false);
  EXPECT_EQ(V({"Genesis"}), SelectionTexts(tree));
  click("Isaiah", true);
  click("Writings", true);
  EXPECT_EQ(V({"Genesis", "Isaiah", "Writings"}), SelectionTexts(tree));
  click("Isaiah", true); // Ctrl on a member takes it out
  EXPECT_EQ(V({"Genesis", "Writings"}), SelectionTexts(tree));
  click("Exodus", false); // a plain click starts afresh
  EXPECT_EQ(V({"Exodus"}), SelectionTexts(tree));
  EXPECT_EQ(Find(tree, "Exodus"), tree->Selected());

  // Keys: a plain move starts afresh, Shift adds, Space toggles the caret's node.
  key(VK_DOWN, false, false);
  EXPECT_EQ(V({"Prophets"}), SelectionTexts(tree));
  key(VK_DOWN, true, false);
  EXPECT_EQ(V({"Prophets", "Isaiah"}), SelectionTexts(tree));
  key(VK_SPACE, false, false);
  EXPECT_EQ(V({"Prophets"}), SelectionTexts(tree));
  key(VK_SPACE, false, false);
  EXPECT_EQ(V({"Prophets", "Isaiah"}), SelectionTexts(tree));
  // The Space character is swallowed (the window would search for a label).
  EXPECT_EQ(0, tree->Perform(WM_CHAR, VK_SPACE, 1));
  EXPECT_EQ(Find(tree, "Isaiah"), tree->Selected());

  // Deleting a member takes it out; clearing empties and reports first.
  changes = 0;
  tree->Items()->Delete(Find(tree, "Isaiah"));
  EXPECT_EQ(V({"Prophets"}), SelectionTexts(tree));
  tree->ClearSelection();
  EXPECT_EQ(0, tree->SelectionCount());
  EXPECT_EQ(1, changes);
  tree->ClearSelection(); // nothing to clear: no report
  EXPECT_EQ(1, changes);
  tree->SelectNode(Find(tree, "Law"), true);
  tree->SelectNode(Find(tree, "Law"), true); // already in
  EXPECT_EQ(2, changes);
  EXPECT_TRUE(tree->IsNodeSelected(Find(tree, "Law")));
  EXPECT_THROW(tree->Selection(1), EListError);
}

// A tree whose focus the test decides (the test form is hidden).
class TFocusTree : public TXcTreeView {
public:
  using TXcTreeView::TXcTreeView;
  bool Focus = false;
  bool Focused() const override { return Focus; }
};

TEST_F(XcTreeViewTest, SelectedNodesArePaintedInTheSelectionColours) {
  auto* tree = new TFocusTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(4, 4, 300, 280);
  Fill(tree);
  tree->FullExpand();
  tree->SetMultiSelect(true);
  const TColor window = 0xE0FFE0;
  tree->SetColor(window);
  tree->Font()->SetColor(0x202020);
  // The colours each item is drawn in, as the user's handler finds them
  // (it runs after the selection colouring).
  struct TDrawn {
    TColor Font, Brush;
  };
  std::map<std::string, TDrawn> drawn;
  tree->OnCustomDrawItem = [&](TCustomTreeView* sender, TTreeNode* node, TCustomDrawState, bool&) {
    drawn[node->Text()] = {sender->Canvas()->Font()->Color(), sender->Canvas()->Brush()->Color()};
  };
  tree->SelectNode(Find(tree, "Genesis"), true);
  tree->SelectNode(Find(tree, "Writings"), true);
  Find(tree, "Isaiah")->SetSelected(true); // the caret's node, not in the list

  const TColor asGiven = -1;
  const struct {
    bool Focused, HideSelection;
    TColor MemberFont, MemberBrush; // asGiven: the window's own colours stay
  } cases[] = {
      {true, false, clHighlightText, clHighlight},
      {true, true, clHighlightText, clHighlight},
      {false, false, 0x202020, clInactiveBorder},
      {false, true, asGiven, asGiven},
  };
  for (const auto& c : cases) {
    tree->Focus = c.Focused;
    tree->SetHideSelection(c.HideSelection);
    drawn.clear();
    std::unique_ptr<TBitmap> image = PaintControlToBitmap(tree);
    const std::string name = std::string(c.Focused ? "focused" : "unfocused") + (c.HideSelection ? " hiding" : "");
    ASSERT_EQ(6u, drawn.size()) << name;
    for (const char* member : {"Genesis", "Writings"}) {
      if (c.MemberBrush == asGiven) {
        EXPECT_NE(clInactiveBorder, drawn[member].Brush) << name;
        EXPECT_NE(clHighlight, drawn[member].Brush) << name;
        EXPECT_NE(window, drawn[member].Brush) << name;
      } else {
        EXPECT_EQ(c.MemberFont, drawn[member].Font) << name << " " << member;
        EXPECT_EQ(c.MemberBrush, drawn[member].Brush) << name << " " << member;
      }
    }
    for (const char* other : {"Law", "Exodus", "Prophets", "Isaiah"}) {
      EXPECT_EQ(0x202020, drawn[other].Font) << name << " " << other;
      EXPECT_EQ(window, drawn[other].Brush) << name << " " << other;
    }
    if (!c.Focused || c.HideSelection) continue;
    // The colours reach the screen: members on the highlight, the rest not.
    SaveTestArtifact(*image, "xc-tree-multiselect");
    auto count = [&](const char* text, TColor color) {
      TRect r = Find(tree, text)->DisplayRect(true);
      int k = 0;
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) k += BitmapPixel(*image, x, y) == color;
      return std::pair<int, int>(k, r.Width() * r.Height());
    };
    const TColor highlight = ColorToRGB(clHighlight);
    for (const char* member : {"Genesis", "Writings"}) {
      auto [k, area] = count(member, highlight);
      EXPECT_GT(k, area / 3) << member;
    }
    for (const char* other : {"Law", "Isaiah"}) {
      EXPECT_EQ(0, count(other, highlight).first) << other;
      auto [k, area] = count(other, window);
      EXPECT_GT(k, area / 3) << other;
    }
  }

  // Without MultiSelect the colours are the window's own.
  tree->SetMultiSelect(false);
  tree->Focus = true;
  drawn.clear();
  PaintControlToBitmap(tree);
  EXPECT_NE(window, drawn["Law"].Brush);
  EXPECT_NE(clHighlight, drawn["Genesis"].Brush);
}

TEST_F(XcTreeViewTest, AMenuIsMirroredAndItsItemsRun) {
  auto* menu = new TPopupMenu(Form);
  auto item = [](TMenuItem* parent, const std::string& caption, int image = -1) {
    auto* i = new TMenuItem(parent);
    i->SetCaption(caption);
    i->SetImageIndex(image);
    parent->Add(i);
    return i;
  };
  TMenuItem* file = item(menu->Items(), "&File", 3);
  TMenuItem* open = item(file, "&Open...", 4);
  item(file, "Save && close");
  TMenuItem* line = item(menu->Items(), "-");
  item(line, "Under a line");
  TMenuItem* blank = item(menu->Items(), "");
  item(blank, "Under a blank");
  item(menu->Items(), "&Help");
  std::vector<std::string> ran;
  open->OnClick = [&](TObject* sender) { ran.push_back(static_cast<TMenuItem*>(sender)->Caption()); };
  int outsideChanges = 0;
  menu->OnChange = [&](TObject*, TMenuItem*, bool) { ++outsideChanges; };

  TXcTreeView* tree = MakeTree();
  tree->SetMenu(menu);
  // Expected nodes as (level, text, image), from the menu walked here.
  auto shape = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < tree->Items()->Count(); ++i) {
      TTreeNode* n = tree->Items()->Item(i);
      out.push_back(std::to_string(n->Level()) + " " + n->Text() + " " + std::to_string(n->ImageIndex()) + "/" +
                    std::to_string(n->SelectedIndex()));
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(V({"0 File 3/3", "1 Open... 4/4", "1 Save & close -1/-1", "0 Help -1/-1"}), shape());
  EXPECT_EQ(open, Find(tree, "Open...")->Data());

  // A change of the menu rebuilds the tree; the menu's own handler still hears of it.
  item(file, "&Print", 5);
  EXPECT_EQ(V({"0 File 3/3", "1 Open... 4/4", "1 Save & close -1/-1", "1 Print 5/5", "0 Help -1/-1"}), shape());
  EXPECT_GT(outsideChanges, 0);

  // On selection by default; on double-click, Space and Enter with MenuDblClick.
  Find(tree, "Open...")->SetSelected(true);
  EXPECT_EQ(V({"&Open..."}), ran);
  Find(tree, "Help")->SetSelected(true); // no handler: nothing runs
  tree->SetMenuDblClick(true);
  Find(tree, "Open...")->SetSelected(true);
  EXPECT_EQ(1u, ran.size());
  tree->Perform(WM_KEYDOWN, VK_RETURN, 1);
  tree->Perform(WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_EQ(3u, ran.size());
  const TPoint p = LabelCentre(Find(tree, "Open..."));
  tree->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(4u, ran.size());

  // A node of the tree's own whose data is not a mirrored item runs nothing.
  tree->SetMenuDblClick(false);
  int notAnItem = 0;
  tree->Items()->AddObject(nullptr, "Loose", &notAnItem)->SetSelected(true);
  EXPECT_EQ(4u, ran.size());
  // Another menu: the first gets its handler back.
  auto* other = new TPopupMenu(Form);
  item(other->Items(), "Other");
  tree->SetMenu(other);
  EXPECT_EQ(V({"0 Other -1/-1"}), shape());
  const int before = outsideChanges;
  item(file, "Exit");
  EXPECT_EQ(before + 1, outsideChanges);
  EXPECT_EQ(V({"0 Other -1/-1"}), shape());
  // A freed menu is forgotten.
  delete other;
  EXPECT_EQ(nullptr, tree->Menu());
}

TEST_F(XcTreeViewTest, ThePageControlFollowsTheSelectedNode) {
  auto* pages = new TPageControl(Form);
  pages->SetParent(Form);
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"Alpha", "Beta", "beta", "Gamma"}) {
    auto* sheet = new TTabSheet(Form);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    sheets.push_back(sheet);
  }
  pages->SetActivePage(sheets[0]);
  TXcTreeView* tree = MakeTree();
  for (const char* text : {"ALPHA", "BETA", "Delta", "gamma"}) tree->Items()->Add(nullptr, text);
  tree->SetPageControl(pages);
  std::vector<std::pair<TTreeNode*, TTabSheet*>> changed;
  tree->OnPageChanged = [&](TObject*, TTreeNode* node, TTabSheet* page) { changed.push_back({node, page}); };

  // Which page each node brings up: the last whose caption matches, any case.
  const struct {
    const char* Node;
    int Page; // -1: the page stays
  } cases[] = {{"gamma", 3}, {"BETA", 2}, {"Delta", -1}, {"ALPHA", 0}};
  int active = 0;
  for (const auto& c : cases) {
    changed.clear();
    Find(tree, c.Node)->SetSelected(true);
    if (c.Page >= 0) active = c.Page;
    EXPECT_EQ(sheets[static_cast<size_t>(active)], pages->ActivePage()) << c.Node;
    if (c.Page < 0) EXPECT_TRUE(changed.empty()) << c.Node;
    else {
      ASSERT_EQ(1u, changed.size()) << c.Node;
      EXPECT_EQ(Find(tree, c.Node), changed[0].first);
      EXPECT_EQ(sheets[static_cast<size_t>(c.Page)], changed[0].second);
    }
  }
  // The handler decides when there is one.
  tree->OnComparePage = [&](TObject*, TTabSheet* page, TTreeNode* node, bool& matches) {
    EXPECT_FALSE(matches);
    matches = node->Text() == "Delta" && page == sheets[1];
  };
  Find(tree, "Delta")->SetSelected(true);
  EXPECT_EQ(sheets[1], pages->ActivePage());
  delete pages;
  EXPECT_EQ(nullptr, tree->PageControl());
  Find(tree, "gamma")->SetSelected(true); // nothing to follow
}

TEST_F(XcTreeViewTest, NodeMenusGoWithTheirNodes) {
  TXcTreeView* tree = MakeTree();
  const int components = tree->ComponentCount();
  // The categories tree is rebuilt many times: no menu outlives its node.
  for (int round = 0; round < 200; ++round) {
    tree->Items()->Clear();
    Fill(tree);
    for (int i = 0; i < tree->Items()->Count(); i += 2)
      dynamic_cast<TXcTreeNode*>(tree->Items()->Item(i))->PopupMenu();
  }
  EXPECT_EQ(3, tree->NodeMenuCount());
  EXPECT_EQ(components + 3, tree->ComponentCount());
  // Nodes not asked for a menu have none.
  EXPECT_EQ(nullptr, Find(tree, "Genesis")->PopupMenuIfMade());

  // A copied node shares the menu: it lives while either refers to it.
  TXcTreeNode* law = Find(tree, "Law");
  TPopupMenu* lawMenu = law->PopupMenu();
  Find(tree, "Genesis")->Assign(*law);
  EXPECT_EQ(lawMenu, Find(tree, "Law")->PopupMenuIfMade());
  TTreeNode* copy = tree->Items()->Add(nullptr, "Copy");
  copy->Assign(*law);
  tree->Items()->Delete(law); // Law and its children, Genesis (now "Law") among them
  ASSERT_NE(nullptr, Find(tree, "Law"));
  EXPECT_EQ(lawMenu, Find(tree, "Law")->PopupMenuIfMade());
  EXPECT_EQ(2, tree->NodeMenuCount());
  tree->Items()->Clear();
  EXPECT_EQ(0, tree->NodeMenuCount());
  EXPECT_EQ(components, tree->ComponentCount());
}

TEST_F(XcTreeViewTest, ARightClickSelectsTheNodeAndShowsItsMenu) {
  TInputLock lock;
  TXcTreeView* tree = MakeTree();
  Fill(tree);
  TXcTreeNode* writings = Find(tree, "Writings");
  TXcTreeNode* law = Find(tree, "Law");
  auto* item = new TMenuItem(writings->PopupMenu());
  item->SetCaption("Rename");
  writings->PopupMenu()->Items()->Add(item);
  law->PopupMenu(); // a menu without items shows nothing
  std::vector<TPoint> shown;
  writings->PopupMenu()->OnPopup = [&](TObject* sender) {
    shown.push_back(static_cast<TPopupMenu*>(sender)->PopupPoint());
    // Closes the menu once its loop runs.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      if (HWND m = FindWindowW(L"#32768", nullptr)) PostMessageW(m, WM_KEYDOWN, VK_ESCAPE, 0);
      KillTimer(nullptr, id);
    });
  };
  POINT saved;
  GetCursorPos(&saved);
  auto clickNotify = [&](TTreeNode* node, UINT code) {
    const TPoint at = tree->ClientToScreen(LabelCentre(node));
    SetCursorPos(at.X, at.Y);
    NMHDR header{tree->Handle(), 0, code};
    tree->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    return at;
  };
  const TPoint at = clickNotify(writings, NM_RCLICK);
  SetCursorPos(saved.x, saved.y);
  EXPECT_EQ(writings, tree->Selected());
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(at.X, shown[0].X);
  EXPECT_EQ(at.Y, shown[0].Y);
  clickNotify(law, NM_RCLICK);
  EXPECT_EQ(law, tree->Selected());
  EXPECT_EQ(1u, shown.size());
  clickNotify(writings, NM_CLICK); // a left click selects, shows nothing
  SetCursorPos(saved.x, saved.y);
  EXPECT_EQ(writings, tree->Selected());
  EXPECT_EQ(1u, shown.size());
}

} // namespace
