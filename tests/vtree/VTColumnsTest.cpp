// Columns and the header without a window: the position map, widths and
// their limits, the auto-size column, spring sizing, hit tests, sorting
// settings and the header record of streams (also damaged ones).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "vtree/BaseVTree.h"

namespace {

// Columns are appended in order, so index i starts at position i. Widths go through SetWidth and
// meet the default minimum of 10: a 5 in the list would come out as 10. An empty list gives a tree
// without columns.
std::unique_ptr<TBaseVTree> TreeWithColumns(const std::vector<int>& widths) {
  auto tree = std::make_unique<TBaseVTree>(nullptr);
  tree->SetBounds(0, 0, 400, 200);
  for (int w : widths)
    tree->Header()->Columns()->AppendColumn()->SetWidth(w);
  return tree;
}

// The map holds every index once, each column's Position points back at
// it, and every left edge is the sum of the visible widths before it.
void ExpectConsistentColumns(TVTreeColumns& c) {
  // This has to stop the helper, since the loop below indexes PositionMap by Count and would read
  // past the end of a shorter map. ASSERT leaves just this helper; the calling test goes on.
  ASSERT_EQ(int(c.PositionMap.size()), c.Count());
  std::vector<int> seen(size_t(c.Count()), 0);
  int sum = 0;
  for (int p = 0; p < c.Count(); ++p) {
    int index = c.PositionMap[size_t(p)];
    ASSERT_GE(index, 0);
    ASSERT_LT(index, c.Count());
    ++seen[size_t(index)];
    EXPECT_EQ(c[index]->Position(), p);
    EXPECT_EQ(c[index]->LeftOffset(), sum) << "column " << index;
    // A hidden column keeps its slot in the map and has a left edge, but adds nothing to the sum,
    // so the next column starts at the same x.
    if (c[index]->Options() & coVisible)
      sum += c[index]->Width();
  }
  for (int n : seen)
    EXPECT_EQ(n, 1);
  EXPECT_EQ(c.ColumnsWidth(), sum);
}

TEST(VTColumns, PositionMapFollowsMovesRenumberingAndRemoval) {
  auto tree = TreeWithColumns({100, 60, 30});
  TVTreeColumns& c = *tree->Header()->Columns();
  EXPECT_EQ(c.PositionMap, (TIndexArray{0, 1, 2}));
  // The column leaves slot 0, the others close up, and it goes in at slot 2: {0, 1, 2} turns into
  // {1, 2, 0}.
  c[0]->SetPosition(2); // a drag of column 0 to the right end
  EXPECT_EQ(c.PositionMap, (TIndexArray{1, 2, 0}));
  EXPECT_EQ(c[0]->LeftOffset(), 60 + 30);
  ExpectConsistentColumns(c);
  c[0]->SetPosition(0);
  ExpectConsistentColumns(c);

  // SetIndex renumbers columns but leaves them where they stand on screen. Moving index 0 to 2
  // makes the old columns 0, 1, 2 the new 2, 0, 1, so the unmoved map {0, 1, 2} reads {2, 0, 1}.
  // Deleting column 0 from {2, 0, 1} leaves {2, 1}, and closing the gap in the numbers gives {1,
  // 0}.
  struct TCase {
    TIndexArray before;
    int from, to; // to -1: the column is deleted
    TIndexArray after;
  } cases[] = {
      {{0, 1, 2}, 0, 2, {2, 0, 1}},
      {{0, 1, 2}, 2, 0, {1, 2, 0}},
      {{2, 0, 1}, 0, -1, {1, 0}},
      {{1, 2, 0}, 1, -1, {1, 0}},
  };
  for (const TCase& k : cases) {
    auto t = TreeWithColumns({10, 20, 30});
    TVTreeColumns& cc = *t->Header()->Columns();
    // Filling the slots from left to right matters: a later move shifts just the slots to its
    // right. For {1, 2, 0} the map goes {0, 1, 2}, {1, 0, 2}, {1, 2, 0}.
    for (int p = 0; p < 3; ++p)
      cc[k.before[size_t(p)]]->SetPosition(p);
    ASSERT_EQ(cc.PositionMap, k.before);
    std::string caption = "case from " + std::to_string(k.from) + " to " + std::to_string(k.to);
    if (k.to < 0)
      delete cc[k.from];
    else
      cc[k.from]->SetIndex(k.to);
    EXPECT_EQ(cc.PositionMap, k.after) << caption;
    ExpectConsistentColumns(cc);
  }
}

TEST(VTColumns, LimitsAndClampedSettings) {
  auto tree = TreeWithColumns({50, 50, 50, 50});
  TVTHeader& h = *tree->Header();
  TVTreeColumn& c = *h.Columns()->GetColumn(1);
  c.SetWidth(5);
  EXPECT_EQ(c.Width(), 10); // the default minimum
  // The minimum is still 10, so a maximum of 5 is raised to it. Widening the range therefore needs
  // the maximum set first, as the two calls with 300 and 40 further down do.
  c.SetMaxWidth(5);
  EXPECT_EQ(c.MaxWidth(), 10);
  c.SetMinWidth(40);
  EXPECT_EQ(c.MinWidth(), 10); // a minimum never passes the maximum
  c.SetMaxWidth(300);
  c.SetMinWidth(40);
  EXPECT_EQ(c.Width(), 40); // re-clamped by the new minimum
  // The width that was in force before the new minimum pushed it up to 40.
  EXPECT_EQ(c.PreviousWidth(), 10);
  c.SetMargin(-3);
  EXPECT_EQ(c.Margin(), 4);
  EXPECT_EQ(h.MainColumn(), 0);
  // With four columns an index past the end becomes 3, the last one, while anything below -1
  // becomes -1, no sort column.
  h.SetSortColumn(7);
  EXPECT_EQ(h.SortColumn(), 3);
  h.SetSortColumn(-5);
  EXPECT_EQ(h.SortColumn(), -1);
  h.SetMainColumn(9);
  EXPECT_EQ(h.MainColumn(), 3);
  ExpectConsistentColumns(*h.Columns());
  // Removing the main column hands the role to the first remaining column.
  auto two = TreeWithColumns({50, 50});
  // The remaining column is renumbered from 1 to 0, so the main column reads 0 although it is now
  // a different column.
  delete two->Header()->Columns()->GetColumn(0);
  EXPECT_EQ(two->Header()->MainColumn(), 0);
  auto none = TreeWithColumns({});
  EXPECT_EQ(none->Header()->MainColumn(), -1);
  // A new header's settings.
  EXPECT_EQ(none->Header()->Options(), hoColumnResize | hoDrag);
  EXPECT_EQ(none->Header()->Height(), 17);
  EXPECT_EQ(none->Header()->SortColumn(), -1);
}

TEST(VTColumns, AutoSizeColumnFillsTheRestAndItsNeighbourAbsorbsChanges) {
  auto tree = TreeWithColumns({100, 60, 40, 30});
  TVTHeader& h = *tree->Header();
  TVTreeColumns& c = *h.Columns();
  // The column is chosen before hoAutoResize is switched on, so switching it on already has a
  // column to fit: 400 - 60 - 40 - 30 = 270.
  h.SetAutoSizeIndex(0);
  h.SetOptions(h.Options() | hoAutoResize);
  int width = tree->Width(); // no window: the tree's full width
  EXPECT_EQ(c[0]->Width(), width - 60 - 40 - 30);
  c[0]->SetWidth(20); // the auto-size column keeps its computed width
  // Column 1's width is read back instead of assumed to be 60: column 0 has to fill whatever the
  // other three leave.
  EXPECT_EQ(c[0]->Width(), width - c[1]->Width() - 40 - 30);
  EXPECT_EQ(c[0]->Width() + c[1]->Width() + c[2]->Width() + c[3]->Width(), width);
  c[2]->SetWidth(20); // the next visible column absorbs the change
  EXPECT_EQ(c[2]->Width(), 20);
  // Columns 0 and 1 took 330 of the 400 pixels before this change; if they keep them, column 3
  // grows from 30 to 50.
  EXPECT_EQ(c[3]->Width(), width - c[0]->Width() - c[1]->Width() - 20);
  // Column 3 would need a negative width to make up for this, so it stops at its minimum of 10 and
  // the columns together become wider than the tree.
  c[2]->SetWidth(300); // within the absorbing column's minimum
  EXPECT_EQ(c[3]->Width(), 10);
  c[2]->SetWidth(20);
  // Measured just before the last column changes, because its new width must not be made up for by
  // the three columns to its left.
  int before = c[0]->Width() + c[1]->Width() + c[2]->Width();
  c[3]->SetWidth(15); // the last column: nothing to its right is re-fitted
  EXPECT_EQ(c[3]->Width(), 15);
  EXPECT_EQ(c[0]->Width() + c[1]->Width() + c[2]->Width(), before);
  ExpectConsistentColumns(c);
}

TEST(VTColumns, SpringColumnsShareGrowthWithRemainders) {
  auto tree = TreeWithColumns({100, 100, 100});
  TVTHeader& h = *tree->Header();
  h.SetOptions(h.Options() | hoVisible | hoAutoSpring);
  TVTreeColumns& c = *h.Columns();
  // Columns 0 and 2 take part in the sharing; column 1 lacks the option and has to stay at 100
  // throughout.
  c[0]->SetOptions(c[0]->Options() | coAutoSpring);
  c[2]->SetOptions(c[2]->Options() | coAutoSpring);
  h.DistributeSpring(); // the first call only records the width
  EXPECT_EQ(c[0]->Width(), 100);
  tree->SetBounds(0, 0, tree->Width() + 3, 200);
  h.DistributeSpring(); // share 1.5 each
  EXPECT_EQ(c[0]->Width(), 101);
  EXPECT_EQ(c[2]->Width(), 101);
  // Widths are whole pixels, so 1.5 adds 1 and the half is carried over. Without the carry, the
  // growth of 3 and then 1 would lose pixels to rounding; with it the two columns gain 2 + 2 = 4.
  EXPECT_FLOAT_EQ(c[0]->SpringRemainder, 0.5f);
  tree->SetBounds(0, 0, tree->Width() + 1, 200);
  h.DistributeSpring(); // share 0.5: each remainder reaches 1
  EXPECT_EQ(c[0]->Width(), 102);
  EXPECT_EQ(c[2]->Width(), 102);
  EXPECT_EQ(c[1]->Width(), 100);
}

TEST(VTColumns, HitTestsAndGrips) {
  auto tree = TreeWithColumns({100, 60, 40});
  TVTHeader& h = *tree->Header();
  TVTreeColumns& c = *h.Columns();
  // With column 1 hidden, column 0 covers x 0 to 99 and column 2 follows directly at 100 to 139,
  // which gives the total of 140 below.
  c[1]->SetOptions(c[1]->Options() & ~coVisible);
  struct {
    int x;
    TColumnIndex column;
  } points[] = {{0, 0}, {99, 0}, {100, 2}, {139, 2}, {140, ColumnInvalid}, {-1, ColumnInvalid}};
  for (auto& p : points)
    EXPECT_EQ(c.ColumnAtPoint({p.x, 5}, false), p.column) << "x " << p.x;
  int left = -1, right = -1;
  // Past the last column there is no extent to report, so both edges come back as the right end of
  // the columns, replacing the -1 they were set to.
  EXPECT_EQ(c.ColumnAndExtentAt({300, 5}, false, left, right), ColumnInvalid);
  EXPECT_EQ(left, 140);
  EXPECT_EQ(right, 140);
  EXPECT_EQ(c.ColumnsWidth(), 140);
  EXPECT_EQ(c.NextVisibleColumn(0), 2);
  EXPECT_EQ(c.PreviousVisibleColumn(2), 0);
  // Grips reach from 2 pixels left to 4 right of a border.
  for (int x = 90; x <= 110; ++x) {
    bool grip = h.SplitterAt({x, -5});
    EXPECT_EQ(grip, x >= 98 && x <= 104) << "x " << x;
    if (grip) {
      // SplitterAt leaves its finding in ResizeColumn: the column whose right border was hit. It
      // is checked here just when a grip was found.
      EXPECT_EQ(c.ResizeColumn, 0);
    }
  }
  // A border of a column that cannot be resized stops the search.
  c[2]->SetOptions(c[2]->Options() & ~coResizable);
  // The minimum has to go first, or the width of 3 would be raised to 10. Column 2's border then
  // lies at 103 with a grip from 101 to 107, which overlaps column 0's grip of 98 to 104 at the
  // tested x of 101.
  c[2]->SetMinWidth(0);
  c[2]->SetWidth(3); // its border now lies within the grip of column 0
  EXPECT_FALSE(h.SplitterAt({101, -5}));
}

// ---- header records --------------------------------------------------------------

// Little-endian fields of a hand-made record.
struct TColumnBytes {
  std::string s;
  // The cast to unsigned makes the shifts well defined for negative values: -4 is written as FC FF
  // FF FF. Returning the object lets a whole record be written as one chain.
  TColumnBytes& i32(int32_t v) {
    for (int k = 0; k < 4; ++k)
      s.push_back(char((uint32_t(v) >> (8 * k)) & 0xFF));
    return *this;
  }
  // The length prefix counts characters, not bytes; each character follows as two bytes, low byte
  // first. An empty text is just its four zero bytes.
  TColumnBytes& text(const std::wstring& t) {
    i32(int32_t(t.size()));
    for (wchar_t c : t) {
      s.push_back(char(c & 0xFF));
      s.push_back(char((c >> 8) & 0xFF));
    }
    return *this;
  }
  // A column record of version 3 with the given width limits and options.
  TColumnBytes& column(const std::wstring& caption, int width, int minWidth, int maxWidth, int options = 0xFF) {
    text(caption).text(L"");
    i32(width).i32(minWidth).i32(maxWidth).i32(0).i32(-1).i32(0).i32(4).i32(4).i32(0).i32(options);
    // A record of the oldest version ends its column before these three fields, as the
    // hand-written one in the last stream test does.
    return i32(0).i32(0).i32(int32_t(clWindow));
  }
  // The part that follows the position map. The length written may differ from the letters that
  // follow it, which is how a damaged font name is made.
  TColumnBytes& tail(int32_t nameLength = 5) {
    i32(-1).i32(int32_t(clBtnFace)).i32(19).i32(hoVisible | hoDrag).i32(hsPlates).i32(0).i32(-11).i32(nameLength);
    // At most five letters are written and none for a negative length. A length of 0x40000000 thus
    // claims far more than the record holds, without the test building a string of that size.
    s += std::string(size_t(std::max(0, std::min(nameLength, 5))), 'A');
    return i32(0).i32(0).i32(0).i32(-1).i32(0);
  }
};

void LoadBytes(TVTHeader& h, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBytes(bytes);
  // Writing leaves the position at the end, where the reader would find nothing. An exception from
  // the reader passes through to the caller, which the damage test relies on.
  m.SetPosition(0);
  h.ReadHeaderRecord(m);
}

TEST(VTHeaderStream, RoundTripKeepsColumnsAndHeaderSettings) {
  auto tree = TreeWithColumns({120, 60, 40, 30});
  TVTHeader& h = *tree->Header();
  TVTreeColumns& c = *h.Columns();
  c[0]->SetText(L"Τίτλος"); // Greek survives as UTF-16
  c[1]->SetText(L"שפה");
  c[1]->Hint = L"hint";
  c[2]->SetAlignment(taRightJustify);
  c[3]->SetOptions(c[3]->Options() & ~coVisible);
  c[3]->Tag = 77;
  c[0]->SetPosition(2);
  h.SetStyle(hsPlates);
  h.SetHeight(19);
  h.SetSortColumn(2);
  h.SetSortDirection(sdDescending);
  h.Font()->SetName("Tahoma");
  TMemoryStream m;
  h.WriteHeaderRecord(m);
  // The target starts with a column of its own, so the count of 4 below shows that reading
  // replaces the columns instead of adding to them.
  auto other = TreeWithColumns({10});
  m.SetPosition(0);
  other->Header()->ReadHeaderRecord(m);
  // The reader must use up exactly what the writer produced, or data stored behind the record in
  // the same stream would be read from the wrong place.
  EXPECT_EQ(m.Position(), m.Size());
  TVTHeader& o = *other->Header();
  ASSERT_EQ(o.Columns()->Count(), 4);
  EXPECT_TRUE(o.Columns()->SameColumns(c));
  EXPECT_EQ(o.Columns()->GetColumn(0)->Text(), L"Τίτλος");
  EXPECT_EQ(o.Columns()->GetColumn(3)->Tag, 77);
  EXPECT_EQ(o.Columns()->PositionMap, (TIndexArray{1, 2, 0, 3}));
  EXPECT_EQ(o.Style(), hsPlates);
  EXPECT_EQ(o.Height(), 19);
  EXPECT_EQ(o.SortColumn(), 2);
  EXPECT_EQ(o.SortDirection(), sdDescending);
  EXPECT_EQ(o.Font()->Name(), "Tahoma");
  ExpectConsistentColumns(*o.Columns());
}

TEST(VTHeaderStream, AWidthBelowTheDefaultMinimumComesBack) {
  auto tree = TreeWithColumns({});
  TColumnBytes b;
  // The order of a record: the marker -1, the version, the column count, the columns, one map
  // entry per column, then the tail. Were the width of 5 applied against the default minimum,
  // before the stored 0 counts, it would come back as 10.
  b.i32(-1).i32(3).i32(1).column(L"A", 5, 0, 300).i32(0).tail();
  LoadBytes(*tree->Header(), b.s);
  ASSERT_EQ(tree->Header()->Columns()->Count(), 1);
  EXPECT_EQ(tree->Header()->Columns()->GetColumn(0)->Width(), 5);
  EXPECT_EQ(tree->Header()->Columns()->GetColumn(0)->MinWidth(), 0);
}

TEST(VTHeaderStream, OldOptionBitsAreUpgraded) {
  // Among these cases versions 1 and -1 lose bit 0x10 (0xF7 becomes 0xE7), version 2 loses bit
  // 0x100 (0x1FF becomes 0xFF), and version 3 keeps its value. 0x0F has neither bit and stays as
  // it is.
  struct {
    uint32_t value;
    int version;
    TVTColumnOptions expected;
  } cases[] = {{0xF7, 1, 0xE7}, {0xF7, -1, 0xE7}, {0x1FF, 2, 0xFF}, {0x1FF, 3, 0x1FF}, {0x0F, 0, 0x0F}};
  for (auto& k : cases)
    EXPECT_EQ(UpgradeColumnOptions(k.value, k.version), k.expected) << k.value << " v" << k.version;
}

TEST(VTHeaderStream, ADamagedRecordRaisesAndKeepsThePreviousColumns) {
  struct TCase {
    const char* what;
    std::string bytes;
  };
  auto make = [](auto build) {
    TColumnBytes b;
    build(b);
    return b.s;
  };
  // The damage sits at different depths: in the version or count, inside a column, in the map, and
  // in the tail after all columns have been read. The old columns survive the late ones just if
  // nothing is replaced before the whole record has been read.
  std::vector<TCase> cases = {
      {"map repeats an index",
       make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(2).column(L"A", 50, 10, 100).column(L"B", 50, 10, 100).i32(1).i32(1).tail(); })},
      {"map index out of range",
       make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(2).column(L"A", 50, 10, 100).column(L"B", 50, 10, 100).i32(0).i32(7).tail(); })},
      {"negative caption length",
       make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(1).i32(-4); })},
      {"huge caption length",
       make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(1).i32(0x7FFFFFFF).i32(0); })},
      {"negative column count", make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(-2).tail(); })},
      {"huge column count", make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(1000000).column(L"A", 50, 10, 100); })},
      {"huge font name length",
       make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(1).column(L"A", 50, 10, 100).i32(0).tail(0x40000000); })},
      {"negative font name length",
       make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(1).column(L"A", 50, 10, 100).i32(0).tail(-3); })},
      {"ends inside a column", make([](TColumnBytes& b) { b.i32(-1).i32(3).i32(1).text(L"Cut").i32(0).i32(50); })},
      {"unknown version", make([](TColumnBytes& b) { b.i32(-1).i32(9).i32(0).tail(); })},
  };
  for (const TCase& k : cases) {
    auto tree = TreeWithColumns({80, 40, 20});
    TVTHeader& h = *tree->Header();
    TVTreeColumns& c = *h.Columns();
    c[0]->SetText(L"Keep");
    // Gives the map {2, 0, 1}. An unmoved map would look the same after a reset to index order,
    // and the check below would miss it.
    c[2]->SetPosition(0);
    h.SetSortColumn(1);
    TIndexArray map = c.PositionMap;
    EXPECT_THROW(LoadBytes(h, k.bytes), EStreamError) << k.what;
    ASSERT_EQ(c.Count(), 3) << k.what;
    EXPECT_EQ(c[0]->Text(), L"Keep") << k.what;
    EXPECT_EQ(c[0]->Width(), 80) << k.what;
    EXPECT_EQ(c[1]->Width(), 40) << k.what;
    EXPECT_EQ(c.PositionMap, map) << k.what;
    EXPECT_EQ(h.SortColumn(), 1) << k.what;
    // The exception path has to take the loading flag back as well, or the header would go on
    // behaving as if a read were under way.
    EXPECT_EQ(h.HeaderFlags & hfLoading, 0) << k.what;
    ExpectConsistentColumns(c);
  }
}

