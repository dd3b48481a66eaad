/*
 * Drives a tree view control through its node objects, its events and posted input, and checks
 * each step against the native window behind it. The central check reads the tree twice, once
 * through the window's own item links and once through the node list, and demands equal text,
 * depth and node pointer in the same order. The fixture builds a small fixed tree on a form, so
 * tests can rely on its order and on where its rows lie. Input is posted and then pumped, so
 * results may be read only after pumping. Several tests destroy or re-make the window, so window
 * and item handles have to be asked for again afterwards, while node pointers stay good until the
 * node is deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/TreeView.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

namespace {

// A node class of the test's own, as a tree of a later layer makes.
class TVerseNode : public TTreeNode {
public:
  explicit TVerseNode(TTreeNodes* owner) : TTreeNode(owner) {}
  // Stays -1 on the book nodes, since the test assigns it to the verses alone.
  int Verse = -1;
};

class TVerseTree : public TTreeView {
public:
  explicit TVerseTree(TComponent* owner) : TTreeView(owner) {}
  // Counts the nodes that came through CreateNode. Comparing it with the node count shows that
  // none was made another way.
  int Made = 0;

protected:
  // The base class calls this when a node is added, so Add and AddChild return a TVerseNode behind
  // a TTreeNode pointer.
  TTreeNode* CreateNode() override {
    ++Made;
    return new TVerseNode(Items());
  }
};

// What the window holds, walked through the system's own item links: each
// item's text (asked of the window) and depth, depth first.
struct TWindowNode {
  std::wstring Text;
  // Top-level items are level 0, their children 1, as TTreeNode::Level counts.
  int Level;
  TTreeNode* Node;
  // Compares the node pointer as well as text and level, so two trees are equal only if the
  // window's items carry the very same objects.
  bool operator==(const TWindowNode&) const = default;
};

// Recurses into an item's children before going on to its next sibling, which gives the same
// depth-first order as the absolute index of the node list. An empty window gives an empty vector.
std::vector<TWindowNode> WindowTree(TCustomTreeView* tree) {
  std::vector<TWindowNode> out;
  HWND wnd = tree->Handle();
  // A lambda cannot name itself, so it is handed itself as the first argument. The return type
  // must be written out, because the recursive call comes before it could be deduced.
  auto walk = [&](auto& self, HTREEITEM item, int level) -> void {
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item)))) {
      wchar_t buffer[256] = {};
      TVITEMW tv{};
      tv.mask = TVIF_TEXT | TVIF_PARAM;
      tv.hItem = item;
      tv.pszText = buffer;
      // The size counts characters, not bytes, and includes the closing zero: a label longer than
      // 255 characters would come back cut and no longer match its node.
      tv.cchTextMax = 256;
      SendMessageW(wnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      // The text is read through tv.pszText, not buffer, because the control may point it at
      // storage of its own instead of filling the buffer.
      out.push_back({tv.pszText ? tv.pszText : L"", level, reinterpret_cast<TTreeNode*>(tv.lParam)});
      self(self, reinterpret_cast<HTREEITEM>(
                     SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
           level + 1);
    }
  };
  // TVGN_ROOT gives the first top-level item; the walk reaches the other roots as its siblings.
  walk(walk, reinterpret_cast<HTREEITEM>(SendMessageW(wnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
  return out;
}

// The same read from the objects.
std::vector<TWindowNode> ObjectTree(TCustomTreeView* tree) {
  std::vector<TWindowNode> out;
  // Count covers the nodes of all levels and Item takes the absolute index, so this flat loop
  // already runs depth first.
  for (int i = 0; i < tree->Items()->Count(); ++i) {
    TTreeNode* n = tree->Items()->Item(i);
    out.push_back({n->TextW(), n->Level(), n});
  }
  return out;
}

// Gives the 8-bit text, which is enough for the ASCII names compared this way; tests with Greek or
// Hebrew use TextW.
std::vector<std::string> Texts(const std::vector<TTreeNode*>& nodes) {
  std::vector<std::string> out;
  for (TTreeNode* n : nodes) out.push_back(n->Text());
  return out;
}

// A null parent stands for the top level, whose nodes are reached by the sibling chain. The nodes
// argument is used in that case alone.
std::vector<std::string> Children(TTreeNode* parent, TTreeNodes* nodes) {
  std::vector<TTreeNode*> list;
  if (parent)
    for (int i = 0; i < parent->Count(); ++i) list.push_back(parent->Item(i));
  else
    for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNextSibling()) list.push_back(n);
  return Texts(list);
}

class TreeViewTest : public TGuiTest {
protected:
  TTreeView* MakeTree() {
    auto* tree = new TTreeView(Form);
    tree->SetParent(Form);
    // The height matters: with the few rows of Fill the lower part stays empty, and tests click
    // there to hit no item.
    tree->SetBounds(4, 4, 300, 280);
    return tree;
  }
  // Law (Genesis, Exodus), Prophets (Isaiah), Writings.
  static void Fill(TCustomTreeView* tree) {
    // In absolute order this gives Law 0, Genesis 1, Exodus 2, Prophets 3, Isaiah 4, Writings 5.
    // The label test counts on Genesis being entry 1.
    TTreeNodes* n = tree->Items();
    TTreeNode* law = n->Add(nullptr, "Law");
    n->AddChild(law, "Genesis");
    n->AddChild(law, "Exodus");
    TTreeNode* prophets = n->Add(nullptr, "Prophets");
    n->AddChild(prophets, "Isaiah");
    n->Add(nullptr, "Writings");
  }
  // Searches in absolute order on each call and returns the first match, or null. A node that was
  // renamed is found under its new text alone.
  static TTreeNode* Find(TCustomTreeView* tree, const std::string& text) {
    for (int i = 0; i < tree->Items()->Count(); ++i)
      if (tree->Items()->Item(i)->Text() == text) return tree->Items()->Item(i);
    return nullptr;
  }
  // The point is in the tree's client coordinates, ready for a mouse message. A label from 40 to
  // 90 across gives an X of 65. The node must be on show, so its parents have to be open.
  static TPoint LabelCentre(TTreeNode* node) {
    TRect r = node->DisplayRect(true);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
};

} // namespace

TEST_F(TreeViewTest, TenThousandNodesOfItsOwnClassBuiltInOneUpdateMatchTheWindow) {
  auto* tree = new TVerseTree(Form);
  tree->SetParent(Form);
  tree->SetBounds(4, 4, 300, 280);
  int expanding = 0;
  // Leaves the bool as it came, so nothing is refused. The count must end at 100, one for each
  // book; the verses have no children to open.
  tree->OnExpanding = [&](TObject*, TTreeNode*, bool&) { ++expanding; };
  TTreeNodes* nodes = tree->Items();
  nodes->BeginUpdate();
  for (int book = 0; book < 100; ++book) {
    // The book number itself travels in the data pointer, which is never followed; it is turned
    // back with intptr_t below.
    TTreeNode* root = nodes->AddObject(nullptr, "Book " + std::to_string(book), reinterpret_cast<void*>(book));
    // Verses run from 1 to 99, so a book and its verses fill a block of 100 and a node's absolute
    // index is book * 100 + verse.
    for (int verse = 1; verse < 100; ++verse)
      static_cast<TVerseNode*>(nodes->AddChild(root, std::to_string(verse)))->Verse = book * 100 + verse;
  }
  nodes->EndUpdate();

  EXPECT_EQ(nodes->Count(), 10000);
  // Three separate counts must agree: the node objects, the calls of CreateNode and the window's
  // own items.
  EXPECT_EQ(tree->Made, 10000);
  EXPECT_EQ(SendMessageW(tree->Handle(), TVM_GETCOUNT, 0, 0), 10000);
  // Shows that the objects have the derived class, which the static_cast to TVerseNode further
  // down depends on.
  for (int i = 0; i < nodes->Count(); ++i)
    ASSERT_NE(dynamic_cast<TVerseNode*>(nodes->Item(i)), nullptr) << i;
  // Depth-first order, levels, parents and data, against the plain loop that
  // built them.
  TTreeNode* root57 = nodes->Item(57 * 100);
  EXPECT_EQ(root57->Text(), "Book 57");
  EXPECT_EQ(reinterpret_cast<intptr_t>(root57->Data()), 57);
  EXPECT_EQ(root57->Count(), 99);
  EXPECT_EQ(root57->AbsoluteIndex(), 5700);
  TTreeNode* verse = nodes->Item(57 * 100 + 42);
  EXPECT_EQ(verse->Text(), "42");
  EXPECT_EQ(verse->Level(), 1);
  EXPECT_EQ(verse->Parent(), root57);
  // Verses count from 1 but Index from 0, so verse 42 is child 41 of its book, at absolute index
  // 5742.
  EXPECT_EQ(verse->Index(), 41);
  EXPECT_EQ(static_cast<TVerseNode*>(verse)->Verse, 5742);
  EXPECT_EQ(verse->GetNext()->Text(), "43");
  // The node before Book 57 in depth-first order is not Book 56 but its last verse, at index 5699.
  EXPECT_EQ(root57->GetPrev()->Text(), "99");
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));

  tree->FullExpand();
  EXPECT_EQ(expanding, 100);
  EXPECT_EQ(tree->TopItem(), nodes->GetFirstNode()) << "the top row stays";
  // Asks both sides: the object's Expanded and the window's TVIS_EXPANDED bit, which could differ
  // if one were set without the other.
  for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNextSibling()) {
    ASSERT_TRUE(n->Expanded());
    ASSERT_TRUE(SendMessageW(tree->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(n->ItemId()), TVIS_EXPANDED) &
                TVIS_EXPANDED);
  }
  // The picture is kept for a person to look at; nothing here compares it.
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tree);
  SaveTestArtifact(*image, "TreeViewTenThousand");

  nodes->Clear();
  EXPECT_EQ(nodes->Count(), 0);
  EXPECT_EQ(SendMessageW(tree->Handle(), TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(TreeViewTest, LabelsEditedInPlaceComeBackExactlyInUtf16) {
  auto* tree = MakeTree();
  Fill(tree);
  TTreeNode* genesis = Find(tree, "Genesis");
  std::vector<std::wstring> edited;
  // The handler reads this variable by reference, so changing it later allows or refuses edits
  // without a new handler.
  bool allowEdit = true;
  tree->OnEditing = [&](TObject*, TTreeNode* node, bool& allow) {
    EXPECT_EQ(node, genesis);
    allow = allowEdit;
  };
  // The text arrives by reference and is merely recorded here; a later handler changes it to show
  // that the change is taken over.
  tree->OnEdited = [&](TObject*, TTreeNode* node, std::wstring& s) {
    EXPECT_EQ(node, genesis);
    edited.push_back(s);
  };
  HWND wnd = tree->Handle();
  // Types into the label's edit control and ends with Enter or Escape. The keys are posted, so
  // they wait in the queue in order and the end key comes after the last letter. A failed ASSERT
  // in here leaves the lambda, not the whole test.
  auto type = [&](const std::wstring& text, WORD endKey) {
    HWND edit = reinterpret_cast<HWND>(SendMessageW(wnd, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    // Selects the whole old label, so the first letter typed replaces it. This is sent, not
    // posted, and so takes effect before the letters are handled.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
    PostMessageW(edit, WM_KEYDOWN, endKey, 1);
    ASSERT_TRUE(PumpUntil([&] { return !tree->IsEditing(); }));
  };

  // Greek with its breathings and accents, then Hebrew with its points:
  // characters no 8-bit code page holds together.
  const std::wstring greek = L"\x1F18\x03BD \x1F00\x03C1\x03C7\x1FC7 \x1F26\x03BD";
  const std::wstring hebrew = L"\x05D1\x05BC\x05B0\x05E8\x05B5\x05D0\x05E9\x05B4\x05C1\x05D9\x05EA";
  for (const std::wstring& text : {greek, hebrew}) {
    ASSERT_TRUE(genesis->EditText());
    EXPECT_TRUE(tree->IsEditing());
    type(text, VK_RETURN);
    // The same text must arrive in three places: the event, the node and the window.
    EXPECT_EQ(edited.back(), text);
    EXPECT_EQ(genesis->TextW(), text);
    EXPECT_EQ(WindowTree(tree)[1].Text, text);
  }
  EXPECT_EQ(edited.size(), 2u);

  // Escape gives the edit up: no OnEdited, the text stays.
  ASSERT_TRUE(genesis->EditText());
  // Nothing may be added to the two edits recorded so far, and the label is still the Hebrew one
  // from the loop's last pass.
  type(L"nothing", VK_ESCAPE);
  EXPECT_EQ(edited.size(), 2u);
  EXPECT_EQ(genesis->TextW(), hebrew);

  // The handler's word is the last.
  tree->OnEdited = [&](TObject*, TTreeNode*, std::wstring& s) { s += L" (1)"; };
  // The handler appends to what was typed, so the node must end with the Greek word followed by "
  // (1)", not the bare text of the edit control.
  ASSERT_TRUE(genesis->EditText());
  type(greek, VK_RETURN);
  EXPECT_EQ(genesis->TextW(), greek + L" (1)");

  // OnEditing and ReadOnly keep the label from being edited.
  allowEdit = false;
  EXPECT_FALSE(genesis->EditText());
  EXPECT_FALSE(tree->IsEditing());
  // Allowed again, so that ReadOnly alone can be the reason for the next refusal.
  allowEdit = true;
  tree->SetReadOnly(true);
  EXPECT_FALSE(genesis->EditText());
  EXPECT_EQ(genesis->TextW(), greek + L" (1)");
}

TEST_F(TreeViewTest, SortingKeepsTheObjectsAndTheWindowInOneOrder) {
  auto* tree = MakeTree();
  TTreeNodes* n = tree->Items();
  for (const char* s : {"Ruth", "Amos", "Micah", "Joel"}) {
    TTreeNode* book = n->Add(nullptr, s);
    // Added as 3, 1, 2, so the order of adding differs from both the rising and the falling order.
    // The number is also the node's data, which the custom sort reads.
    for (int c : {3, 1, 2}) n->AddChildObject(book, "Chapter " + std::to_string(c), reinterpret_cast<void*>(c));
  }
  // With false the sort stops at the top level: the books are in order, while Ruth's chapters
  // still stand as 3, 1, 2.
  tree->AlphaSort(false);
  EXPECT_EQ(Children(nullptr, n), (std::vector<std::string>{"Amos", "Joel", "Micah", "Ruth"}));
  EXPECT_EQ(Children(Find(tree, "Ruth"), n), (std::vector<std::string>{"Chapter 3", "Chapter 1", "Chapter 2"}));
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));

  // By data, largest first, all the way down.
  tree->CustomSort(
      [](TTreeNode* a, TTreeNode* b, intptr_t sign) {
        // A sign of -1 turns the order round: for chapters 3 and 1 the result is -1 * (3 - 1) =
        // -2, so 3 comes first. The books have no data of their own and compare as equal.
        return static_cast<int>(sign * (reinterpret_cast<intptr_t>(a->Data()) - reinterpret_cast<intptr_t>(b->Data())));
      },
      -1, true);
  EXPECT_EQ(Children(Find(tree, "Joel"), n), (std::vector<std::string>{"Chapter 3", "Chapter 2", "Chapter 1"}));
  EXPECT_EQ(Children(nullptr, n), (std::vector<std::string>{"Amos", "Joel", "Micah", "Ruth"})) << "ties keep their order";
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));

  // Sorted by text, new nodes and renamed ones find their places.
  tree->SetSortType(stText);
  // Setting the sort type sorts what is already there, children included, without a call of
  // AlphaSort.
  EXPECT_EQ(Children(Find(tree, "Joel"), n), (std::vector<std::string>{"Chapter 1", "Chapter 2", "Chapter 3"}));
  n->Add(nullptr, "Hosea");
  // AddFirst asks for the first place, but the sort type decides: Zechariah ends up last.
  n->AddFirst(Find(tree, "Ruth"), "Zechariah");
  // Renaming moves the node too: first as Amos, fourth as Obadiah.
  Find(tree, "Amos")->SetText("Obadiah");
  EXPECT_EQ(Children(nullptr, n), (std::vector<std::string>{"Hosea", "Joel", "Micah", "Obadiah", "Ruth", "Zechariah"}));
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));

  // The tree's OnCompare orders AlphaSort: here by length, then text.
  tree->SetSortType(stNone);
  tree->OnCompare = [](TObject*, TTreeNode* a, TTreeNode* b, intptr_t, int& compare) {
    // The sizes become int before they are subtracted, since an unsigned 4 - 5 would wrap to a
    // huge number. Joel and Ruth, both of length 4, are then ordered by text, as are Hosea and
    // Micah with 5.
    compare = a->Text().size() != b->Text().size() ? static_cast<int>(a->Text().size()) - static_cast<int>(b->Text().size())
                                                    : a->Text().compare(b->Text());
  };
  tree->AlphaSort(false);
  EXPECT_EQ(Children(nullptr, n), (std::vector<std::string>{"Joel", "Ruth", "Hosea", "Micah", "Obadiah", "Zechariah"}));
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));
}

TEST_F(TreeViewTest, NodesKeepTheirStateAcrossANewWindow) {
  auto* tree = MakeTree();
  // Both lists are locals and without an owner, so the tree must let go of them before the test
  // returns; the last two lines see to that.
  TImageList images(nullptr), states(nullptr);
  TBitmap strip(64, 16);
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(TRect(0, 0, 64, 16));
  images.Add(strip);
  states.Add(strip);
  tree->SetImages(&images);
  tree->SetStateImages(&states);
  Fill(tree);
  TTreeNode* law = Find(tree, "Law");
  TTreeNode* exodus = Find(tree, "Exodus");
  TTreeNode* isaiah = Find(tree, "Isaiah");
  law->Expand(false);
  exodus->SetSelected(true);
  exodus->SetImageIndex(2);
  exodus->SetSelectedIndex(3);
  isaiah->SetStateIndex(2);
  tree->SetIndent(31);
  // From here on Find no longer knows this node as "Exodus", so the test goes on with the pointer
  // it holds.
  exodus->SetTextW(L"\x0388\x03BE\x03BF\x03B4\x03BF\x03C2");
  HWND before = tree->Handle();
  // Taken from the old window, node pointers included, so the later comparison also shows that the
  // new items belong to the same objects.
  auto shape = WindowTree(tree);
  int changes = 0;
  // Set after the selection was made, so the count starts at zero and shows just what happens from
  // here on.
  tree->OnChange = [&](TObject*, TTreeNode*) { ++changes; };

  tree->SetHotTrack(true); // a style the window takes only when it is made
  // Asserted, because with the old window still in place the checks below would prove nothing.
  ASSERT_NE(tree->Handle(), before);
  EXPECT_TRUE(GetWindowLongPtrW(tree->Handle(), GWL_STYLE) & TVS_TRACKSELECT);
  EXPECT_EQ(WindowTree(tree), shape);
  EXPECT_TRUE(law->Expanded());
  EXPECT_FALSE(Find(tree, "Prophets")->Expanded());
  EXPECT_EQ(tree->Selected(), exodus);
  EXPECT_EQ(isaiah->StateIndex(), 2);
  EXPECT_EQ(tree->Indent(), 31);
  EXPECT_EQ(changes, 0) << "re-making the window is not a user's change";
  TVITEMW tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  // An item handle belongs to one window, so it is asked of the node again after the window was
  // re-made.
  tv.hItem = exodus->ItemId();
  tv.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageW(tree->Handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  EXPECT_EQ(tv.iImage, 2);
  EXPECT_EQ(tv.iSelectedImage, 3);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(tree->Handle(), TVM_GETIMAGELIST, TVSIL_STATE, 0)),
            states.Handle());

  // Without a window the nodes still answer, and changes wait for the next.
  tree->DestroyHandle();
  EXPECT_TRUE(law->Expanded());
  EXPECT_EQ(tree->Selected(), exodus);
  // These three changes fall in the time without a window; the nodes must hold them until the next
  // one is made.
  law->Collapse(false);
  Find(tree, "Prophets")->Expand(false);
  isaiah->SetSelected(true);
  // Selecting by code reports one change even without a window. The count also covers the
  // re-making above, which added nothing.
  EXPECT_EQ(changes, 1);
  tree->HandleNeeded();
  EXPECT_FALSE(law->Expanded());
  EXPECT_TRUE(Find(tree, "Prophets")->Expanded());
  EXPECT_EQ(tree->Selected(), isaiah);
  // Takes the lists away from the tree while they still exist.
  tree->SetImages(nullptr);
  tree->SetStateImages(nullptr);
}

TEST_F(TreeViewTest, UserEventsCanRefuseAndDeletionsAreToldDeepestFirst) {
  auto* tree = MakeTree();
  Fill(tree);
  TTreeNode* law = Find(tree, "Law");
  TTreeNode* writings = Find(tree, "Writings");
  std::vector<std::string> events;
  // Shared by the three handlers that can refuse, so one assignment switches them all.
  bool allow = true;
  tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& a) {
    events.push_back("expanding " + n->Text());
    a = allow;
  };
  tree->OnCollapsing = [&](TObject*, TTreeNode* n, bool& a) {
    events.push_back("collapsing " + n->Text());
    a = allow;
  };
  tree->OnChanging = [&](TObject*, TTreeNode* n, bool& a) {
    // The node may be null, when the selection goes to nothing; that is written as "-".
    events.push_back("changing " + (n ? n->Text() : std::string("-")));
    a = allow;
  };
  tree->OnChange = [&](TObject*, TTreeNode* n) { events.push_back("change " + (n ? n->Text() : std::string("-"))); };
  tree->OnDeletion = [&](TObject*, TTreeNode* n) { events.push_back("deletion " + n->Text()); };

  // The mouse: a click on the expand button, a click on a label.
  TRect row = law->DisplayRect(false), label = law->DisplayRect(true);
  // Half an indent from the left edge is the middle of the button: with an indent of 20, X is 10.
  TPoint button(tree->Indent() / 2, (row.Top + row.Bottom) / 2); // a root's button is in the first indent
  (void)label;
  EXPECT_TRUE(tree->GetHitTestInfoAt(button.X, button.Y) & htOnButton);
  EXPECT_TRUE(tree->GetHitTestInfoAt(LabelCentre(law).X, LabelCentre(law).Y) & (htOnItem | htOnLabel));
  // Near the bottom of the tree, below its three closed rows, so there is no item to hit.
  EXPECT_EQ(tree->GetHitTestInfoAt(5, 270), htNowhere);
  EXPECT_EQ(tree->GetNodeAt(LabelCentre(writings).X, LabelCentre(writings).Y), writings);
  EXPECT_EQ(tree->GetNodeAt(5, 270), nullptr);
  allow = false;
  PostClick(tree, button);
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  // The wait above ends as soon as the handler was asked. The rest of the click is handled here,
  // so that a wrongly opened node would be seen by the next check.
  PumpMessages();
  EXPECT_FALSE(law->Expanded());
  allow = true;
  PostClick(tree, button);
  ASSERT_TRUE(PumpUntil([&] { return law->Expanded(); }));
  // Drops the entries of the button clicks, so the next list can be compared whole.
  events.clear();
  PostClick(tree, LabelCentre(Find(tree, "Exodus")));
  ASSERT_TRUE(PumpUntil([&] { return tree->Selected() == Find(tree, "Exodus"); }));
  EXPECT_EQ(events, (std::vector<std::string>{"changing Exodus", "change Exodus"}));

  // Code goes through the same events; a refused change keeps the selection.
  events.clear();
  allow = false;
  writings->SetSelected(true);
  law->Collapse(false);
  EXPECT_EQ(tree->Selected(), Find(tree, "Exodus"));
  EXPECT_TRUE(law->Expanded());
  // A refused step leaves just its question in the list: there is no "change" after "changing".
  EXPECT_EQ(events, (std::vector<std::string>{"changing Writings", "collapsing Law"}));
  allow = true;

  events.clear();
  law->Delete();
  // Compares the first three entries alone, because Exodus was selected and its deletion may add
  // entries about the selection. The children come before their parent, in their own order.
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
            (std::vector<std::string>{"deletion Genesis", "deletion Exodus", "deletion Law"}));
  // Three of the six nodes went: Law and its two children.
  EXPECT_EQ(tree->Items()->Count(), 3);
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));
}

TEST_F(TreeViewTest, MoveToPlacesANodeWithItsChildren) {
  auto* tree = MakeTree();
  Fill(tree);
  TTreeNodes* n = tree->Items();
  TTreeNode* law = Find(tree, "Law");
  TTreeNode* prophets = Find(tree, "Prophets");
  TTreeNode* writings = Find(tree, "Writings");
  law->Expand(false);
  Find(tree, "Exodus")->SetSelected(true);
  // Law starts each row where the row before left it, so the last row moves it within Prophets,
  // from behind Isaiah to the front.
  struct Case {
    TTreeNode* Destination;
    TNodeAttachMode Mode;
    std::vector<std::string> Roots;
    TTreeNode* Parent;
  } cases[] = {
      {writings, naAdd, {"Prophets", "Writings", "Law"}, nullptr},
      {writings, naInsert, {"Prophets", "Law", "Writings"}, nullptr},
      {writings, naAddFirst, {"Law", "Prophets", "Writings"}, nullptr},
      {prophets, naAddChild, {"Prophets", "Writings"}, prophets},
      {prophets, naAddChildFirst, {"Prophets", "Writings"}, prophets},
  };
  // A move must keep Law's children, its open state and the selection inside it, and leave window
  // and objects in one order.
  for (const Case& c : cases) {
    law->MoveTo(c.Destination, c.Mode);
    EXPECT_EQ(Children(nullptr, n), c.Roots) << c.Mode;
    EXPECT_EQ(law->Parent(), c.Parent) << c.Mode;
    EXPECT_EQ(Children(law, n), (std::vector<std::string>{"Genesis", "Exodus"})) << c.Mode;
    EXPECT_TRUE(law->Expanded()) << c.Mode;
    EXPECT_EQ(tree->Selected(), Find(tree, "Exodus")) << c.Mode;
    EXPECT_EQ(WindowTree(tree), ObjectTree(tree)) << c.Mode;
  }
  // Left by the last row: as first child, Law stands before Isaiah.
  EXPECT_EQ(Children(prophets, n), (std::vector<std::string>{"Law", "Isaiah"}));
  // Genesis now lies under Law and so under Prophets: the move would put a node inside its own
  // subtree. It throws, and the last check shows window and objects still agree.
  EXPECT_THROW(prophets->MoveTo(Find(tree, "Genesis"), naAddChild), EInvalidOperation);
  EXPECT_THROW(law->MoveTo(law, naAdd), EInvalidOperation);
  EXPECT_EQ(WindowTree(tree), ObjectTree(tree));
}

TEST_F(TreeViewTest, CustomDrawColoursAndBoldensOneNode) {
  auto* tree = MakeTree();
  Fill(tree);
  tree->FullExpand();
  // Keeps the selection drawn while the tree is without the focus, which nothing in this test
  // gives it.
  tree->SetHideSelection(false);
  TTreeNode* isaiah = Find(tree, "Isaiah");
  Find(tree, "Writings")->SetSelected(true);
  std::vector<TCustomDrawState> states;
  // Called for the items as they are drawn. It changes the canvas for Isaiah alone and leaves
  // defaultDraw true, so the window itself draws the label with the font and colours set here.
  tree->OnCustomDrawItem = [&](TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw) {
    EXPECT_EQ(sender, tree);
    if (node->Text() == "Writings") states.push_back(state);
    if (node != isaiah) return;
    sender->Canvas()->Font()->SetStyle(fsBold);
    sender->Canvas()->Font()->SetColor(clWhite);
    sender->Canvas()->Brush()->SetColor(0x000080); // maroon
    EXPECT_TRUE(defaultDraw);
  };
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tree);
  SaveTestArtifact(*image, "TreeViewCustomDraw");
  // Counts the pixels of exactly this colour. The right and bottom edges lie outside the
  // rectangle, and each comparison adds 0 or 1.
  auto count = [&](const TRect& r, TColor c) {
    int k = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) k += BitmapPixel(*image, x, y) == c;
    return k;
  };
  TRect isaiahLabel = isaiah->DisplayRect(true), genesisLabel = Find(tree, "Genesis")->DisplayRect(true);
  // A third leaves room for the letters and their smoothed edges: a label of 40 by 18 needs more
  // than 240 pixels of the background colour.
  EXPECT_GT(count(isaiahLabel, 0x000080), isaiahLabel.Width() * isaiahLabel.Height() / 3);
  EXPECT_GT(count(isaiahLabel, clWhite), 5) << "white letters";
  EXPECT_EQ(count(genesisLabel, 0x000080), 0);
  ASSERT_FALSE(states.empty());
  EXPECT_TRUE(states.back() & cdsSelected);

  // A bold label is wider than the plain one the window measured: the bold
  // font reached the context the window drew with.
  int boldRight = 0;
  // Finds the rightmost white pixel, which is where the bold text ends.
  for (int y = isaiahLabel.Top; y < isaiahLabel.Bottom; ++y)
    for (int x = isaiahLabel.Left; x < isaiahLabel.Right; ++x)
      if (BitmapPixel(*image, x, y) == clWhite) boldRight = std::max(boldRight, x);
  tree->OnCustomDrawItem = nullptr;
  std::unique_ptr<TBitmap> plain = PaintControlToBitmap(tree);
  int plainRight = 0;
  for (int y = isaiahLabel.Top; y < isaiahLabel.Bottom; ++y)
    for (int x = isaiahLabel.Left; x < isaiahLabel.Right; ++x) {
      // The plain text is found by darkness, not by an exact colour: the three channels must add
      // up to less than 384. Black gives 0 and counts, white gives 765 and does not.
      uint32_t c = static_cast<uint32_t>(BitmapPixel(*plain, x, y));
      if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128) plainRight = std::max(plainRight, x);
    }
  // Without this, a picture with no white at all could pass the next check with 0 on both sides.
  EXPECT_GT(boldRight, 0);
  // Equality is allowed because both searches stop at the label's right edge, where a wider bold
  // text is cut off.
  EXPECT_GE(boldRight, plainRight);
}

// The window follows a press itself and takes the release from the queue:
// the control still reports the release once, where it was made.
TEST_F(TreeViewTest, AClickReportsTheReleaseOnce) {
  auto* tree = MakeTree();
  Fill(tree);
  std::vector<std::string> events;
  tree->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    events.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  tree->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
    events.push_back("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  TTreeNode* writings = Find(tree, "Writings");
  const TPoint p = LabelCentre(writings);
  const std::string at = std::to_string(p.X) + "," + std::to_string(p.Y);
  const LPARAM lp = MAKELPARAM(p.X, p.Y);
  // Press and release are both posted before anything is pumped, so the release already waits in
  // the queue while the window handles the press.
  PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, lp);
  PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, lp);
  PumpMessages();
  const std::string left = std::to_string(mbLeft);
  // Compares the whole list, so a second release or a shifted position would fail.
  EXPECT_EQ(events, (std::vector<std::string>{"down " + left + " " + at, "up " + left + " " + at}));
  EXPECT_EQ(tree->Selected(), writings);
  // Beside every item as well.
  events.clear();
  // Three pixels above the bottom of the client area, below the last row.
  const LPARAM below = MAKELPARAM(5, tree->ClientHeight() - 3);
  PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, below);
  PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, below);
  PumpMessages();
  // Asserted, because the next line reads the second entry.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].substr(0, 2), "up");
}

TEST_F(TreeViewTest, RightClickSelectsOnlyWhenAsked) {
  auto* tree = MakeTree();
  Fill(tree);
  TTreeNode* law = Find(tree, "Law");
  TTreeNode* writings = Find(tree, "Writings");
  law->SetSelected(true);
  // Posts press and release together and pumps until they are handled, so the selection can be
  // read right after the call.
  auto rightClick = [&](TTreeNode* node) {
    TPoint p = LabelCentre(node);
    LPARAM at = MAKELPARAM(p.X, p.Y);
    PostMessageW(tree->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(tree->Handle(), WM_RBUTTONUP, 0, at);
    PumpMessages();
  };
  rightClick(writings);
  EXPECT_EQ(tree->Selected(), law);
  tree->SetRightClickSelect(true);
  // The same click as before; just the property differs, so it alone explains the new selection.
  rightClick(writings);
  EXPECT_EQ(tree->Selected(), writings);
}

namespace {

// The focus mark of tree items, which the headers here leave out.
constexpr UINT TvisFocused = 0x0001;

// Returns just the bits named in mask, so a result can be compared for equality to show that no
// other mark is set.
UINT WindowState(TCustomTreeView* tree, TTreeNode* node, UINT mask) {
  return static_cast<UINT>(
      SendMessageW(tree->Handle(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node->ItemId()), mask));
}

// Writes to the window behind the node's back. The mask names the bit in both cases: with on
// false, state is 0 and the mask is what clears the bit.
void SetWindowState(TCustomTreeView* tree, TTreeNode* node, UINT bit, bool on) {
  TVITEMW tv{};
  tv.mask = TVIF_STATE;
  tv.hItem = node->ItemId();
  tv.state = on ? bit : 0;
  tv.stateMask = bit;
  SendMessageW(tree->Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

// Holds pointers to a getter and a setter of TTreeNode, so one loop can test several marks,
// calling them as (node->*c.Get)().
struct TMarkCase {
  const char* Name;
  UINT Bit;
  bool (TTreeNode::*Get)() const;
  void (TTreeNode::*Set)(bool);
};

const TMarkCase MarkCases[] = {
    {"Focused", TvisFocused, &TTreeNode::Focused, &TTreeNode::SetFocused},
    {"Cut", TVIS_CUT, &TTreeNode::Cut, &TTreeNode::SetCut},
    {"Bold", TVIS_BOLD, &TTreeNode::Bold, &TTreeNode::SetBold},
};

} // namespace

TEST_F(TreeViewTest, StateMarksGoThroughTheWindowAndOutliveIt) {
  auto* tree = MakeTree();
  Fill(tree);
  TTreeNode* law = Find(tree, "Law");
  TTreeNode* exodus = Find(tree, "Exodus");
  TTreeNode* isaiah = Find(tree, "Isaiah");
  TTreeNode* writings = Find(tree, "Writings");
  law->Expand(false);
  const UINT all = TvisFocused | TVIS_CUT | TVIS_BOLD | TVIS_DROPHILITED;
  UINT marked = 0;
  for (const TMarkCase& c : MarkCases) {
    SCOPED_TRACE(c.Name);
    // Written by the node: the window holds the bit, and only on that node.
    (exodus->*c.Set)(true);
    // The marks add up on Exodus over the rows: 1 after Focused, 5 with Cut, 21 with Bold. An
    // earlier mark lost by a later one would show.
    marked |= c.Bit;
    EXPECT_EQ(WindowState(tree, exodus, all), marked);
    EXPECT_EQ(WindowState(tree, isaiah, all), 0u);
    EXPECT_TRUE((exodus->*c.Get)());
    EXPECT_FALSE((isaiah->*c.Get)());
    // Written to the window by someone else: the node reads it there.
    SetWindowState(tree, isaiah, c.Bit, true);
    EXPECT_TRUE((isaiah->*c.Get)());
    SetWindowState(tree, isaiah, c.Bit, false);
    EXPECT_FALSE((isaiah->*c.Get)());
    // A mark the node set and the window took away stays away.
    (writings->*c.Set)(true);
    // Leaves Writings without any mark; whether the node agrees is seen when the next window is
    // made.
    SetWindowState(tree, writings, c.Bit, false);
  }
  // One drop target at most; a new one takes the highlight from the old.
  exodus->SetDropTarget(true);
  isaiah->SetDropTarget(true);
  EXPECT_FALSE(exodus->DropTarget());
  EXPECT_TRUE(isaiah->DropTarget());
  EXPECT_EQ(WindowState(tree, isaiah, TVIS_DROPHILITED), static_cast<UINT>(TVIS_DROPHILITED));
  // Asks the window for its one highlighted item, a second answer beside the item's own state bit.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree->Handle(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)),
            isaiah->ItemId());

  HWND before = tree->Handle();
  tree->SetHotTrack(true);
  ASSERT_NE(tree->Handle(), before);
  EXPECT_EQ(WindowState(tree, exodus, all), static_cast<UINT>(TvisFocused | TVIS_CUT | TVIS_BOLD));
  EXPECT_EQ(WindowState(tree, isaiah, all), static_cast<UINT>(TVIS_DROPHILITED));
  // The setters were called on Writings, but the window cleared the bits afterwards, so the new
  // window must not bring them back.
  EXPECT_EQ(WindowState(tree, writings, all), 0u);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree->Handle(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)),
            isaiah->ItemId());

  // Moving a node re-makes its items and keeps its marks and its children's.
  law->MoveTo(writings, naAddChild);
  EXPECT_EQ(WindowState(tree, exodus, all), static_cast<UINT>(TvisFocused | TVIS_CUT | TVIS_BOLD));
  // Moves Prophets, and Isaiah inside it keeps the highlight though its item is made anew.
  isaiah->Parent()->MoveTo(nullptr, naAddFirst);
  EXPECT_TRUE(isaiah->DropTarget());

  // Without a window the node keeps what it is given, and the next window shows it.
  tree->DestroyHandle();
  EXPECT_TRUE(exodus->Bold());
  EXPECT_TRUE(isaiah->DropTarget());
  exodus->SetBold(false);
  writings->SetCut(true);
  writings->SetDropTarget(true);
  // The rule of one drop target holds without a window as well: marking Writings took it from
  // Isaiah.
  EXPECT_FALSE(isaiah->DropTarget());
  tree->HandleNeeded();
  // Bold was taken away while there was no window, so the new one shows the other two marks alone.
  EXPECT_EQ(WindowState(tree, exodus, all), static_cast<UINT>(TvisFocused | TVIS_CUT));
  EXPECT_EQ(WindowState(tree, writings, all), static_cast<UINT>(TVIS_CUT | TVIS_DROPHILITED));
  EXPECT_EQ(WindowState(tree, isaiah, all), 0u);
  writings->SetDropTarget(false);
  // Clearing the highlight leaves the Cut mark beside it alone.
  EXPECT_EQ(WindowState(tree, writings, all), static_cast<UINT>(TVIS_CUT));
  EXPECT_FALSE(writings->DropTarget());
  // Gone from the window, the highlight does not come back with the next one.
  tree->RecreateWnd();
  EXPECT_FALSE(writings->DropTarget());
}

// A tree that loads its nodes as they open frees a closed node's children
// and leaves a stand-in child. Closing the whole tree with one of the freed
// nodes as the top row puts its outermost closed parent at the top.
TEST_F(TreeViewTest, ClosingTheWholeTreeFreesTheTopRowAndItsRootTakesTheTop) {
  auto* tree = MakeTree();
  tree->SetBounds(4, 4, 300, 120); // a few rows: twenty closed books still scroll
  TTreeNodes* n = tree->Items();
  const auto load = [n](TTreeNode* book) {
    book->DeleteChildren();
    // Skips the five characters of "Book ", so Book 12 gives "12" and its nodes are called "12:7"
    // or "12:7:2". The names are unique, which Find relies on.
    const std::string number = book->Text().substr(5);
    for (int chapter = 1; chapter <= 12; ++chapter) {
      TTreeNode* c = n->AddChild(book, number + ":" + std::to_string(chapter));
      for (int verse = 1; verse <= 3; ++verse) n->AddChild(c, c->Text() + ":" + std::to_string(verse));
    }
  };
  for (int book = 1; book <= 20; ++book) n->Add(nullptr, "Book " + std::to_string(book));
  int freed = 0;
  tree->OnCollapsed = [&](TObject*, TTreeNode* node) {
    if (node->Count() == 1 && node->Item(0)->Text() == "...") return;
    // Counted before the children go, since Count is zero afterwards.
    freed += node->Count();
    node->DeleteChildren();
    n->AddChild(node, "...");
  };
  struct Case {
    const char* top;  // the top row before closing
    const char* root; // the top row after
  } cases[] = {
      {"Book 2", "Book 2"}, {"2:7", "Book 2"}, {"3:4:2", "Book 3"}, {"1:12:3", "Book 1"}, {"5:1:1", "Book 5"},
  };
  for (const Case& c : cases) {
    for (TTreeNode* book = n->GetFirstNode(); book; book = book->GetNextSibling()) load(book);
    tree->FullExpand();
    // Looked up anew in each case, because closing the tree freed the nodes of the case before.
    TTreeNode* top = Find(tree, c.top);
    ASSERT_NE(top, nullptr) << c.top;
    SendMessageW(tree->Handle(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(top->ItemId()));
    // Makes sure that the scroll really put the node at the top; otherwise the case would start
    // from another row.
    ASSERT_EQ(tree->TopItem(), top) << c.top;
    freed = 0;
    tree->FullCollapse();
    // Shows that closing did free nodes, so the case tests what it is meant to.
    EXPECT_GT(freed, 0) << c.top;
    // The expected row is found by its text. The pointer top is not used any more, as its node may
    // have been freed by the closing.
    EXPECT_EQ(tree->TopItem(), Find(tree, c.root)) << c.top;
    EXPECT_EQ(WindowTree(tree), ObjectTree(tree)) << c.top;
  }
}
