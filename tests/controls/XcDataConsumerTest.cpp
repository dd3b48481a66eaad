// The consumer's order of events, contexts and services; the row list over a
// provider through every structural change, its rows and line masks checked
// after each step against a flattening computed here from the item tree; and
// the painters on a bitmap.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/ImageLists.h"
#include "tests/ImageTesting.h"
#include "tests/controls/XcDataTesting.h"

namespace {

// Members are destroyed in reverse order, so Consumer is freed while Events and Host still exist.
// Handlers that fire during the free can still write to Events.
struct TConsumerFixture {
  TComponent Host{nullptr};
  std::vector<std::string> Events;
  // A lambda without captures converts to the plain function pointer the deleter type asks for.
  // Consumer starts empty and is filled in the constructor body.
  std::unique_ptr<TXcDataConsumer, void (*)(TXcDataConsumer*)> Consumer{nullptr, [](TXcDataConsumer* c) {
                                                                           TExtensibleInterfacedPersistent::Free(c);
                                                                         }};
  // The handlers capture this, so a fixture has to stay where it was built. Moving it would leave
  // them writing to the old object.
  explicit TConsumerFixture(std::vector<int> attributes) {
    Consumer.reset(XcNew<TXcDataConsumer>(&Host, attributes));
    Consumer->OnBeforeChange = [this](TObject*, int r) { Events.push_back("before " + std::to_string(r)); };
    Consumer->OnAfterChange = [this](TObject*, int r) { Events.push_back("after " + std::to_string(r)); };
  }
  // Looks the service up anew on each call and gives null when the consumer has no row list. Don't
  // keep the result across a provider change, since clearing the provider destroys the services.
  TXcDataConsumerViewList* Rows() {
    int i = Consumer->IndexOfExtensionClass(TXcDataConsumerViewList::StaticClass());
    return i < 0 ? nullptr : dynamic_cast<TXcDataConsumerViewList*>(Consumer->Extensions(i));
  }
};

TEST(XcDataConsumerTest, ProviderAndContextSwitches) {
  TTestProvider plain;
  TTestProvider withContexts(true);
  auto* one = XcNew<TXcDataContext>(withContexts.Contexts, "One");
  withContexts.Contexts->AppendContext(one->AsContext());
  auto* two = XcNew<TXcDataContext>(withContexts.Contexts, "Two");
  withContexts.Contexts->AppendContext(two->AsContext());

  // Attribute 1 is passed twice, so the list may hold duplicates.
  TConsumerFixture f({1, 3, 1});
  EXPECT_TRUE(f.Consumer->HasAttribute(3));
  EXPECT_EQ("EXcDataConsumer: You must specify a provider before setting the context",
            ErrorOf([&] { f.Consumer->SetContext("One"); }));
  f.Consumer->SetProvider(&plain);
  // Must stop the test on failure: with fewer than two events, the size() - 2 below would wrap
  // round to a huge index.
  ASSERT_GE(f.Events.size(), 3u);
  EXPECT_EQ("before 0", f.Events.front());
  // The change is bracketed: "before 0" comes first, "after 0" last, and the report of kind 2
  // falls inside the bracket, just before it closes.
  EXPECT_EQ("after 2", f.Events[f.Events.size() - 2]);
  EXPECT_EQ("after 0", f.Events.back());
  ASSERT_TRUE(f.Rows()); // attribute 3 keeps a row list
  f.Events.clear();
  // Setting the provider that is already set is a no-op, with no reports at all.
  f.Consumer->SetProvider(&plain);
  EXPECT_TRUE(f.Events.empty());
  EXPECT_EQ("EXcDataConsumer: Provider does not support contexts", ErrorOf([&] { f.Consumer->SetContext("One"); }));

  f.Consumer->SetProvider(&withContexts);
  EXPECT_EQ("before 0", f.Events.front());
  EXPECT_EQ("after 0", f.Events.back());
  EXPECT_EQ("One", f.Consumer->Context()); // the first context, not stored
  EXPECT_FALSE(f.Consumer->IsContextStored());
  // The look-up ignores case, and Context() then gives the context's own spelling, not the one
  // passed in. An explicit choice also makes the context count as stored, unlike the default.
  f.Consumer->SetContext("two");
  EXPECT_EQ("Two", f.Consumer->Context());
  EXPECT_TRUE(f.Consumer->IsContextStored());
  EXPECT_EQ("EXcDataConsumer: Provider has no context named \"Three\"", ErrorOf([&] { f.Consumer->SetContext("Three"); }));
  TTestProvider foreign(true);
  auto* stranger = XcNew<TXcDataContext>(foreign.Contexts, "S");
  // Holds a counted reference to the stranger while the refused call below runs.
  TXcPtr<IXcDataContext> strangerRef(stranger->AsContext());
  EXPECT_EQ("EXcDataConsumer: The specified context is not part of the same provider",
            ErrorOf([&] { f.Consumer->SelectContextRef(stranger->AsContext()); }));
  // Every access to the provider was balanced.
  EXPECT_TRUE(withContexts.Consumers.empty());
  // An empty stack shows that contexts were closed as well, also on the paths that ended in an
  // error.
  EXPECT_TRUE(withContexts.ContextStack.empty());

  // A provider that goes leaves the consumer without provider and services.
  withContexts.AnnounceDestruction();
  // The consumer must let go by itself here; nothing in the test calls SetProvider(nullptr).
  EXPECT_FALSE(f.Consumer->Provider());
  EXPECT_EQ(0, f.Consumer->ExtensionCount());
  EXPECT_EQ("", f.Consumer->Context());
}

TEST(XcDataConsumerTest, ItemSelectionAndFixups) {
  TTestProvider p;
  p.Services = {&XcExtensionClass<TXcDataConsumerItemSelect>()};
  auto* a = p.Add("A");
  auto* a1 = p.Add(p.Sub(a), "A1");
  p.Add(p.Sub(a1), "A1x");
  p.Add("B");

  TConsumerFixture f({});
  // While the host is loading, an item may be named before there is a provider. Outside loading
  // the same call raises an error, as the lone service shows further down.
  f.Host.BeginLoading();
  auto* select = XcNew<TXcDataConsumerItemSelect>(f.Consumer.get());
  select->SetItem("A1x"); // no provider yet: kept for later
  EXPECT_EQ("", select->Item());
  f.Consumer->SetProvider(&p);
  // The kept name is resolved as soon as the provider is set, before loading ends, and is found
  // three levels down in the tree.
  EXPECT_EQ("A1x", select->Item());
  f.Host.EndLoading();
  // The provider asks for the item selection class and one was already made by hand, so no second
  // service is created.
  EXPECT_EQ(1, f.Consumer->ServiceCount()); // the provider's class was there already

  EXPECT_EQ("EXcDataConsumer: Item not found in the selected context", ErrorOf([&] { select->SetItem("Q"); }));
  // Deleting an ancestor of the selection clears it without a view change.
  f.Events.clear();
  // Index 0 of A's sub-list is A1, so the selected A1x goes along with its parent.
  TTestProvider::Editor(p.Sub(a))->DeleteItem(0);
  EXPECT_EQ("", select->Item());
  // Comparing the whole vector also proves that no "before" report and no report of another kind
  // was sent.
  EXPECT_EQ((std::vector<std::string>{"after 1"}), f.Events);

  TConsumerFixture g({});
  auto* lone = XcNew<TXcDataConsumerItemSelect>(g.Consumer.get());
  EXPECT_EQ("EXcDataConsumer: You must specify a provider before setting the item", ErrorOf([&] { lone->SetItem("A"); }));
  // Clearing the provider destroys every service.
  f.Consumer->SetProvider(nullptr);
  EXPECT_EQ(0, f.Consumer->ExtensionCount());
}

// ---- Rows ----------------------------------------------------------------------

struct TExpectedRow {
  // Flags packs two things: the low 24 bits hold the row's level, the top three bits its state,
  // which is 0x20000000 for expanded, 0x40000000 for has a sub-list and 0x80000000 for has
  // children.
  std::string ID;
  uint32_t Flags;
  bool operator==(const TExpectedRow& o) const { return ID == o.ID && Flags == o.Flags; }
};
// Lets a failed vector comparison print readable rows: ID A1 with flags 0xC0000001 comes out as
// "A1:1SC".
std::ostream& operator<<(std::ostream& os, const TExpectedRow& r) {
  return os << r.ID << ":" << (r.Flags & 0xFFFFFF) << (r.Flags & 0x20000000 ? "E" : "") << (r.Flags & 0x40000000 ? "S" : "")
            << (r.Flags & 0x80000000 ? "C" : "");
}

// The rows the item tree should give: depth first, the children of the items
// named in expanded, hidden items and their subtrees left out.
void Flatten(IXcDataItems* list, uint32_t level, const std::set<std::string>& expanded,
             const std::set<std::string>& hidden, std::vector<TExpectedRow>& out) {
  for (int i = 0; i < list->ItemCount(); ++i) {
    TXcPtr<IXcDataItem> item = list->ItemAt(i);
    // Skipping before the recursion is what drops the whole subtree of a hidden item, not just its
    // own row.
    if (hidden.count(item->ReadId())) continue;
    TXcPtr<IXcDataItems> sub = XcQuery<IXcDataItems>(item);
    // A sub-list that exists but is empty sets the sub-list bit without the children bit, and such
    // a row can't be open even if its ID is in expanded.
    bool kids = sub && sub->ItemCount() > 0;
    bool open = kids && expanded.count(item->ReadId());
    // An expanded top-level item with children gets 0 | 0x40000000 | 0x80000000 | 0x20000000 =
    // 0xE0000000; a plain leaf at level 2 gets just 2.
    out.push_back({item->ReadId(), level | (sub ? 0x40000000u : 0) | (kids ? 0x80000000u : 0) | (open ? 0x20000000u : 0)});
    if (open) Flatten(sub.Get(), level + 1, expanded, hidden, out);
  }
}

// Line masks from the rows alone: bit k when the ancestor at level k has a
// later sibling.
std::vector<uint32_t> ExpectedMask(const std::vector<TExpectedRow>& rows, int row) {
  int level = static_cast<int>(rows[row].Flags & 0xFFFFFF);
  // Top-level rows have no ancestors, so their mask is empty rather than one zero word.
  if (level == 0) return {};
  // One bit for each level above the row, 32 to a word: level 32 needs (32 - 1) / 32 + 1 = 1 word,
  // level 33 needs 2.
  std::vector<uint32_t> mask((level - 1) / 32 + 1, 0);
  for (int k = 0; k < level; ++k) {
    // In depth-first order the nearest earlier row of level k is the ancestor, and since k is
    // below the row's own level the walk back finds it before the list starts.
    int ancestor = row;
    while (static_cast<int>(rows[ancestor].Flags & 0xFFFFFF) != k) --ancestor;
    // The first later row at level k or above decides. For rows A, A1, A2, A2a, B and the row A2a:
    // at k = 0 the scan from A reaches B, so bit 0 is set; at k = 1 the scan from A2 passes A2a
    // and stops at B, whose level 0 is less than 1, so bit 1 stays clear. The mask is {1}.
    for (size_t j = ancestor + 1; j < rows.size(); ++j) {
      int l = static_cast<int>(rows[j].Flags & 0xFFFFFF);
      if (l < k) break;
      if (l == k) {
        // Level 33, for example, is bit 1 of word 1.
        mask[k / 32] |= 1u << (k % 32);
        break;
      }
    }
  }
  return mask;
}

// The expected rows start at the provider's root list, so this doesn't fit a view whose root is a
// selected item. A failed ASSERT here leaves this function but not the calling test, hence the
// step text in each message.
void CheckRows(TXcDataConsumerViewList* view, TTestProvider& p, const std::set<std::string>& expanded,
               const std::string& step, const std::set<std::string>& hidden = {}) {
  std::vector<TExpectedRow> want;
  Flatten(p.Root->AsItems(), 0, expanded, hidden, want);
  std::vector<TExpectedRow> got;
  for (const auto& r : view->Rows()) got.push_back({r.ID, r.Flags});
  // Has to be an ASSERT, because the loop below indexes want by the view's row numbers and needs
  // both lists to be the same length.
  ASSERT_EQ(want, got) << step;
  for (int i = 0; i < view->RowCount(); ++i) {
    EXPECT_EQ(ExpectedMask(want, i), view->RowLineMask(i)) << step << " row " << i;
    // Goes back from the row to the item in the provider, which checks that rows still lead to the
    // right items after they have moved.
    TXcPtr<IXcDataItem> item = view->ItemAtRow(i);
    ASSERT_TRUE(item) << step << " row " << i;
    EXPECT_EQ(want[i].ID, item->ReadId()) << step;
  }
}

TEST(XcDataRowListTest, RowsFollowEveryChange) {
  TTestProvider p;
  auto* a = p.Add("A");
  p.Add(p.Sub(a), "A1");
  auto* a2 = p.Add(p.Sub(a), "A2");
  p.Add(p.Sub(a2), "A2a");
  auto* b = p.Add("B");
  auto* c = p.Add("C");
  p.Add(p.Sub(c), "C1");

  TConsumerFixture f({3});
  f.Consumer->SetProvider(&p);
  TXcDataConsumerViewList* view = f.Rows();
  ASSERT_TRUE(view);
  // Mirrors by hand which items the view should have expanded. Each step that opens or closes a
  // row must update it before CheckRows.
  std::set<std::string> open;
  CheckRows(view, p, open, "start");

  // The lower-case "a" finds row A, so ID look-ups ignore case.
  view->ToggleRow(view->RowOfId("a"));
  open.insert("A");
  CheckRows(view, p, open, "toggle A");
  view->ToggleRow(view->RowOfId("A2"));
  open.insert("A2");
  CheckRows(view, p, open, "toggle A2");

  p.Add("D");
  CheckRows(view, p, open, "append D");
  p.Add(p.Sub(a), "A3");
  CheckRows(view, p, open, "child of expanded A");
  // C already had C1, so its flags don't change either, and the closed row looks the same as
  // before.
  p.Add(p.Sub(c), "C2");
  CheckRows(view, p, open, "child of collapsed C: no change");
  // Stays on for the rest of the test, which is why adding B1 further down opens B as well.
  view->SetExpandForNewItems(true);
  p.Add(p.Sub(c), "C3");
  open.insert("C");
  CheckRows(view, p, open, "child of collapsed C expands it");

  TTestProvider::Editor(p.Sub(a2))->DeleteItem(0); // A2's only child
  int rowA2 = view->RowOfId("A2");
  // The emptied sub-list still exists, so its flag stays, while the expanded flag must go with the
  // last child.
  EXPECT_TRUE(view->Rows()[rowA2].Flags & xcRowHasSubItems);
  EXPECT_FALSE(view->RowExpanded(rowA2));
  open.erase("A2");
  CheckRows(view, p, open, "delete only child");

  view->ToggleRow(view->RowOfId("A"));
  open.erase("A");
  CheckRows(view, p, open, "collapse A");
  TXcPtr<IXcDataItem> a3 = p.Root->FindItemByPath("A/A3");
  // Revealing a nested item opens its closed ancestors, here A.
  view->RevealItem(a3.Get());
  a3 = nullptr; // A's items go below
  open.insert("A");
  CheckRows(view, p, open, "reveal A3");

  p.Sub(b); // an empty sub-list, made without telling anyone
  // B's row was built when B had no sub-list, so this one insertion must bring it the sub-list,
  // children and expanded flags together.
  p.Add(p.Sub(b), "B1");
  open.insert("B");
  CheckRows(view, p, open, "first child of B");

  TTestProvider::Editor(p.Root->AsItems())->DeleteItem(0); // A with its subtree
  CheckRows(view, p, open, "delete A");
  TTestProvider::Editor(p.Sub(c))->DeleteItem(1); // C2
  CheckRows(view, p, open, "delete C2");

  // Look-ups over the rows: B, B1, C, C1, C3, D.
  EXPECT_EQ(1, view->RowOfId("b1"));
  // Positions count among siblings and not rows: C3 follows C1 under C, so it is 1, and D follows
  // B and C at the top, so it is 2.
  EXPECT_EQ(1, view->SiblingPosOfId("C3"));
  EXPECT_EQ(2, view->SiblingPosOfId("D"));
  EXPECT_EQ(2, view->ParentRow(4));
  EXPECT_EQ(5, view->NextSiblingRow(2));
  EXPECT_EQ(-1, view->NextSiblingRow(5));
  // The second child of C: row 2 is C, row 3 is C1 and row 4 is C3.
  EXPECT_EQ(4, view->ChildRowOfRow(2, 1));
  EXPECT_EQ(-1, view->ChildRowOfRow(2, 2)); // steps stop at the parent's level
  EXPECT_EQ("C3", view->ChildItemOf(p.Root->FindItemByPath("C").Get(), 1)->ReadId());
  // Row -1 stands for the root list, whose children are B, C and D.
  EXPECT_EQ("D", view->ChildItemOfRow(-1, 2)->ReadId());
  EXPECT_EQ("C", view->ParentItemOfRow(4)->ReadId());
  EXPECT_EQ(-1, view->RowOfId("A"));
  EXPECT_TRUE(p.Consumers.empty()); // every read was bracketed and closed
}

// An item extension that hides its item.
class THideItem : public TXcDataItemAggregatedObject, public IXcDataItemVisibility {
  LEXARO_CLASS(THideItem)

public:
  using TXcDataItemAggregatedObject::TXcDataItemAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override {
    // Answers for the one interface added here and leaves the rest to the base class, so the
    // item's other interfaces can still be reached.
    if (!IsEqualIID(iid, __uuidof(IXcDataItemVisibility))) return TXcDataItemAggregatedObject::LookupInterface(iid, obj);
    *obj = static_cast<IXcDataItemVisibility*>(this);
    // By COM rules a pointer handed out carries a reference, which the caller releases.
    AddRef();
    return true;
  }
  // No visibility bit set means hidden; the rows then leave out H and H1.
  TXcVisibility OwnVisibility() override { return 0; }
};
} // namespace
LEXARO_CLASS_IMPL(THideItem, TXcDataItemAggregatedObject) {}
namespace {

TEST(XcDataRowListTest, ExpandDepthHiddenItemsAndDeepMasks) {
  TTestProvider p;
  auto* a = p.Add("A");
  auto* a1 = p.Add(p.Sub(a), "A1");
  p.Add(p.Sub(a1), "A1a");
  auto* hidden = p.Add(p.Sub(a), "H");
  p.Add(p.Sub(hidden), "H1");
  XcNew<THideItem>(hidden);
  p.Add("B");
  // A chain 35 deep under B's sibling.
  TXcBaseDataItem* deep = p.Add("Z");
  std::set<std::string> all{"A", "A1", "Z"};
  // Each round adds the current item to the expanded set before going one deeper, so Z0 is at
  // level 1 and Z34 at level 35. The last one has no children and needs no entry.
  for (int i = 0; i < 35; ++i) {
    all.insert(deep->ID());
    deep = p.Add(p.Sub(deep), "Z" + std::to_string(i));
  }
  // Gives Z a later sibling, so bit 0 is set in the masks all along the chain.
  p.Add("Last");

  TConsumerFixture f({3});
  f.Consumer->SetProvider(&p);
  CheckRows(f.Rows(), p, {}, "depth 0");
  f.Rows()->SetExpandDepth(-1);
  // The new depth is followed by a rebuild, which makes the rows again from the tree. Depth -1
  // opens every level.
  f.Rows()->Rebuild();
  CheckRows(f.Rows(), p, all, "depth -1", {"H"});
  int row33 = f.Rows()->RowOfId("Z32");
  ASSERT_EQ(33, f.Rows()->RowLevel(row33));
  // Z32 is at level 33, one more than a single mask word can hold.
  EXPECT_EQ(2u, f.Rows()->RowLineMask(row33).size());
  EXPECT_TRUE(f.Rows()->RowLineMask(0).empty());
  f.Rows()->SetExpandDepth(1);
  f.Rows()->Rebuild();
  // Depth 1 opens the top level alone: A1 and Z0 show as closed rows.
  CheckRows(f.Rows(), p, {"A", "Z"}, "depth 1", {"H"});
  EXPECT_EQ("EXcDataConsumer: ViewList out of sync", ErrorOf([&] {
              // A row expanded by hand that lacks its children cannot reveal them.
              int rowA1 = f.Rows()->RowOfId("A1");
              // Sets the flag without inserting rows, so A1 claims to be open while A1a has no
              // row. That contradiction is what RevealItem reports.
              f.Rows()->UpdateRowFlags(rowA1, xcRowExpanded, xcRowExpanded);
              f.Rows()->RevealItem(p.Root->FindItemByPath("A/A1/A1a").Get());
            }));

  std::vector<std::string> settings;
  f.Consumer->OnAfterChange = [&](TObject*, int r) { settings.push_back(std::to_string(r)); };
  f.Rows()->SetLevelIndent(16);
  f.Rows()->SetLevelIndent(20);
  // Two calls but one report: setting an indent that is already in force is silent.
  EXPECT_EQ((std::vector<std::string>{"4"}), settings);
}

TEST(XcDataRowListTest, SelectedItemIsTheViewsRoot) {
  TTestProvider p;
  p.Services = {&XcExtensionClass<TXcDataConsumerItemSelect>()};
  auto* a = p.Add("A");
  p.Add(p.Sub(a), "A1");
  p.Add(p.Sub(a), "A2");
  p.Add("B");
  TConsumerFixture f({3});
  f.Consumer->SetProvider(&p);
  auto* select = dynamic_cast<TXcDataConsumerItemSelect*>(f.Consumer->Services(0));
  ASSERT_TRUE(select);
  // Both views have two rows, A and B before and A1 and A2 after, so the count alone proves
  // nothing and the ID check below is needed.
  EXPECT_EQ(2, f.Rows()->RowCount());
  select->SetItem("A");
  ASSERT_EQ(2, f.Rows()->RowCount());
  EXPECT_EQ("A2", f.Rows()->ItemAtRow(1)->ReadId());
}

// ---- Painters --------------------------------------------------------------------

class TRedPainter : public TXcDataItemAggregatedObject, public IXcDataItemPainter {
  LEXARO_CLASS(TRedPainter)

public:
  using TXcDataItemAggregatedObject::TXcDataItemAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override {
    if (!IsEqualIID(iid, __uuidof(IXcDataItemPainter))) return TXcDataItemAggregatedObject::LookupInterface(iid, obj);
    *obj = static_cast<IXcDataItemPainter*>(this);
    AddRef();
    return true;
  }
  void Paint(TCanvas* canvas, const TRect& rect, TXcProviderDrawState) override {
    // Fills the whole rectangle, so one pixel in the middle is enough to tell that this painter
    // ran.
    canvas->Brush()->SetColor(clRed);
    canvas->FillRect(rect);
  }
  // An unusual fixed size, so a measured width of 7 can't be mistaken for that of a caption.
  void Measure(TCanvas*, TSize& size) override { size = {7, 9}; }
};
} // namespace
LEXARO_CLASS_IMPL(TRedPainter, TXcDataItemAggregatedObject) {}
namespace {

TEST(XcDataPaintersTest, CaptionsOwnPaintersAndTheNearestListPainter) {
  TTestProvider p;
  auto* renderer = XcNew<TXcCustomDataItemsTextRenderer>(p.Root);
  auto* cap = p.Add(p.Root->AsItems(), "cap", "Hello");
  p.Add("bare");
  auto* own = p.Add("own");
  XcNew<TRedPainter>(own);
  auto* nested = p.Add(p.Sub(cap), "nested", "Inner");

  // Building the tree may have logged changes; from here the log holds just those of the caption.
  p.Log.clear();
  TXcPtr<IXcDataItemText> text = XcQuery<IXcDataItemText>(cap->AsItem());
  text->WriteCaption("Hi there");
  // Writing the same caption again must not notify, so the log has one pair and not two.
  text->WriteCaption("Hi there");
  EXPECT_EQ((std::vector<std::string>{"before 2 cap", "after 2 cap"}), p.Log);

  TBitmap bmp(240, 60);
  TCanvas* canvas = bmp.Canvas();
  canvas->Brush()->SetColor(clWhite);
  // The white ground matters: the checks below count black pixels as text.
  canvas->FillRect({0, 0, 240, 60});
  canvas->Font()->SetColor(clBlack);
  TSize size{};
  // Row -1 belongs to no item and is measured by a sample text.
  renderer->MeasureRow(canvas, -1, size);
  EXPECT_EQ(canvas->TextExtent("WyWyWyWyWyWyWyWyWyWy").cx, size.cx);
  renderer->MeasureRow(canvas, 1, size);
  // "bare" has no text interface, so the renderer measures the message it would show in place of a
  // caption.
  EXPECT_EQ(canvas->TextExtent("(item does not support the IXcDataItemText interface)").cx, size.cx);
  renderer->MeasureRow(canvas, 2, size);
  EXPECT_EQ(7, size.cx);
  EXPECT_EQ("EXcDataItems: List index out of bounds (3)", ErrorOf([&] { renderer->PaintRow(canvas, {}, 3, 0); }));

  renderer->PaintRow(canvas, {0, 0, 240, 20}, 0, 0);
  renderer->PaintRow(canvas, {0, 20, 240, 40}, 2, 0); // its own painter, though the list has one
  // The sub-list that holds "nested" has no painter, so the search climbs to the renderer on the
  // root list.
  TXcPtr<IXcDataItemsPainter> nearest = FindListPainter(nested->AsItem());
  ASSERT_TRUE(nearest);
  nearest->PaintItem(canvas, {0, 40, 240, 60}, nested->AsItem(), 0);
  testsupport::SaveArtifact(bmp, "xc-data-painters");
  EXPECT_GT(testsupport::CountPixels(bmp, {0, 0, 240, 20}, clBlack, 60), 10); // "Hi there"
  EXPECT_TRUE(testsupport::PixelIs(bmp, 120, 30, clRed));
  EXPECT_GT(testsupport::CountPixels(bmp, {0, 40, 240, 60}, clBlack, 60), 10); // "Inner"
  // Text stays in its rectangle.
  EXPECT_EQ(0, testsupport::CountPixels(bmp, {0, 20, 240, 40}, clBlack, 60));
}

} // namespace