TEST(VTHeaderStream, ARecordWithoutMarkerIsTheOldestVersion) {
  auto tree = TreeWithColumns({});
  TColumnBytes b;
  // No marker: the record starts with the column count; version -1 has no
  // tag, alignment, colour, main or sort column.
  b.i32(1).text(L"Old").text(L"").i32(70).i32(10).i32(1000).i32(0).i32(-1).i32(0).i32(4).i32(4).i32(0).i32(0xF7);
  // The position map: one entry, which puts column 0 in slot 0.
  b.i32(0);
  // The font name has length 0, so no letters follow it, and the record stops two fields later,
  // three sooner than the tail of version 3.
  b.i32(-1).i32(int32_t(clBtnFace)).i32(17).i32(hoVisible).i32(hsFlatButtons).i32(0).i32(-11).i32(0).i32(0).i32(0);
  LoadBytes(*tree->Header(), b.s);
  ASSERT_EQ(tree->Header()->Columns()->Count(), 1);
  EXPECT_EQ(tree->Header()->Columns()->GetColumn(0)->Text(), L"Old");
  EXPECT_EQ(tree->Header()->Columns()->GetColumn(0)->Options(), 0xE7);
  EXPECT_EQ(tree->Header()->Style(), hsFlatButtons);
}

} // namespace

