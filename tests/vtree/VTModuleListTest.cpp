// The reader's module list in a real window: a string tree with four
// columns, column 0 filling the width, check boxes and sorting by header
// clicks; checks by mouse and by Space; the header painted in the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "vtree/VTStringTree.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

struct TModule {
  std::wstring Title, Language, Kind, Font;
};

// Two modules share a language, two a kind: sorting must keep their order.
const std::vector<TModule> Modules = {
    {L"King James", L"English", L"Bible", L"Arial"},   {L"Nestle", L"Greek", L"Bible", L"Gentium"},
    {L"Strong", L"English", L"Lexicon", L"Arial"},     {L"Leningrad", L"Hebrew", L"Bible", L"Ezra"},
    {L"Luther", L"German", L"Commentary", L"Times"},    {L"Septuagint", L"Greek", L"Bible", L"Gentium"},
};

const std::wstring& Field(const TModule& m, int column) {
  switch (column) {
  case 0: return m.Title;
  case 1: return m.Language;
  case 2: return m.Kind;
  default: return m.Font;
  }
}

class VTModuleList : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    Tree = new TVStringTree(Form);
    Tree->SetParent(Form);
    Tree->SetBounds(10, 10, 360, 200);
    Tree->SetNodeDataSize(sizeof(int));
    TVTHeader* h = Tree->Header();
    const wchar_t* captions[] = {L"Title", L"Language", L"Kind", L"Font"};
    const int widths[] = {100, 70, 60, 50};
    for (int i = 0; i < 4; ++i) {
      TVTreeColumn* c = h->Columns()->AppendColumn();
      c->SetText(captions[i]);
      c->SetWidth(widths[i]);
    }
    h->SetHeight(19);
    h->SetStyle(hsPlates);
    h->SetAutoSizeIndex(0);
    h->SetOptions(hoAutoResize | hoColumnResize | hoDblClickResize | hoDrag | hoHotTrack | hoRestrictDrag |
                  hoShowSortGlyphs | hoVisible);
    TCustomVTreeOptions* o = Tree->TreeOptions();
    o->SetMiscOptions(o->MiscOptions() | toCheckSupport | toEditable | toGridExtensions);
    o->SetPaintOptions(o->PaintOptions() & ~(toShowRoot | toShowTreeLines | toShowButtons));
    o->SetSelectionOptions(o->SelectionOptions() | toExtendedFocus | toFullRowSelect);
    o->SetAutoOptions(o->AutoOptions() | toAutoSort);
    int next = 0;
    Tree->OnInitNode = [next](TBaseVTree* t, PVNode, PVNode n, TVTInitialStates&) mutable {
      *t->GetNodeData<int>(n) = next++;
      t->SetCheckType(n, ncCheckBox);
    };
    Tree->OnGetText = [](TBaseVTree* t, PVNode n, TColumnIndex column, TVSTTextType, std::wstring& text) {
      text = Field(Modules[size_t(*t->GetNodeData<int>(n))], column);
    };
    Tree->OnCompareNodes = [](TBaseVTree* t, PVNode a, PVNode b, TColumnIndex column, int& result) {
      int c = std::max(0, column);
      result = Field(Modules[size_t(*t->GetNodeData<int>(a))], c)
                   .compare(Field(Modules[size_t(*t->GetNodeData<int>(b))], c));
    };
    // The reader's sorting: a click on the sort column flips the direction.
    h->SetSortColumn(-1);
    Tree->OnHeaderClick = [this](TVTHeader* header, TColumnIndex column, TMouseButton, TShiftState, int, int) {
      ++HeaderClicks;
      if (header->SortColumn() == column)
        header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
      else {
        header->SetSortDirection(sdAscending);
        header->SetSortColumn(column);
      }
    };
    Tree->OnChecking = [this](TBaseVTree*, PVNode, TCheckState&, bool&) { ++Checking; };
    Tree->OnChecked = [this](TBaseVTree*, PVNode) { ++Checked; };
    Tree->SetRootNodeCount(uint32_t(Modules.size()));
    Tree->HandleNeeded();
    PumpMessages();
  }

  std::vector<int> Order() {
    std::vector<int> order;
    for (PVNode n = Tree->GetFirstNode(); n; n = Tree->GetNextSiblingNode(n))
      order.push_back(*Tree->GetNodeData<int>(n));
    return order;
  }

  PVNode NodeAt(int row) {
    PVNode n = Tree->GetFirstNode();
    while (row-- > 0)
      n = Tree->GetNextSiblingNode(n);
    return n;
  }

  // The middle of a row's check glyph: right of the margin.
  TPoint GlyphPoint(int row) {
    TRect r = Tree->GetNodeRect(NodeAt(row), 0, false);
    return {Tree->Margin() + 4, (r.Top + r.Bottom) / 2};
  }

  // A click on a header button, in the frame (screen co-ordinates).
  void ClickHeader(int clientX) {
    TPoint s = Tree->ClientToScreen({clientX, -8});
    LPARAM at = MAKELPARAM(s.X, s.Y);
    PostMessageW(Tree->Handle(), WM_NCLBUTTONDOWN, HTBORDER, at);
    PostMessageW(Tree->Handle(), WM_NCLBUTTONUP, HTBORDER, at);
    PumpMessages();
  }

  TVStringTree* Tree = nullptr;
  int Checking = 0, Checked = 0, HeaderClicks = 0;
};