namespace {

// An item extension that records the framework's calls and can refuse.
class TWatchingExt : public TXcDataItemAggregatedObject, public IXcDataExtensionHook, public IXcDataItemCommand {
  LEXARO_CLASS(TWatchingExt)

public:
  using TXcDataItemAggregatedObject::TXcDataItemAggregatedObject;
  XC_FORWARD_IUNKNOWN(TXcDataItemAggregatedObject)
  bool LookupInterface(REFIID iid, void** obj) override {
    // Two interfaces are answered here, each with its own cast, since the pointers to the two
    // bases differ. Both paths share the AddRef below.
    if (IsEqualIID(iid, __uuidof(IXcDataExtensionHook)))
      *obj = static_cast<IXcDataExtensionHook*>(this);
    else if (IsEqualIID(iid, __uuidof(IXcDataItemCommand)))
      *obj = static_cast<IXcDataItemCommand*>(this);
    else
      return TXcDataItemAggregatedObject::LookupInterface(iid, obj);
    AddRef();
    return true;
  }
  void ExtensionNotify() override { Calls.push_back("notify " + HostItem()->ReadId()); }
  bool ExtensionAllows() override { return Allows; }
  void RunCommand(TComponent* component) override { Calls.push_back("command " + component->Name()); }
  void ContextClosing(IXcDataContext* context) override {
    Calls.push_back("closing " + HostItem()->ReadId() + " " + context->ContextName());
  }
  // Belongs to one extension, so a test can make a single one refuse.
  bool Allows = true;
  // Shared by all instances, which puts the calls of different items in one sequence whose order
  // can be compared. Tests must clear it first, as it outlives them.
  static std::vector<std::string> Calls;
};
std::vector<std::string> TWatchingExt::Calls;

// A hub that records what it is told.
class TTestHub : public IXcDataConsumerHub {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** obj) override {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, __uuidof(IXcDataConsumerHub))) {
      *obj = nullptr;
      return E_NOINTERFACE;
    }
    *obj = static_cast<IXcDataConsumerHub*>(this);
    return S_OK;
  }
  // The count is fixed because the hub lives on the stack and its scope ends it, not a Release. It
  // must be detached before that scope ends.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  void HubProviderChanged(IXcDataConsumerLinks*) override { ++Told; }
  int Told = 0;
};
} // namespace
LEXARO_CLASS_IMPL(TWatchingExt, TXcDataItemAggregatedObject) {}
namespace {

TEST(XcDataItemsHooksTest, ContextClosingHooksAndCommands) {
  TWatchingExt::Calls.clear();
  TTestProvider p(true);
  auto* a = p.Add("A");
  auto* a1 = p.Add(p.Sub(a), "A1");
  auto* watchA = XcNew<TWatchingExt>(a);
  XcNew<TWatchingExt>(a1);
  auto* context = XcNew<TXcDataContext>(p.Contexts, "Ctx");
  TXcPtr<IXcDataContext> hold(context->AsContext());
  // The whole subtree is told, each item's extensions before its sub-items.
  p.Root->ContextClosing(context->AsContext());
  EXPECT_EQ((std::vector<std::string>{"closing A Ctx", "closing A1 Ctx"}), TWatchingExt::Calls);

  TWatchingExt::Calls.clear();
  a->NotifyExtensions();
  EXPECT_EQ((std::vector<std::string>{"notify A"}), TWatchingExt::Calls);
  EXPECT_TRUE(a->ExtensionsAllow());
  watchA->Allows = false;
  // One refusing extension is enough to turn the item's answer to false.
  EXPECT_FALSE(a->ExtensionsAllow());
  // Another extension of the same item refuses the hook it does not have
  // itself, though it passes other requests to the item.
  auto* text = XcNew<TXcDataItemTextImpl>(a);
  EXPECT_FALSE(XcQuery<IXcDataExtensionHook>(static_cast<IXcDataItemText*>(text)));
  // The text extension has no command of its own; the request goes through the item and reaches
  // the watching extension there.
  EXPECT_TRUE(XcQuery<IXcDataItemCommand>(static_cast<IXcDataItemText*>(text)));

  // Selecting an item that carries a command runs it with the host.
  TWatchingExt::Calls.clear();
  TComponent host(nullptr);
  host.SetName("frmHost");
  TXcDataConsumer* consumer = XcNew<TXcDataConsumer>(&host, std::vector<int>{});
  consumer->ReportItemSelected(a->AsItem());
  EXPECT_EQ((std::vector<std::string>{"command frmHost"}), TWatchingExt::Calls);

  // Hubs hear of every provider change once loading is over.
  TTestHub hub;
  consumer->HubAttached(&hub);
  consumer->SetProvider(&p);
  EXPECT_EQ(1, hub.Told);
  // After this the consumer holds no link to the hub, so clearing the provider leaves the count at
  // 1.
  consumer->HubDetached(&hub);
  consumer->SetProvider(nullptr);
  EXPECT_EQ(1, hub.Told);
  // Freed by hand while host, provider and hub, which are locals of this test, still exist.
  TExtensibleInterfacedPersistent::Free(consumer);
}

TEST(XcDataItemsHooksTest, ImageListsAndGlyphsTellTheProvider) {
  TTestProvider p;
  auto* item = p.Add("I");
  auto* images = XcNew<TXcCustomDataItemsImages>(p.Root);
  auto* glyph = XcNew<TXcDataItemImageImpl>(item);
  p.Log.clear();
  TCustomImageList list(nullptr);
  images->SetImages(&list);
  images->SetImages(&list);
  glyph->SetSelectedIndex(3);
  glyph->SetSelectedIndex(3);
  glyph->SetAlignment(taCenter);
  // Six calls' worth of setup gives three pairs: one of kind 3 for the image list, then two of
  // kind 2 for the glyph's index and its alignment. The repeated values add nothing.
  EXPECT_EQ((std::vector<std::string>{"before 3 list:root", "after 3 list:root", "before 2 I", "after 2 I",
                                      "before 2 I", "after 2 I"}),
            p.Log);
  EXPECT_EQ(&list, XcQuery<IXcDataItemsImageLists>(p.Root->AsItems())->Images());
  // list is declared after the provider and so destroyed first; taking its name out beforehand
  // keeps its end from causing another change.
  images->SetImages(nullptr);
}

// An image list freed while a list still names it is forgotten, and the
// provider hears of it as of any other image-list change; a list no longer
// named is freed without a word.
TEST(XcDataItemsHooksTest, FreedImageListsAreForgotten) {
  TTestProvider p;
  auto* images = XcNew<TXcCustomDataItemsImages>(p.Root);
  auto* shared = new TCustomImageList(nullptr);
  auto* hot = new TCustomImageList(nullptr);
  auto* former = new TCustomImageList(nullptr);
  images->SetImages(former);
  // Replacing former must also end the watch on it, or deleting it below would be reported.
  images->SetImages(shared);
  images->SetDisabledImages(shared);
  images->SetHotImages(hot);
  p.Log.clear();
  delete former;
  EXPECT_TRUE(p.Log.empty());
  delete shared; // named twice: both go, each with its notification
  EXPECT_EQ((std::vector<std::string>{"before 3 list:root", "after 3 list:root", "before 3 list:root", "after 3 list:root"}),
            p.Log);
  {
    // The inner block releases this reference before the extension behind it is removed.
    TXcPtr<IXcDataItemsImageLists> lists = XcQuery<IXcDataItemsImageLists>(p.Root->AsItems());
    EXPECT_EQ(nullptr, lists->Images());
    EXPECT_EQ(nullptr, lists->DisabledImages());
    EXPECT_EQ(hot, lists->HotImages());
  }
  // The extension goes first: the list it named is freed later without harm.
  images->HostObject()->RemoveExtension(images);
  p.Log.clear();
  delete hot;
  EXPECT_TRUE(p.Log.empty());
}

TEST(XcDataConsumerLoadTest, ContextNamedBeforeTheProviderDuringLoading) {
  TTestProvider p(true);
  p.Contexts->AppendContext(XcNew<TXcDataContext>(p.Contexts, "First")->AsContext());
  p.Contexts->AppendContext(XcNew<TXcDataContext>(p.Contexts, "Second")->AsContext());
  TComponent host(nullptr);
  TXcDataConsumer* consumer = XcNew<TXcDataConsumer>(&host, std::vector<int>{});
  host.BeginLoading();
  consumer->SetContext("Second"); // kept until a provider is there
  consumer->SetProvider(&p);
  // Until the kept name is applied, the first context serves as the default.
  EXPECT_EQ("First", consumer->Context()); // still loading: not yet applied
  host.EndLoading();
  // Applies the kept name, so it has to come after the provider is set and loading has ended.
  consumer->AfterLoad();
  EXPECT_EQ("Second", consumer->Context());
  EXPECT_TRUE(consumer->IsContextStored());
  TExtensibleInterfacedPersistent::Free(consumer);
}

} // namespace