namespace {

// A string tree whose cells read "Row", laid out without a window.
class TZoneTree : public TBaseVTree {
public:
  using TBaseVTree::TBaseVTree;

protected:
  // A fixed width makes the caption's extent computable without a font or canvas: it covers 40
  // pixels, so offset 39 still hits it and 40 is to its right.
  int NodeContentWidth(PVNode, TColumnIndex, TCanvas*) override { return 40; }
};

TEST(VTHitTest, ZonesInsideCellsByPosition) {
  TZoneTree tree(nullptr);
  tree.SetBounds(0, 0, 400, 200);
  TCustomVTreeOptions* o = tree.TreeOptions();
  o->SetMiscOptions(o->MiscOptions() | toCheckSupport);
  // Root nodes come with a null parent, so just they get a child and start expanded. With one root
  // this makes two rows, both with a check box.
  tree.OnInitNode = [](TBaseVTree* t, PVNode parent, PVNode n, TVTInitialStates& states) {
    t->SetCheckType(n, ncCheckBox);
    if (!parent)
      states |= ivsHasChildren | ivsExpanded;
  };
  tree.OnInitChildren = [](TBaseVTree*, PVNode, uint32_t& count) { count = 1; };
  tree.SetRootNodeCount(1);
  tree.Header()->Columns()->AppendColumn()->SetWidth(200);
  TVTreeColumn* right = tree.Header()->Columns()->AppendColumn();
  right->SetWidth(100);
  right->SetAlignment(taRightJustify);
  // Read from the tree instead of written as numbers, so the points below follow its defaults.
  const int indent = tree.Indent(), margin = tree.Margin();
  const int check = tree.CheckImages()->Width() + 2;
  // The child row (level 1, under a shown root): two indents before its own.
  const int rowY = int(tree.DefaultNodeHeight()) + 3;
  const int level = 2 * indent;
  // In the main column the child's row runs indentation, margin, check box, caption. Column 1 has
  // no indentation or check box, so what lies before its right-justified text counts as left of
  // the caption.
  struct {
    int x, y;
    THitZones zones;
    TColumnIndex column;
  } cases[] = {
      {indent / 2, 3, hzOnNode | hzOnButton, 0},          // the parent's expand button
      {indent / 2, rowY, hzOnNode | hzOnIndent, 0},       // the child's indentation
      {indent + 2, rowY, hzOnNode | hzOnIndent, 0},       // the child has no children: no button
      {level + 1, rowY, hzOnNode | hzOnCheckBox, 0},      // the margin counts as the check box
      {level + margin + check - 1, rowY, hzOnNode | hzOnCheckBox, 0},
      {level + margin + check, rowY, hzOnNode | hzOnCaption, 0},
      {level + margin + check + 39, rowY, hzOnNode | hzOnCaption, 0},
      {level + margin + check + 40, rowY, hzOnNode | hzRightOfCaption, 0},
      {200 + 5, rowY, hzOnNode | hzLeftOfCaption, 1},    // right-justified: text at the right
      {300 - 40, rowY, hzOnNode | hzOnCaption, 1},
      {300 + 5, rowY, hzNowhere, ColumnInvalid},        // right of every column
  };
  for (auto& k : cases) {
    THitTestResult hit;
    tree.LocateAtPoint(k.x, k.y, true, hit);
    EXPECT_EQ(hit.HitZones, k.zones) << "x " << k.x << " y " << k.y;
    EXPECT_EQ(hit.HitColumn, k.column) << "x " << k.x << " y " << k.y;
  }
}

} // namespace