TEST_F(VTModuleList, ColumnZeroFillsTheWidthAsTheWindowResizes) {
  for (int width : {360, 500, 300, 420}) {
    Tree->SetBounds(10, 10, width, 200);
    PumpMessages();
    RECT client{};
    GetClientRect(Tree->Handle(), &client);
    TVTreeColumns& c = *Tree->Header()->Columns();
    EXPECT_EQ(c[0]->Width() + c[1]->Width() + c[2]->Width() + c[3]->Width(), client.right) << "width " << width;
    EXPECT_EQ(c[1]->Width(), 70);
  }
  // The header lives in the frame, inside the client edge: the client area
  // starts below it.
  RECT window{}, client{};
  GetWindowRect(Tree->Handle(), &window);
  GetClientRect(Tree->Handle(), &client);
  EXPECT_EQ(window.bottom - window.top - client.bottom, 19 + 2 * GetSystemMetrics(SM_CYEDGE));
}

TEST_F(VTModuleList, AGlyphClickAndSpaceGiveOneCheckingCheckedPair) {
  PostClick(Tree, GlyphPoint(1));
  PumpMessages();
  EXPECT_EQ(Checking, 1);
  EXPECT_EQ(Checked, 1);
  EXPECT_EQ(Tree->CheckState(NodeAt(1)), csCheckedNormal);
  // Space on the focused node: pressed on key down, checked on key up.
  Tree->FocusNode(NodeAt(2));
  PostKey(Tree, VK_SPACE);
  PumpMessages();
  EXPECT_EQ(Checking, 2);
  EXPECT_EQ(Checked, 2);
  EXPECT_EQ(Tree->CheckState(NodeAt(2)), csCheckedNormal);
  // A second glyph click unchecks.
  PostClick(Tree, GlyphPoint(1));
  PumpMessages();
  EXPECT_EQ(Checked, 3);
  EXPECT_EQ(Tree->CheckState(NodeAt(1)), csUncheckedNormal);
}