namespace {

TEST(XcDataRowListTest, AppendRowAndChosenServices) {
  TTestProvider p;
  p.Services = {&XcExtensionClass<TXcDataConsumerItemSelect>()};
  auto* a = p.Add("A");
  p.Add(p.Sub(a), "A1");
  auto* b = p.Add("B");
  auto* b1 = p.Add(p.Sub(b), "B1");
  p.Add(p.Sub(b1), "B1a");

  TConsumerFixture f({3});
  std::vector<std::string> chosen;
  // The class pointer is passed by reference, so the handler can refuse a service by setting it to
  // null.
  f.Consumer->OnChooseServiceClass = [&](TObject*, const TXcClass*& cls) {
    chosen.push_back(cls->Name());
    if (cls->InheritsFrom(TXcDataConsumerItemSelect::StaticClass())) cls = nullptr; // refused
  };
  f.Consumer->SetProvider(&p);
  // The provider's own services are offered first, then the row list that attribute 3 asks for. A
  // refused class is still offered, so it appears here too.
  EXPECT_EQ((std::vector<std::string>{"TXcDataConsumerItemSelect", "TXcDataConsumerViewList"}), chosen);
  EXPECT_EQ(1, f.Consumer->ServiceCount()); // only the row list
  TXcDataConsumerViewList* view = f.Rows();
  ASSERT_TRUE(view);
  CheckRows(view, p, {}, "start");

  // Under a collapsed parent that has children: the parent is expanded instead.
  TXcPtr<IXcDataItem> b1Ref(b1->AsItem());
  // B1 is already B's child in the tree, so opening B shows it. Adding a row on top of that would
  // list it twice.
  view->AppendRow(view->RowOfId("B"), b1Ref.Get(), 0);
  CheckRows(view, p, {"B"}, "append under collapsed B");
  // Under an expanded parent with expansion: after the subtree, a level deeper.
  view->DeleteRow(view->RowOfId("B1"));
  // The depth of -1 opens the new row as well, so B1a follows B1 at level 2.
  view->AppendRow(view->RowOfId("B"), b1Ref.Get(), -1);
  CheckRows(view, p, {"B", "B1"}, "append B1 expanded");
  // At the top.
  TXcPtr<IXcDataItem> a1 = p.Root->FindItemByPath("A/A1");
  // This puts A1 at the top of the view though the tree keeps it under A, so CheckRows can't be
  // used and the rows A, B, B1, B1a, A1 are checked directly.
  view->AppendRow(-1, a1.Get(), 0);
  ASSERT_EQ(5, view->RowCount());
  EXPECT_EQ("A1", view->Rows().back().ID);
  EXPECT_EQ(0, view->RowLevel(4));
}

} // namespace