namespace {

TEST(VTColumns, PositionsReadWhileLoadingAreAppliedAfterwards) {
  struct {
    std::vector<int> positions;
    TIndexArray map;
  } cases[] = {
      {{2, 0, 1}, {1, 2, 0}},
      {{1, 1, 0}, {2, 0, 1}}, // repeated: in index order behind the lower ones
      {{9, 0, 5}, {1, 2, 0}}, // past the count: kept in order at the end
  };
  for (auto& k : cases) {
    TBaseVTree tree(nullptr);
    tree.SetBounds(0, 0, 300, 100);
    tree.BeginLoading();
    TVTreeColumns& c = *tree.Header()->Columns();
    for (int i = 0; i < 3; ++i) {
      TVTreeColumn* col = c.AppendColumn();
      col->SetWidth(40 + 10 * i);
      // The first column asks for its position while it is the only one, so the wish is kept until
      // EndLoading. The columns are then ordered by it, ties by index: {1, 1, 0} puts column 2
      // first, then 0 and 1.
      col->SetPosition(k.positions[size_t(i)]);
    }
    // Out of range for three columns; after loading it has become 2, the last index.
    tree.Header()->SetMainColumn(7);
    tree.EndLoading();
    EXPECT_EQ(c.PositionMap, k.map);
    EXPECT_EQ(tree.Header()->MainColumn(), 2);
    ExpectConsistentColumns(c);
  }
}

} // namespace