TEST_F(VTModuleList, PressingAGlyphAndReleasingOffTheNodeChangesNothing) {
  struct {
    const char* what;
    TPoint release;
  } cases[] = {{"on another row", GlyphPoint(3)}, {"below the rows", {20, 190}}, {"outside the window", {-30, -40}}};
  for (auto& k : cases) {
    TPoint p = GlyphPoint(0);
    PostMessageW(Tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
    PumpMessages();
    EXPECT_EQ(Tree->CheckState(NodeAt(0)), csUncheckedPressed) << k.what; // the pressed look while held
    PostMessageW(Tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(k.release.X, k.release.Y));
    PumpMessages();
    EXPECT_EQ(Tree->CheckState(NodeAt(0)), csUncheckedNormal) << k.what;
    EXPECT_EQ(Checked, 0) << k.what;
    EXPECT_EQ(Tree->CheckNode(), nullptr) << k.what;
  }
  // An arrow key while Space is held ends the pending check unchanged.
  Tree->FocusNode(NodeAt(0));
  PostMessageW(Tree->Handle(), WM_KEYDOWN, VK_SPACE, 0x00390001);
  PostKey(Tree, VK_DOWN);
  PostMessageW(Tree->Handle(), WM_KEYUP, VK_SPACE, LPARAM(0xC0390001u));
  PumpMessages();
  EXPECT_EQ(Tree->CheckState(NodeAt(0)), csUncheckedNormal);
  EXPECT_EQ(Checked, 0);
}

TEST_F(VTModuleList, HeaderClicksSortStablyAndASecondClickReverses) {
  std::vector<int> expected = Order();
  auto sortBy = [&](int column, bool descending) {
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
      int c = Field(Modules[size_t(a)], column).compare(Field(Modules[size_t(b)], column));
      return descending ? c > 0 : c < 0;
    });
  };
  TVTreeColumns& c = *Tree->Header()->Columns();
  auto middleOf = [&](int column) { return c[column]->LeftOffset() + c[column]->Width() / 2; };
  ClickHeader(middleOf(0)); // by title
  sortBy(0, false);
  EXPECT_EQ(Order(), expected);
  ClickHeader(middleOf(1)); // by language: equal languages keep the title order
  sortBy(1, false);
  EXPECT_EQ(Order(), expected);
  EXPECT_EQ(Tree->Header()->SortColumn(), 1);
  ClickHeader(middleOf(1)); // again: reversed
  sortBy(1, true);
  EXPECT_EQ(Order(), expected);
  EXPECT_EQ(Tree->Header()->SortDirection(), sdDescending);
  EXPECT_EQ(HeaderClicks, 3);
  // A press on a grip is no click.
  ClickHeader(c[1]->LeftOffset() + c[1]->Width());
  EXPECT_EQ(HeaderClicks, 3);

  // The window with its header as the user sees it.
  RECT wr{};
  GetWindowRect(Tree->Handle(), &wr);
  TBitmap picture(wr.right - wr.left, wr.bottom - wr.top);
  picture.SetPixelFormat(pf32bit);
  SendMessageW(Tree->Handle(), WM_PRINT, WPARAM(picture.Canvas()->Handle()),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  SaveTestArtifact(picture, "vtree-module-list");
  // The header's face is button-coloured (over a theme: the theme's header
  // item at that point), the rows below are not.
  TPoint o = Tree->ClientOriginInWindow();
  TColor face = ColorToRGB(clBtnFace);
  if (Tree->TreeStates() & tsUseThemes) {
    int h = Tree->Header()->Height();
    TBitmap item(c[2]->Width(), h);
    item.SetPixelFormat(pf32bit);
    HTHEME theme = UxThemeApi().OpenThemeData(Tree->Handle(), L"HEADER");
    ASSERT_NE(theme, nullptr);
    RECT all{0, 0, c[2]->Width(), h};
    UxThemeApi().DrawThemeBackground(theme, item.Canvas()->Handle(), HP_HEADERITEM, HIS_NORMAL, &all, nullptr);
    UxThemeApi().CloseThemeData(theme);
    face = BitmapPixel(item, middleOf(2) + 20 - c[2]->LeftOffset(), h - 15);
  }
  EXPECT_EQ(BitmapPixel(picture, o.X + middleOf(2) + 20, o.Y - 15), face);
  EXPECT_NE(BitmapPixel(picture, o.X + middleOf(2) + 20, o.Y + 60), ColorToRGB(clBtnFace));
}

} // namespace

namespace {

TEST_F(VTModuleList, ADoubleClickOnAGripFitsTheColumnToItsWidestText) {
  TVTreeColumns& c = *Tree->Header()->Columns();
  // The widest kind in the tree's font, with the cell's margins.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Tree->Font()->Handle());
  int widest = 0;
  for (const TModule& m : Modules) {
    SIZE s{};
    GetTextExtentPoint32W(dc, m.Kind.c_str(), int(m.Kind.size()), &s);
    widest = std::max(widest, int(s.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int expected = 2 * Tree->Margin() + 2 * Tree->TextMargin() + widest;
  TPoint s = Tree->ClientToScreen({c[2]->LeftOffset() + c[2]->Width(), -8});
  SendMessageW(Tree->Handle(), WM_NCLBUTTONDBLCLK, HTBORDER, MAKELPARAM(s.X, s.Y));
  EXPECT_EQ(c[2]->Width(), expected);
  // Column 0 still fills what the others leave.
  RECT client{};
  GetClientRect(Tree->Handle(), &client);
  EXPECT_EQ(c[0]->Width() + c[1]->Width() + c[2]->Width() + c[3]->Width(), client.right);
  EXPECT_EQ(HeaderClicks, 0);
}

} // namespace
