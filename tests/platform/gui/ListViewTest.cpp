/*
 * Drives a list view through a real window and checks the same facts from both sides: what the
 * object reports, and what the native control answers to LVM_ messages, draws to a bitmap or shows
 * on the screen. Lists come in two kinds. Owner-data lists hold a row count and fetch their texts
 * through a handler, while the others hold their own items. Input is posted to the message queue,
 * so a test pumps messages until the expected state appears before checking it. Several tests also
 * force a new window or work before one exists, because selection, focus, images and columns must
 * carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ListView.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/MissingGlyphBoxes.h"
#include "tests/ScriptSamples.h"

namespace {

// ShownRows cuts its range off at this number, so its answer holds for a list that still has this
// count, not for one given another since.
constexpr int Verses = 31102;

// Tests that build their list with MakeVerseList share one log, Asked, which the list's data
// handler fills. The handler captures the fixture, so a list must not ask for rows after the
// fixture is gone.
class ListViewTest : public TGuiTest {
protected:
  // A report of every verse: "v<n>" and the number of hits (n mod 7).
  TListView* MakeVerseList() {
    // Everything is configured before SetParent, so the window starts out with these styles,
    // columns and the data handler. The count comes last, when the handler can already answer for
    // rows.
    auto* list = new TListView(Form);
    list->SetViewStyle(vsReport);
    list->SetOwnerData(true);
    list->SetMultiSelect(true);
    list->SetReadOnly(true);
    TListColumn* reference = list->Columns()->Add();
    reference->SetCaption("Reference");
    reference->SetWidth(150);
    TListColumn* hits = list->Columns()->Add();
    hits->SetCaption("Hits");
    // The limit goes in before the larger width on purpose: asking for 100 must leave the column
    // at 30, which later tests read back from both the object and the window.
    hits->SetMaxWidth(30);
    hits->SetWidth(100);
    // Row 31000 gets the caption "v31000" and the sub-item "4", since 31000 = 7 * 4428 + 4. The
    // texts follow from the index alone, so a test can work out what a row must show without
    // storing it.
    list->OnData = [this](TObject*, TListItem* item) {
      Asked.push_back(item->Index());
      item->SetCaption("v" + std::to_string(item->Index()));
      item->SubItems()->Add(std::to_string(item->Index() % 7));
    };
    list->SetParent(Form);
    list->SetBounds(4, 4, 300, 280);
    list->Items()->SetCount(Verses);
    return list;
  }
  // Row indices in the order the handler was asked for them, repeats included. Setting up,
  // scrolling and reading items can add entries too, so a test clears it right before the paint it
  // wants to measure.
  std::vector<int> Asked;

  // Reads a cell from the native control, not from the item object, so it shows whether a change
  // really reached the window. Column 0 is the caption and column n is sub-item n - 1. The buffer
  // takes 63 characters and the terminator; a longer text would come back cut.
  static std::wstring WindowText(TListView* list, int row, int column) {
    wchar_t buffer[64] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(list->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // The rows whose place lies in the client area (those under the column
  // header too), from the top row's place and height alone.
  static std::pair<int, int> ShownRows(TListView* list) {
    // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
    // rectangle, so this must be set before sending.
    RECT r{};
    r.left = LVIR_BOUNDS;
    int top = static_cast<int>(SendMessageW(list->Handle(), LVM_GETTOPINDEX, 0, 0));
    SendMessageW(list->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&r));
    int height = r.bottom - r.top;
    // Both divisions round up so that partly covered rows count. With a header 24 high, rows of 17
    // and a client height of 280, above is 40 / 17 = 2 and rows is 272 / 17 = 16. A top row of 100
    // then gives 98 to 115.
    int above = (r.top + height - 1) / height;
    int rows = (list->ClientHeight() - r.top + height - 1) / height;
    // Both ends are inclusive. The first is held at 0 when the list is at its start, and the last
    // at the final row when fewer rows remain than would fit.
    return {std::max(top - above, 0), std::min(top + rows, Verses) - 1};
  }
};

} // namespace

// Paints the list at its start, a page down and at its end, and compares the rows the handler was
// asked for with the rows that have a place in view. Asking for rows out of view would make a long
// list slow.
TEST_F(ListViewTest, OwnerDataAsksOnlyForTheRowsItShows) {
  TListView* list = MakeVerseList();
  EXPECT_EQ(list->Items()->Count(), Verses);
  EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETITEMCOUNT, 0, 0), Verses);
  // Creating the window and setting the count may already have asked for rows; those requests are
  // not part of the paint.
  Asked.clear();
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
  // Takes the log of the last paint and empties it again, so each use needs a fresh paint before
  // it. The ASSERT inside leaves just the lambda, not the test.
  auto check = [&](const char* when) {
    auto [first, last] = ShownRows(list);
    ASSERT_FALSE(Asked.empty()) << when;
    std::set<int> rows(Asked.begin(), Asked.end());
    // The set drops repeats, so the difference between the two sizes is the number of repeated
    // requests, and two are allowed.
    EXPECT_LE(Asked.size(), rows.size() + 2) << when << ": a row asked again at most for the focus";
    EXPECT_GE(*rows.begin(), first) << when;
    EXPECT_LE(*rows.rbegin(), last) << when;
    // An inclusive range holds last - first + 1 rows, so this leaves room for one row not asked
    // for. For 98 to 115 at least 17 distinct rows are needed.
    EXPECT_GE(static_cast<int>(rows.size()), last - first) << when << ": every shown row";
    Asked.clear();
  };
  check("first paint");

  // The scroll is handled and pumped before the log is cleared; otherwise rows asked for while
  // scrolling would be counted with the paint that follows.
  SendMessageW(list->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  PumpMessages();
  Asked.clear();
  PaintControlToBitmap(list);
  EXPECT_GT(ShownRows(list).first, 5);
  check("a page further");

  list->Items()->Item(Verses - 1)->MakeVisible();
  PumpMessages();
  Asked.clear();
  image = PaintControlToBitmap(list);
  EXPECT_EQ(ShownRows(list).second, Verses - 1);
  check("at the end");
  SaveTestArtifact(*image, "ListViewOwnerData");

  // The texts the window shows are the handler's.
  EXPECT_EQ(WindowText(list, 31000, 0), L"v31000");
  EXPECT_EQ(WindowText(list, 31000, 1), L"4");
  // A limited column keeps to its limit.
  EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETCOLUMNWIDTH, 1, 0), 30);
  EXPECT_EQ(list->Columns()->Items(1)->Width(), 30);
}

// Follows one selection through a click, a key, calls from code, a rebuilt window and a shrinking
// count. With owner data there are no stored items to hold the selected state, so it has to be
// carried from the old window to the new one.
TEST_F(ListViewTest, SelectionByMouseKeysAndCodeKeptAcrossANewWindow) {
  TListView* list = MakeVerseList();
  std::vector<std::pair<int, bool>> selections;
  // The item can be null here, which is logged as -1 so that the handler doesn't read an index
  // from nothing.
  list->OnSelectItem = [&](TObject* sender, TListItem* item, bool selected) {
    EXPECT_EQ(sender, list);
    selections.emplace_back(item ? item->Index() : -1, selected);
  };
  TRect row3 = list->Items()->Item(3)->DisplayRect(true);
  TPoint at((row3.Left + row3.Right) / 2, (row3.Top + row3.Bottom) / 2);
  EXPECT_EQ(list->GetItemAt(at.X, at.Y)->Index(), 3);
  EXPECT_EQ(list->GetItemAt(at.X, list->ClientHeight() + 50), nullptr);
  // The click is only queued here, so the selection changes once messages are pumped. The same
  // holds for the key below.
  PostClick(list, at);
  ASSERT_TRUE(PumpUntil([&] { return list->SelCount() == 1; }));
  EXPECT_EQ(list->Selected()->Index(), 3);
  EXPECT_EQ(list->ItemFocused()->Index(), 3);
  EXPECT_EQ(selections.back(), std::make_pair(3, true));

  // Without Shift or Ctrl the arrow key moves focus and selection together, so row 3 is dropped
  // and the count stays 1.
  PostKey(list, VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == 4; }));
  EXPECT_EQ(list->SelCount(), 1);

  // Code: several rows, then walking them.
  list->Items()->Item(10)->SetSelected(true);
  list->Items()->Item(30000)->SetSelected(true);
  EXPECT_EQ(list->SelCount(), 3);
  std::vector<int> walked;
  // Null starts the search before the first row; passing the item just found continues after it,
  // and null comes back when no selected row is left.
  for (TListItem* i = list->GetNextItem(nullptr, sdAll, isSelected); i; i = list->GetNextItem(i, sdAll, isSelected))
    walked.push_back(i->Index());
  EXPECT_EQ(walked, (std::vector<int>{4, 10, 30000}));
  EXPECT_EQ(list->GetNextItem(nullptr, sdAll, isFocused)->Index(), 4);

  list->SetShowColumnHeaders(false); // a new window
  // The handle is read again because the old one went with the old window.
  EXPECT_TRUE(GetWindowLongPtrW(list->Handle(), GWL_STYLE) & LVS_NOCOLUMNHEADER);
  EXPECT_EQ(list->SelCount(), 3);
  EXPECT_TRUE(list->Items()->Item(30000)->Selected());
  EXPECT_EQ(list->ItemFocused()->Index(), 4);
  EXPECT_EQ(list->Items()->Count(), Verses);
  EXPECT_EQ(list->Columns()->Items(1)->Width(), 30);

  selections.clear();
  // Unlike SetSelected on an item, setting the index replaces the whole selection: three selected
  // rows become one.
  list->SetItemIndex(7);
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_EQ(list->Selected()->Index(), 7);
  EXPECT_EQ(selections.back(), std::make_pair(7, true));
  // Five rows leave indices 0 to 4, so the selected row 7 no longer exists.
  list->Items()->SetCount(5); // rows beyond the new count go with their selection
  EXPECT_EQ(list->SelCount(), 0);
  EXPECT_EQ(list->Selected(), nullptr);
}

namespace {

// A new count set as the search results set it: at once, or emptied and
// filled again inside an update.
void ChangeCount(TListView* list, int count, bool inUpdate) {
  if (!inUpdate) {
    list->Items()->SetCount(count);
    return;
  }
  // The list passes through a count of zero here, yet must end up as if the new count had been set
  // directly. The callers check both ways against the same expectations.
  list->Items()->BeginUpdate();
  list->Items()->SetCount(0);
  list->Items()->SetCount(count);
  list->Items()->EndUpdate();
}

} // namespace

// A count change on a shown list: the window stays shown, its vertical
// scroll bar is there exactly when the rows overflow it, covering them all,
// and every row, with a column caption changed just before, is due to be
// painted again; a list hidden by code stays hidden.
TEST_F(ListViewTest, ACountChangeLeavesTheListShownWithItsScrollBarAndEverythingToPaint) {
  TListView* list = MakeVerseList();
  // IsWindowVisible looks at the parents too, and a hidden window gathers no update region, so the
  // form has to be on show for the checks below.
  Form->Show();
  PumpMessages();
  // The handle is taken once and used to the end: neither a caption nor a count change may replace
  // the window.
  HWND wnd = list->Handle();
  HWND header = reinterpret_cast<HWND>(SendMessageW(wnd, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  RECT row{};
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(wnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  // The rows that fit below the column header, from the client height.
  const int fit = (list->ClientHeight() - row.top) / (row.bottom - row.top);
  // Keeps the small counts in the table, 2 and 3, below the point where a scroll bar is needed.
  ASSERT_GT(fit, 3);
  // Starting from the full list, each step turns the scroll bar over: off at 3, on at 5000, off at
  // fit, on at fit + 1, off at 0, on again, off at 2. The pair around fit tests the exact limit.
  struct TCase {
    int Count;
    bool InUpdate;
  } cases[] = {{3, false}, {5000, false}, {fit, false}, {fit + 1, true}, {0, true}, {Verses, false}, {2, true}};
  for (const TCase& c : cases) {
    list->Columns()->Items(0)->SetCaption("Reference " + std::to_string(c.Count));
    // Paints whatever is still due, which empties the update regions. What is found due further
    // down can then come only from the caption and count changes after this line.
    RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    list->Columns()->Items(0)->SetCaption(std::to_string(c.Count) + " verses");
    ChangeCount(list, c.Count, c.InUpdate);
    const std::string what = std::to_string(c.Count) + (c.InUpdate ? " in an update" : "");
    EXPECT_TRUE(IsWindowVisible(wnd)) << what;
    EXPECT_EQ(SendMessageW(wnd, LVM_GETITEMCOUNT, 0, 0), c.Count) << what;
    const bool bar = (GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VSCROLL) != 0;
    EXPECT_EQ(bar, c.Count > fit) << what;
    if (bar) {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE;
      ASSERT_TRUE(GetScrollInfo(wnd, SB_VERT, &info)) << what;
      // Positions run from nMin to nMax inclusive, so 5000 rows give a range of 0 to 4999.
      EXPECT_EQ(info.nMax - info.nMin + 1, c.Count) << what;
      EXPECT_EQ(static_cast<int>(info.nPage), fit) << what;
    }
    RECT client{}, due{};
    GetClientRect(wnd, &client);
    // Reading the update rectangle leaves it in place, and the FALSE keeps the background from
    // being erased. The call returns zero when nothing is due, so this alone catches a count
    // change that marks nothing for painting.
    ASSERT_TRUE(GetUpdateRect(wnd, &due, FALSE)) << what;
    EXPECT_LE(due.top, row.top) << what;
    EXPECT_GE(due.bottom, client.bottom) << what;
    EXPECT_EQ(due.right - due.left, client.right) << what;
    // The header is a window of its own with its own update region, so the list's rectangle says
    // nothing about it.
    EXPECT_TRUE(GetUpdateRect(header, nullptr, FALSE)) << what << ": the new caption";
  }
  // Turning redraw back on with WM_SETREDRAW also sets WS_VISIBLE, so ending an update could bring
  // a hidden list back. The style bit is tested because IsWindowVisible would also depend on the
  // parents.
  list->SetVisible(false);
  list->Items()->SetCount(40);
  EXPECT_FALSE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VISIBLE);
  list->Items()->BeginUpdate();
  list->Items()->SetCount(7);
  list->Items()->EndUpdate();
  EXPECT_FALSE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(SendMessageW(wnd, LVM_GETITEMCOUNT, 0, 0), 7);
  list->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(wnd));
}

// What a count change paints on the screen, rows, header and both scroll
// bars (the list is narrow enough for a horizontal bar to come with the
// vertical one), is what a repaint of the whole window then shows: a bar
// that keeps, changes, gains or loses its look, in an update and without.
TEST_F(ListViewTest, ACountChangeOnScreenShowsWhatTheWholeListRepaintedShows) {
  TListView* list = MakeVerseList();
  list->SetBounds(4, 4, 200, 180);
  Form->Show();
  // Pixels are read as shown, so a window lying over the form would be compared in its place.
  // Topmost without activation keeps the form in front and leaves the focus alone.
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  PumpMessages();
  HWND wnd = list->Handle();
  RECT row{};
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(wnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  // Measured with the full list, when the client height is already reduced by the horizontal bar
  // that comes with the vertical one.
  const int fit = (list->ClientHeight() - row.top) / (row.bottom - row.top);
  struct TCase {
    // The order matters, as each case starts from the one before. Setting 6000 a second time,
    // through zero in an update, ends on the same count; 6000 to 175 changes the thumb; 2 * fit to
    // 3 loses the bar, and 3 to 5000 brings it back.
    int Count;
    bool InUpdate;
  } cases[] = {{6000, false},    {6000, true},  {175, false},    {fit + 1, true}, {2 * fit, false}, {3, true},
               {5000, true},     {0, false},    {fit + 2, true}, {fit, false},    {2, true},        {Verses, false}};
  std::vector<uint32_t> empty;
  std::vector<uint32_t> full;
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.Count) + (c.InUpdate ? " in an update" : "");
    RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    list->Columns()->Items(0)->SetCaption(std::to_string(c.Count) + " verses");
    ChangeCount(list, c.Count, c.InUpdate);
    // Paints just the parts the change marked as due. If the change marked too little, old pixels
    // stay and the comparison finds them.
    RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::vector<uint32_t> painted = testsupport::ShownPixels(wnd);
    // Marks everything as due, with RDW_FRAME for the scroll bars outside the client area and
    // RDW_ALLCHILDREN for the header, and paints it at once. This is the picture the first one has
    // to equal.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::vector<uint32_t> repainted = testsupport::ShownPixels(wnd);
    ASSERT_EQ(painted.size(), repainted.size()) << what;
    size_t differ = 0;
    // A comparison adds 0 or 1, so this counts the differing pixels. The sizes were asserted equal
    // before, which keeps both indices in range.
    for (size_t i = 0; i < painted.size(); ++i) differ += painted[i] != repainted[i];
    EXPECT_EQ(differ, 0u) << what << ": pixels of " << painted.size();
    if (c.Count == 0) empty = repainted;
    if (c.Count == Verses) full = repainted;
  }
  // The screen was read indeed: an empty list and a full one look apart.
  EXPECT_NE(empty, full);
}

// An owner-data list has no captions of its own to search, so a typed letter is passed to the
// handler, and the row it writes into index becomes the current one. For other texts the handler
// leaves index as it came.
TEST_F(ListViewTest, TypingFindsARowThroughOnDataFind) {
  TListView* list = MakeVerseList();
  std::vector<std::string> asked;
  list->OnDataFind = [&](TObject*, TItemFind find, const std::string& s, TPoint, void*, int start, TSearchDirection,
                         bool, int& index) {
    asked.push_back(s);
    EXPECT_TRUE(find == ifPartialString || find == ifExactString);
    EXPECT_GE(start, 0);
    if (s == "v") index = 1234;
  };
  PostMessageW(list->Handle(), WM_CHAR, L'v', 1);
  ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == 1234; }));
  EXPECT_EQ(asked.front(), "v");
}

// Here the list holds its items, so rows shift when one is inserted or deleted. Selection and
// focus must follow the items and not stay at their old indices.
TEST_F(ListViewTest, ItemsOfItsOwnKeepTheirSelectionThroughInsertAndDelete) {
  auto* list = new TListView(Form);
  list->SetViewStyle(vsReport);
  list->SetMultiSelect(true);
  list->Columns()->Add()->SetCaption("Book");
  list->Columns()->Add()->SetCaption("Chapters");
  for (const char* b : {"Genesis", "Exodus", "Leviticus", "Numbers"}) {
    TListItem* item = list->Items()->Add();
    item->SetCaption(b);
    // The second column holds the length of the name, which makes "9" the expected text beside
    // Leviticus later on.
    item->SubItems()->Add(std::to_string(std::string(b).size()));
  }
  list->Items()->Item(1)->SetSelected(true); // before the window: kept for it
  list->SetParent(Form);
  list->SetBounds(4, 4, 300, 200);
  EXPECT_EQ(list->Selected()->Caption(), "Exodus");
  list->Items()->Item(3)->SetSelected(true);
  list->Items()->Item(3)->SetFocused(true);

  // Inserting at 0 moves Exodus from 1 to 2 and Numbers from 3 to 4. A selection kept by index
  // would now name Genesis and Leviticus.
  TListItem* added = list->Items()->Insert(0);
  added->SetCaption("Preface");
  EXPECT_EQ(list->Items()->Count(), 5);
  std::vector<std::string> selected;
  for (TListItem* i = list->GetNextItem(nullptr, sdAll, isSelected); i; i = list->GetNextItem(i, sdAll, isSelected))
    selected.push_back(i->Caption());
  EXPECT_EQ(selected, (std::vector<std::string>{"Exodus", "Numbers"}));
  EXPECT_EQ(list->ItemFocused()->Caption(), "Numbers");

  // The rows left are Preface, Genesis, Leviticus and Numbers, so index 2 now reads Leviticus in
  // both columns.
  list->Items()->Delete(2); // Exodus goes, with its selection
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_EQ(list->Selected()->Caption(), "Numbers");
  EXPECT_EQ(WindowText(list, 2, 0), L"Leviticus");
  EXPECT_EQ(WindowText(list, 2, 1), L"9");
  list->Items()->Item(2)->SetCaption("Vayikra");
  EXPECT_EQ(WindowText(list, 2, 0), L"Vayikra");

  // Typing finds a caption of the list's own.
  PostMessageW(list->Handle(), WM_CHAR, L'g', 1);
  // The lower-case letter has to match "Genesis", which stands at row 1 behind Preface, so the
  // search disregards case.
  ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == 1; }));
  EXPECT_EQ(list->Selected()->Caption(), "Genesis");
  // The count can be set from outside just for owner data; with items of its own the list refuses,
  // since it would have no items to stand behind the rows.
  EXPECT_THROW(list->Items()->SetCount(3), EInvalidOperation);
  list->Items()->Clear();
  EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETITEMCOUNT, 0, 0), 0);
}

// The handler changes the canvas font for odd rows and leaves the drawing to the list, which must
// use that colour for the one row and go back to its own for the next.
TEST_F(ListViewTest, CustomDrawColoursAlternateRows) {
  TListView* list = MakeVerseList();
  list->SetItemIndex(2);
  std::vector<TCustomDrawState> states(8);
  list->OnCustomDrawItem = [&](TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw) {
    EXPECT_TRUE(defaultDraw);
    if (item->Index() < 8) states[static_cast<size_t>(item->Index())] = state;
    // Rows in these states keep their usual colours. Row 2 is selected, and its state is stored
    // before the return so that it can be checked below.
    if (state & (cdsSelected | cdsHot | cdsDefault)) return;
    // Colours are stored with red in the lowest byte, so this is a dark red.
    if (item->Index() % 2) sender->Canvas()->Font()->SetColor(0x000080);
  };
  Asked.clear();
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
  SaveTestArtifact(*image, "ListViewCustomDraw");
  std::set<int> rows(Asked.begin(), Asked.end());
  // Equal sizes mean that no index was logged twice. The set is taken before the calls to
  // DisplayRect below, so those can't disturb it.
  EXPECT_EQ(rows.size(), Asked.size()) << "custom draw asks for no row twice";
  // Counts pixels of exactly the handler's colour within a row. Smoothed letter edges have mixed
  // colours, so a coloured row is expected to pass a small threshold, while a plain row must have
  // none.
  auto maroon = [&](int row) {
    TRect r = list->Items()->Item(row)->DisplayRect(true);
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += BitmapPixel(*image, x, y) == 0x000080;
    return n;
  };
  EXPECT_GT(maroon(1), 5);
  EXPECT_GT(maroon(3), 5);
  EXPECT_EQ(maroon(0), 0);
  EXPECT_EQ(maroon(4), 0);
  EXPECT_TRUE(states[2] & cdsSelected);
  EXPECT_FALSE(states[1] & cdsSelected);
}

// An edit asks OnEditing first, then runs in a child edit control, and OnEdited sees the typed
// text before it becomes the caption. The two logs show which attempts got how far.
TEST_F(ListViewTest, CaptionsEditedInPlaceGoThroughOnEditingAndOnEdited) {
  auto* list = new TListView(Form);
  list->SetViewStyle(vsReport);
  list->Columns()->Add()->SetCaption("Book");
  for (const char* b : {"Genesis", "Exodus", "Leviticus"}) list->Items()->Add()->SetCaption(b);
  list->SetParent(Form);
  list->SetBounds(4, 4, 300, 200);
  std::vector<std::string> asked, edited;
  list->OnEditing = [&](TObject*, TListItem* item, bool& allow) {
    asked.push_back(item->Caption());
    allow = item->Caption() != "Exodus";
  };
  list->OnEdited = [&](TObject*, TListItem* item, std::string& s) {
    // The item still has its old caption at this point, hence entries such as "Genesis>Bereshit".
    // The text comes by reference, so changing it changes what is stored.
    edited.push_back(item->Caption() + ">" + s);
    if (s == "Lev") s = "Leviticus (short)";
  };
  // Needs an edit already under way, or there is no edit control to find. Selecting all first
  // makes the typed letters replace the old caption; the end key is queued after them, so it is
  // handled last.
  auto type = [&](const std::wstring& text, WORD endKey) {
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list->Handle(), LVM_GETEDITCONTROL, 0, 0));
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
    PostMessageW(edit, WM_KEYDOWN, endKey, 1);
    ASSERT_TRUE(PumpUntil([&] { return !list->IsEditing(); }));
  };
  auto windowText = [&](int row) {
    wchar_t buffer[64] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(list->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return std::wstring(buffer);
  };

  TListItem* genesis = list->Items()->Item(0);
  ASSERT_TRUE(genesis->EditCaption());
  EXPECT_TRUE(list->IsEditing());
  type(L"Bereshit", VK_RETURN);
  EXPECT_EQ(genesis->Caption(), "Bereshit");
  EXPECT_EQ(windowText(0), L"Bereshit");

  // The handler's word is the last.
  TListItem* leviticus = list->Items()->Item(2);
  ASSERT_TRUE(leviticus->EditCaption());
  type(L"Lev", VK_RETURN);
  EXPECT_EQ(leviticus->Caption(), "Leviticus (short)");
  EXPECT_EQ(windowText(2), L"Leviticus (short)");

  // Escape and CancelEdit give the edit up without OnEdited.
  ASSERT_TRUE(genesis->EditCaption());
  type(L"nothing", VK_ESCAPE);
  ASSERT_TRUE(genesis->EditCaption());
  // CancelEdit ends the edit before it returns, so no pumping is needed.
  genesis->CancelEdit();
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(genesis->Caption(), "Bereshit");

  // OnEditing and ReadOnly keep a caption from being edited.
  EXPECT_FALSE(list->Items()->Item(1)->EditCaption());
  EXPECT_FALSE(list->IsEditing());
  list->SetReadOnly(true);
  EXPECT_FALSE(genesis->EditCaption());
  // The refused Exodus is logged because its handler was asked, while the read-only attempt on the
  // first row adds no third "Bereshit": a read-only list refuses without asking.
  EXPECT_EQ(asked, (std::vector<std::string>{"Genesis", "Leviticus", "Bereshit", "Bereshit", "Exodus"}));
  EXPECT_EQ(edited, (std::vector<std::string>{"Genesis>Bereshit", "Leviticus>Lev"}));
}

// Sorts by caption, by a function of the caller's and by item data, and after the sorts compares
// the order, the selection and the focus. Selection and focus belong to the items, so they have to
// move with them when rows change places.
TEST_F(ListViewTest, SortingKeepsSelectionAndFocusWithTheirItems) {
  auto* list = new TListView(Form);
  list->SetViewStyle(vsReport);
  list->SetMultiSelect(true);
  list->Columns()->Add()->SetCaption("Book");
  const std::vector<std::string> books = {"numbers", "Genesis", "leviticus", "Exodus", "Deuteronomy"};
  for (const std::string& b : books) list->Items()->Add()->SetCaption(b);
  list->SetParent(Form);
  list->SetBounds(4, 4, 300, 200);
  list->Items()->Item(2)->SetSelected(true); // leviticus
  list->Items()->Item(1)->SetSelected(true); // Genesis
  list->Items()->Item(3)->SetFocused(true);  // Exodus

  auto captions = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items()->Count(); ++i) out.push_back(list->Items()->Item(i)->Caption());
    return out;
  };
  // Reads the order from the window, to be compared with the objects' own. Narrowing by a cast is
  // enough because the captions used here are plain ASCII.
  auto windowCaptions = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items()->Count(); ++i) {
      wchar_t buffer[64] = {};
      LVITEMW item{};
      item.pszText = buffer;
      item.cchTextMax = 64;
      SendMessageW(list->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      std::string s;
      for (wchar_t* c = buffer; *c; ++c) s += static_cast<char>(*c);
      out.push_back(s);
    }
    return out;
  };
  // Takes the selected state from the window and the caption from the object at the same index, so
  // a mismatch between the two shows up. The result is sorted, which makes it independent of the
  // row order; capitals come before small letters.
  auto selection = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items()->Count(); ++i)
      if (SendMessageW(list->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED))
        out.push_back(list->Items()->Item(i)->Caption());
    std::sort(out.begin(), out.end());
    return out;
  };
  // Case is no matter in the default order.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::vector<std::string> expected = books;
  std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });

  ASSERT_TRUE(list->AlphaSort());
  EXPECT_EQ(captions(), expected);
  EXPECT_EQ(windowCaptions(), expected);
  EXPECT_EQ(selection(), (std::vector<std::string>{"Genesis", "leviticus"}));
  EXPECT_EQ(list->ItemFocused()->Caption(), "Exodus");

  // A sort of the caller's: longest first.
  list->CustomSort([](TListItem* a, TListItem* b, intptr_t) {
    return static_cast<int>(b->Caption().size()) - static_cast<int>(a->Caption().size());
  }, 0);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Deuteronomy", "leviticus", "Genesis", "numbers", "Exodus"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"Genesis", "leviticus"}));
  EXPECT_EQ(list->ItemFocused()->Caption(), "Exodus");

  // Kept sorted by caption: a new or renamed item finds its place, also without a window.
  list->SetSortType(stText);
  EXPECT_EQ(captions(), expected);
  list->Items()->Add()->SetCaption("Joshua");
  EXPECT_EQ(captions(), (std::vector<std::string>{"Deuteronomy", "Exodus", "Genesis", "Joshua", "leviticus", "numbers"}));
  list->DestroyHandle();
  // Row 0 is Deuteronomy, which as Ruth belongs at the end. The move happens with no window, so
  // the selection and focus the next window gets must still belong to the same items.
  list->Items()->Item(0)->SetCaption("Ruth");
  list->HandleNeeded();
  EXPECT_EQ(windowCaptions(), (std::vector<std::string>{"Exodus", "Genesis", "Joshua", "leviticus", "numbers", "Ruth"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"Genesis", "leviticus"}));
  EXPECT_EQ(list->ItemFocused()->Caption(), "Exodus");

  // By data through OnCompare: the book's place in the canon.
  int canon[] = {4, 1, 2, 6, 3, 5}; // as the rows stand now
  // The list is still sorted by caption here, so setting data moves no row and index i keeps
  // matching canon[i] throughout the loop.
  for (int i = 0; i < 6; ++i) list->Items()->Item(i)->SetData(&canon[i]);
  list->OnCompare = [](TObject*, TListItem* a, TListItem* b, intptr_t, int& compare) {
    compare = *static_cast<int*>(a->Data()) - *static_cast<int*>(b->Data());
  };
  list->SetSortType(stData);
  EXPECT_EQ(captions(), (std::vector<std::string>{"Genesis", "Joshua", "numbers", "Exodus", "Ruth", "leviticus"}));
  int first = 0;
  // The new value 0 is below the lowest, 1, so setting the data alone must sort the list again.
  list->Items()->Item(5)->SetData(&first); // leviticus moves to the front
  EXPECT_EQ(captions(), (std::vector<std::string>{"leviticus", "Genesis", "Joshua", "numbers", "Exodus", "Ruth"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"Genesis", "leviticus"}));

  // Owner data keeps its order with its owner.
  list->SetSortType(stNone);
  list->SetOwnerData(true);
  EXPECT_FALSE(list->AlphaSort());
}

// Three image lists and the rows' state images are set before a window exists, then must be found
// in the first window and in the one that replaces it.
TEST_F(ListViewTest, LargeAndStateImagesReachTheWindowAndOutliveIt) {
  auto* list = new TListView(Form);
  auto* large = new TImageList(Form);
  auto* states = new TImageList(Form);
  auto* small = new TImageList(Form);
  list->SetViewStyle(vsReport);
  list->Columns()->Add()->SetCaption("Book");
  for (const char* b : {"Genesis", "Exodus", "Leviticus"}) list->Items()->Add()->SetCaption(b);
  // The object counts state images from 0 with -1 for none, while the window counts from 1 with 0
  // for none. Index 1 is thus read back as 2, index 0 as 1, and the row left alone as 0.
  list->Items()->Item(0)->SetStateIndex(1);
  list->Items()->Item(2)->SetStateIndex(0);
  list->SetLargeImages(large); // before the window: kept for it
  list->SetStateImages(states);
  list->SetSmallImages(small);
  list->SetParent(Form);
  list->SetBounds(4, 4, 300, 200);
  auto windowList = [&](int which) {
    return reinterpret_cast<HIMAGELIST>(SendMessageW(list->Handle(), LVM_GETIMAGELIST, static_cast<WPARAM>(which), 0));
  };
  // The state image as the window has it: 1-based, 0 none.
  auto windowState = [&](int row) {
    LVITEMW item{};
    item.mask = LVIF_STATE;
    item.iItem = row;
    item.stateMask = LVIS_STATEIMAGEMASK;
    SendMessageW(list->Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The state image sits in bits 12 to 15 of the item state, so 0x2000 gives 2.
    return static_cast<int>((item.state & LVIS_STATEIMAGEMASK) >> 12);
  };
  auto check = [&] {
    EXPECT_EQ(windowList(LVSIL_NORMAL), large->Handle());
    EXPECT_EQ(windowList(LVSIL_STATE), states->Handle());
    EXPECT_EQ(windowList(LVSIL_SMALL), small->Handle());
    EXPECT_EQ(windowState(0), 2);
    EXPECT_EQ(windowState(1), 0);
    EXPECT_EQ(windowState(2), 1);
  };
  check();
  list->SetViewStyle(vsIcon); // a new window
  check();

  list->Items()->Item(1)->SetStateIndex(3);
  list->Items()->Item(0)->SetStateIndex(-1);
  EXPECT_EQ(windowState(1), 4);
  EXPECT_EQ(windowState(0), 0);

  // One list in two uses: freeing it takes it from both, the others stay.
  list->SetSmallImages(large);
  // Must clear both properties and both uses in the window; a handle left behind would point to an
  // image list that is gone.
  delete large;
  EXPECT_EQ(list->LargeImages(), nullptr);
  EXPECT_EQ(list->SmallImages(), nullptr);
  EXPECT_EQ(windowList(LVSIL_NORMAL), nullptr);
  EXPECT_EQ(windowList(LVSIL_SMALL), nullptr);
  EXPECT_EQ(list->StateImages(), states);
  list->SetStateImages(nullptr);
  EXPECT_EQ(windowList(LVSIL_STATE), nullptr);
  // The list let go of this one when its small images were set to another, so deleting it touches
  // nothing in use.
  delete small;
}

namespace {

// Asks the header control itself, which is a separate window from the list. The buffer starts
// zeroed, so an empty caption comes back as an empty string.
std::wstring HeaderText(TListView* list, int column) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(list->Handle(), LVM_GETHEADER, 0, 0));
  wchar_t buffer[64] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 64;
  SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// A column's caption or width changed on a list in use shows in the header
// at once, and leaves the rows, their selection, the scroll place and the
// other column as they were.
TEST_F(ListViewTest, AColumnChangedInUseLeavesTheRowsAndTheOtherColumns) {
  TListView* list = MakeVerseList();
  list->Items()->Item(5)->SetSelected(true);
  list->Items()->Item(20000)->SetSelected(true);
  list->Items()->Item(20000)->MakeVisible();
  PumpMessages();
  const LRESULT top = SendMessageW(list->Handle(), LVM_GETTOPINDEX, 0, 0);
  // Shows that the list really scrolled; at the start of the list an unchanged top row would prove
  // nothing.
  ASSERT_GT(top, 19000);
  struct TCase {
    int Column;
    const char* Caption;
  } cases[] = {{1, "Hits (7)"}, {0, "12 verses"}, {1, ""}};
  for (const TCase& c : cases) {
    // With two columns, 1 - Column is the other one: 0 gives 1 and 1 gives 0.
    const std::wstring other = HeaderText(list, 1 - c.Column);
    list->Columns()->Items(c.Column)->SetCaption(c.Caption);
    EXPECT_EQ(HeaderText(list, c.Column), AnsiToWide(c.Caption)) << c.Caption;
    EXPECT_EQ(HeaderText(list, 1 - c.Column), other) << c.Caption;
    EXPECT_EQ(list->Columns()->Count(), 2);
    EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETCOLUMNWIDTH, 1, 0), 30) << c.Caption;
    EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETCOLUMNWIDTH, 0, 0), 150) << c.Caption;
    EXPECT_EQ(list->SelCount(), 2) << c.Caption;
    EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETTOPINDEX, 0, 0), top) << c.Caption;
    // 20000 = 7 * 2857 + 1, so the handler's number for this row is 1.
    EXPECT_EQ(WindowText(list, 20000, 1), L"1") << c.Caption;
  }
  // A width set by code reaches the window too.
  list->Columns()->Items(0)->SetWidth(120);
  EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETCOLUMNWIDTH, 0, 0), 120);
  EXPECT_EQ(HeaderText(list, 0), L"12 verses");
}


// Greek and Hebrew column captions and sub-items reach the window whole, on
// a list of its own items and on an owner-data one; a sub-item set since
// through SubItems() shows that text instead.
TEST_F(ListViewTest, SubItemsAndColumnCaptionsReachTheWindowWholeInAnyScript) {
  const std::wstring greek = scriptsamples::Words(scriptsamples::John1v1)[2];     // \u1F26\u03BD
  const std::wstring hebrew = scriptsamples::Words(scriptsamples::Genesis1v1)[0]; // pointed
  // The last text mixes Greek, Hebrew and accented Latin, which no single 8-bit code page holds,
  // so it would lose letters if it passed through one.
  const std::wstring texts[] = {greek, hebrew, L"\u0391\u03B2\u05D0 caf\u00E9"};
  for (bool ownerData : {false, true}) {
    auto* list = new TListView(Form);
    list->SetViewStyle(vsReport);
    list->SetOwnerData(ownerData);
    for (const std::wstring& caption : {std::wstring(L"#"), texts[0], texts[1], texts[2]})
      list->Columns()->Add()->SetCaptionW(caption);
    // Shifts the three texts by one for each row, so a value put in the wrong row or column is
    // noticed. Sub-item 0 of row 2 gets texts[2], and sub-item 1 of the same row gets texts[0].
    auto fill = [&](TListItem* item) {
      item->SetCaption("row" + std::to_string(item->Index()));
      for (int i = 0; i < 3; ++i) item->SetSubItemW(i, texts[(i + item->Index()) % 3]);
    };
    if (ownerData) {
      // The handler refers to fill, which lasts for one round of the loop. The list is deleted at
      // the end of that round, before fill goes.
      list->OnData = [&](TObject*, TListItem* item) { fill(item); };
      list->Items()->SetCount(3);
    } else {
      for (int row = 0; row < 3; ++row) fill(list->Items()->Add());
    }
    list->SetParent(Form);
    list->SetBounds(4, 4, 420, 120);
    PumpMessages();
    for (int column = 1; column <= 3; ++column) {
      wchar_t buffer[128] = {};
      LVCOLUMNW col{};
      col.mask = LVCF_TEXT;
      col.pszText = buffer;
      col.cchTextMax = 128;
      ASSERT_TRUE(SendMessageW(list->Handle(), LVM_GETCOLUMNW, WPARAM(column), LPARAM(&col)));
      EXPECT_EQ(std::wstring(buffer), texts[column - 1]) << ownerData << " column " << column;
      EXPECT_EQ(HeaderText(list, column), texts[column - 1]) << ownerData << " column " << column;
      EXPECT_EQ(list->Columns()->Items(column)->Caption(), WideToAnsi(texts[column - 1]));
      for (int row = 0; row < 3; ++row)
        EXPECT_EQ(WindowText(list, row, column), texts[(column - 1 + row) % 3])
            << ownerData << " row " << row << " column " << column;
    }
    if (!ownerData) {
      std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
      SaveTestArtifact(*image, "listview-greek-hebrew");
      // The 8-bit list stays the one a caller changes; what it says then is shown.
      TListItem* item = list->Items()->Item(1);
      EXPECT_EQ(item->SubItems()->Strings(0), WideToAnsi(texts[1]));
      // Row 1 began with texts[1], texts[2] and texts[0]. Changing the first must replace its wide
      // text and leave the second whole; the added one gets index 3, and index 4, past the end,
      // reads as empty.
      item->SubItems()->Put(0, "plain");
      item->SubItems()->Add("fourth");
      EXPECT_EQ(item->SubItemW(0), L"plain");
      EXPECT_EQ(item->SubItemW(1), texts[2]);
      EXPECT_EQ(item->SubItemW(3), L"fourth");
      EXPECT_EQ(item->SubItemW(4), L"");
      EXPECT_EQ(WindowText(list, 1, 1), L"plain");
      // A sub-item set past the last adds empty ones before it.
      item = list->Items()->Item(2);
      item->SubItems()->Clear();
      // After Clear, setting index 2 has to create 0 and 1 as empty, which makes three. Sub-item 2
      // is column 3 in the window.
      item->SetSubItemW(2, hebrew);
      EXPECT_EQ(item->SubItems()->Count(), 3);
      EXPECT_EQ(WindowText(list, 2, 1), L"");
      EXPECT_EQ(WindowText(list, 2, 3), hebrew);
      EXPECT_THROW(item->SetSubItemW(-1, greek), EListError);
    }
    delete list;
  }
}


// Every column of a report, the first and the others, draws its text in a
// face that has the text's script, with or without custom drawing; Latin
// cells beside them keep the list's own face.
TEST_F(ListViewTest, EveryColumnDrawsItsTextInAFaceThatHasItsScript) {
  const std::wstring hebrew = scriptsamples::Words(scriptsamples::Genesis1v1)[0];
  const std::wstring greek = scriptsamples::Words(scriptsamples::John1v1)[1];
  const std::vector<std::vector<std::wstring>> rows = {
      {L"Genesis", hebrew, L"caf\u00E9", greek},
      {hebrew, L"plain", greek, L"\u00FCber"},
  };
  for (bool customDrawn : {false, true}) {
    SCOPED_TRACE(customDrawn ? "custom drawn" : "drawn by the window");
    auto* list = new TListView(Form);
    list->SetViewStyle(vsReport);
    list->Font()->SetName("Tahoma");
    // The test rests on the list's face lacking this letter. With a face that has it, the text
    // would come out right without another face being chosen.
    ASSERT_FALSE(FontHasGlyph("Tahoma", false, hebrew[0])) << "Tahoma has Hebrew itself: nothing to test";
    for (int c = 0; c < 4; ++c) list->Columns()->Add()->SetWidth(120);
    for (const auto& row : rows) {
      TListItem* item = list->Items()->Add();
      item->SetCaptionW(row[0]);
      for (size_t c = 1; c < row.size(); ++c) item->SetSubItemW(static_cast<int>(c) - 1, row[c]);
    }
    // The handler does nothing; having one is enough to make the list draw its rows through the
    // custom-draw path.
    if (customDrawn) list->OnCustomDrawItem = [](TCustomListView*, TListItem*, TCustomDrawState, bool&) {};
    list->SetParent(Form);
    list->SetBounds(4, 4, 500, 100);
    PumpMessages();
    std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
    SaveTestArtifact(*image, customDrawn ? "listview-script-columns-custom" : "listview-script-columns");
    LOGFONTW own{};
    ASSERT_EQ(GetObjectW(list->Font()->Handle(), sizeof own, &own), static_cast<int>(sizeof own));
    // The height can be negative, which in a LOGFONT means character height instead of cell
    // height, so its absolute value is passed on.
    const glyphboxes::TInk box = glyphboxes::BoxOf("Tahoma", std::abs(own.lfHeight));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const std::wstring& text = rows[r][c];
        SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c) + ": " + WideToUtf8(text));
        RECT cell{};
        // LVM_GETSUBITEMRECT takes its input in the rectangle: the column in top and the wanted
        // part in left. The row goes in the first message parameter.
        cell.top = static_cast<LONG>(c);
        cell.left = LVIR_LABEL;
        ASSERT_TRUE(SendMessageW(list->Handle(), LVM_GETSUBITEMRECT, r, reinterpret_cast<LPARAM>(&cell)));
        const TRect at{cell.left, cell.top, cell.right, cell.bottom};
        EXPECT_EQ(glyphboxes::BoxesIn(*image, at, box), 0) << "the cell shows Tahoma's box for a letter it lacks";
        // The test's own drawing of the cell's text, in the list's face when
        // that has every letter, else in a face that has them.
        const bool latin = std::all_of(text.begin(), text.end(), [](wchar_t ch) { return ch < 0x370; });
        LOGFONTW face = own;
        const std::wstring name = latin ? std::wstring(own.lfFaceName) : AnsiToWide(FaceWithGlyphs(text, false));
        ASSERT_FALSE(name.empty());
        // Cleared first, so that a shorter new name doesn't keep the tail of the old one and the
        // name stays terminated. It has to fit in 31 characters.
        std::fill(std::begin(face.lfFaceName), std::end(face.lfFaceName), L'\0');
        std::copy(name.begin(), name.end(), face.lfFaceName);
        // The extra 40 pixels give the text room to the right, so that the reference drawing isn't
        // cut off at the cell's width.
        TBitmap expected(at.Width() + 40, at.Height(), pf32bit);
        HDC dc = expected.Canvas()->Handle();
        RECT all{0, 0, at.Width() + 40, at.Height()};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HFONT font = CreateFontIndirectW(&face);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &all, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        // The font has to be out of the device context before it is deleted, since GDI does not
        // delete an object that is still selected.
        SelectObject(dc, old);
        DeleteObject(font);
        // GDI may hold drawing calls back in a batch; this completes them before the bitmap's
        // pixels are read.
        GdiFlush();
        EXPECT_EQ(glyphboxes::CompareInk(glyphboxes::CroppedInk(*image, at),
                                          glyphboxes::CroppedInk(expected, TRect{0, 0, all.right, all.bottom})),
                  "same")
            << "against the text drawn in " << WideToUtf8(name);
      }
    delete list;
  }
}

} // namespace