namespace {

TEST(VTDragImage, AlphaFadesFromTheCentreAndTheKeyColourIsClear) {
  TVTDragImage image(nullptr);
  // TColor keeps red in the low byte, the bitmap's pixels keep it in the third, so the mask has to
  // swap the two before comparing.
  image.KeyColor = TColor(0x0000FF); // red as a TColor (BGR)
  const int w = 9, h = 5;
  TBitmap source(w, h), target(w, h);
  for (int r = 0; r < h; ++r) {
    auto* line = static_cast<uint32_t*>(source.ScanLine(r));
    for (int c = 0; c < w; ++c)
      line[c] = 0x00336699;
  }
  static_cast<uint32_t*>(source.ScanLine(0))[8] = 0x00FF0000; // red in the bitmap's BGRA order
  image.BuildAlphaMask(source, target);
  auto alphaAt = [&](int c, int r) { return static_cast<uint32_t*>(target.ScanLine(r))[c] >> 24; };
  EXPECT_EQ(alphaAt(4, 2), 255u); // the centre
  // Both distances are divided by the width of 9, the longer side, so the fade is round and not
  // stretched. The corner lies about 0.497 from the centre, and 255 * exp(-3.975) is about 4.8,
  // rounded to 5.
  double dx = (0 - 4) / 9.0, dy = (0 - 2) / 9.0;
  EXPECT_EQ(alphaAt(0, 0), uint32_t(std::lround(255 * std::exp(-8 * std::sqrt(dx * dx + dy * dy)))));
  EXPECT_LT(alphaAt(0, 2), alphaAt(2, 2));
  // Mirrors the corner (0, 0), so by distance alone it would get 5 as well; the 0 comes from the
  // colour.
  EXPECT_EQ(alphaAt(8, 0), 0u); // the key colour
}

TEST(VTDragImage, MovesFollowTheRestriction) {
  TVTDragImage image(nullptr);
  TBitmap picture(20, 10);
  image.MoveRestriction = dmlHorizontal;
  image.PrepareImage(picture, {100, 50}, {110, 55});
  EXPECT_FALSE(image.IsShowing()); // prepared, not yet revealed
  // The pointer went from x 110 to 125, so the image moves 15 to the right, from 100 to 115, while
  // its y stays at 50.
  EXPECT_TRUE(image.MoveImageTo({125, 80}, false));
  EXPECT_EQ(image.ScreenPosition(), (TPoint{115, 50}));
  EXPECT_FALSE(image.MoveImageTo({125, 95}, false)); // only vertical: no move
  image.MoveRestriction = dmlNone;
  // Movement counts from the last accepted pointer position, (125, 80), not from the refused one.
  // That is -5 and +10, which takes the image from (115, 50) to (110, 60).
  EXPECT_TRUE(image.MoveImageTo({120, 90}, false));
  EXPECT_EQ(image.ScreenPosition(), (TPoint{110, 60}));
  image.FinishDrag();
  EXPECT_EQ(image.DragImageFlags() & (difDragging | difPrepared), 0);
  // Passes unless the move is reported and the image shows as well; either one alone is accepted
  // after the drag has ended.
  EXPECT_FALSE(image.MoveImageTo({130, 90}, false) && image.IsShowing());
}

} // namespace
