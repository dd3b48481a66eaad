// A string tree in a form description: its columns (captions and hints as
// wide strings, each stored only when not empty), its default text (stored
// only when not "Node"), its background picture and header font, and the
// option sets of forms written by older versions, read from descriptions
// built byte by byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Filer.h"
#include "platform/gui/Picture.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Streams.h"
#include "tests/ImageTesting.h"
#include "tests/platform/gui/FormBytes.h"
#include "vtree/VTOptions.h"
#include "vtree/VTStringTree.h"

namespace {

// Columns in position order by their texts, from the positions alone.
std::vector<std::wstring> TextsByPosition(TVTreeColumns& columns) {
  std::vector<std::wstring> texts(size_t(columns.Count()));
  for (int i = 0; i < columns.Count(); ++i) {
    // The two checks below do not stop the function, so the store has its own range test to keep a
    // bad position from writing outside the vector.
    int p = columns[i]->Position();
    EXPECT_GE(p, 0);
    EXPECT_LT(p, columns.Count());
    if (p >= 0 && p < columns.Count()) texts[size_t(p)] = columns[i]->Text();
  }
  // PositionMap leads from a position to a column index, and the column's Position() must lead
  // back. A negative entry is compared as -1 and fails without being used as an index.
  for (int p = 0; p < columns.Count(); ++p)
    EXPECT_EQ(columns.PositionMap[size_t(p)] >= 0 ? columns[columns.PositionMap[size_t(p)]]->Position() : -1, p);
  return texts;
}

// The written bytes are inspected first, to see which properties were stored, and then read into a
// second tree, to see that each value returns. A plain tree at the end shows what is left out.
TEST(VTFormStorage, ColumnsAndTheDefaultTextComeBackAndOnlyWhatDiffersIsStored) {
  const std::wstring greek = L"\u1F38\u03B7\u03C3\u03BF\u1FE6\u03C2";
  const std::wstring hebrew = L"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  TVStringTree tree(nullptr);
  tree.SetName("ModuleList");
  tree.SetDefaultText(L"\u041C\u043E\u0434\u0443\u043B\u044C");
  TVTreeColumns& columns = *tree.Header()->Columns();
  TVTreeColumn* name = columns.AppendColumn();
  TVTreeColumn* language = columns.AppendColumn();
  TVTreeColumn* empty = columns.AppendColumn();
  name->SetText(greek);
  name->Hint = hebrew;
  name->SetWidth(140);
  name->SetMinWidth(30);
  name->SetAlignment(taRightJustify);
  // Giving the column its own reading direction also takes coParentBidiMode out of its options,
  // which the check after reading relies on.
  name->SetBiDiMode(bdRightToLeft);
  name->Tag = 7;
  language->SetText(L"Language");
  // Set before the colour on purpose: these options start from the defaults, which follow the
  // parent's colour, and SetColor below then switches that off.
  language->SetOptions(TVTColumnOptions((DefaultColumnOptions & ~coVisible) | coAutoSpring));
  language->SetColor(clRed);
  // The later maximum of 400 cuts this width down, so 400 is what comes back and not 5000.
  language->SetWidth(5000);
  language->SetMaxWidth(400);
  language->SetImageIndex(3);
  language->SetLayout(blGlyphTop);
  language->SetMargin(9);
  language->SetSpacing(2);
  language->SetStyle(vsOwnerDraw);
  empty->SetPosition(0); // order: empty, name, language

  std::string bytes = Written(tree);
  EXPECT_EQ(NameCount(bytes, "WideDefaultText"), 1);
  EXPECT_EQ(NameCount(bytes, "Options"), 2); // the two changed columns' own; the tree's old set never
  // The columns follow the control's own properties.
  size_t columnsAt = bytes.find("\x07" "Columns");
  ASSERT_NE(columnsAt, std::string::npos);
  // Counting starts at the columns, so properties of the tree that have the same names, such as
  // Color, do not add to the numbers.
  std::string columnBytes = bytes.substr(columnsAt);
  // Name and language have captions and the third column has none, so two are written.
  EXPECT_EQ(NameCount(columnBytes, "WideText"), 2);
  EXPECT_EQ(NameCount(columnBytes, "WideHint"), 1);
  // Names are counted whole, so the two WideText entries do not count as Text. The captions must
  // not be written a second time under the narrow names.
  EXPECT_EQ(NameCount(columnBytes, "Text"), 0);
  EXPECT_EQ(NameCount(columnBytes, "Hint"), 0);
  EXPECT_EQ(NameCount(columnBytes, "Color"), 1);    // only the column that does not follow the tree
  EXPECT_EQ(NameCount(columnBytes, "Position"), 3); // always
  EXPECT_EQ(NameCount(columnBytes, "Width"), 2);    // the third keeps 50

  TVStringTree back(nullptr);
  // Three columns after reading, not four, show that the stored list replaces the columns already
  // there.
  back.Header()->Columns()->AppendColumn()->SetText(L"replaced");
  ReadInto(bytes, back);
  EXPECT_EQ(back.Name(), "ModuleList");
  EXPECT_EQ(back.DefaultText(), L"\u041C\u043E\u0434\u0443\u043B\u044C");
  TVTreeColumns& c = *back.Header()->Columns();
  ASSERT_EQ(c.Count(), 3);
  // Columns are stored in index order and their places separately, so the indices 0, 1, 2 stay
  // name, language, empty while the order on screen is empty, name, language.
  EXPECT_EQ(TextsByPosition(c), (std::vector<std::wstring>{L"", greek, L"Language"}));
  EXPECT_EQ(c[0]->Hint, hebrew);
  EXPECT_EQ(c[0]->Width(), 140);
  EXPECT_EQ(c[0]->MinWidth(), 30);
  EXPECT_EQ(c[0]->Alignment(), taRightJustify);
  EXPECT_EQ(c[0]->BiDiMode(), bdRightToLeft);
  EXPECT_EQ(c[0]->Tag, 7);
  EXPECT_EQ(c[0]->Options(), DefaultColumnOptions & ~coParentBidiMode);
  EXPECT_EQ(c[1]->Color(), clRed);
  EXPECT_EQ(c[1]->Options(), ((DefaultColumnOptions & ~coVisible) | coAutoSpring) & ~coParentColor);
  EXPECT_EQ(c[1]->Width(), 400);
  EXPECT_EQ(c[1]->MaxWidth(), 400);
  EXPECT_EQ(c[1]->ImageIndex(), 3);
  EXPECT_EQ(c[1]->Layout(), blGlyphTop);
  EXPECT_EQ(c[1]->Margin(), 9);
  EXPECT_EQ(c[1]->Spacing(), 2);
  EXPECT_EQ(c[1]->Style(), vsOwnerDraw);
  EXPECT_EQ(c[2]->Text(), L"");
  EXPECT_EQ(c[2]->Hint, L"");
  EXPECT_EQ(c[2]->Width(), 50);
  // Left edges follow the visible widths in position order: empty, name.
  EXPECT_EQ(c[2]->LeftOffset(), 0);
  // The empty column lies first with its default width of 50, so name starts at 50. The total is
  // 50 + 140 = 190 because the invisible language column adds nothing.
  EXPECT_EQ(c[0]->LeftOffset(), 50);
  EXPECT_EQ(c.ColumnsWidth(), 190);
  EXPECT_FALSE(back.ComponentState() & csLoading);

  // A tree left as it was made stores no default text and no captions.
  TVStringTree plain(nullptr);
  plain.Header()->Columns()->AppendColumn();
  std::string plainBytes = Written(plain);
  EXPECT_EQ(NameCount(plainBytes, "WideDefaultText"), 0);
  EXPECT_EQ(NameCount(plainBytes, "WideText"), 0);
  EXPECT_EQ(NameCount(plainBytes, "WideHint"), 0);
  EXPECT_EQ(NameCount(plainBytes, "Options"), 0);
  TVStringTree plainBack(nullptr);
  // The text is changed before reading so that an omitted property can be told from a stored
  // default: reading must leave "other" alone.
  plainBack.SetDefaultText(L"other");
  ReadInto(plainBytes, plainBack);
  EXPECT_EQ(plainBack.Header()->Columns()->Count(), 1);
  EXPECT_EQ(plainBack.DefaultText(), L"other"); // nothing stored, nothing changed
}

TEST(VTFormStorage, AnOlderFormsOptionSetsAndAnsiCaptionsAreConverted) {
  // A description as older versions wrote it: one option set "Options",
  // "StringOptions", and captions and the default text as ANSI strings.
  std::string bytes = TFormBytes()
                          .Head("TVStringTree", "OldTree")
                          .Short("Options").Set("voShowRoot", "voMultiSelect", "voNoLongerKnown")
                          .Short("StringOptions").Set("soShowStaticText", "soSomethingElse")
                          .Short("WideDefaultText").String("Knoten")
                          .Short("Columns").Collection()
                          .List().Short("WideText").String("Name").Short("Width").Int16(200)
                          .Short("Position").Int8(1).Null()
                          .List().Short("WideText").LString("Abk\xFCrzung").Short("WideHint").String("short")
                          .Short("Position").Int8(0).Null()
                          .Null()
                          .Null()
                          .Null()
                          .Bytes();
  TVStringTree tree(nullptr);
  TCustomStringTreeOptions& o = *tree.StringTreeOptions();
  // Switched on beforehand to show that the old "Options" set replaces the new sets as a whole. No
  // animation name is in the description, so this flag has to be gone afterwards.
  o.SetAnimationOptions(toAnimatedToggle);
  ReadInto(bytes, tree);
  // The names that no longer exist are skipped without an error, and the known ones beside them
  // still take effect.
  EXPECT_EQ(o.PaintOptions(), TVTPaintOptions(toShowRoot));
  EXPECT_EQ(o.SelectionOptions(), TVTSelectionOptions(toMultiSelect));
  EXPECT_EQ(o.AutoOptions(), 0);
  EXPECT_EQ(o.MiscOptions(), 0);
  EXPECT_EQ(o.AnimationOptions(), 0);
  EXPECT_EQ(o.StringOptions(), TVTStringOptions(toShowStaticText));
  EXPECT_EQ(tree.DefaultText(), L"Knoten");
  TVTreeColumns& c = *tree.Header()->Columns();
  ASSERT_EQ(c.Count(), 2);
  // The second item has position 0 and therefore comes first. Its byte FC is converted to U+00FC,
  // and it is found at index 1 because the items keep their stored order.
  EXPECT_EQ(TextsByPosition(c), (std::vector<std::wstring>{L"Abk\u00FCrzung", L"Name"}));
  EXPECT_EQ(c[0]->Width(), 200);
  EXPECT_EQ(c[1]->Hint, L"short");
}

// Each case reads a set with a single old name and compares all five new sets in full, so a name
// that lands in the wrong set, or in two, fails.
TEST(VTFormStorage, EveryOldOptionNameLandsInItsNewSet) {
  // The five values are the complete contents of the new sets after reading, in the order paint,
  // animation, auto, selection, misc. A 0 means that the set was emptied, not that it kept its
  // defaults.
  struct TCase {
    const char* Old;
    TVTPaintOptions Paint;
    TVTAnimationOptions Animation;
    TVTAutoOptions Auto;
    TVTSelectionOptions Selection;
    TVTMiscOptions Misc;
  };
  const TCase cases[] = {
      {"voAcceptOLEDrop", 0, 0, 0, 0, toAcceptOLEDrop},
      {"voCheckSupport", 0, 0, 0, 0, toCheckSupport},
      {"voEditable", 0, 0, 0, 0, toEditable},
      {"voGridExtensions", 0, 0, 0, 0, toGridExtensions},
      {"voInitOnSave", 0, 0, 0, 0, toInitOnSave},
      {"voToggleOnDblClick", 0, 0, 0, 0, toToggleOnDblClick},
      {"voAnimatedToggle", 0, toAnimatedToggle, 0, 0, 0},
      {"voAutoDropExpand", 0, 0, toAutoDropExpand, 0, 0},
      {"voAutoExpand", 0, 0, toAutoExpand, 0, 0},
      {"voAutoScroll", 0, 0, toAutoScroll, 0, 0},
      {"voAutoSort", 0, 0, toAutoSort, 0, 0},
      {"voAutoSpanColumns", 0, 0, toAutoSpanColumns, 0, 0},
      {"voAutoTristateTracking", 0, 0, toAutoTristateTracking, 0, 0},
      {"voDisableDrawSelection", 0, 0, 0, toDisableDrawSelection, 0},
      {"voExtendedFocus", 0, 0, 0, toExtendedFocus, 0},
      {"voFullRowSelect", 0, 0, 0, toFullRowSelect, 0},
      {"voLevelSelectConstraint", 0, 0, 0, toLevelSelectConstraint, 0},
      {"voMiddleClickSelect", 0, 0, 0, toMiddleClickSelect, 0},
      {"voMultiSelect", 0, 0, 0, toMultiSelect, 0},
      {"voRightClickSelect", 0, 0, 0, toRightClickSelect, 0},
      {"voSiblingSelectConstraint", 0, 0, 0, toSiblingSelectConstraint, 0},
      {"voHideFocusRect", toHideFocusRect, 0, 0, 0, 0},
      {"voHideSelection", toHideSelection, 0, 0, 0, 0},
      {"voHotTrack", toHotTrack, 0, 0, 0, 0},
      {"voPopupMode", toPopupMode, 0, 0, 0, 0},
      {"voShowBackground", toShowBackground, 0, 0, 0, 0},
      {"voShowButtons", toShowButtons, 0, 0, 0, 0},
      {"voShowDropmark", toShowDropmark, 0, 0, 0, 0},
      {"voShowHorzGridLines", toShowHorzGridLines, 0, 0, 0, 0},
      {"voShowRoot", toShowRoot, 0, 0, 0, 0},
      {"voShowTreeLines", toShowTreeLines, 0, 0, 0, 0},
      {"voShowVertGridLines", toShowVertGridLines, 0, 0, 0, 0},
      {"toShowRoot", 0, 0, 0, 0, 0}, // a new name is no old option
      {"VOSHOWROOT", toShowRoot, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    TVStringTree tree(nullptr);
    // The old "Options" set has no say over the string options, so a known value is set first and
    // must survive the reading.
    tree.StringTreeOptions()->SetStringOptions(toShowStaticText);
    // The first null ends the property list and the second the empty list of child components. A
    // description without them counts as cut short.
    ReadInto(TFormBytes().Head("TVStringTree").Short("Options").Set(std::string(c.Old)).Null().Null().Bytes(), tree);
    TCustomStringTreeOptions& o = *tree.StringTreeOptions();
    EXPECT_EQ(o.PaintOptions(), c.Paint) << c.Old;
    EXPECT_EQ(o.AnimationOptions(), c.Animation) << c.Old;
    EXPECT_EQ(o.AutoOptions(), c.Auto) << c.Old;
    EXPECT_EQ(o.SelectionOptions(), c.Selection) << c.Old;
    EXPECT_EQ(o.MiscOptions(), c.Misc) << c.Old;
    EXPECT_EQ(o.StringOptions(), TVTStringOptions(toShowStaticText)) << c.Old << ": the string options stay";
  }
}

// Here the old properties hold an integer and a single identifier instead of sets. Such values
// must be read past in full without changing an option, or the property after them would be read
// from the wrong place.
TEST(VTFormStorage, OldOptionValuesThatAreNoSetsAreLeftAlone) {
  TVStringTree tree(nullptr);
  TCustomStringTreeOptions& o = *tree.StringTreeOptions();
  // The starting values are noted instead of written out, so the test holds whatever the defaults
  // are.
  TVTPaintOptions paint = o.PaintOptions();
  TVTMiscOptions misc = o.MiscOptions();
  TVTStringOptions strings = o.StringOptions();
  ReadInto(TFormBytes()
               .Head("TVStringTree")
               .Short("Options").Int32(0x12345)
               .Short("StringOptions").Ident("soShowStaticText")
               .Short("WideDefaultText").WString(L"after")
               .Null()
               .Null()
               .Bytes(),
           tree);
  EXPECT_EQ(o.PaintOptions(), paint);
  EXPECT_EQ(o.MiscOptions(), misc);
  EXPECT_EQ(o.StringOptions(), strings);
  EXPECT_EQ(tree.DefaultText(), L"after"); // the reader kept in step
}

TEST(VTFormStorage, ADamagedDescriptionRaisesAndLeavesConsistentColumns) {
  TVStringTree source(nullptr);
  for (const wchar_t* text : {L"a", L"\u05D0", L"c", L"d"}) source.Header()->Columns()->AppendColumn()->SetText(text);
  // The last column is moved to the front so that index order and position order differ in the
  // stored form.
  source.Header()->Columns()->GetColumn(3)->SetPosition(0);
  source.SetDefaultText(L"x");
  const std::string good = Written(source);
  // The description is cut at each length from 0 up to one byte short. Even the loss of the final
  // null must raise, since it ends the list of child components.
  for (size_t n = 0; n < good.size(); ++n) {
    TVStringTree tree(nullptr);
    tree.Header()->Columns()->AppendColumn()->SetText(L"before");
    EXPECT_THROW(ReadInto(good.substr(0, n), tree), EStreamError) << "cut at " << n;
    // The exception leaves in the middle of loading, so the loading marks of both the tree and its
    // header must be taken back on that path too. A tree still marked as loading would go on
    // treating its properties as half read.
    EXPECT_FALSE(tree.ComponentState() & csLoading) << "cut at " << n;
    EXPECT_FALSE(tree.Header()->HeaderFlags & hfLoading) << "cut at " << n;
    // Whatever columns were read, the map holds each once and every
    // column's position points back at its entry.
    TVTreeColumns& c = *tree.Header()->Columns();
    // This and the index check below are assertions because the loops use the values as
    // subscripts, and continuing with bad ones would read outside the lists.
    ASSERT_EQ(int(c.PositionMap.size()), c.Count()) << "cut at " << n;
    // One counter for each column. If every counter ends at 1, the map is a true permutation: no
    // column is missing and none appears twice.
    std::vector<int> seen(size_t(c.Count()), 0);
    for (int p = 0; p < c.Count(); ++p) {
      int index = c.PositionMap[size_t(p)];
      ASSERT_TRUE(index >= 0 && index < c.Count()) << "cut at " << n;
      ++seen[size_t(index)];
      EXPECT_EQ(c[index]->Position(), p) << "cut at " << n;
    }
    for (int s : seen) EXPECT_EQ(s, 1) << "cut at " << n;
  }
  // Positions that repeat or run past the count are put in order after
  // loading rather than trusted.
  TVStringTree tree(nullptr);
  // p asks for 1000 and both q and r ask for 1. The columns are ordered by the position they asked
  // for, and equal requests keep the stored order, which gives q, r, p at 0, 1, 2.
  ReadInto(TFormBytes()
               .Head("TVStringTree")
               .Short("Columns").Collection()
               .List().Short("WideText").String("p").Short("Position").Int32(1000).Null()
               .List().Short("WideText").String("q").Short("Position").Int8(1).Null()
               .List().Short("WideText").String("r").Short("Position").Int8(1).Null()
               .Null()
               .Null()
               .Null()
               .Bytes(),
           tree);
  EXPECT_EQ(TextsByPosition(*tree.Header()->Columns()), (std::vector<std::wstring>{L"q", L"r", L"p"}));
}

} // namespace

namespace {

// A property is written when it differs from its declared default. If that default and the value a
// new tree starts with drifted apart, a fresh tree would store the property, or a changed value
// could be lost on the way through a form.
TEST(VTFormStorage, TreeSettingsAreStoredOnlyWhenChangedAndComeBack) {
  // A tree as it is made stores none of its own settings: every declared
  // default is the value the tree starts with.
  const char* settings[] = {"Alignment", "AnimationDuration", "AutoExpandDelay", "AutoScrollDelay",
                            "AutoScrollInterval", "BackgroundOffsetX", "BackgroundOffsetY", "BorderStyle",
                            "ButtonFillMode", "ButtonStyle", "ChangeDelay", "CheckImageKind", "DefaultNodeHeight",
                            "DefaultPasteMode", "DragHeight", "DragImageKind", "DragOperations", "DragType",
                            "DragWidth", "DrawSelectionMode", "EditDelay", "HintAnimation", "HintMode", "HotCursor",
                            "IncrementalSearch", "IncrementalSearchDirection", "IncrementalSearchStart",
                            "IncrementalSearchTimeout", "Indent", "LineMode", "LineStyle", "Margin", "NodeAlignment",
                            "NodeDataSize", "RootNodeCount", "SelectionBlendFactor", "SelectionCurveRadius",
                            "TextMargin", "WantTabs", "TreeOptions.AnimationOptions", "TreeOptions.AutoOptions",
                            "TreeOptions.MiscOptions", "TreeOptions.PaintOptions", "TreeOptions.SelectionOptions",
                            "TreeOptions.StringOptions", "DefaultText", "WideDefaultText"};
  {
    TVStringTree fresh(nullptr);
    std::string bytes = Written(fresh);
    for (const char* name : settings) EXPECT_EQ(NameCount(bytes, name), 0) << name;
  }

  TVStringTree tree(nullptr);
  tree.SetAlignment(taCenter);
  // A zero duration also switches the animated toggle off, so this one call changes the animation
  // options as well.
  tree.SetAnimationDuration(0);
  tree.SetAutoScrollInterval(25);
  tree.SetBackgroundOffset(1, -7);
  tree.SetButtonStyle(bsTriangle);
  tree.SetCheckImageKind(ckXP);
  tree.SetDefaultNodeHeight(24);
  tree.SetDragOperations(doCopy | doLink);
  tree.SetDragType(dtVCL);
  tree.SetHintMode(hmTooltip);
  tree.SetHotCursor(-21);
  tree.SetIncrementalSearch(isVisibleOnly);
  tree.SetIndent(30);
  tree.SetLineStyle(lsSolid);
  tree.SetNodeDataSize(12);
  tree.SetRootNodeCount(5);
  tree.SetWantTabs(true);
  tree.SetDefaultText(L"\u00C6");
  TCustomStringTreeOptions& o = *tree.StringTreeOptions();
  // Built on top of the current options, so the written set holds the default flags together with
  // the two new ones and must come back as a whole.
  o.SetMiscOptions(TVTMiscOptions(o.MiscOptions() | toCheckSupport | toEditable));
  o.SetSelectionOptions(toMultiSelect | toFullRowSelect);
  o.SetStringOptions(toShowStaticText);
  std::string bytes = Written(tree);
  // Each option set is stored on its own: the changed selection options are written while the
  // untouched paint options are not.
  EXPECT_EQ(NameCount(bytes, "TreeOptions.PaintOptions"), 0);
  EXPECT_EQ(NameCount(bytes, "TreeOptions.SelectionOptions"), 1);

  TVStringTree back(nullptr);
  ReadInto(bytes, back);
  EXPECT_EQ(back.Alignment(), taCenter);
  EXPECT_EQ(back.AnimationDuration(), 0u);
  EXPECT_FALSE(back.StringTreeOptions()->AnimationOptions() & toAnimatedToggle); // a zero duration turned it off
  EXPECT_EQ(back.AutoScrollInterval(), 25u);
  EXPECT_EQ(back.BackgroundOffsetY(), -7);
  EXPECT_EQ(back.ButtonStyle(), bsTriangle);
  EXPECT_EQ(back.CheckImageKind(), ckXP);
  EXPECT_EQ(back.DefaultNodeHeight(), 24u);
  EXPECT_EQ(back.DragOperations(), TDragOperations(doCopy | doLink));
  EXPECT_EQ(back.DragType(), dtVCL);
  EXPECT_EQ(back.HintMode(), hmTooltip);
  EXPECT_EQ(back.HotCursor(), -21);
  EXPECT_EQ(back.IncrementalSearch(), isVisibleOnly);
  EXPECT_EQ(back.Indent(), 30);
  EXPECT_EQ(back.LineStyle(), lsSolid);
  EXPECT_EQ(back.NodeDataSize(), 12);
  EXPECT_TRUE(back.WantTabs());
  EXPECT_EQ(back.DefaultText(), L"\u00C6");
  TCustomStringTreeOptions& b = *back.StringTreeOptions();
  // Compared with the source tree and not with literals, because the misc set includes whatever
  // defaults it started from.
  EXPECT_EQ(b.MiscOptions(), o.MiscOptions());
  EXPECT_EQ(b.SelectionOptions(), TVTSelectionOptions(toMultiSelect | toFullRowSelect));
  EXPECT_EQ(b.PaintOptions(), o.PaintOptions());
  EXPECT_EQ(b.StringOptions(), TVTStringOptions(toShowStaticText));
  // The root count read while loading makes its nodes once loading is over,
  // with the stored default height.
  EXPECT_EQ(back.RootNodeCount(), 5u);
  // The nodes are counted along their links, so a correct number without the nodes behind it would
  // not pass. Their height of 24 shows that the stored default height was in place before they
  // were made.
  int children = 0;
  for (PVNode n = back.RootNode()->FirstChildLink; n; n = n->NextLink) {
    ++children;
    EXPECT_EQ(n->OwnHeight, 24u);
  }
  EXPECT_EQ(children, 5);
}

// A form leaves out options that equal the defaults, so changing a default would silently change
// such forms. The values are written as plain numbers so that a renumbered flag fails here too.
TEST(VTFormStorage, ADescriptionThatOmitsTheOptionsKeepsTheirDefaults) {
  TVStringTree tree(nullptr);
  ReadInto(TFormBytes().Head("TVStringTree").Short("Indent").Int8(25).Null().Null().Bytes(), tree);
  TCustomStringTreeOptions& o = *tree.StringTreeOptions();
  EXPECT_EQ(tree.Indent(), 25);
  EXPECT_EQ(o.PaintOptions(), 7008u);
  EXPECT_EQ(o.AutoOptions(), 329);
  EXPECT_EQ(o.MiscOptions(), 425);
  EXPECT_EQ(o.AnimationOptions(), 0);
  EXPECT_EQ(o.SelectionOptions(), 0);
  EXPECT_EQ(o.StringOptions(), 5);
}

} // namespace

namespace {

// Copies the names in the list's own order, so a comparison covers order and repeats as well as
// content.
std::vector<std::string> FormatList(const TClipboardFormats& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

TEST(VTFormStorage, ColoursScrollBarsHeaderAndClipboardFormatsAreStoredWhenChangedAndComeBack) {
  // Fresh, none of them is written (the header's always-written size index
  // and font aside).
  {
    TVStringTree fresh(nullptr);
    // With this flag added the header's options count as unchanged, and the loop below looks for
    // no "Header.Options".
    fresh.Header()->SetOptions(fresh.Header()->Options() | hoShowSortGlyphs);
    std::string bytes = Written(fresh);
    for (const char* name :
         {"Colors.DisabledColor", "Colors.GridLineColor", "Colors.TreeLineColor", "Colors.BorderColor",
          "Colors.HotColor", "Colors.HeaderHotColor", "Colors.SelectionRectangleBorderColor",
          "ScrollBarOptions.AlwaysVisible", "ScrollBarOptions.HorizontalIncrement", "ScrollBarOptions.ScrollBars",
          "ScrollBarOptions.ScrollBarStyle", "ScrollBarOptions.VerticalIncrement", "ClipboardFormats",
          "Header.Background", "Header.Height", "Header.Options", "Header.ParentFont", "Header.SortColumn",
          "Header.SortDirection", "Header.Style"})
      EXPECT_EQ(NameCount(bytes, name), 0) << name;
  }

  TVStringTree tree(nullptr);
  tree.SetColor(ciGridLineColor, TColor(0x123456));
  tree.SetColor(ciHeaderHotColor, clRed);
  tree.SetColor(ciDisabledColor, clBtnShadow); // unchanged: not stored
  TScrollBarOptions& bars = tree.ScrollBarOptions();
  bars.SetScrollBars(ssVertical);
  bars.SetAlwaysVisible(true);
  bars.SetScrollBarStyle(sbmFlat);
  bars.VerticalIncrement = 7;
  // Added in reverse alphabetical order, so the sorted list in the written bytes is not just the
  // order of adding.
  tree.ClipboardFormats().Add("HTML Format");
  tree.ClipboardFormats().Add("CSV");
  TVTHeader* h = tree.Header();
  // Three columns are needed for the sort column 2 and the main column 1 below to name existing
  // columns.
  for (int i = 0; i < 3; ++i) h->Columns()->AppendColumn()->SetText(L"c");
  h->SetBackground(clWindow);
  h->SetHeight(24);
  h->SetStyle(hsPlates);
  h->SetOptions(hoColumnResize | hoShowSortGlyphs | hoVisible | hoHotTrack);
  h->SetSortColumn(2);
  h->SetSortDirection(sdDescending);
  h->SetMainColumn(1);
  std::string bytes = Written(tree);
  EXPECT_EQ(NameCount(bytes, "Colors.GridLineColor"), 1);
  EXPECT_EQ(NameCount(bytes, "Colors.DisabledColor"), 0);
  // The vertical increment was changed and the horizontal one was not. Just the changed one is
  // stored, and the other reads back as its default of 20.
  EXPECT_EQ(NameCount(bytes, "ScrollBarOptions.HorizontalIncrement"), 0);
  // The formats as a list of strings, in the list's sorted order.
  EXPECT_NE(bytes.find(TFormBytes().Short("ClipboardFormats").List().String("CSV").String("HTML Format").Null().Bytes()),
            std::string::npos);

  TVStringTree back(nullptr);
  back.ClipboardFormats().Add("VTree Data"); // replaced by what is read
  ReadInto(bytes, back);
  EXPECT_EQ(back.Colors().GridLineColor, TColor(0x123456));
  EXPECT_EQ(back.Colors().HeaderHotColor, clRed);
  // Never set in the source tree, so it is not in the description and the new tree keeps its own
  // default.
  EXPECT_EQ(back.Colors().TreeLineColor, clBtnShadow);
  EXPECT_EQ(back.ScrollBarOptions().ScrollBars(), ssVertical);
  EXPECT_TRUE(back.ScrollBarOptions().AlwaysVisible());
  EXPECT_EQ(back.ScrollBarOptions().ScrollBarStyle(), sbmFlat);
  EXPECT_EQ(back.ScrollBarOptions().VerticalIncrement, 7);
  EXPECT_EQ(back.ScrollBarOptions().HorizontalIncrement, 20);
  EXPECT_EQ(FormatList(back.ClipboardFormats()), (std::vector<std::string>{"CSV", "HTML Format"}));
  TVTHeader* b = back.Header();
  EXPECT_EQ(b->Columns()->Count(), 3);
  EXPECT_EQ(b->Background(), clWindow);
  EXPECT_EQ(b->Height(), 24);
  EXPECT_EQ(b->Style(), hsPlates);
  EXPECT_EQ(b->Options(), TVTHeaderOptions(hoColumnResize | hoShowSortGlyphs | hoVisible | hoHotTrack));
  EXPECT_EQ(b->SortColumn(), 2);
  EXPECT_EQ(b->SortDirection(), sdDescending);
  EXPECT_EQ(b->MainColumn(), 1);
}

// A description written elsewhere: formats the tree's class does not offer
// are dropped, a repeat is kept once, and what is not mentioned keeps its
// default.
TEST(VTFormStorage, ADescriptionsFormatListIsFilteredForTheTreesClass) {
  TVStringTree tree(nullptr);
  // The three format names use three different string kinds, which the list reader must all
  // accept. The unknown name is dropped without an error, and "csv" counts as a repeat of "CSV"
  // because case is ignored.
  ReadInto(TFormBytes()
               .Head("TVStringTree")
               .Short("Colors.BorderColor").Int32(0x00FF00)
               .Short("ScrollBarOptions.ScrollBars").Ident("ssNone")
               .Short("Header.Background").Int32(0x0000FF)
               .Short("ClipboardFormats").List().String("No such format").LString("CSV").WString(L"csv").Null()
               .Null()
               .Null()
               .Bytes(),
           tree);
  EXPECT_EQ(tree.Colors().BorderColor, TColor(0x00FF00));
  // Not mentioned in the description, although another colour of the same group is, so it keeps
  // its default.
  EXPECT_EQ(tree.Colors().GridLineColor, clBtnFace);
  EXPECT_EQ(tree.ScrollBarOptions().ScrollBars(), ssNone);
  EXPECT_EQ(tree.Header()->Background(), TColor(0x0000FF));
  EXPECT_EQ(FormatList(tree.ClipboardFormats()), (std::vector<std::string>{"CSV"}));
}

TEST(VTFormStorage, ADamagedColourScrollBarHeaderOrFormatValueRaisesAndKeepsThePreviousOne) {
  // The values differ from the defaults, so the checks catch a damaged value that was taken over
  // and also one that caused a reset to the default.
  auto prepared = [](TVStringTree& tree) {
    tree.SetColor(ciGridLineColor, clGreen);
    tree.ScrollBarOptions().VerticalIncrement = 33;
    tree.ScrollBarOptions().SetScrollBars(ssHorizontal);
    tree.ClipboardFormats().Add("HTML Format");
    tree.Header()->SetStyle(hsFlatButtons);
    tree.Header()->SetSortDirection(sdDescending);
  };
  // Each value is one damaged property, spliced in behind a valid head. The increments 0, -5 and
  // 10001 must be refused, while 7 and 33 are accepted elsewhere in these tests.
  struct TCase {
    const char* what;
    TFormBytes value;
    bool cut = false; // the description ends inside the value
  } cases[] = {
      {"increment 0", TFormBytes().Short("ScrollBarOptions.VerticalIncrement").Int8(0)},
      {"increment 10001", TFormBytes().Short("ScrollBarOptions.VerticalIncrement").Int32(10001)},
      {"negative increment", TFormBytes().Short("ScrollBarOptions.VerticalIncrement").Int32(-5)},
      {"unknown scroll style", TFormBytes().Short("ScrollBarOptions.ScrollBars").Ident("ssDiagonal")},
      {"colour as text", TFormBytes().Short("Colors.GridLineColor").String("green")},
      {"colour out of range", TFormBytes().Short("Colors.GridLineColor").U8(19).U32(0).U32(1)},
      {"unknown colour", TFormBytes().Short("Colors.NoSuchColor").Int8(1)},
      {"format list cut short", TFormBytes().Short("ClipboardFormats").List().String("CSV"), true},
      {"format list of numbers", TFormBytes().Short("ClipboardFormats").List().String("CSV").Int8(3).Null()},
      {"format list not a list", TFormBytes().Short("ClipboardFormats").String("CSV")},
      {"format length past the end", TFormBytes().Short("ClipboardFormats").List().U8(12).U32(0x7FFFFFFF).Raw("CSV")},
      {"unknown header style", TFormBytes().Short("Header.Style").Ident("hsRound")},
      {"sort direction out of range", TFormBytes().Short("Header.SortDirection").Int8(5)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVStringTree tree(nullptr);
    prepared(tree);
    TFormBytes bytes = TFormBytes().Head("TVStringTree");
    // The property's bytes go in unchanged, so lengths and kinds that do not fit the data reach
    // the reader as they stand.
    bytes.Raw(c.value.Bytes());
    // A cut value gets no closing nulls, because the first of them would end the format list
    // properly and it would no longer break off inside.
    if (!c.cut)
      bytes.Null().Null();
    EXPECT_THROW(ReadInto(bytes.Bytes(), tree), EStreamError);
    EXPECT_FALSE(tree.ComponentState() & csLoading);
    EXPECT_EQ(tree.Colors().GridLineColor, clGreen);
    EXPECT_EQ(tree.ScrollBarOptions().VerticalIncrement, 33);
    EXPECT_EQ(tree.ScrollBarOptions().ScrollBars(), ssHorizontal);
    // In two of the cases "CSV" is read correctly before the error comes. The old list must still
    // be intact, so a new one may take its place only after it has been read to its end.
    EXPECT_EQ(FormatList(tree.ClipboardFormats()), (std::vector<std::string>{"HTML Format"}));
    EXPECT_EQ(tree.Header()->Style(), hsFlatButtons);
    EXPECT_EQ(tree.Header()->SortDirection(), sdDescending);
  }
}

} // namespace

namespace {

// Red depends on x and green on y, so each pixel is unique and swapped axes or upside-down rows
// would show. For 6 by 4 pixels the largest parts are 157, 183 and 121, which fit a byte.
TColor PatternColor(int x, int y) { return TColor(RGB(30 * x + 7, 60 * y + 3, 11 * (x + 2 * y))); }

TEST(VTFormStorage, TheBackgroundPictureAndTheHeaderFontAreStoredWhenChangedAndComeBack) {
  {
    TVStringTree fresh(nullptr);
    std::string bytes = Written(fresh);
    EXPECT_EQ(NameCount(bytes, "Background.Data"), 0);
    for (const char* name : {"Header.Font.Charset", "Header.Font.Color", "Header.Font.Height", "Header.Font.Name",
                             "Header.Font.Style"})
      EXPECT_EQ(NameCount(bytes, name), 0) << name;
  }

  TVStringTree tree(nullptr);
  TBitmap* tile = tree.Background()->Bitmap();
  // At 24 bits the pattern's colours are kept exactly. Six pixels take 18 bytes and bitmap rows
  // are padded to 20, so a reader that ignored the padding would shift the later rows.
  tile->SetPixelFormat(pf24bit);
  tile->SetSize(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) tile->Canvas()->SetPixels(x, y, PatternColor(x, y));
  TFont& font = *tree.Header()->Font();
  font.SetName("Arial");
  font.SetHeight(-19);
  font.SetStyle(fsBold);
  std::string bytes = Written(tree);
  EXPECT_EQ(NameCount(bytes, "Background.Data"), 1);
  // The three properties are searched for as one run of bytes, which fixes their order and shows
  // that nothing is written between them.
  EXPECT_NE(bytes.find(TFormBytes()
                           .Short("Header.Font.Height").Int8(-19)
                           .Short("Header.Font.Name").String("Arial")
                           .Short("Header.Font.Style").Set("fsBold")
                           .Bytes()),
            std::string::npos);
  EXPECT_EQ(NameCount(bytes, "Header.Font.Color"), 0);

  TVStringTree back(nullptr);
  ReadInto(bytes, back);
  // The cast gives null if the picture came back empty or as another kind of graphic, and the
  // assertion then ends the test before any pixel is read.
  auto* picture = dynamic_cast<TBitmap*>(back.Background()->Graphic());
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->Width(), 6);
  ASSERT_EQ(picture->Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(testsupport::PixelAt(*picture, x, y), PatternColor(x, y)) << x << "," << y;
  const TFont& b = *back.Header()->Font();
  EXPECT_EQ(b.Name(), "Arial");
  EXPECT_EQ(b.Height(), -19);
  EXPECT_EQ(b.Style(), fsBold);
  // The font read from the description is the header's own, so the header must not have gone back
  // to following the tree's font.
  EXPECT_FALSE(back.Header()->ParentFont());

  // A header that takes the tree's font still writes it, and comes back
  // taking the tree's font.
  tree.Font()->SetName("Courier New");
  tree.Header()->SetParentFont(true);
  bytes = Written(tree);
  EXPECT_EQ(NameCount(bytes, "Header.Font.Name"), 1);
  // The names are matched in full, so "Header.Font.Name" does not count here and the single hit is
  // the tree's own font.
  EXPECT_EQ(NameCount(bytes, "Font.Name"), 1);
  EXPECT_NE(bytes.find(TFormBytes().Short("Header.Font.Name").String("Courier New").Bytes()), std::string::npos);
  // The new tree starts with its own font, so "Courier New" in the header shows that the tree's
  // font was read and reached the header.
  TVStringTree inherited(nullptr);
  ReadInto(bytes, inherited);
  EXPECT_TRUE(inherited.Header()->ParentFont());
  EXPECT_EQ(inherited.Header()->Font()->Name(), "Courier New");
}

TEST(VTFormStorage, ADamagedBackgroundOrHeaderFontRaisesAndKeepsThePreviousOne) {
  // The outer length is taken from the real size of the inner bytes, so the binary block itself is
  // well formed and the damage lies inside it: in the class name, the picture's length or its
  // data.
  auto binary = [](const std::string& inner) {
    return TFormBytes().Short("Background.Data").U8(10).U32(uint32_t(inner.size())).Raw(inner);
  };
  // Some limits come from the platform: a Windows face name has room for 31 characters, so 40 are
  // too many, and a charset is a single byte, so 300 cannot be stored. In the length case 100
  // bytes are announced and two follow.
  struct TCase {
    const char* what;
    TFormBytes value;
  } cases[] = {
      {"unknown picture kind", binary(TFormBytes().Short("TPNGImage").U32(2).Raw("BM").Bytes())},
      {"picture that is no bitmap", binary(TFormBytes().Short("TBitmap").U32(4).Raw("ABCD").Bytes())},
      {"picture length past its data", binary(TFormBytes().Short("TBitmap").U32(100).Raw("BM").Bytes())},
      {"picture not binary", TFormBytes().Short("Background.Data").Int8(1)},
      {"font height as text", TFormBytes().Short("Header.Font.Height").String("big")},
      {"font name too long", TFormBytes().Short("Header.Font.Name").String(std::string(40, 'x'))},
      {"unknown font style", TFormBytes().Short("Header.Font.Style").Set("fsShadow")},
      {"charset out of range", TFormBytes().Short("Header.Font.Charset").Int16(300)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVStringTree tree(nullptr);
    tree.Background()->Bitmap()->SetSize(2, 2);
    // The pointer is kept so that the check after the error is about identity: the very same
    // graphic must still be in place, not an equal or empty one made during the failed reading.
    TGraphic* picture = tree.Background()->Graphic();
    tree.Header()->Font()->SetName("Georgia");
    tree.Header()->Font()->SetHeight(-14);
    tree.Header()->Font()->SetStyle(fsItalic);
    // Name, height, style and charset are all given values first, since each case damages one font
    // property and none of the four may change.
    tree.Header()->Font()->SetCharset(238);
    TFormBytes bytes = TFormBytes().Head("TVStringTree");
    // The closing nulls follow in each case, so the error has to come from the damaged value and
    // not from a description that ends too soon.
    bytes.Raw(c.value.Bytes()).Null().Null();
    EXPECT_THROW(ReadInto(bytes.Bytes(), tree), EStreamError);
    EXPECT_FALSE(tree.ComponentState() & csLoading);
    EXPECT_EQ(tree.Background()->Graphic(), picture);
    EXPECT_EQ(picture->Width(), 2);
    const TFont& f = *tree.Header()->Font();
    EXPECT_EQ(f.Name(), "Georgia");
    EXPECT_EQ(f.Height(), -14);
    EXPECT_EQ(f.Style(), fsItalic);
    EXPECT_EQ(f.Charset(), 238);
  }
}

} // namespace
