/*
 * Checks how handlers measure and paint the items of list boxes, combo boxes and custom-drawn
 * controls, and how child windows get their ids. The drawing tests put controls on the fixture's
 * form, record the handler calls, and compare them with the heights the window reports and with
 * pixels of a painted bitmap. Item heights and colours come from two small functions that give
 * each of the five books its own values, so a wrong index or place shows up as a mismatch. The
 * last test builds a whole panel of controls to check that freeing it gives everything back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/CheckLst.h"
#include "platform/gui/Forms.h"
#include "platform/gui/OwnerDraw.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TabControls.h"
#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/StageForm.h"

namespace {

class OwnerDrawTest : public TGuiTest {
protected:
  // The form goes to the constructor while the parent is set separately, so a control can sit in a
  // panel or a sheet and still be made with the form.
  template <class T> T* Add(TWinControl* parent, int left, int top, int width, int height) {
    auto* control = new T(Form);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
  }
};

// A colour of its own for each item, and a height of its own: 14, 23, 32...
TColor ItemColor(int index) {
  // The remainders keep every channel within a byte for indexes from zero up. Item 0 gives RGB(40,
  // 200, 0) and item 3 gives RGB(190, 80, 90).
  return static_cast<TColor>(RGB(40 + 50 * (index % 4), 200 - 40 * (index % 5), 30 * index % 256));
}
// The five books add up to 14 + 23 + 32 + 41 + 50 = 160, so they all fit into a list box 200 high
// without scrolling.
int ItemHeightOf(int index) { return 14 + 9 * index; }

const char* const Books[] = {"Genesis", "Exodus", "Leviticus", "Numbers", "Deuteronomy"};

} // namespace

TEST_F(OwnerDrawTest, ACustomDrawnItemGetsANewFontOnlyWhenItsHandlerChangedFontOrColour) {
  auto* control = Add<TPanel>(Form, 0, 0, 50, 20);
  control->Font()->SetName("Arial");
  control->Font()->SetHeight(-13);
  const TColor windowText = RGB(1, 2, 3), windowBack = RGB(4, 5, 6);
  // One handler and what must come of it: the code returned to the control, the two colours
  // afterwards, and whether the device context is left with a bold font.
  struct TCase {
    const char* Name;
    std::function<void(TCanvas&)> Handler;
    bool DefaultDraw;
    LRESULT Answer;
    COLORREF Text, Back; // as the window reads them afterwards
    bool BoldInContext;
  } cases[] = {
      {"nothing changed", [](TCanvas&) {}, true, CDRF_DODEFAULT, windowText, windowBack, false},
      {"the same values set again",
       [&](TCanvas& c) {
         // Setting a value that is already there must not count as a change: the answer goes by
         // the values, not by the calls made.
         c.Font()->SetStyle(0);
         c.Font()->SetColor(windowText);
       },
       true, CDRF_DODEFAULT, windowText, windowBack, false},
      {"bold", [](TCanvas& c) { c.Font()->SetStyle(fsBold); }, true, CDRF_NEWFONT, windowText, windowBack, true},
      {"another face", [](TCanvas& c) { c.Font()->SetName("Courier New"); }, true, CDRF_NEWFONT, windowText, windowBack,
       false},
      {"text colour", [](TCanvas& c) { c.Font()->SetColor(RGB(200, 0, 0)); }, true, CDRF_NEWFONT, RGB(200, 0, 0),
       windowBack, false},
      {"back colour", [](TCanvas& c) { c.Brush()->SetColor(RGB(0, 0, 200)); }, true, CDRF_NEWFONT, windowText,
       RGB(0, 0, 200), false},
      {"painted by the handler", [](TCanvas& c) { c.Font()->SetStyle(fsBold); }, false, CDRF_SKIPDEFAULT, windowText,
       windowBack, false},
  };
  HDC dc = CreateCompatibleDC(nullptr);
  TCanvas canvas;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the same stock font, so a font left behind by the drawing code can be
    // told from an untouched context. The former object is put back at the end of the round,
    // before the context is deleted.
    HGDIOBJ before = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DWORD text = windowText, back = windowBack;
    // The colours go in as the window's own and are passed by reference, so a handler's change can
    // come back through them.
    const LRESULT answer = DrawCustomItem(*control, canvas, dc, text, back, [&] {
      c.Handler(canvas);
      return c.DefaultDraw;
    });
    EXPECT_EQ(answer, c.Answer);
    EXPECT_EQ(text, c.Text);
    EXPECT_EQ(back, c.Back);
    LOGFONTW selected{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof selected, &selected);
    EXPECT_EQ(selected.lfWeight >= FW_BOLD, c.BoldInContext);
    // Only with CDRF_NEWFONT may another font stay selected, because the control then draws its
    // text with it. In the other cases the old font must be back, even where the handler chose
    // bold and painted the item itself.
    if (answer != CDRF_NEWFONT) {
      EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
    }
    SelectObject(dc, before);
  }
  DeleteDC(dc);
}

TEST_F(OwnerDrawTest, EveryChildWindowHasAnIdOfItsOwnThatFindsIt) {
  std::vector<TWinControl*> controls = {Add<TListBox>(Form, 0, 0, 50, 50), Add<TComboBox>(Form, 0, 60, 50, 20),
                                        Add<TEdit>(Form, 0, 90, 50, 20), Add<TButton>(Form, 60, 0, 50, 20),
                                        Add<TPanel>(Form, 60, 30, 50, 50)};
  // The check box goes into the panel, the last control so far, so the ids are compared across two
  // parents and not only among siblings.
  controls.push_back(Add<TCheckBox>(static_cast<TWinControl*>(controls.back()), 2, 2, 40, 17));
  std::set<int> ids;
  for (TWinControl* c : controls) {
    int id = GetDlgCtrlID(c->Handle());
    EXPECT_NE(id, 0) << c->ClassName();
    // GetDlgItem looks only among the direct children of the window it is given, so each control
    // is looked up through its own parent. With a duplicate id it could return a sibling instead.
    EXPECT_EQ(GetDlgItem(GetParent(c->Handle()), id), c->Handle()) << c->ClassName();
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), controls.size());
  EXPECT_EQ(GetDlgCtrlID(Form->Handle()), 0) << "a form has a menu, not an id";
}

TEST_F(OwnerDrawTest, AChildMovedAmongSiblingsOfTheSameIdTakesAnotherId) {
  auto* first = Add<TPanel>(Form, 0, 0, 100, 100);
  auto* second = Add<TPanel>(Form, 100, 0, 100, 100);
  auto* moved = Add<TEdit>(first, 2, 2, 60, 20);
  auto* resident = Add<TEdit>(second, 2, 2, 60, 20);
  int id = GetDlgCtrlID(moved->Handle());
  // The clash is forced by hand: resident now holds the same id as the control about to become its
  // sibling.
  SetWindowLongPtrW(resident->Handle(), GWLP_ID, id);
  HWND wnd = moved->Handle();
  moved->SetParent(second);
  // The same handle shows that the id changed on the living window and not by making a new one.
  ASSERT_EQ(moved->Handle(), wnd) << "the window is kept";
  EXPECT_NE(GetDlgCtrlID(wnd), id);
  EXPECT_EQ(GetDlgItem(second->Handle(), GetDlgCtrlID(wnd)), wnd);
  // The control that was there first keeps the id; the newcomer gives way.
  EXPECT_EQ(GetDlgItem(second->Handle(), id), resident->Handle());
}

TEST_F(OwnerDrawTest, ANewChildSkipsTheIdsOfWindowsTheLayerDidNotMake) {
  auto* parent = Add<TPanel>(Form, 0, 0, 200, 200);
  // The id the next control would get, then windows of the system's own
  // holding that id and the forty after it.
  auto* probe = Add<TEdit>(parent, 0, 0, 50, 20);
  const int next = GetDlgCtrlID(probe->Handle()) + 1;
  std::vector<HWND> foreign;
  // Both ends count, so 41 windows are made. For a child window the menu argument of
  // CreateWindowExW carries the id.
  for (int id = next; id <= next + 40; ++id)
    foreign.push_back(CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 4, 4, parent->Handle(),
                                      reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr));
  auto* added = Add<TEdit>(parent, 0, 30, 50, 20);
  const int id = GetDlgCtrlID(added->Handle());
  // Any free id outside the range will do; the test does not ask for a particular number.
  EXPECT_TRUE(id < next || id > next + 40) << id;
  EXPECT_NE(id, GetDlgCtrlID(probe->Handle()));
  EXPECT_EQ(GetDlgItem(parent->Handle(), id), added->Handle());
  for (HWND wnd : foreign) DestroyWindow(wnd);
}

TEST_F(OwnerDrawTest, VariableListBoxMeasuresEachItemAndPaintsItInItsPlace) {
  auto* list = Add<TListBox>(Form, 8, 8, 160, 200);
  list->SetStyle(lbOwnerDrawVariable);
  std::vector<int> measured;
  // Must be set before the items are added, because a variable list box asks for a height as each
  // item goes in.
  list->OnMeasureItem = [&](TWinControl* control, int index, int& height) {
    EXPECT_EQ(control, list);
    measured.push_back(index);
    height = ItemHeightOf(index);
  };
  std::vector<std::pair<int, TOwnerDrawState>> drawn;
  list->OnDrawItem = [&](TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    drawn.emplace_back(index, state);
    TCanvas* canvas = list->Canvas();
    canvas->Brush()->SetColor(ItemColor(index));
    canvas->FillRect(rect);
    // A black band 6 pixels wide marks the selected item and leaves the rest in the item's colour.
    // The picture is read at x = 2 for the band and at x = 60 for the colour.
    if (state & odSelected) {
      canvas->Brush()->SetColor(clBlack);
      canvas->FillRect(TRect(rect.Left, rect.Top, rect.Left + 6, rect.Bottom));
    }
  };
  for (const char* s : Books) list->Items()->Add(s);
  EXPECT_EQ(measured, (std::vector<int>{0, 1, 2, 3, 4}));
  list->SetItemIndex(2);

  std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
  SaveTestArtifact(*image, "OwnerDrawListBoxVariable");
  // Runs down the list as the expected upper edge: 0, 14, 37, 69, 110. Pixels are read halfway
  // down each item, so item 2 is sampled at 37 + 16 = 53.
  int top = 0;
  for (int i = 0; i < 5; ++i) {
    TRect r = list->ItemRect(i);
    EXPECT_EQ(r.Top, top) << i;
    EXPECT_EQ(r.Bottom - r.Top, ItemHeightOf(i)) << i;
    EXPECT_EQ(SendMessageW(list->Handle(), LB_GETITEMHEIGHT, i, 0), ItemHeightOf(i)) << i;
    EXPECT_EQ(BitmapPixel(*image, 60, top + ItemHeightOf(i) / 2), ItemColor(i)) << i;
    EXPECT_EQ(BitmapPixel(*image, 2, top + ItemHeightOf(i) / 2), i == 2 ? clBlack : ItemColor(i)) << i;
    top += ItemHeightOf(i);
  }
  bool sawSelected = false;
  for (auto [index, state] : drawn)
    if (state & odSelected) {
      EXPECT_EQ(index, 2);
      sawSelected = true;
    }
  // Without this the loop above would also pass if no item had ever been drawn as selected.
  EXPECT_TRUE(sawSelected);
  // The point is at 14 + 23 + 1 = 38, just inside item 2, which reaches from 37 to 69.
  EXPECT_EQ(list->ItemAtPos(TPoint(10, ItemHeightOf(0) + ItemHeightOf(1) + 1), true), 2);

  // A new window measures its items again.
  measured.clear();
  list->SetBorderStyle(bsNone);
  EXPECT_EQ(measured, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list->ItemRect(4).Bottom - list->ItemRect(4).Top, ItemHeightOf(4));
}

TEST_F(OwnerDrawTest, FixedListBoxGivesEveryItemItsHeightAndDrawsTextWithoutAHandler) {
  auto* list = Add<TListBox>(Form, 8, 8, 160, 200);
  int measureCalls = 0;
  list->OnMeasureItem = [&](TWinControl*, int, int&) { ++measureCalls; };
  // Set while the list still has its first style, so the height must carry over into the
  // owner-drawn one.
  list->SetItemHeight(22);
  list->SetStyle(lbOwnerDrawFixed);
  for (const char* s : Books) list->Items()->Add(s);
  list->SetItemIndex(1);
  EXPECT_EQ(measureCalls, 0) << "a fixed list asks no handler";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->ItemRect(i).Top, 22 * i);
  EXPECT_EQ(list->ItemHeight(), 22);
  EXPECT_TRUE(GetWindowLongPtrW(list->Handle(), GWL_STYLE) & LBS_OWNERDRAWFIXED);

  std::unique_ptr<TBitmap> image = PaintControlToBitmap(list);
  SaveTestArtifact(*image, "OwnerDrawListBoxFixed");
  // Counts the matching pixels in a band 22 high and 120 wide. Item i begins at 22 * i, so 22 is
  // the selected second item, 88 the last one, and 5 * 22 = 110 the first row below them all.
  auto count = [&](int top, auto pred) {
    int n = 0;
    for (int y = top; y < top + 22; ++y)
      for (int x = 0; x < 120; ++x) n += pred(static_cast<uint32_t>(BitmapPixel(*image, x, y)));
    return n;
  };
  // Dark means that the three channels average less than 96, so text counts even where smoothing
  // keeps it from being pure black.
  auto dark = [](uint32_t c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96; };
  uint32_t highlight = static_cast<uint32_t>(ColorToRGB(clHighlight));
  EXPECT_GT(count(0, dark), 20) << "the first item's text";
  // Half of the band, 1320 pixels, is enough, because the item's own text covers some of the
  // highlight.
  EXPECT_GT(count(22, [&](uint32_t c) { return c == highlight; }), 22 * 120 / 2) << "the selected item";
  EXPECT_EQ(count(88, [&](uint32_t c) { return c == highlight; }), 0);
  EXPECT_EQ(count(5 * 22, dark), 0) << "nothing below the items";
}

TEST_F(OwnerDrawTest, FixedComboBoxIsMeasuredWhileItsWindowIsMade) {
  // Not made with Add, which sets the parent first. Here the style, the height and the items are
  // all in place before there is a parent, so the window has to get them as it is made.
  auto* combo = new TComboBox(Form);
  combo->SetStyle(csOwnerDrawFixed);
  combo->SetItemHeight(26);
  for (const char* s : Books) combo->Items()->Add(s);
  combo->SetParent(Form);
  combo->SetBounds(8, 8, 160, 24);
  HWND wnd = combo->Handle();
  EXPECT_EQ(SendMessageW(wnd, CB_GETITEMHEIGHT, 0, 0), 26);
  // Index -1 means the field and not an item of the list. It may come out up to 2 pixels higher
  // than asked.
  EXPECT_GE(SendMessageW(wnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 26);
  EXPECT_LE(SendMessageW(wnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 28);
  EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_STYLE) & CBS_OWNERDRAWFIXED);
}

TEST_F(OwnerDrawTest, VariableComboBoxMeasuresItsFieldAndItemsAndDrawsTheField) {
  auto* combo = Add<TComboBox>(Form, 8, 8, 160, 24);
  std::vector<int> measured;
  combo->OnMeasureItem = [&](TWinControl* control, int index, int& height) {
    EXPECT_EQ(control, combo);
    measured.push_back(index);
    // The field is asked for with a negative index and needs a height of its own: ItemHeightOf(-1)
    // would give only 5.
    height = index < 0 ? 30 : ItemHeightOf(index);
  };
  std::vector<std::pair<int, TOwnerDrawState>> drawn;
  combo->OnDrawItem = [&](TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    drawn.emplace_back(index, state);
    combo->Canvas()->Brush()->SetColor(ItemColor(index));
    combo->Canvas()->FillRect(rect);
  };
  // Both handlers are set before the style, since the change asks for the field's height at once,
  // while there are no items yet.
  combo->SetStyle(csOwnerDrawVariable);
  EXPECT_EQ(measured, (std::vector<int>{-1}));
  for (const char* s : Books) combo->Items()->Add(s);
  // Each added item is asked for once and the field is not asked for again.
  EXPECT_EQ(measured, (std::vector<int>{-1, 0, 1, 2, 3, 4}));
  HWND wnd = combo->Handle();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SendMessageW(wnd, CB_GETITEMHEIGHT, i, 0), ItemHeightOf(i)) << i;
  // The system may count the field's margin in.
  EXPECT_GE(SendMessageW(wnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 30);
  EXPECT_LE(SendMessageW(wnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 32);
  combo->SetItemIndex(3);
  EXPECT_EQ(combo->ItemIndex(), 3);

  // Wine's combo box draws an owner-drawn field only while it is visible:
  // the form is shown where no screen is.
  SetWindowPos(Form->Handle(), nullptr, -3000, -3000, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Drops the calls recorded so far, so that the check of the field counts only drawing from here
  // on.
  drawn.clear();
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(combo);
  SaveTestArtifact(*image, "OwnerDrawComboBoxVariable");
  bool fieldDrawn = false;
  for (auto [index, state] : drawn)
    if (state & odComboBoxEdit) {
      EXPECT_EQ(index, 3);
      fieldDrawn = true;
    }
  EXPECT_TRUE(fieldDrawn);
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the size is filled in first. Its rcItem is the field without the
  // drop-down button, so the middle of it is a pixel the handler painted.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(wnd, &info));
  TRect field(info.rcItem.left, info.rcItem.top, info.rcItem.right, info.rcItem.bottom);
  EXPECT_EQ(BitmapPixel(*image, (field.Left + field.Right) / 2, (field.Top + field.Bottom) / 2), ItemColor(3));
}

TEST_F(OwnerDrawTest, ListsAndCommonControlsFreedWithTheirParentGiveBackWhatTheyTook) {
  // Returns the panel at the root: all the other controls hang below it, directly or inside a
  // sheet, so freeing it takes down the whole tree.
  auto build = [&] {
    auto* panel = Add<TPanel>(Form, 0, 0, 300, 250);
    auto* list = Add<TListBox>(panel, 4, 4, 140, 200);
    list->SetStyle(lbOwnerDrawVariable);
    // Captures nothing, so the handler holds no reference to locals of build, which are gone by
    // the time the panel is freed.
    list->OnMeasureItem = [](TWinControl*, int index, int& height) { height = ItemHeightOf(index); };
    auto* combo = Add<TComboBox>(panel, 150, 4, 140, 24);
    combo->SetStyle(csOwnerDrawFixed);
    for (const char* s : Books) {
      list->Items()->Add(s);
      combo->Items()->Add(s);
    }
    auto* checks = Add<TCheckListBox>(panel, 4, 210, 140, 36);
    checks->Items()->Add("Ruth");
    checks->SetChecked(0, true);
    auto* bar = Add<TProgressBar>(panel, 150, 40, 140, 16);
    bar->SetPosition(30);
    auto* tabs = Add<TTabControl>(panel, 150, 60, 140, 80);
    tabs->Tabs()->Add("Law");
    tabs->Tabs()->Add("Prophets");
    auto* pages = Add<TPageControl>(panel, 150, 150, 140, 90);
    for (const char* caption : {"Search", "Notes"}) {
      // A sheet joins its pages through SetPageControl and not through a plain parent and bounds,
      // so Add does not fit here.
      auto* sheet = new TTabSheet(Form);
      sheet->SetCaption(caption);
      sheet->SetPageControl(pages);
      Add<TEdit>(sheet, 2, 2, 60, 20);
    }
    // The selections come after the items, since an index needs an item to point at.
    combo->SetItemIndex(1);
    list->SetItemIndex(2);
    // Painting once lets the controls take whatever they acquire only when they draw, so that it
    // has to be given back too. The returned bitmap is dropped at once.
    PaintControlToBitmap(panel);
    return panel;
  };
  ExpectFreedWithItsParentGivesBackAll(build);
}
